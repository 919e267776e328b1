// The portable half of the runners: the entry points that only choose how a backend's runner runs
// (with or without a console window) and what an ended record says.
#include "platform/process.h"

int console_execute_command_with_output_silently(const char *command, mfstr *output) {
    return _console_execute_command_with_output(command, output, true);
}

int console_execute_command_with_output(const char *command, mfstr *output) {
    return _console_execute_command_with_output(command, output, false);
}

int console_execute_command_silently(const char *command) { return _console_execute_command(command, true); }

int console_execute_command(const char *command) { return _console_execute_command(command, false); }

int process_exit_status(const process_captured *p) { return p->ended ? p->exit_status : -1; }
