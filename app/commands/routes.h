// Output routes: the ways step 2 can turn the numbered PNG frames of step 1 into the output file
// (a GIF by ImageMagick, ffmpeg's palette filters or gifski; an animated WebP or APNG; an MP4 or
// WebM video), each with its own command builder. Every route's command reads the same frames and
// writes its output as its last argument. Also here: the private ImageMagick policy that lets the
// ImageMagick route hold long stretches, and the wildcard expansion for gifski, which reads no
// wildcards itself. The shared frames command and the ImageMagick GIF command are app/commands.h;
// running the commands is app/export.h.
#pragma once

#include <stdint.h>

#include "app/model/route_table.h"
#include "foundation/memory.h"

// The rate at which step 1 writes frames (gif_frame_rates().frames_fps: the output rate, else the
// video's own, fewer when they would play faster than a GIF can), and the rate they play at in
// step 2's output (that times the speed).
double route_frames_rate(void);
double route_playback_rate(void);

// Replaces the content of `out` with step 2's command of the route (ROUTE_GIF_MAGICK is
// build_gif_command). Each writes output_path + output_name + the route's extension, quoted, as
// its last argument.
void build_route_command(int32_t route, mfstr *out);
void build_gif_ffmpeg_command(mfstr *out);
void build_gif_gifski_command(mfstr *out);
void build_webp_command(mfstr *out);
void build_apng_command(mfstr *out);
void build_mp4_command(mfstr *out);
void build_webm_command(mfstr *out);
// The parallel GIF route: the program itself (--gif-parts, app/tasks/gif_parts.h) makes the
// ffmpeg GIF route's palette once and maps the frames to it in parts side by side.
void build_gif_parallel_command(mfstr *out);
// How many parts it makes at once: one a processor (machine_processors), at most
// GIF_PARALLEL_PARTS, and fewer on a machine with little memory (256 MB of a quarter of it each).
int32_t route_gif_parts(void);
enum {
    GIF_PARALLEL_PARTS = 4
};

// The line that tells the user the route's program is missing, where it was looked for and where
// to get it ("gifski.exe was not found beside vodirudez.exe or on PATH; get it from
// https://gif.ski"), or null when it can run. The Debian package does not ship gifski (its
// licence asks for a source the package cannot carry), so this is what its users see.
const char *route_missing_tool_line(int32_t route);

// The command as it is to be run: a command whose program is gifski gets every word whose file
// name part holds "*" or "?" replaced by the matching files of that folder in name order, each
// quoted. A selection after the pattern, written as zsh writes glob qualifiers, is not part of
// it: "(On)" for reverse name order, "[a,b]" for the a-th to the b-th match in that order (from
// 1; negative counts from the end), or both, "(On[2,-2])"; a selection may give no file. A word
// matching nothing stays; the output (the last word, or the one after "-o" or "--output") never
// changes; when the patterns give one file in all, it is given twice (gifski makes no animation
// of one picture). Any other command is copied unchanged. The words of an expanded command are
// each written in double quotes.
void route_expand_wildcards(const char *command, mfstr *out);
// The same as it will be once step 1 has written `frames` frames ("frame_0001.png" and on, with
// `digits` digits) into `frames_folder` (with its "/"): that folder is not looked at.
void route_expand_wildcards_planned(const char *command, const char *frames_folder, int64_t frames, int32_t digits,
                                    mfstr *out);
