// Output routes: the ways step 2 can turn the numbered PNG frames of step 1 into the output file
// (a GIF by ImageMagick, ffmpeg's palette filters or gifski; an animated WebP or APNG; an MP4 or
// WebM video), each with its own command builder. Every route's command reads the same frames and
// writes its output as its last argument. Also here: the private ImageMagick policy that lets the
// ImageMagick route hold long stretches, and the wildcard expansion for gifski, which reads no
// wildcards itself. The shared frames command and the ImageMagick GIF command are app/commands.h;
// running the commands is app/export.h.
#pragma once

#include <stdint.h>

#include "foundation/memory.h"

enum {
    ROUTE_GIF_MAGICK = 0,  // the default
    ROUTE_GIF_FFMPEG = 1,
    ROUTE_GIF_GIFSKI = 2,
    ROUTE_WEBP = 3,
    ROUTE_APNG = 4,
    ROUTE_MP4 = 5,
    ROUTE_WEBM = 6,
    ROUTE_COUNT = 7,
};

// The dithering of the ffmpeg palette route, in the order of gif_dither_name.
enum {
    GIF_DITHER_SIERRA2_4A = 0,  // the default
    GIF_DITHER_BAYER = 1,
    GIF_DITHER_FLOYD_STEINBERG = 2,
    GIF_DITHER_SIERRA2 = 3,
    GIF_DITHER_HECKBERT = 4,
    GIF_DITHER_NONE = 5,
    GIF_DITHER_COUNT = 6,
};

struct route_info {
    const char *key;        // the value of the Settings.txt key output_route
    const char *label;      // the route button's text
    const char *extension;  // of the output file, with its dot
    const char *tool;       // the program step 2 runs
    bool loops;             // honours output_loop
    bool bounces;           // honours output_bounce
};

// The route's record; an unknown number gives the default route's.
const route_info *route_info_of(int32_t route);
// The route whose key is the `length` bytes at `text` (exactly), or -1.
int32_t route_from_key(const char *text, int32_t length);
// The route after `route` in the cycle of the route button (the last is followed by the first).
int32_t route_next(int32_t route);

// ffmpeg's name of a dithering ("sierra2_4a", "bayer", ...); the number for a name, or -1.
const char *gif_dither_name(int32_t dither);
int32_t gif_dither_from_name(const char *text, int32_t length);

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

// The line that tells the user the route's program is missing ("gifski was not found beside the
// program or on the search path"), or null when it can run.
const char *route_missing_tool_line(int32_t route);

// The command as it is to be run: a command whose program is gifski gets every word whose file
// name part holds "*" or "?" replaced by the matching files of that folder in name order, each
// quoted (a word matching nothing stays; the output -- the last word, or the one after "-o" or
// "--output" -- never changes); any other command is copied unchanged. The words of an expanded
// command are each written in double quotes.
void route_expand_wildcards(const char *command, mfstr *out);

// Writes folder + "policy.xml": ImageMagick resource limits that let its pixel cache grow to what
// `memory_kb` of memory allows (three quarters of it in memory, all of it mapped, disk beyond),
// in place of the distribution's small defaults. The folder must exist. 0 when written.
int routes_write_magick_policy(const char *folder, int64_t memory_kb);
// Creates temp_folder + "magick-policy/" (beside the program unless its folder is read-only) with that policy for this machine's memory and
// puts the folder in front of MAGICK_CONFIGURE_PATH for every child started afterwards.
void routes_use_magick_policy(void);
