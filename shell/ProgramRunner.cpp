/*
 * Runs a child process found through PATH and polls it every 10 ms until it ends or its time is
 * up.
 */
#include "ProgramRunner.h"

#include <cerrno>
#include <csignal>
#include <spawn.h>
#include <sys/wait.h>
#include <system_error>
#include <thread>

extern char** environ;

int ProgramRunner::run(const std::string& program, const std::vector<std::string>& arguments)
{
    std::vector<std::string> words{program};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (auto& word : words)
        argv.push_back(word.data());
    // posix_spawnp finds the end of the arguments by this null; the pointers lead into `words`,
    // which must stay unchanged until the spawn.
    argv.push_back(nullptr);

    pid_t pid = 0;
    const int error = ::posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ);
    if (error != 0)
        throw std::system_error(error, std::generic_category(), "cannot run " + program);

    const auto deadline = std::chrono::steady_clock::now() + time_limit;
    int status = 0;
    for (;;) {
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid)
            break;
        if (done < 0 && errno != EINTR)
            return -1;
        // After SIGKILL the blocking waitpid reaps the child, so no zombie stays behind.
        if (std::chrono::steady_clock::now() >= deadline) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // An exit with 3 gives 3; death by a signal gives -1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
