#include "Logger.h"

#include "LogFormat.h"
#include "LogSetup.h"
#include "Predefined.h"
#include "RotatingFileOutput.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <system_error>
#include <vector>

namespace {

constexpr std::uintmax_t LOG_MAX_BYTES = 10 * 1024 * 1024;
constexpr int LOG_BACKUP_COUNT = 5;
// Names the macOS log folder under ~/Library/Logs.
constexpr const char* MACOS_BUNDLE_ID = "com.brackwell.tesselvantor";
// Per-user fallback when the folder beside the executable is read-only.
constexpr const char* XDG_APP_DIR = "tessel-vantor";

struct LogState {
    std::mutex mutex; // guards the outputs and serialises records
    std::unique_ptr<RotatingFileOutput> file;
    bool console = false;
    std::atomic<int> level{static_cast<int>(LogLevel::WARNING)};
    bool initialized = false;
    std::terminate_handler previous_terminate = nullptr;
};

LogState& state()
{
    static LogState* instance = new LogState; // lives until exit, also for late records
    return *instance;
}

std::mutex& registry_mutex()
{
    static std::mutex* m = new std::mutex;
    return *m;
}

std::map<std::string, std::unique_ptr<Logger>>& registry()
{
    static auto* loggers = new std::map<std::string, std::unique_ptr<Logger>>;
    return *loggers;
}

void emit(const std::string& name, LogLevel level, const std::string& message, const std::string& details)
{
    LogState& s = state();
    if (static_cast<int>(level) < s.level.load())
        return;
    const std::string record = format_log_record(std::chrono::system_clock::now(), name, level, message, details);
    std::lock_guard lock(s.mutex);
    if (!s.file && !s.console) {
        // Not set up (yet): keep serious records visible.
        std::fwrite(record.data(), 1, record.size(), stderr);
        return;
    }
    if (s.file)
        s.file->write(record);
    if (s.console) {
        std::fwrite(record.data(), 1, record.size(), stdout);
        std::fflush(stdout);
    }
}

[[noreturn]] void terminate_hook()
{
    log_uncaught_exception();
    std::terminate_handler previous = state().previous_terminate;
    if (previous && previous != terminate_hook)
        previous();
    std::abort();
}

bool make_dir(const std::filesystem::path& dir, std::string& error)
{
    std::error_code ec;
    if (std::filesystem::is_directory(dir, ec))
        return true;
    std::filesystem::create_directories(dir, ec);
    if (ec) {
        error = ec.message() + ": '" + dir.string() + "'";
        return false;
    }
    return true;
}

std::filesystem::path xdg_state_dir()
{
    if (const char* state_home = std::getenv("XDG_STATE_HOME"); state_home && *state_home)
        return std::filesystem::path(state_home) / XDG_APP_DIR / LOG_DIR_NAME;
    if (const char* home = std::getenv("HOME"); home && *home)
        return std::filesystem::path(home) / ".local" / "state" / XDG_APP_DIR / LOG_DIR_NAME;
    return {};
}

// The folders to try for the log, best first.
std::vector<std::filesystem::path> log_directory_candidates(const std::filesystem::path& program_dir)
{
    std::vector<std::filesystem::path> dirs;
    if (OS == OSType::MACOS && !LOG_USE_APP_DIR) {
        if (const char* home = std::getenv("HOME"); home && *home)
            dirs.push_back(std::filesystem::path(home) / "Library" / "Logs" / MACOS_BUNDLE_ID);
        dirs.push_back(std::filesystem::path("/tmp") / std::string(LOG_APP_NAME));
        dirs.emplace_back("/tmp");
    } else {
        dirs.push_back(program_dir / LOG_DIR_NAME);
        if (auto xdg = xdg_state_dir(); !xdg.empty())
            dirs.push_back(xdg);
        dirs.push_back(program_dir);
    }
    return dirs;
}

void write_critical_error(const std::string& text)
{
    try {
        std::ofstream out("critical_error.log", std::ios::binary | std::ios::trunc);
        out << "Initialize log failed: " << text;
        out.flush();
        if (!out) {
            std::cerr << "Cannot write critical_error.log\n";
            return;
        }
        std::cerr << "Initialize log failed: " << text << '\n';
    } catch (...) {
        std::cerr << "Cannot write critical_error.log\n";
    }
}

} // namespace

