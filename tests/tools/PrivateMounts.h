#pragma once

// Mounts of a test's own (a small tmpfs, a read-only bind mount) in a private mount namespace,
// which ends with the commands run in it: what stops root as much as anyone.
#include <string>

#include <unistd.h>

#include "ToolTestSupport.h"

namespace tooltest {

inline std::string unshare_command()
{
    return ::geteuid() == 0 ? "unshare -m" : "unshare -rm";
}

// Runs `script` under sh in a mount namespace of its own; its exit status.
inline int in_private_mounts(const std::string& script)
{
    return run(unshare_command() + " sh -c " + shell_quote(script) + " >/dev/null 2>&1").status;
}

// Whether this machine lets a test mount in a namespace of its own.
inline bool have_private_mounts()
{
    return run(unshare_command() + " sh -c 'mount -t tmpfs none /mnt' >/dev/null 2>&1").status == 0;
}

} // namespace tooltest
