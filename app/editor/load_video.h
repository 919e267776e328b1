// Loading a video into the editor: the probe (app/tasks/probe.h), then the screen's texts and
// commands for the new video.
#pragma once

// Loads a video: 0 when loaded; 1 when the text names several files (a drop of more than one),
// the file does not exist or the probes did not give the required information (messages on
// standard output). A refused file changes nothing: the loaded clip, its stretch, crop and the
// screen's texts stay as they were.
int load_video(const char *path);
// The same as a task the frame loop steps, so the window keeps answering while ffprobe runs (and
// a probe that hangs ends after the probe's time limit): load_video_begin gives 0 when the probe
// runs, 1 when the file is refused at once; load_video_step gives -1 while it runs (or when none
// runs), then once 0 when loaded (the screen's texts written) or 1 when refused.
int load_video_begin(const char *path);
int load_video_step(void);
// Why the last load_video refused its file, as one line for the screen; "" after a load.
const char *load_video_refusal(void);