Logger::Logger(std::string name) : name_(std::move(name))
{
}

void Logger::debug(const std::string& message) const
{
    log(LogLevel::DEBUG, message);
}
void Logger::info(const std::string& message) const
{
    log(LogLevel::INFO, message);
}
void Logger::warning(const std::string& message) const
{
    log(LogLevel::WARNING, message);
}
void Logger::error(const std::string& message) const
{
    log(LogLevel::ERROR, message);
}
void Logger::critical(const std::string& message) const
{
    log(LogLevel::CRITICAL, message);
}

void Logger::exception(const std::string& message) const
{
    emit(name_, LogLevel::ERROR, message, current_exception_details());
}

void Logger::log(LogLevel level, const std::string& message) const
{
    emit(name_, level, message, {});
}

std::optional<std::filesystem::path> setup_logging_in(const std::filesystem::path& program_dir)
{
    LogState& s = state();
    if (s.initialized)
        return std::nullopt;

    const auto level = level_from_name(LOG_LEVEL);
    s.level.store(static_cast<int>(level));
    {
        std::lock_guard lock(s.mutex);
        s.file.reset();
        s.console = false;
    }

    const auto candidates = log_directory_candidates(program_dir);
    std::string last_error = "no log directory";
    std::unique_ptr<RotatingFileOutput> file;
    std::filesystem::path chosen;
    for (std::size_t i = 0; i < candidates.size() && !file; ++i) {
        const auto& dir = candidates[i];
        std::string error;
        if (!make_dir(dir, error)) {
            if (OS == OSType::MACOS && !LOG_USE_APP_DIR) {
                // Only the first failure, the one under Library/Logs, is reported.
                if (i == 0)
                    std::cerr << "Cannot create log directory in Library/Logs: " << error << '\n';
            } else
                std::cerr << "Cannot create log directory: " << error << '\n';
            last_error = error;
            continue;
        }
        try {
            file = std::make_unique<RotatingFileOutput>(dir / LOG_FILENAME, LOG_MAX_BYTES, LOG_BACKUP_COUNT);
            chosen = dir;
        } catch (const std::exception& e) {
            last_error = e.what();
            if (i + 1 < candidates.size())
                std::cerr << "Cannot write log file: " << e.what() << '\n';
        }
    }
    if (!file) {
        write_critical_error(last_error);
        return program_dir;
    }

    {
        std::lock_guard lock(s.mutex);
        s.file = std::move(file);
        s.console = true;
    }
    std::terminate_handler previous = std::set_terminate(terminate_hook);
    if (previous != terminate_hook)
        s.previous_terminate = previous;
    s.initialized = true;
    get_logger("root").info("Log system initialized");
    return chosen;
}

void setup_logging()
{
    try {
        setup_logging_in(executable_dir());
    } catch (const std::exception& e) {
        // Logging trouble never stops the program.
        std::cerr << "Initialize log failed: " << e.what() << '\n';
    }
}

bool logging_initialized()
{
    return state().initialized;
}

Logger& get_logger(const std::string& name)
{
    if (!state().initialized)
        setup_logging();
    std::lock_guard lock(registry_mutex());
    auto& slot = registry()[name.empty() ? std::string("unknown") : name];
    if (!slot)
        slot = std::make_unique<Logger>(name.empty() ? std::string("unknown") : name);
    return *slot;
}

void log_exception(const std::string& message, bool exc_info)
{
    Logger& root = get_logger("root");
    if (exc_info)
        root.exception(message);
    else
        root.error(message);
}

void log_uncaught_exception()
{
    const std::string details = current_exception_details();
    emit("root", LogLevel::ERROR, "Uncaught exception:", details);
    std::cerr << "Uncaught exception:\n" << details << '\n';
}

void reset_logging_for_tests()
{
    LogState& s = state();
    std::lock_guard lock(s.mutex);
    s.file.reset();
    s.console = false;
    s.initialized = false;
    s.level.store(static_cast<int>(LogLevel::WARNING));
}
