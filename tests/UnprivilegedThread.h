#pragma once

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

// While one lives, file permissions bind the calling thread as they bind any user, the super-user
// too (CI runs the tests as root): the thread sets aside its right to pass them. Capabilities
// belong to each thread, so other threads keep theirs, and this one gets them back at the end.
// For a user without that right it changes nothing.
class UnprivilegedThread {
public:
    UnprivilegedThread()
    {
        if (!call(SYS_capget, saved_))
            return;
        __user_cap_data_struct lowered[2] = {saved_[0], saved_[1]};
        for (const unsigned cap : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH})
            lowered[cap / 32].effective &= ~(1u << (cap % 32));
        lowered_ = call(SYS_capset, lowered);
    }
    ~UnprivilegedThread()
    {
        if (lowered_)
            call(SYS_capset, saved_);
    }
    UnprivilegedThread(const UnprivilegedThread&) = delete;
    UnprivilegedThread& operator=(const UnprivilegedThread&) = delete;

    // False when the rights could not be set aside: a test of permissions would prove nothing.
    bool active() const { return lowered_; }

private:
    static bool call(long op, __user_cap_data_struct* data)
    {
        __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
        return ::syscall(op, &header, data) == 0;
    }

    __user_cap_data_struct saved_[2] = {};
    bool lowered_ = false;
};
