/*
 * Uses a listening loopback port as the program's lock. A new start probes the port and sends its
 * request over a second connection; in the owning process a listener thread accepts one peer at a
 * time, raises the window and replies. `socket_lock` must be set before the listener starts, and
 * the destructor ends that thread through a pipe.
 */
#include "SingleInstanceManager.h"

#include "LogSetup.h"
#include "Predefined.h"

#include <cerrno>
#include <fcntl.h>
#include <system_error>
#include <unistd.h>

namespace {

constexpr std::size_t MAX_MESSAGE = 1024;
constexpr int LISTEN_BACKLOG = 1;

// Accept errors that concern one incoming connection, not the lock itself.
bool is_transient_accept_error(int error_number)
{
    // EBADF, which Socket::accept throws when the listening socket itself is broken, is not among
    // these and so ends the listener.
    switch (error_number) {
    case ECONNABORTED:
    case EINTR:
    case EAGAIN:
    case EPROTO:
    case EPERM:
    case ENETDOWN:
    case ENOPROTOOPT:
    case EHOSTDOWN:
    case ENONET:
    case EHOSTUNREACH:
    case EOPNOTSUPP:
    case ENETUNREACH:
    case EMFILE:
    case ENFILE:
    case ENOBUFS:
    case ENOMEM:
        return true;
    default:
        return false;
    }
}

} // namespace

SingleInstanceManager::SingleInstanceManager() : SingleInstanceManager(std::make_unique<WindowRaiser>())
{
}

SingleInstanceManager::SingleInstanceManager(std::unique_ptr<WindowRaiser> raiser)
    : logger(get_logger("__main__.SingleInstanceManager")), raiser_(std::move(raiser))
{
    // Created before a listener can start, because each accept polls the read end next to the
    // listening socket.
    if (::pipe2(wake_pipe_, O_CLOEXEC) != 0)
        throw std::system_error(errno, std::generic_category(), "cannot create wake pipe");
}

SingleInstanceManager::~SingleInstanceManager()
{
    // The listener waits in accept without a time limit, so the byte must be written before the
    // join. The pipe is closed only after the join, since the thread polls it until then. Without
    // a started listener there is nothing to wake.
    if (listener_thread.joinable()) {
        const char byte = 0;
        [[maybe_unused]] const ssize_t written = ::write(wake_pipe_[1], &byte, 1);
        listener_thread.join();
    }
    ::close(wake_pipe_[0]);
    ::close(wake_pipe_[1]);
}

bool SingleInstanceManager::check_instance_running()
{
    try {
        // The probe closes at the end of this block without sending; a listener of this class then
        // receives "" and sends no reply.
        Socket probe = Socket::connect_to(SINGLE_INSTANCE_HOST, SINGLE_INSTANCE_PORT, peer_timeout);
        return true;
    } catch (const SocketError& e) {
        // A refused connection is the normal sign that no instance is listening, so it is not
        // logged. A time-out carries error number 0 and is.
        if (e.error_number() != ECONNREFUSED)
            logger.error(std::string("Instance check failed: ") + e.what());
    } catch (const std::exception& e) {
        logger.error(std::string("Instance check failed: ") + e.what());
    }
    return false;
}

bool SingleInstanceManager::activate_existing_instance()
{
    try {
        Socket client = Socket::connect_to(SINGLE_INSTANCE_HOST, SINGLE_INSTANCE_PORT, peer_timeout);
        client.send_all(SINGLE_INSTANCE_ACTIVATE_CMD);
        // Bounded: a peer that neither answers nor closes must not hold this start.
        std::optional<std::string> reply = client.receive_once(MAX_MESSAGE, activation_timeout);
        if (!reply)
            throw SocketError(0, socket_error_text(0));
        client.close();
        // A peer that closes without replying yields "", which gives false here, just like a wrong
        // answer.
        return *reply == SINGLE_INSTANCE_ACK_CMD;
    } catch (const std::exception& e) {
        logger.error(std::string("Failed to activate existing instance: ") + e.what());
    }
    return false;
}

