#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "IsoTool.h"

int main(int argc, char** argv)
{
    // The engine logs to standard output as well as to its log file; keep
    // standard output for the results and standard error for the one-line
    // failure, so the console copy of the log goes nowhere.
    // A reader that stops early (isotool list | head) must not kill the tool.
    std::signal(SIGPIPE, SIG_IGN);
    std::fflush(stdout);
    const int results_fd = ::dup(STDOUT_FILENO);
    std::FILE* results = results_fd >= 0 ? ::fdopen(results_fd, "w") : stdout;
    // A listing is one short line per entry: write it in large pieces.
    std::setvbuf(results, nullptr, _IOFBF, std::size_t(1) << 16);
    if (results != stdout) {
        const int null_fd = ::open("/dev/null", O_WRONLY);
        if (null_fd >= 0) {
            ::dup2(null_fd, STDOUT_FILENO);
            ::close(null_fd);
        }
    }

    const std::vector<std::string> args(argv + 1, argv + argc);
    IsoTool tool(results);
    const int status = tool.run(args);
    std::fflush(results);
    std::fflush(stdout);
    std::fflush(stderr);
    // A listed image holds a million small blocks: the system takes them back at once, while
    // freeing them one by one would take a tenth of the listing's time.
    std::_Exit(status);
}
