#pragma once

namespace isolib {

// The library's own version, shown in the start-up log.
inline constexpr const char* VERSION = "1.0.0";

}  // namespace isolib
