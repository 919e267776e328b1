// The frame count of a written video, by one ffprobe run through the task contract.
#include "app/tasks/result_probe.h"

#include "app/tasks/task.h"

static task_tool prober;
static mfstr command;

int result_probe_start(const char *path) {
    if (!command.data) command = mfstr_new(512);
    build_result_probe_command(&command, path);
    return task_start(&prober, command.data);
}

bool result_probe_poll(bool *known, result_info *out) {
    *known = false;
    if (!prober.running) return true;
    if (!task_poll(&prober, 0)) return false;
    *known = prober.status == 0 && result_info_from_probe(prober.output.data, prober.output.length, out);
    return true;
}

bool result_probe_running(void) { return prober.running; }

void result_probe_stop(void) { task_stop(&prober); }
