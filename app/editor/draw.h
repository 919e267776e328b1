// Screen drawing: paints the screens into the window's frame buffer from scratch. Three
// screens: the editor (every node by its type, the preview with its crop overlay, the seek bar),
// the help screen (TIPS_TEXT) and the debug screen (layout boxes only); the export's status screen
// is app/export.h. The editor and debug screens also lay out when refresh_ui is set. Nothing here
// starts a process: the preview shows thumb_image, marked while a newer still is pending. Which screen
// shows, and presenting the buffer, is the frame loop's (app/frame.h: main_stuff).
#pragma once

#include <stdint.h>

struct image;

// The help text: 15 lines, each ending with a line break.
extern const char TIPS_TEXT[];

// The editor screen onto the already cleared buffer.
void ui_draw(void);

// The two layout passes ui_draw runs when refresh_ui is set: lay out, then size the preview so
// that the screen ends at the window's bottom edge, and lay out again.
void ui_layout_editor(void);

// The help screen: clears the buffer and draws TIPS_TEXT min(win_w, 880) - 80 wide, centred, from y 20.
void ui_draw_tips(image *fb);

// The debug screen: with only_hovered false the inner boxes of every node, with true only those
// of the nodes under the pointer.
void ui_draw_debug(bool only_hovered);
