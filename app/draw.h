// Screen drawing: paints a whole frame into the window's frame buffer from scratch. Three
// screens: the editor (every node by its type, the preview with its crop overlay, the seek bar),
// the help screen (TIPS_TEXT, painted once and closed by the next left click) and the debug
// screen (layout boxes only). Also keeps the layout current and fetches a new still on request.
// Presenting the buffer is the frame loop's job (app/startup.h).
#pragma once

#include <stdint.h>

struct image;

// The help text: 15 lines, each ending with a line break.
extern const char TIPS_TEXT[];

// One frame: the help screen while show_tips is set, else the debug screen while debug_mode is
// set, else the editor. Draws into main_window's frame buffer; nothing without a window.
void main_stuff(void);

// The editor screen onto the already cleared buffer.
void ui_draw(void);

// The two layout passes ui_draw runs when refresh_ui is set: lay out, then size the preview so
// that the screen ends at the window's bottom edge, and lay out again.
void ui_layout_editor(void);

// The debug screen: with only_hovered false the inner boxes of every node, with true only those
// of the nodes under the pointer.
void ui_draw_debug(bool only_hovered);
