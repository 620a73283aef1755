#pragma once

#include "Logger.h"

#include <chrono>
#include <string>
#include <string_view>

// "DEBUG", "INFO", "WARNING", "ERROR" or "CRITICAL".
std::string_view level_name(LogLevel level);
// The level of that name; a name that is not one of the five counts as INFO.
LogLevel level_from_name(std::string_view name);

// One record as written to every output: "time - name - LEVEL - message",
// the details (if any) on the following lines, and a line end.
std::string format_log_record(std::chrono::system_clock::time_point when, std::string_view name, LogLevel level,
                              std::string_view message, std::string_view details = {});

// The type and text of the exception being handled, or "" outside a handler.
std::string current_exception_details();
