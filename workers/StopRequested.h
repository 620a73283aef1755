#pragma once

#include "isolib/Errors.h"

#include <exception>
#include <stdexcept>

// Thrown out of a long copy when the run's stop flag was seen inside it; the
// worker then ends its run as a stop, not as a failure.
class StopRequested : public std::runtime_error {
public:
    StopRequested() : std::runtime_error("Operation stopped by user") {}

    // True for a stop seen inside a long operation, ours or the ISO library's.
    static bool is_stop(const std::exception& error)
    {
        return dynamic_cast<const StopRequested*>(&error) != nullptr ||
               dynamic_cast<const isolib::PyCdlibStopped*>(&error) != nullptr;
    }
};
