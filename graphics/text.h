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
// A pixel position in laid-out text: pen x and the top of its line, from the text's top-left.
struct text_point {
    int32_t x;
    int32_t top;
};

// Measurement only: text_draw_with_textinput without an image, at (0, 0).
text_extent text_get_textinput_physical_size(font_face *font, float size, float line_spacing, float paragraph_spacing,
                                             int32_t wrap_width, textinput *ti);
// Where the character at byte `offset` of ti's content is laid out (an offset at or past the end:
// just after the last character), with the same rules as text_draw_with_textinput. A caret there
// is drawn at this point; after a wrap, an offset at the break belongs to the next line.
text_point text_locate_offset(font_face *font, float size, float line_spacing, float paragraph_spacing,
                              int32_t wrap_width, textinput *ti, int32_t offset);
// The height of one line of text at `size` (0 outside (0, 500]).
float text_line_height(font_face *font, float size);
// Draws a plain NUL-terminated text at (x, y): no wrapping, no selections, its own metrics
// (space 0.25 × size, line pitch size × line_spacing). Nothing for a size outside (0, 500].
void text_draw_to_image(image *destination, font_face *font, float size, float line_spacing, float x, float y,
                        uint32_t colour, const char *text);
