/*
 * Wraps one socket descriptor in an owning object, with -1 meaning none. A client comes ready from
 * connect_to(); the listening side goes through create(), set_reuse_address(), bind_and_listen()
 * and accept(), in that order. Time limits are kept by polling before the call that could block,
 * and failed system calls surface as SocketError with the saved errno.
 */
#include "Socket.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

sockaddr_in make_address(std::string_view host, std::uint16_t port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    const std::string text(host);
    if (inet_pton(AF_INET, text.c_str(), &address.sin_addr) != 1)
        throw SocketError(EINVAL, "invalid address " + text);
    return address;
}

[[noreturn]] void throw_errno(int error_number)
{
    throw SocketError(error_number, socket_error_text(error_number));
}

int poll_one(int fd, short events, std::chrono::milliseconds timeout)
{
    pollfd entry{fd, events, 0};
    for (;;) {
        const int ready = ::poll(&entry, 1, static_cast<int>(timeout.count()));
        // 0 means the time ran out. 1 can also mean an error or hang-up, which poll reports
        // unasked; the caller's next socket call brings that to light.
        if (ready >= 0)
            return ready;
        if (errno != EINTR)
            throw_errno(errno);
    }
}

} // namespace

std::string socket_error_text(int error_number)
{
    // Number 0 is this program's mark for a time-out; strerror would describe it as success.
    if (error_number == 0)
        return "timed out";
    return "[Errno " + std::to_string(error_number) + "] " + std::strerror(error_number);
}

Socket& Socket::operator=(Socket&& other) noexcept
{
    // On a self-move, close() would destroy the very descriptor that release() is about to hand
    // over.
    if (this != &other) {
        close();
        // release() leaves the source at -1, so exactly one object closes the descriptor.
        fd_ = other.release();
    }
    return *this;
}

void Socket::close()
{
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

int Socket::release()
{
    const int fd = fd_;
    fd_ = -1;
    return fd;
}

Socket Socket::create()
{
    // Close-on-exec: the window raiser's child programs must not inherit the lock.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        throw_errno(errno);
    return Socket(fd);
}

Socket Socket::connect_to(std::string_view host, std::uint16_t port, std::chrono::milliseconds timeout)
{
    const sockaddr_in address = make_address(host, port);
    Socket socket = create();
    // In non-blocking mode connect returns at once with EINPROGRESS, so the wait can be limited by
    // poll. The saved flags are put back on success, which makes later sends and receives block
    // again.
    const int flags = ::fcntl(socket.fd_, F_GETFL);
    ::fcntl(socket.fd_, F_SETFL, flags | O_NONBLOCK);
    if (::connect(socket.fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        if (errno != EINPROGRESS)
            throw_errno(errno);
        if (poll_one(socket.fd_, POLLOUT, timeout) == 0)
            throw SocketError(0, socket_error_text(0));
        // A socket turns writable when the attempt fails, too; SO_ERROR tells the cases apart, for
        // example ECONNREFUSED for a port without a listener.
        int error = 0;
        socklen_t length = sizeof error;
        ::getsockopt(socket.fd_, SOL_SOCKET, SO_ERROR, &error, &length);
        if (error != 0)
            throw_errno(error);
    }
    ::fcntl(socket.fd_, F_SETFL, flags);
    return socket;
}

void Socket::set_reuse_address()
{
    const int on = 1;
    if (::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0)
        throw_errno(errno);
}

void Socket::bind_and_listen(std::string_view host, std::uint16_t port, int backlog)
{
    const sockaddr_in address = make_address(host, port);
    if (::bind(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
        throw_errno(errno);
    if (::listen(fd_, backlog) != 0)
        throw_errno(errno);
}

std::optional<Socket> Socket::accept(int wake_fd)
{
    pollfd entries[2] = {{fd_, POLLIN, 0}, {wake_fd, POLLIN, 0}};
    // A negative `wake_fd` leaves the second entry out, and only a connection or an error then
    // ends the wait.
    const nfds_t count = wake_fd >= 0 ? 2 : 1;
    for (;;) {
        if (::poll(entries, count, -1) < 0) {
            if (errno == EINTR)
                continue;
            throw_errno(errno);
        }
        // Checked first, so a shutdown wins over a connection that is ready at the same moment.
        if (count == 2 && entries[1].revents != 0)
            return std::nullopt;
        if (entries[0].revents & (POLLERR | POLLNVAL))
            throw_errno(EBADF);
        const int fd = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd >= 0)
            return Socket(fd);
        // Even EINTR goes to the caller here; the listener loop sorts out which errors to retry.
        throw_errno(errno);
    }
}

std::optional<std::string> Socket::receive_once(std::size_t max_bytes, std::chrono::milliseconds timeout)
{
    if (poll_one(fd_, POLLIN, timeout) == 0)
        return std::nullopt;
    std::string buffer(max_bytes, '\0');
    for (;;) {
        const ssize_t got = ::recv(fd_, buffer.data(), buffer.size(), 0);
        if (got >= 0) {
            // Cuts the buffer to the bytes received; 0 bytes, the peer's orderly close, becomes
            // "".
            buffer.resize(static_cast<std::size_t>(got));
            return buffer;
        }
        if (errno != EINTR)
            throw_errno(errno);
    }
}

void Socket::send_all(std::string_view bytes)
{
    while (!bytes.empty()) {
        // Without MSG_NOSIGNAL, writing to a peer that has gone would raise SIGPIPE and by default
        // end the process; with it, send fails with EPIPE.
        const ssize_t sent = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (sent < 0) {
            if (errno == EINTR)
                continue;
            throw_errno(errno);
        }
        // send may take only part of the data: if 5 bytes of "ACTIVATE" go out, "ATE" remains for
        // the next round.
        bytes.remove_prefix(static_cast<std::size_t>(sent));
    }
}
