// The portable half of the runners: the entry points that only choose how a backend's runner runs
// (with or without a console window), what an ended record says and what a system exit code means.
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

// Windows' status codes of a program that could not start or that crashed. A child ends with one
// of these as its exit code; no POSIX exit status comes near them.
static const process_exit_reason exit_reasons[] = {
    {0xC0000135u, "STATUS_DLL_NOT_FOUND", "a DLL it needs is missing", 0},
    {0xC0000139u, "STATUS_ENTRYPOINT_NOT_FOUND", "a DLL it needs lacks a function it uses (another version of it)", 0},
    {0xC0000138u, "STATUS_ORDINAL_NOT_FOUND", "a DLL it needs lacks a function it uses (another version of it)", 0},
    {0xC000007Bu, "STATUS_INVALID_IMAGE_FORMAT", "it or a DLL it needs is not made for this system", 0},
    {0xC000012Fu, "STATUS_INVALID_IMAGE_NOT_MZ", "it or a DLL it needs is not a program file", 0},
    {0xC0000142u, "STATUS_DLL_INIT_FAILED", "a DLL it needs failed to start", 0},
    {0xC0150002u, "STATUS_SXS_CANT_GEN_ACTCTX", "a runtime its manifest names is missing", 0},
    {0xC0000428u, "STATUS_INVALID_IMAGE_HASH", "the system does not trust its signature", 0},
    {0xC0000022u, "STATUS_ACCESS_DENIED", "the system denied it access to a file it needs", 0},
    {0xC0000005u, "STATUS_ACCESS_VIOLATION", "it crashed", 1},
    {0xC00000FDu, "STATUS_STACK_OVERFLOW", "it crashed", 1},
    {0xC0000409u, "STATUS_STACK_BUFFER_OVERRUN", "it crashed", 1},
    {0xC0000017u, "STATUS_NO_MEMORY", "the system had no memory for it", 1},
};

const process_exit_reason *process_exit_reason_of(uint32_t code) {
    for (const process_exit_reason &r : exit_reasons)
        if (r.code == code) return &r;
    return nullptr;
}
