#pragma once

// The program's start-up: settings, logging, the single-instance hand-over or
// lock, then the Qt application and the main window. Returns the process's
// exit code: 0 after handing over to a running instance, 1 when the lock or
// its listener cannot be set up or start-up fails, else the event loop's code.
int run_application(int& argc, char** argv);

// Reports the built-in ISO library on standard output.
void setup_module_paths();
