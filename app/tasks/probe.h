// Video probing as a task: probe_begin asks ffprobe about a file (the general probe for the
// duration, then the stream probe for size and frame rate), each run polled without waiting, and
// when it is a video resets the choices for it (stretch, crop, seek, output name). A probe that
// has not answered within PROBE_TIME_LIMIT_MS is stopped and refused, and the clip loaded before
// it stays. Writing the screen's texts for the new video is the editor's (app/editor/load_video.h).
#pragma once

#include <stdint.h>

enum {
    PROBE_TIME_LIMIT_MS = 10000
};

// Starts probing `path`. 0 when the probe runs; 1 when it is refused at once (the text names
// several files, a drop of more than one, or the file does not exist; probe_refusal says why).
// A probe still running is stopped first.
int probe_begin(const char *path);
// Advances the probe, waiting at most timeout_ms. True once it is over (also when none runs);
// then probe_result tells how it ended.
bool probe_poll(int32_t timeout_ms);
bool probe_running(void);
// 0 when the last probe loaded its file; 1 when it was refused (messages on standard output). A
// refused file changes nothing: the loaded clip, its stretch and its crop stay as they were.
int probe_result(void);
// Stops a running probe as refused (the clip before it stays); harmless when none runs.
void probe_cancel(void);
// How soon the frame loop should look again: 10 ms while a probe runs, else 0.
int32_t probe_wait_ms(void);
// The whole probe in one call (begin, then poll until it is over): 0 when loaded, else 1.
int probe_load_video(const char *path);
// Why the last probe refused its file, as one line for the screen; "" after a load.
const char *probe_refusal(void);
