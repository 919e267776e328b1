// The output routes and the ffmpeg palette route's ditherings as data: each route's key in
// Settings.txt, its button label, its output's extension, the program it runs and which options it
// honours; the names of the ditherings. The commands they build are app/commands/routes.h.
#pragma once

#include <stdint.h>

enum {
    ROUTE_GIF_MAGICK = 0,  // the default
    ROUTE_GIF_FFMPEG = 1,
    ROUTE_GIF_GIFSKI = 2,
    ROUTE_GIF_PARALLEL = 3,  // the ffmpeg GIF route's look, its frames mapped in parts side by side
    ROUTE_WEBP = 4,
    ROUTE_APNG = 5,
    ROUTE_MP4 = 6,
    ROUTE_WEBM = 7,
    ROUTE_COUNT = 8,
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
    const char *format;     // the format's name in the export's texts ("2: Frames to webp")
    bool loops;             // honours output_loop
    bool bounces;           // honours output_bounce
    bool fuzz;              // honours gif_alpha_fuzz_amount ("Color change treshold")
    bool remap;             // honours gif_remap_colors ("Optimize colors")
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
