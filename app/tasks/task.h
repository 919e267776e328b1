// The one contract of a running tool: a task starts a tool from its command text, is polled
// without ever waiting longer than it is told, is stopped with everything the tool started (its
// whole process group), tells its elapsed time and keeps the lines the tool wrote. The still,
// playback, estimate and export tasks are built on it; each also says how soon the frame loop
// should look at it again (its `_wait_ms`).
#pragma once

#include <stdint.h>

#include "foundation/memory.h"
#include "platform/process.h"

struct task_tool {
    process_captured proc;
    mfstr output;       // what the tool wrote, standard output and error merged (kept after it ended)
    bool running;       // started and not yet ended or stopped
    int32_t status;     // the exit status once it ended; -1 while it runs or when it never started
    double started_ms;  // task_clock_ms() at the start
    double ended_ms;    // at its end (or stop); 0 while it runs
};

// Milliseconds of the high-resolution clock: the one clock of the tasks.
double task_clock_ms(void);

// Starts the tool (a running one is stopped first) with its output emptied. 0 when started; 1 when
// not (the runner has printed why; status -1).
int task_start(task_tool *t, const char *command);
// Takes what the tool wrote within timeout_ms (0: only what is there) into `output`. True once the
// tool has ended (also when none runs); then `status` holds its exit status.
bool task_poll(task_tool *t, int32_t timeout_ms);
// Stops the tool and everything it started; harmless when none runs. Its output stays.
void task_stop(task_tool *t);
// Milliseconds since the start, up to the end once it ended; 0 before any start.
double task_elapsed_ms(const task_tool *t);
// The last `most` (at most 16) lines the tool wrote, oldest first, as offsets into `output`: a line
// is ended by LF or CR (progress output rewrites its line with CR); empty lines are passed over.
// Returns how many were found.
int32_t task_output_lines(const task_tool *t, int32_t most, int32_t *starts, int32_t *ends);
// Frees the output (stopping the tool first).
void task_free(task_tool *t);
