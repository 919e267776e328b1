// The task contract over the pollable runner: start, poll, stop, elapsed time and output lines.
#include "app/tasks/task.h"

#include "platform/system.h"

// Each task_tool carries one process at a time: a start empties the output and resets the status,
// polls gather output until the process ends, and that end or a stop records status and time. The
// running flag gates poll and stop, so both leave an idle task untouched. Output stays readable
// until the next start or task_free.
double task_clock_ms(void) {
    return (double)time_high_res_to_microseconds((uint64_t)time_get_current_high_res_time()) / 1000.0;
}

int task_start(task_tool *t, const char *command) {
    task_stop(t);
    if (!t->output.data) t->output = mfstr_new(1000);
    mfstr_clear(&t->output);
    t->status = -1;
    t->started_ms = task_clock_ms();
    t->ended_ms = 0;
    t->running = process_start_captured(&t->proc, command) == 0;
    // Left at 0, ended_ms would make task_elapsed_ms negative after a failed start.
    if (!t->running) t->ended_ms = t->started_ms;
    return t->running ? 0 : 1;
}

bool task_poll(task_tool *t, int32_t timeout_ms) {
    if (!t->running) return true;
    if (!process_poll(&t->proc, &t->output, timeout_ms)) return false;
    t->running = false;
    t->status = process_exit_status(&t->proc);
    t->ended_ms = task_clock_ms();
    return true;
}

void task_stop(task_tool *t) {
    if (!t->running) return;
    process_kill(&t->proc);
    t->running = false;
    t->status = process_exit_status(&t->proc);
    t->ended_ms = task_clock_ms();
}

double task_elapsed_ms(const task_tool *t) {
    if (t->started_ms == 0) return 0;
    return (t->running ? task_clock_ms() : t->ended_ms) - t->started_ms;
}

int32_t task_output_lines(const task_tool *t, int32_t most, int32_t *starts, int32_t *ends) {
    const mfstr *out = &t->output;
    // The local arrays s and e hold 16 entries.
    if (most > 16) most = 16;
    int32_t end = out->data ? out->length : 0, found = 0;
    int32_t s[16], e[16];
    // Scans backwards, newest line first: "a\nbc\r\n" gives 2..4, then 0..1 (ends exclusive); the
    // copy below reverses them.
    while (end > 0 && found < most) {
        while (end > 0 && (out->data[end - 1] == '\n' || out->data[end - 1] == '\r')) end--;
        if (end == 0) break;
        int32_t start = end;
        while (start > 0 && out->data[start - 1] != '\n' && out->data[start - 1] != '\r') start--;
        s[found] = start;
        e[found] = end;
        found++;
        end = start;
    }
    for (int32_t i = 0; i < found; i++) {
        starts[i] = s[found - 1 - i];
        ends[i] = e[found - 1 - i];
    }
    return found;
}

void task_free(task_tool *t) {
    task_stop(t);
    mfstr_free(&t->output);
}
