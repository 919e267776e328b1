// External commands. Runs a command line as a child process (no shell: the line is split into
// words like a POSIX shell splits words and quotes, nothing is expanded; the program is found
// through the search path), merging its standard output and standard error into one captured
// text. Standard input is an empty pipe, so a child that asks a question reads end of input.
// Every command child starts with a glibc allocator setting that spares media tools most of the
// page faults of the large blocks they map and free again (GLIBC_TUNABLES: hugetlb 1, huge pages
// for them; a value the user's environment already sets for it is kept).
// Parsing the captured text is left to the callers.
#pragma once
#include "foundation/memory.h"
#include <stdint.h>

// Synchronous runner. Appends everything the child writes to `output` (creating its storage with
// capacity 1024 when it has none) and returns once the child has closed its output and has been
// reaped. 0 when the child was started and its output collected to the end; 1 when the pipes could
// not be set up ("Failed CreatePipe") or the program could not be started ("Error starting
// process!!, 2 (ERROR_FILE_NOT_FOUND)" for a program that is nowhere, also for an empty line).
// A child that starts and then fails still gives 0: see process_last_exit_status.
// `silently` is kept for the callers' sake; no console window ever opens here.
int _console_execute_command_with_output(const char *command, mfstr *output, bool silently);
int console_execute_command_with_output_silently(const char *command, mfstr *output);
int console_execute_command_with_output(const char *command, mfstr *output);

// Exit status of the child of the last synchronous run with output on this thread: its exit code
// (0..255 on POSIX; on Windows the exit code, 255 for one from 0x80000000 up, as a crash gives), 128 + the signal number when a signal ended
// it, -1 when the last run did not start one.
int process_last_exit_status(void);

// Why the last start on this thread failed, as a short text ("Argument list too long", "the
// program was not found", ...; on Windows a code without words of its own here reads "the system
// refused to start it: shutdown in progress (error 1115)", the system's words and number); ""
// after a start that worked.
const char *process_start_error_text(void);
// 1 when the command line is within what the system takes for one program start (every word and
// the whole line with the environment); else 0 with the reason in `reason` (may be null).
int process_command_fits(const char *command, mfstr *reason);
// A handle (a lock of files.h) that every command child of the runners with output keeps open
// for as long as it runs, so a lock stays held while any tool may still write where it guards,
// also should the program end first. -1: none. No effect on Windows, where a job ends every tool
// with the program.
void process_children_keep(int64_t handle);

// Starts the child with the parent's standard streams and does not wait for it (it is detached,
// so it never lingers as a zombie). 0 when started, 1 when not ("Error starting process!!, %i, 2").
int _console_execute_command(const char *command, bool silently);
int console_execute_command_silently(const char *command);
int console_execute_command(const char *command);

// The running program's own executable, an absolute UTF-8 path with "/" separators, newly
// allocated (release data with mem_free); {0, null} when it cannot be found.
buffer process_get_executable_path(void);
// 1 when `name` names an executable file that a command line would start: a name holding "/"
// is tested as it is, a bare name is looked for in each folder of the search path. Else 0.
int process_program_on_search_path(const char *name);
// 1 when the program file `program` (a path, or a bare name looked for as by
// process_program_on_search_path) names a DLL in its import table that the system's loader would
// not find beside it or in the system's folders, its name in `library`: the program cannot start.
// 0 when all are there or the file cannot be read, and always on POSIX.
int process_program_missing_library(const char *program, mfstr *library);
// What a program's file is called here beyond its name: "" on POSIX, ".exe" on Windows.
const char *process_program_suffix(void);
// 1 where a "convert" on the search path may be ImageMagick 6's command; 0 on Windows, whose
// System32 holds a convert.exe of its own that converts file systems.
int process_convert_may_be_imagemagick(void);

// Every command child dies with the program, however the program ends (on Linux
// PR_SET_PDEATHSIG; on Windows a job object).
// The running program's own process id, and whether a process of that id is running now (a
// process of another user counts; a reused id cannot be told apart).
int64_t process_own_id(void);
int process_id_is_running(int64_t pid);

// Pollable runner, for callers that must keep their window answering while a tool runs.
// Same child set-up as the synchronous runner; the child leads a process group of its own (on
// Windows: a job object), so that process_kill also ends anything it started; a watchdog ends
// that group should the program end while the tool runs. A started record must be polled until it has
// ended or be killed; otherwise the child is left behind.
//   process_captured p;
//   if (process_start_captured(&p, cmd) == 0) {
//       while (!process_poll(&p, &out, 100)) { ...draw, pump events; on cancel: process_kill(&p); }
//       int status = process_exit_status(&p);
//   }
struct process_captured {
    int32_t pid;          // child process id, which is also its process group's id
    int32_t output_fd;    // parent's end of the merged output pipe; -1 once at its end
    int32_t exit_status;  // as process_last_exit_status; -1 until the child has been reaped
    int32_t ended;        // 1 once the output is at its end and the child has been reaped
    uint32_t exit_code;   // the system's whole exit code once ended (Windows: 0xC0000135 and the
                          // like, which exit_status reads as 255); 0 on POSIX and while it runs
    intptr_t native[3];   // the backend's own handles (Windows: process, job, output pipe)
};
// 0 when started (p is live), 1 when not (the runner's message line is printed; p is ended with
// exit_status -1).
int process_start_captured(process_captured *p, const char *command);
// Appends the output that arrives within `timeout_ms` (0: only what is already there) to `output`
// (storage created as above; null discards it), never blocking longer. 1 when the child has ended (output read to its
// end and child reaped), 0 while it runs.
int process_poll(process_captured *p, mfstr *output, int32_t timeout_ms);
// Stops the child and its process group (SIGTERM, then SIGKILL to the whole group after at most
// half a second; on Windows the whole job at once, with exit code 143), reaps it and closes the
// pipe. Afterwards p is ended; exit_status tells the signal.
// Harmless on an ended record.
void process_kill(process_captured *p);
// exit_status of an ended record; -1 while it runs.
int process_exit_status(const process_captured *p);

// What a system exit code tells of a tool that never got going (the program loader's statuses:
// a DLL missing, an entry point missing, a bad image...) or that crashed, from a table; null for
// any other code (every POSIX one). `name` is the status's own name ("STATUS_DLL_NOT_FOUND"),
// `words` what it means ("a DLL it needs is missing"); `started` 0 when the tool could not start.
struct process_exit_reason {
    uint32_t code;
    const char *name;
    const char *words;
    int32_t started;
};
const process_exit_reason *process_exit_reason_of(uint32_t code);
