// Text layout and drawing: lays out the UTF-8 text of a textinput in lines wrapped at a width and
// draws it, with its selections and carets, into an image through the glyph caches of
// graphics/font.h; without an image it only measures. Also draws plain unwrapped text.
// Positions are whole pixels; nothing here allocates beyond what the glyph cache does on the
// first use of a character at a size.
#pragma once
#include "graphics/font.h"
#include "graphics/image.h"
#include "graphics/textinput.h"
#include <stdint.h>

// Width of the widest line and total height of laid-out text, in pixels.
struct text_extent {
    float w;
    float h;
};

// Lays out ti's content at (x, y) with the font at `size` pixels, line and paragraph spacing in
// multiples of the line height, wrapping at wrap_width (0 or less: no wrapping). With a non-null
// destination draws glyphs, selections and carets in `colour`; with null only measures.
// A size outside (0, 500] draws nothing and gives (0, 0). ti's content must exist.
text_extent text_draw_with_textinput(image *destination, font_face *font, float size, float line_spacing,
                                     float paragraph_spacing, int32_t x, int32_t y, int32_t wrap_width, uint32_t colour,
                                     textinput *ti);
// Measurement only: text_draw_with_textinput without an image, at (0, 0).
text_extent text_get_textinput_physical_size(font_face *font, float size, float line_spacing, float paragraph_spacing,
                                             int32_t wrap_width, textinput *ti);
// Draws a plain NUL-terminated text at (x, y): no wrapping, no selections, its own metrics
// (space 0.25 × size, line pitch size × line_spacing). Nothing for a size outside (0, 500].
void text_draw_to_image(image *destination, font_face *font, float size, float line_spacing, float x, float y,
                        uint32_t colour, const char *text);
