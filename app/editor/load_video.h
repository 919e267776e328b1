// Loading a video into the editor: the probe (app/tasks/probe.h), then the screen's texts and
// commands for the new video.
#pragma once

// Loads a video: 0 when loaded; 1 when the text names several files (a drop of more than one),
// the file does not exist or the probes did not give the required information (messages on
// standard output). A refused file changes nothing: the loaded clip, its stretch, crop and the
// screen's texts stay as they were.
int load_video(const char *path);
// Why the last load_video refused its file, as one line for the screen; "" after a load.
const char *load_video_refusal(void);
