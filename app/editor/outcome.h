// What the export's outcome screen offers after a successful export: a line with the result's
// frames, size and the rate it really plays at (read from the written GIF where it is one), a
// "Play result" button that plays the result in the area below with its own frame times, and an
// "Open folder" button that shows the output folder in the desktop's file manager. The buttons
// are a small node tree of their own, laid out when the outcome shows. Drawing the rest of the
// screen is app/export.h; routing the clicks here is the frame loop's (app/frame.h).
#pragma once

#include <stdint.h>

#include "graphics/image.h"
#include "ui/tree.h"

// The line about the result (node RESULTLN), the buttons and the area the result plays in.
extern sui_node_id UI_NODE_ID_BPLAYRES;  // "Play result"
extern sui_node_id UI_NODE_ID_BOPENDIR;  // "Open folder"
extern sui_node_id UI_NODE_ID_RESULTPV;  // where the result plays

// The outcome screen opens: when the last export wrote its output, reads what it is (frames,
// size, real rate). Otherwise nothing shows.
void outcome_prepare(void);
// For the frame loop while the outcome shows: takes ffprobe's count of a written video when it
// is there (the line then tells the file's frames and size). Never waits.
void outcome_poll(void);
// The outcome screen closes: the result stops playing.
void outcome_close(void);
// Draws the result line and the buttons, laid out from y `top` down in the status lines' column
// (column_x, column_w wide), and the playing result below them.
void outcome_draw(image *fb, int32_t top, int32_t column_x, int32_t column_w, float px, float py);
// A press at (x, y) on the outcome screen: true when it was on a button (which then did its
// thing); false for anywhere else.
bool outcome_press(float x, float y);