std::shared_ptr<Socket> SingleInstanceManager::create_socket_lock()
{
    // Errors creating the socket or setting the option go to the caller.
    auto lock = std::make_shared<Socket>(Socket::create());
    // Must come before the bind. It allows the port to be taken while connections of an ended
    // instance are still in TIME_WAIT.
    lock->set_reuse_address();
    try {
        lock->bind_and_listen(SINGLE_INSTANCE_HOST, SINGLE_INSTANCE_PORT, LISTEN_BACKLOG);
        return lock;
    } catch (const SocketError& e) {
        logger.error(std::string("Socket creation failed: ") + e.what());
    }
    return nullptr;
}

bool SingleInstanceManager::start_socket_listener()
{
    if (!socket_lock || !socket_lock->is_open())
        return false;
    // The thread uses this object through `this`, which holds because the destructor joins it.
    listener_thread = std::thread([this] { socket_listener(); });
    return true;
}

void SingleInstanceManager::set_raise_request(std::function<void()> request)
{
    std::lock_guard lock(raise_mutex_);
    raise_request_ = std::move(request);
}

bool SingleInstanceManager::bring_to_front()
{
    {
        // The request runs under the mutex, so set_raise_request() cannot return while an old
        // request is still running. A request must therefore not call set_raise_request() itself,
        // or it would deadlock.
        std::lock_guard lock(raise_mutex_);
        if (raise_request_)
            raise_request_();
    }
    try {
        // The result reports the raiser alone; the request above only counts as an extra attempt.
        return raiser_->bring_to_front();
    } catch (const std::exception& e) {
        // A missing window tool only means the window stays where it is.
        logger.warning(std::string("Cannot raise window: ") + e.what());
    }
    return false;
}

void SingleInstanceManager::serve(Socket& connection)
{
    // A silent peer gets no reply once its time is up.
    const std::optional<std::string> request = connection.receive_once(MAX_MESSAGE, peer_timeout);
    if (request && *request == SINGLE_INSTANCE_ACTIVATE_CMD) {
        if (bring_to_front())
            logger.info("Successfully brought window to foreground");
        else
            logger.warning("Failed to bring window to foreground");
        // Sent even when raising failed, so that the new start still ends and leaves this instance
        // in charge. It goes out after the attempt, so the peer's wait includes the raiser's run
        // time.
        connection.send_all(SINGLE_INSTANCE_ACK_CMD);
    }
}

void SingleInstanceManager::socket_listener()
{
    try {
        for (;;) {
            std::optional<Socket> connection;
            try {
                connection = socket_lock->accept(wake_pipe_[0]);
            } catch (const SocketError& e) {
                // Rethrown to the outer handler, which logs it and lets the lock be closed.
                if (!is_transient_accept_error(e.error_number()))
                    throw;
                // When descriptors or memory run out, the pending connection stays queued and poll
                // would report it again at once. The pause keeps the loop from spinning.
                if (e.error_number() == EMFILE || e.error_number() == ENFILE || e.error_number() == ENOBUFS ||
                    e.error_number() == ENOMEM)
                    std::this_thread::sleep_for(std::chrono::milliseconds(100));
                continue;
            }
            if (!connection)
                break; // the guard is going away
            try {
                serve(*connection);
            } catch (const std::exception& e) {
                // One bad peer (reset, junk) must not cost the lock.
                logger.warning(std::string("Socket connection error: ") + e.what());
            }
        }
    } catch (const std::exception& e) {
        logger.error(std::string("Socket listener error: ") + e.what());
    } catch (...) {
        // An exception that left the thread function would terminate the whole process.
        log_uncaught_exception();
    }
    // Frees the port whichever way the loop ended, so later probes are refused instead of waiting
    // on a queue nobody serves.
    socket_lock->close();
}
