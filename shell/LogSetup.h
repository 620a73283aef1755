#pragma once

#include <filesystem>
#include <optional>

// Finer control over the logging set-up than Logger.h offers, for the
// start-up and for tests.

// setup_logging() as if the program lived in `program_dir`: returns the log
// directory chosen, the program folder when set-up failed, or no value when
// logging was already configured.
std::optional<std::filesystem::path> setup_logging_in(const std::filesystem::path& program_dir);

bool logging_initialized();

// Logs "Uncaught exception:" with the exception being handled, on the log and
// on standard error. Called by the top-level handlers of main and of every
// thread entry.
void log_uncaught_exception();

// Drops the outputs and forgets the set-up, so a test can set up again.
void reset_logging_for_tests();
