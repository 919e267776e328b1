// The frame loop and the screen it owns. One mode says what the window shows and where input
// goes; each pass of the loop handles the window's events (routed by the mode), advances the
// long-running work (the export, the preview still) without waiting for it, and draws and
// presents a frame by the mode when one is wanted. Drawing the screens is app/draw.h, the
// editor's handlers are app/interact.h, the tasks are app/export.h and app/thumb.h.
#pragma once

#include <stdint.h>

struct platform_window;

// What the window shows, and so where input goes.
enum screen_mode : uint8_t {
    SCREEN_EDITOR = 0,          // the editor; all input goes to the editor's handlers
    SCREEN_HELP = 1,            // TIPS_TEXT until a later left press; keys still reach the focused node
    SCREEN_DEBUG = 2,           // the layout boxes; input as in the editor
    SCREEN_EXPORT_RUNNING = 3,  // the export's status screen; nothing reaches the editor, Escape cancels
    SCREEN_EXPORT_OUTCOME = 4,  // the export's outcome until the next click or key, which does nothing else
};

screen_mode screen_mode_now(void);
// Switches the screen. Help and the export screens remember the editor or debug screen they were
// entered from and screen_mode_leave returns there. Keeps the views show_tips (help shows),
// debug_mode (the debug screen shows, or is the one to return to), export_in_progress and
// export_outcome_showing in step.
void screen_mode_set(screen_mode mode);
void screen_mode_leave(void);
// The "D" key: between the editor and the debug screen (on the help screen: the one it returns to).
void screen_toggle_debug(void);

// Kinds of input, for the routing below.
enum screen_input : uint8_t {
    SCREEN_INPUT_MOUSE = 0,      // code: an input code of platform/input.h
    SCREEN_INPUT_KEY = 1,        // code: a key code
    SCREEN_INPUT_CHARACTER = 2,  // a typed character
    SCREEN_INPUT_DROP = 3,       // files dropped on the window
};

// Where input goes in the current mode: true when it goes on to the editor's handlers. What a mode
// takes itself is dealt with here: a running export gets the keys pressed (Escape cancels); a press of a key or mouse button
// closes an export's outcome (at the end of the pass, so the rest of the pass's events reach
// nothing either). A drop during a running export is held (screen_hold_drop) and handed to the
// window-event function once the export is over.
bool screen_route_input(screen_input kind, uint32_t code, uint8_t action);
// Keeps a drop's paths (mem_alloc'd, now owned here) until the export is over; a newer drop
// replaces an older one.
void screen_hold_drop(char *paths);

// One frame into main_window's frame buffer, by the mode: the editor, the help screen (painted
// once; a left press in a later frame closes it, and that frame draws nothing), the debug screen,
// or the export's status screen. Nothing without a window.
void main_stuff(void);

// The pass's work between the events and the drawing: a running export is polled and its end
// shows its outcome; a dismissed outcome returns to the editor; a drop held during the export is
// delivered; in the editor, a requested still (get_new_thumb) is started once the layout is
// current, and a running still is polled. Never waits.
void frame_advance(void);

// Whether the frame loop draws and presents this pass: a redraw was asked for (update_window, and on
// the editor, help and debug screens refresh_ui, on the editor get_new_thumb), or the window is active
// and events were handled in this pass (events_handled counts the input resets too, so the pass after
// an event draws as well) or it has just become active. Nothing on screen changes without one of these.
bool frame_wanted(int events_handled, bool active, bool was_active);

// The frame loop, while the window is open: events, frame_advance, then a frame when one is
// wanted, paced by the frame timer (app/startup.h creates both). When the window closes, a running
// export is cancelled and a running still stopped, so no tool outlives the program.
void frame_loop_run(platform_window *window);
