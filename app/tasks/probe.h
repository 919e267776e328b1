// Video probing: probe_load_video asks ffprobe about a file (the general probe for the duration,
// the stream probe for size and frame rate) and, when it is a video, resets the choices for it
// (stretch, crop, seek, output name). It waits for ffprobe, which answers at once. Writing the
// screen's texts for the new video is the editor's (app/editor/load_video.h).
#pragma once

// 0 when loaded; 1 when the text names several files (a drop of more than one), the file does not
// exist or the probes did not give the required information (messages on standard output). A
// refused file changes nothing: the loaded clip, its stretch and its crop stay as they were.
int probe_load_video(const char *path);
// Why the last probe_load_video refused its file, as one line for the screen; "" after a load.
const char *probe_refusal(void);
