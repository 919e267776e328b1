// Child-process helpers shared by the POSIX backend files (processes and dialogs). Private to
// platform/posix/.
#pragma once
#include "foundation/memory.h"
#include <stdint.h>

// Runs argv (argv[0] found through the search path, no shell) with standard input at end,
// its standard output captured into `out` (appended; storage created when missing) and its
// standard error discarded. 0 when it ran (its status in *exit_status, coded as
// process_last_exit_status), else the error number of the failed start.
int posix_run_capture_stdout(char *const argv[], mfstr *out, int *exit_status);

// Coded exit status from a waitpid status word: exit code, or 128 + signal number.
int posix_exit_status_from_wait(int wait_status);

// For a signal handler: stops every child the runners started that has not been reaped (a child
// of the pollable runner with its whole process group): SIGTERM, up to half a second to end,
// then SIGKILL. Uses only calls that are safe inside a signal handler.
void posix_stop_children_from_signal(void);
