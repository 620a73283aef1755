#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

// A socket failure with the system's error number (0 for a time-out).
class SocketError : public std::runtime_error {
public:
    SocketError(int error_number, const std::string& text) : std::runtime_error(text), error_number_(error_number) {}
    int error_number() const { return error_number_; }

private:
    int error_number_;
};

// One IPv4 TCP socket; closed when the object goes.
class Socket {
public:
    Socket() = default;
    explicit Socket(int fd) : fd_(fd) {}
    Socket(Socket&& other) noexcept : fd_(other.release()) {}
    Socket& operator=(Socket&& other) noexcept;
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    ~Socket() { close(); }

    // A new, unconnected IPv4 stream socket; throws SocketError.
    static Socket create();
    // Connects to host:port, giving up after `timeout`; throws SocketError.
    static Socket connect_to(std::string_view host, std::uint16_t port, std::chrono::milliseconds timeout);

    bool is_open() const { return fd_ >= 0; }
    int fd() const { return fd_; }
    void close();
    int release();

    void set_reuse_address();
    void bind_and_listen(std::string_view host, std::uint16_t port, int backlog);
    // Waits for a connection; no value when `wake_fd` became readable first.
    std::optional<Socket> accept(int wake_fd);
    // One receive of at most `max_bytes`; "" when the peer closed. No value
    // when nothing arrived within `timeout`.
    std::optional<std::string> receive_once(std::size_t max_bytes, std::chrono::milliseconds timeout);
    void send_all(std::string_view bytes);

private:
    int fd_ = -1;
};

// The text of a system error number, e.g. "[Errno 111] Connection refused".
std::string socket_error_text(int error_number);
