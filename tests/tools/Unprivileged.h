#pragma once

#include <sys/stat.h>
#include <unistd.h>

// For its lifetime the process acts as an unprivileged user where the tests run as root (the
// effective user of every thread), so that permission checks and the umask apply as they do for
// a user; with `mask`, under that umask. Files it makes are owned by that user.
class Unprivileged {
public:
    static constexpr uid_t nobody = 65534;

    explicit Unprivileged(mode_t mask) : old_mask_(::umask(mask)), was_root_(::geteuid() == 0)
    {
        if (was_root_ && ::seteuid(nobody) != 0)
            was_root_ = false;
    }
    ~Unprivileged()
    {
        if (was_root_ && ::seteuid(0) != 0)
            ::_exit(3); // the rest of the run would not be what it claims
        ::umask(old_mask_);
    }
    Unprivileged(const Unprivileged&) = delete;
    Unprivileged& operator=(const Unprivileged&) = delete;

private:
    mode_t old_mask_;
    bool was_root_;
};
