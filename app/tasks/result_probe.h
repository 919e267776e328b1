// After an export: ffprobe counting the frames of a written video (MP4, WebM), as a task the
// frame loop polls, so the outcome can say what the file holds without the window waiting.
#pragma once

#include <stdint.h>

#include "app/commands/result_info.h"

// Starts counting the file's frames (a count already running is stopped). 0 when started.
int result_probe_start(const char *path);
// Looks at the running count without waiting. True once it is over: then *out holds what the
// file holds and the result says whether ffprobe told it (false: nothing known).
bool result_probe_poll(bool *known, result_info *out);
bool result_probe_running(void);
void result_probe_stop(void);
