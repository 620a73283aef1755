#pragma once

#include "Logger.h"
#include "Socket.h"
#include "WindowRaiser.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

// Keeps one instance of the program: the running instance listens on
// 127.0.0.1:65435 (its socket lock); a new start hands over to it with
// "ACTIVATE" and ends when it answers "ACK".
class SingleInstanceManager {
public:
    SingleInstanceManager();
    explicit SingleInstanceManager(std::unique_ptr<WindowRaiser> raiser);
    ~SingleInstanceManager();
    SingleInstanceManager(const SingleInstanceManager&) = delete;
    SingleInstanceManager& operator=(const SingleInstanceManager&) = delete;

    // True when something accepts a connection on the lock's port.
    bool check_instance_running();
    // True when the running instance answered the activation request with "ACK".
    bool activate_existing_instance();
    // A bound, listening socket on the lock's address, or null.
    std::shared_ptr<Socket> create_socket_lock();
    // Starts the listener thread on `socket_lock`; false when there is none.
    bool start_socket_listener();
    // Raises this process's main window; true when the platform reports success.
    bool bring_to_front();

    // Run on each activation request, from the listener thread; the start-up
    // queues the window's own raise on the GUI thread with it.
    void set_raise_request(std::function<void()> request);

    // How long the guard waits for a peer that neither sends nor closes.
    std::chrono::milliseconds peer_timeout{3000};
    // The instance asked to take over gets longer, to run its window tool.
    std::chrono::milliseconds activation_timeout{5000};

    std::shared_ptr<Socket> socket_lock;
    std::thread listener_thread;
    Logger& logger;

private:
    void socket_listener();
    void serve(Socket& connection);

    std::unique_ptr<WindowRaiser> raiser_;
    std::mutex raise_mutex_;
    std::function<void()> raise_request_;
    // Written to wake the listener when the guard goes away.
    int wake_pipe_[2] = {-1, -1};
};
