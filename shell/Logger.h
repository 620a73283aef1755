#pragma once

#include <string>

// Process-wide logging: one configuration, one named logger per component.
// Plain C++ so that the engine can log without Qt.
enum class LogLevel { DEBUG = 10, INFO = 20, WARNING = 30, ERROR = 40, CRITICAL = 50 };

class Logger {
public:
    explicit Logger(std::string name);

    const std::string& name() const { return name_; }

    void debug(const std::string& message) const;
    void info(const std::string& message) const;
    void warning(const std::string& message) const;
    void error(const std::string& message) const;
    void critical(const std::string& message) const;
    // ERROR level, followed by the details of the exception being handled (if any).
    void exception(const std::string& message) const;
    void log(LogLevel level, const std::string& message) const;

private:
    std::string name_;
};

// Configures file and console output once; later calls do nothing.
void setup_logging();
// A named logger; sets logging up on first use.
Logger& get_logger(const std::string& name);
// Logs `message` at ERROR level on the root logger, with the current exception's details by default.
void log_exception(const std::string& message, bool exc_info = true);
