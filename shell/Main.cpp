#include "LogSetup.h"
#include "Startup.h"

int main(int argc, char** argv)
{
    try {
        return run_application(argc, argv);
    } catch (...) {
        log_uncaught_exception();
        return 1;
    }
}
