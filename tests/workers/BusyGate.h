#pragma once

#include <QSemaphore>

#include <atomic>

// Holds a worker thread at a chosen point (from a directly connected slot)
// until the test thread has acted, so "cancel while busy" is deterministic.
class BusyGate {
public:
    // Worker thread: the first call blocks until release(); later calls pass.
    void hold_once()
    {
        if (held_.exchange(true)) {
            return;
        }
        reached_.release();
        proceed_.acquire();
    }
    bool wait_until_held(int timeout_ms = 20000) { return reached_.tryAcquire(1, timeout_ms); }
    void release() { proceed_.release(); }

private:
    std::atomic_bool held_{false};
    QSemaphore reached_;
    QSemaphore proceed_;
};
