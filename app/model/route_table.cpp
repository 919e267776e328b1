// The route table and the dithering names, and the look-ups by number and by name.
#include "app/model/route_table.h"

#include <string.h>

// Turns route and dithering numbers into their records and names, and names back into numbers. A
// number out of range falls back to the default entry, while an unknown name gives -1 and the
// caller decides: Settings.txt keeps the current choice, the remembered choices refuse the file.
// Both arrays are indexed by the enums of route_table.h, so their rows have to stand in that
// order.
static const route_info ROUTES[ROUTE_COUNT] = {
    // key, label, extension, tool, format, loops, bounces, fuzz, remap
    {"gif_imagemagick", "  Animated image (.gif)", ".gif", "magick", "gif", true, true, true, true},
    {"gif_ffmpeg", "  GIF, ffmpeg (.gif)", ".gif", "ffmpeg", "gif", true, true, false, false},
    {"gif_gifski", "  GIF, gifski (.gif)", ".gif", "gifski", "gif", true, true, false, false},
    {"gif_parallel", "  GIF, fast (.gif)", ".gif", "ffmpeg", "gif", true, true, false, false},
    {"webp", "  WebP (.webp)", ".webp", "ffmpeg", "webp", true, true, false, false},
    {"apng", "  APNG (.png)", ".png", "ffmpeg", "apng", true, true, false, false},
    {"mp4", "  MP4 video (.mp4)", ".mp4", "ffmpeg", "mp4", false, true, false, false},
    {"webm", "  WebM video (.webm)", ".webm", "ffmpeg", "webm", false, true, false, false},
};

static const char *const DITHERS[GIF_DITHER_COUNT] = {"sierra2_4a", "bayer",    "floyd_steinberg",
                                                      "sierra2",    "heckbert", "none"};

const route_info *route_info_of(int32_t route) {
    return &ROUTES[route >= 0 && route < ROUTE_COUNT ? route : ROUTE_GIF_MAGICK];
}

static bool same_name(const char *text, int32_t length, const char *name) {
    // The length is compared first because the text has no terminating zero and memcmp must not
    // read past either name.
    return (size_t)length == strlen(name) && memcmp(text, name, (size_t)length) == 0;
}

int32_t route_from_key(const char *text, int32_t length) {
    for (int32_t i = 0; i < ROUTE_COUNT; i++)
        if (same_name(text, length, ROUTES[i].key)) return i;
    return -1;
}

// The last route, 7, gives 0, and so does a negative number.
int32_t route_next(int32_t route) { return route >= 0 && route + 1 < ROUTE_COUNT ? route + 1 : 0; }

const char *gif_dither_name(int32_t dither) {
    return DITHERS[dither >= 0 && dither < GIF_DITHER_COUNT ? dither : GIF_DITHER_SIERRA2_4A];
}

int32_t gif_dither_from_name(const char *text, int32_t length) {
    for (int32_t i = 0; i < GIF_DITHER_COUNT; i++)
        if (same_name(text, length, DITHERS[i])) return i;
    return -1;
}
