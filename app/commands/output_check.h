// Reading an output back: which files are checked by decoding them to their end, the ffprobe
// command that does it, reading what it wrote, and how many frames a route's own command makes of
// the frames step 1 wrote. Text only; running the check is the export's (app/tasks/export.h).
#pragma once

#include <stdint.h>

#include "foundation/memory.h"

// 1 for a video file by its extension (.mp4, .mov, .m4v, .mkv, .webm, .avi): its frames are
// counted by decoding it.
bool output_is_video(const char *path);
// 1 for the kinds whose structure the export checks itself (.gif, .png, .apng, .webp, .mp4, .mov,
// .mkv, .webm); any other file a hand-edited command writes is checked by decoding it.
bool output_kind_known(const char *path);
// Replaces `out` with the command that decodes `path` to its end: ffprobe counting the frames of
// its first video stream, saying only errors and the count.
void build_decode_check_command(const char *path, mfstr *out);
// What that command wrote: the frames counted (-1 when it said no count), and its first line
// that is not the count (an error; empty when none) in `problem`.
int64_t read_decode_check(const char *output, int32_t length, mfstr *problem);
// The frames a route's own command writes of `n` frames: with bounce, forwards and then
// backwards without repeating the two turning frames.
int64_t route_output_frames(int64_t n, bool bounce);
// The largest output_loop the route's file can carry (its loop field holds 16 bits); 0 when the
// route honours no loop count.
int64_t route_loop_limit(int32_t route);
// The tool's own reason in what it wrote: its last line that is not progress or a summary
// (ffmpeg's "frame=" statistics, "video:..." totals, "Last message repeated", "Conversion
// failed!"), into `line`; empty when there is none.
void tool_reason_line(const char *output, int32_t length, mfstr *line);
