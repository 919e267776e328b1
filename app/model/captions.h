// The captions: a top and a bottom text drawn into every frame of the output, each with its size
// (a percentage of the output's height), its colour and its outline colour. Empty texts add
// nothing to any command. Turning them into ffmpeg filters is app/commands/caption.h.
#pragma once

#include <stdint.h>

#include "foundation/memory.h"

enum {
    CAPTION_TOP = 0,
    CAPTION_BOTTOM = 1,
    CAPTION_COUNT = 2,
};

enum {
    CAPTION_SIZE_DEFAULT = 8,  // percent of the output's height
    CAPTION_SIZE_MOST = 50,
};

struct caption_choice {
    mfstr text;            // UTF-8; line breaks make lines; empty: no caption
    int32_t size_percent;  // 1 .. CAPTION_SIZE_MOST
    mfstr colour;          // "white", "#ffcc00", "yellow@0.5" (see caption_colour_valid)
    mfstr outline;         // a colour as above, or "none" (or empty) for no outline
};

extern caption_choice captions[CAPTION_COUNT];

// Creates the strings with the start values: no text, CAPTION_SIZE_DEFAULT, "white", "black".
// Safe to call again.
void captions_init(void);

// Whether the `length` bytes at `text` name a colour ffmpeg reads: "#" or "0x" with 6 or 8 hex
// digits, or one of the common colour names (any case), each optionally followed by "@" and an
// opacity from 0 to 1 ("white@0.5").
bool caption_colour_valid(const char *text, int32_t length);
// The colour names caption_colour_valid knows, ending with a null.
extern const char *const CAPTION_COLOUR_NAMES[];

// The size as a box's text gives it: its number, clamped to 1 .. CAPTION_SIZE_MOST.
int32_t caption_size_from_number(int64_t number);
