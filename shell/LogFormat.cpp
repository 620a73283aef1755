#include "LogFormat.h"

#include <array>
#include <ctime>
#include <cxxabi.h>
#include <exception>
#include <memory>
#include <typeinfo>
#include <utility>

namespace {

constexpr std::array<std::pair<std::string_view, LogLevel>, 5> LEVEL_MAP{{
    {"DEBUG", LogLevel::DEBUG},
    {"INFO", LogLevel::INFO},
    {"WARNING", LogLevel::WARNING},
    {"ERROR", LogLevel::ERROR},
    {"CRITICAL", LogLevel::CRITICAL},
}};

std::string demangle(const char* mangled)
{
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> name(abi::__cxa_demangle(mangled, nullptr, nullptr, &status), std::free);
    return status == 0 && name ? std::string(name.get()) : std::string(mangled);
}

void describe(const std::exception_ptr& error, std::string& out, int depth)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        out += demangle(typeid(e).name()) + ": " + e.what();
        // Nested errors are the causes; list them below, innermost last.
        if (depth < 8) {
            try {
                std::rethrow_if_nested(e);
            } catch (...) {
                out += "\n";
                describe(std::current_exception(), out, depth + 1);
            }
        }
    } catch (...) {
        const std::type_info* type = abi::__cxa_current_exception_type();
        out += type ? demangle(type->name()) + ": (not a std::exception)" : std::string("unknown exception");
    }
}

} // namespace

std::string_view level_name(LogLevel level)
{
    for (const auto& [name, value] : LEVEL_MAP) {
        if (value == level)
            return name;
    }
    return "INFO";
}

LogLevel level_from_name(std::string_view name)
{
    for (const auto& [key, value] : LEVEL_MAP) {
        if (key == name)
            return value;
    }
    return LogLevel::INFO;
}

std::string format_log_record(std::chrono::system_clock::time_point when, std::string_view name, LogLevel level,
                              std::string_view message, std::string_view details)
{
    const std::time_t seconds = std::chrono::system_clock::to_time_t(when);
    std::tm local{};
    localtime_r(&seconds, &local);
    char stamp[32];
    const std::size_t stamp_len = std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);

    std::string line;
    line.reserve(stamp_len + name.size() + message.size() + details.size() + 24);
    line.append(stamp, stamp_len);
    line += " - ";
    line += name;
    line += " - ";
    line += level_name(level);
    line += " - ";
    line += message;
    if (!details.empty()) {
        line += '\n';
        line += details;
    }
    line += '\n';
    return line;
}

std::string current_exception_details()
{
    const std::exception_ptr error = std::current_exception();
    if (!error)
        return {};
    std::string out;
    describe(error, out, 0);
    return out;
}
