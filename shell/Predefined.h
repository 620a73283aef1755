#pragma once

#include <array>
#include <filesystem>
#include <string>
#include <string_view>

// Application-wide settings. Everything is fixed when the program is built,
// except the version text, which is read once from "version.txt" beside the
// executable.

// The platforms a build can target. Only the identity of a member matters.
enum class OSType { WIN32, MACOS, LINUX, NONE };

// The text value of a member ("win32", "macos", "linux", "none").
std::string_view os_type_value(OSType type);

// The folder that holds the running executable (empty when it cannot be told).
std::filesystem::path executable_dir();

// The version text from `dir`/version.txt, trimmed of white space at both
// ends; "2.3.5" when the file is missing or cannot be read. Never throws.
std::string get_version(const std::filesystem::path& dir);
// The same for the folder of the executable.
std::string get_version();

#if defined(TV_OS_WINDOWS)
inline constexpr OSType OS = OSType::WIN32;
#elif defined(TV_OS_MACOS)
inline constexpr OSType OS = OSType::MACOS;
#elif defined(TV_OS_LINUX)
inline constexpr OSType OS = OSType::LINUX;
#else
inline constexpr OSType OS = OSType::NONE;
#endif

inline constexpr std::string_view MAIN_TITLE = "Tessel Vantor";
inline constexpr std::string_view ORGANIZATION = "Brackwell Technologies Co.";
inline constexpr std::string_view DEFAULT_VERSION = "2.3.5";
// Read once, when the program loads.
inline const std::string VERSION = get_version();
inline constexpr std::string_view WEBSITE = "https://www.brackwell.example";
inline const std::string WEBSITE_WITH_PARAM = std::string(WEBSITE) + "?source=app&version=" + VERSION;
inline constexpr std::string_view COPYRIGHT =
    "Copyright \xC2\xA9 2019-2026 Brackwell Technologies Co.\nAll rights reserved.";

inline constexpr int BATCH_ADD_THRESHOLD = 20;
inline constexpr int BATCH_OPEN_THRESHOLD = 20;
inline constexpr int ISO_LEVEL = 4;

inline constexpr std::string_view LOG_APP_NAME = "Tessel Vantor";
inline constexpr std::string_view LOG_FILENAME = "app.log";
inline constexpr std::string_view LOG_LEVEL = "INFO";
inline constexpr bool LOG_USE_APP_DIR = OS != OSType::MACOS;
inline constexpr std::string_view LOG_DIR_NAME = "log";

inline constexpr int SINGLE_INSTANCE_PORT = 65435;
inline constexpr std::string_view SINGLE_INSTANCE_HOST = "127.0.0.1";
inline constexpr std::string_view SINGLE_INSTANCE_ACTIVATE_CMD = "ACTIVATE";
inline constexpr std::string_view SINGLE_INSTANCE_ACK_CMD = "ACK";

inline constexpr std::array<int, 2> SPLITTER_SIZES{302, 700};
