// The captions as ffmpeg filters: one drawtext per line of each caption, drawn with the program's
// own font into frames of the output's size. Every text and path in them is escaped for both
// levels of ffmpeg's filter syntax (the option value, then the filter graph), so that ":", "'",
// "\", "%", ",", ";" and brackets are drawn as they are. The captions' state is
// app/model/captions.h; the frames command and the still put these filters in (commands.h,
// preview.h).
#pragma once

#include <stdint.h>

#include "foundation/memory.h"

// Appends the `length` bytes at `text` (length < 0: up to the NUL) escaped as one option value
// inside a filter graph: first ":", "'" and "\" get a backslash (the option level), then "\", "'",
// "[", "]", "," and ";" of that (the graph level).
void filter_value_escape_append(mfstr *out, const char *text, int32_t length);

// Whether any caption has a text to draw (not only blanks and line breaks).
bool captions_present(void);

// Appends "," + one drawtext filter per line of each caption for frames of out_w x out_h
// (nothing when there is no caption): the font file, the line without expansion, the size in
// pixels (the caption's percentage of out_h), the colour and outline (a colour that is not valid
// gives the start value), centred across, the top caption's lines from the top, the bottom's
// ending at the bottom. Tabs are drawn as spaces; other control characters are left out.
void add_caption_filters(mfstr *out, int32_t out_w, int32_t out_h);

// The caption's own font: fonts_folder + "roboto-medium.ttf".
void caption_font_path(mfstr *out);
