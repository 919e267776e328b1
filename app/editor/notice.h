// The editor's notice: one short line shown over the bottom of the editor for a few seconds, for
// what the user must know at once and cannot read anywhere else (a refused drop, an export that
// cannot start). A newer notice replaces an older one. Callers print their own line on standard
// output; drawing it is app/draw.h's, deciding when to draw the frame loop's.
#pragma once

#include <stdint.h>

#include "graphics/image.h"

// How long a notice stays, in milliseconds.
enum {
    NOTICE_SHOW_MS = 4000
};

// Shows `text` from now on for NOTICE_SHOW_MS and requests a frame.
void notice_show(const char *text);
// The notice showing at `now_ms` (milliseconds of the high-resolution clock), or "" when none.
const char *notice_text_at(int64_t now_ms);
const char *notice_text(void);  // the same for the current time
// True once the notice's time is up and it has not yet been drawn away: the frame loop then
// draws one frame without it (also in the background).
bool notice_needs_frame(void);
// Where the notice box lies in a frame buffer of w x h (for drawing and for the tests).
struct notice_box {
    int32_t x, y, w, h;
};
notice_box notice_box_for(int32_t w, int32_t h);
// Draws the current notice over `fb`, if there is one; forgets it once its time is up.
void notice_draw(image *fb);
// Removes any notice at once (a new video, a test).
void notice_clear(void);
