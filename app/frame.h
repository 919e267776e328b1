// The frame loop: each pass handles the window's events (routed by the screen mode,
// app/editor/screen_mode.h), advances the long-running work (the tasks of app/tasks/) without
// waiting for it, and draws and presents a frame by the mode when one is wanted. Drawing the
// screens is app/editor/draw.h, the editor's handlers are app/editor/interact.h.
#pragma once

#include <stdint.h>

#include "app/editor/screen_mode.h"

#include "platform/system.h"

struct platform_window;

// Paces the frame loop at the primary monitor's refresh rate; created by main_init (app/startup.h).
extern frame_timer timer;

// One frame into main_window's frame buffer, by the mode: the editor, the help screen (painted
// once; a left press in a later frame closes it, and that frame draws nothing), the debug screen,
// or the export's status screen. Nothing without a window.
void main_stuff(void);

// The pass's work between the events and the drawing: a dismissed outcome returns to the editor;
// every task of the loop's one table is stepped (the export polled and its end shows its outcome;
// in the editor a requested still, get_new_thumb, started once the layout is current; the still,
// playback and estimate polled); a drop held during the export is delivered. Never waits.
void frame_advance(void);

// Whether the frame loop draws and presents this pass: a redraw was asked for (update_window, and on
// the editor, help and debug screens refresh_ui, on the editor get_new_thumb), or the window is active
// and events were handled in this pass (events_handled counts the input resets too, so the pass after
// an event draws as well) or it has just become active. Nothing on screen changes without one of these.
bool frame_wanted(int events_handled, bool active, bool was_active);

// The frame loop, while the window is open: events, frame_advance, then a frame when one is
// wanted, paced by the frame timer (app/startup.h creates both); with nothing to draw it waits for
// events as long as the shortest wait any task asks for. When the window closes, every task is
// stopped through the same table (a running export cancelled), so no tool outlives the program.
void frame_loop_run(platform_window *window);
