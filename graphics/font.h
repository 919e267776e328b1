// Fonts and their per-size glyph caches.
//
// A font_face holds a whole font file (the rasteriser reads it in place) and one cache per pixel
// size, sorted by size. A cache rasterises code points 0 to 126 when it is created and every other
// character on first use, keeping all coverage masks of one size as floats in one pool. Nothing is
// ever evicted. Text layout and drawing live in graphics/text.h.
#pragma once

#include <stb/stb_truetype.h>
#include <stdint.h>

#include "foundation/memory.h"
#include "platform/files.h"

struct font_face;

struct glyph {
    uint32_t codepoint;
    int32_t w;         // mask width in pixels
    int32_t h;         // mask height
    int16_t y_offset;  // top row of the mask relative to the baseline (negative above it)
    int16_t x_offset;  // left column of the mask relative to the pen; the advance is x_offset + w
    float *coverage;   // w * h values in 0..1 inside the size's pool; null when there is no mask
};

struct font_size_cache {
    font_face *font;
    float size;         // pixel size, the cache's key (compared exactly)
    float line_height;  // 0.85 * size
    float baseline;     // 0.65 * size: from the top of a line to its baseline
    mfarr pool;         // floats: the coverage of every glyph of this size
    mfarr glyphs;       // glyph records sorted by code point; code point c < 127 sits at index c
};

struct font_face {
    ::file file;          // the whole font file
    stbtt_fontinfo info;  // the first font in the file
    mfarr sizes;          // font_size_cache records sorted by ascending size
};

// Loads the font file at path into font. 1 on success; 0 after printing a message.
int font_load(font_face *font, const char *path);
// Releases the file and every cache and zeroes the record (accepts an empty record).
void font_free(font_face *font);
// The cache for exactly this pixel size, created (and its code points 0 to 126 rasterised) on first
// request. The pointer stays valid until another size is added to the same font. An empty record
// (a font that failed to load) gives caches whose glyphs have no masks.
font_size_cache *font_get_size(font_face *font, float size);
// The glyph of a character, or null when it has no mask. A character above 126 is rasterised on its
// first request and that glyph is given as it is, also without a mask (check its coverage); later
// requests give null for it. The pointer stays valid until another glyph is added to the same size.
glyph *font_size_get_character(font_size_cache *size, uint32_t codepoint);
// Rasterises one character and inserts it in code point order; returns it in its place.
glyph *font_size_create_character(font_size_cache *size, uint32_t codepoint);
