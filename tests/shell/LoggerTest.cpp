/*
 * Checks the log line format, the rotation by size and the choice of the log folder, using real
 * files in temporary folders. Logging state belongs to the whole process, so the tests that set it
 * up reset it before and after. Several also change environment variables, the working directory
 * or stderr, and undo this ahead of the assertions on the chosen folder, because a failed ASSERT
 * leaves the test at once.
 */
#include "Logger.h"
#include "LogFormat.h"
#include "LogSetup.h"
#include "Predefined.h"
#include "RotatingFileOutput.h"

#include "../UnprivilegedThread.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// A missing file reads as an empty string, so a test fails in its comparison and not with an
// exception.
std::string read_all(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Owns a folder named after the process id and a tag. Processes running side by side do not
// collide, but two objects alive in the same test need different tags, such as "state" and
// "readonly".
class TempDir {
public:
    explicit TempDir(const std::string& tag)
        : path_(fs::temp_directory_path() / ("tv_log_" + std::to_string(::getpid()) + "_" + tag))
    {
        // Removes what an earlier run with the same process id may have left behind.
        fs::remove_all(path_);
        fs::create_directories(path_);
    }
    ~TempDir()
    {
        std::error_code ec;
        // A test may have taken away the write permission, and without it the entries inside could
        // not be deleted. Errors go to ec because a destructor must not throw.
        fs::permissions(path_, fs::perms::owner_all, ec);
        fs::remove_all(path_, ec);
    }
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

TEST(LogFormat, LineHasTimeNameLevelAndMessageUnchanged)
{
    std::tm when{};
    // tm counts years from 1900 and months from 0, so 11 is December. The time is local, and -1
    // below leaves it to mktime to find out whether summer time applies.
    when.tm_year = 2026 - 1900;
    when.tm_mon = 11;
    when.tm_mday = 21;
    when.tm_hour = 10;
    when.tm_min = 0;
    when.tm_sec = 0;
    when.tm_isdst = -1;
    // The 999 ms must be cut off, not rounded: the line still says 10:00:00.
    const auto time = std::chrono::system_clock::from_time_t(std::mktime(&when)) + std::chrono::milliseconds(999);
    // The percent signs must come out as they went in, so the message may not be used as a format
    // string.
    EXPECT_EQ(format_log_record(time, "ISOHandler", LogLevel::INFO, "Opened %(name)s 100%"),
              "2026-12-21 10:00:00 - ISOHandler - INFO - Opened %(name)s 100%\n");
    // The optional last argument follows on a line of its own, without a time stamp.
    EXPECT_EQ(format_log_record(time, "__main__", LogLevel::ERROR, "Application error", "std::runtime_error: boom"),
              "2026-12-21 10:00:00 - __main__ - ERROR - Application error\nstd::runtime_error: boom\n");
}

TEST(LogFormat, LevelNamesAndUnknownNamesCountAsInfo)
{
    EXPECT_EQ(level_name(LogLevel::DEBUG), "DEBUG");
    EXPECT_EQ(level_name(LogLevel::CRITICAL), "CRITICAL");
    EXPECT_EQ(level_from_name("WARNING"), LogLevel::WARNING);
    EXPECT_EQ(level_from_name("ERROR"), LogLevel::ERROR);
    // Names are matched with their case: "debug" is unknown and becomes INFO, not DEBUG.
    EXPECT_EQ(level_from_name("debug"), LogLevel::INFO);
    EXPECT_EQ(level_from_name(""), LogLevel::INFO);
}

TEST(LogFormat, ExceptionDetailsNameTypeAndText)
{
    // Outside a catch block there is no current exception, which gives an empty text and no error.
    EXPECT_EQ(current_exception_details(), "");
    try {
        throw std::invalid_argument("bad name");
    } catch (...) {
        EXPECT_EQ(current_exception_details(), "std::invalid_argument: bad name");
    }
}

TEST(LogRotation, RecordThatWouldReachTheLimitGoesToAFreshFile)
{
    TempDir dir("rotate");
    const fs::path log = dir.path() / "app.log";
    // The limit is 100 bytes, and 5 old files are kept. The size is judged before writing, as old
    // size plus new record, so a record is never split between two files.
    RotatingFileOutput output(log, 100, 5);
    const std::string forty(39, 'a');
    output.write(forty + "\n");
    output.write(forty + "\n"); // 80 bytes: below the limit
    EXPECT_FALSE(fs::exists(dir.path() / "app.log.1"));
    const std::string nineteen(18, 'b');
    output.write(nineteen + "\n"); // 80 + 19 = 99 < 100: stays
    EXPECT_FALSE(fs::exists(dir.path() / "app.log.1"));
    EXPECT_EQ(fs::file_size(log), 99u);
    output.write("c\n"); // 99 + 2 = 101 >= 100: rotate first
    EXPECT_EQ(read_all(log), "c\n");
    EXPECT_EQ(fs::file_size(dir.path() / "app.log.1"), 99u);
}

TEST(LogRotation, ExactlyReachingTheLimitRotates)
{
    TempDir dir("exact");
    const fs::path log = dir.path() / "app.log";
    RotatingFileOutput output(log, 10, 5);
    output.write("12345\n"); // 6
    output.write("123\n");   // 6 + 4 = 10: reaches the limit
    EXPECT_EQ(read_all(log), "123\n");
    EXPECT_EQ(read_all(dir.path() / "app.log.1"), "12345\n");
}

TEST(LogRotation, KeepsFiveGenerationsNewestFirst)
{
    TempDir dir("generations");
    const fs::path log = dir.path() / "app.log";
    {
        std::ofstream(log) << "old content\n"; // an existing log keeps its content
    }
    // The existing 12 bytes count towards the limit: 12 + 9 = 21 is over 16, so even the first
    // record rotates. Nine writes make nine rotations, and of the nine files moved away the oldest
    // four are dropped: the old content and records 0 to 2. That leaves record 3 in app.log.5.
    RotatingFileOutput output(log, 16, 5);
    for (int i = 0; i < 9; ++i)
        output.write("record " + std::to_string(i) + "\n"); // 9 bytes: each one rotates
    for (int n = 1; n <= 5; ++n)
        EXPECT_TRUE(fs::exists(dir.path() / ("app.log." + std::to_string(n)))) << n;
    EXPECT_FALSE(fs::exists(dir.path() / "app.log.6"));
    EXPECT_EQ(read_all(log), "record 8\n");
    EXPECT_EQ(read_all(dir.path() / "app.log.1"), "record 7\n");
    EXPECT_EQ(read_all(dir.path() / "app.log.5"), "record 3\n");
}

// The whole set-up runs once per process; each test starts from scratch.
class LoggingSetup : public testing::Test {
protected:
    void SetUp() override
    {
        reset_logging_for_tests();
        if (!LOG_USE_APP_DIR)
            GTEST_SKIP() << "this build logs under ~/Library/Logs";
    }
    // Runs after the test's TempDir objects are gone; without it the next test would inherit a
    // set-up that points to a deleted folder.
    void TearDown() override { reset_logging_for_tests(); }
};

TEST_F(LoggingSetup, FirstLineIsInitializedAndLaterSetupsDoNothing)
{
    TempDir dir("setup");
    const auto chosen = setup_logging_in(dir.path());
    ASSERT_TRUE(chosen);
    EXPECT_EQ(*chosen, dir.path() / "log");
    EXPECT_FALSE(setup_logging_in(dir.path())) << "second set-up returns no value";

    get_logger("ISOHandler").info("Opened image");
    get_logger("ISOHandler").debug("not at INFO");
    try {
        throw std::runtime_error("disk full");
    } catch (...) {
        log_exception("Save failed");
        // The false leaves out the exception details although the exception is still being
        // handled; the call before it adds them by default.
        log_exception("Plain message", false);
    }
    const std::string text = read_all(dir.path() / "log" / "app.log");
    const std::regex expected("\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d - root - INFO - Log system initialized\n"
                              "\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d - ISOHandler - INFO - Opened image\n"
                              "\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d - root - ERROR - Save failed\n"
                              "std::runtime_error: disk full\n"
                              "\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d - root - ERROR - Plain message\n");
    // regex_match has to cover the whole file, so a debug line or a second "initialized" line
    // would fail the test as well.
    EXPECT_TRUE(std::regex_match(text, expected)) << text;
    EXPECT_EQ(&get_logger("ISOHandler"), &get_logger("ISOHandler"));
}

TEST_F(LoggingSetup, ReadOnlyProgramFolderFallsBackToUserStateFolder)
{
    TempDir program("readonly");
    TempDir state("state");
    // Read and search permission only: the folder can be entered, but no "log" folder can be
    // created in it.
    fs::permissions(program.path(), fs::perms::owner_read | fs::perms::owner_exec);
    ::setenv("XDG_STATE_HOME", state.path().c_str(), 1);
    testing::internal::CaptureStderr();
    std::optional<fs::path> chosen;
    {
        // Permission bits do not stop root, so the set-up has to run while this object is active.
        // The inner block ends its effect before the results are read, which is why chosen is
        // declared outside.
        const UnprivilegedThread unprivileged;
        ASSERT_TRUE(unprivileged.active());
        chosen = setup_logging_in(program.path());
    }
    const std::string err = testing::internal::GetCapturedStderr();
    ::unsetenv("XDG_STATE_HOME");
    ASSERT_TRUE(chosen);
    EXPECT_EQ(*chosen, state.path() / "tessel-vantor" / "log");
    // No log file exists yet when the first folder fails, so the reason goes to stderr.
    EXPECT_NE(err.find("Cannot create log directory: "), std::string::npos) << err;
    EXPECT_NE(read_all(*chosen / "app.log").find(" - root - INFO - Log system initialized\n"), std::string::npos);
}

TEST_F(LoggingSetup, LogFolderBlockedByAFileFallsBackToUserStateFolder)
{
    // Works as root too: a plain file where the folder should be.
    TempDir program("blocked");
    TempDir state("state2");
    std::ofstream(program.path() / "log") << "not a folder";
    ::setenv("XDG_STATE_HOME", state.path().c_str(), 1);
    testing::internal::CaptureStderr();
    const auto chosen = setup_logging_in(program.path());
    const std::string err = testing::internal::GetCapturedStderr();
    ::unsetenv("XDG_STATE_HOME");
    ASSERT_TRUE(chosen);
    EXPECT_EQ(*chosen, state.path() / "tessel-vantor" / "log");
    EXPECT_NE(err.find("Cannot create log directory: "), std::string::npos) << err;
}

TEST_F(LoggingSetup, NoWritableFolderWritesCriticalErrorLogAndRetriesLater)
{
    // Every candidate is blocked: "log" and the state folder are files, and
    // "app.log" in the program folder is a folder.
    TempDir program("nowhere");
    TempDir work("cwd");
    std::ofstream(program.path() / "log") << "x";
    fs::create_directory(program.path() / "app.log");
    // A file cannot have subfolders, so the fallback below XDG_STATE_HOME fails too.
    std::ofstream(work.path() / "state") << "x";
    ::setenv("XDG_STATE_HOME", (work.path() / "state").c_str(), 1);
    const fs::path old_cwd = fs::current_path();
    // critical_error.log is expected in the working directory, so the test moves to a folder of
    // its own and goes back before that folder is deleted.
    fs::current_path(work.path());
    testing::internal::CaptureStderr();
    const auto chosen = setup_logging_in(program.path());
    const std::string err = testing::internal::GetCapturedStderr();
    fs::current_path(old_cwd);
    ::unsetenv("XDG_STATE_HOME");
    ASSERT_TRUE(chosen);
    // A folder is returned even though logging failed, so callers learn the real state from
    // logging_initialized().
    EXPECT_EQ(*chosen, program.path());
    EXPECT_FALSE(logging_initialized());
    const std::string critical = read_all(work.path() / "critical_error.log");
    // rfind with start position 0 can match only at the beginning, which makes this a "starts
    // with" test.
    EXPECT_EQ(critical.rfind("Initialize log failed: ", 0), 0u) << critical;
    EXPECT_NE(critical.back(), '\n');
    EXPECT_NE(err.find(critical + "\n"), std::string::npos) << err;

    // Once the way is clear the next set-up succeeds.
    fs::remove(program.path() / "log");
    // Works without a reset because the failed attempt did not count as initialized. The folder
    // named app.log may stay, as the log now goes into "log" below the program folder.
    EXPECT_TRUE(setup_logging_in(program.path()));
    EXPECT_TRUE(logging_initialized());
}

TEST_F(LoggingSetup, UncaughtErrorInAThreadIsLoggedBeforeTheProcessEnds)
{
    TempDir dir("uncaught");
    // The block runs in a child process, so its set-up leaves this process's logging alone, while
    // the file it writes stays in dir for the checks below. An exception that leaves a thread ends
    // the process through std::terminate, so the record must be on disk before that.
    EXPECT_DEATH(
        {
            setup_logging_in(dir.path());
            std::thread([] { throw std::runtime_error("worker broke"); }).join();
        },
        "Uncaught exception:\nstd::runtime_error: worker broke");
    const std::string text = read_all(dir.path() / "log" / "app.log");
    EXPECT_NE(text.find(" - root - ERROR - Uncaught exception:\nstd::runtime_error: worker broke\n"), std::string::npos)
        << text;
}

TEST(MacosLogging, LogsUnderLibraryLogsOfTheHomeFolder)
{
    if (LOG_USE_APP_DIR)
        GTEST_SKIP() << "only the macOS build logs under ~/Library/Logs";
    reset_logging_for_tests();
    TempDir home("home");
    // Copied into a string, because the pointer from getenv may become invalid once setenv changes
    // HOME.
    const std::string old_home = std::getenv("HOME") ? std::getenv("HOME") : "";
    ::setenv("HOME", home.path().c_str(), 1);
    // The program folder passed in does not even exist; on this build the log folder has to come
    // from HOME alone.
    const auto chosen = setup_logging_in(home.path() / "bin");
    ::setenv("HOME", old_home.c_str(), 1);
    ASSERT_TRUE(chosen);
    EXPECT_EQ(chosen->parent_path(), home.path() / "Library" / "Logs");
    EXPECT_TRUE(fs::exists(*chosen / "app.log"));
    reset_logging_for_tests();
}

} // namespace
