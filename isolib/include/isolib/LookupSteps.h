#pragma once

#include <cstdint>

namespace isolib {

// Records examined by the look-ups by name and path on this thread (a binary search counts once):
// the cost of a look-up in numbers, so that a test can tell one that grows with its folder or with
// the depth of its path from one that does not.
inline thread_local uint64_t lookup_steps = 0;

} // namespace isolib
