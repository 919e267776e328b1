// The preview's commands: the still (ffmpeg writing one frame, scaled to fit the preview box, into
// thumb_path) and the playback (ffmpeg streaming raw BGRA frames of the stretch to its standard
// output). Running them is app/tasks/thumb.h and app/tasks/playback.h.
#pragma once

#include <stdint.h>

#include "foundation/memory.h"

// Replaces the content of `out` with the still command for a box of inner_w x inner_h
// (each raised to at least 10).
void build_thumb_command(mfstr *out, int32_t inner_w, int32_t inner_h);

// The command for the stretch at w x h: ffmpeg writing raw BGRA frames to its standard output,
// with the captions where and as the still shows them (the export's filters on the crop's part).
void build_playback_command(mfstr *out, int32_t w, int32_t h);
// The command that plays a finished file (the export's result) at w x h as raw BGRA frames at a
// steady hundred a second.
void build_result_playback_command(mfstr *out, const char *path, int32_t w, int32_t h, int32_t rate);
