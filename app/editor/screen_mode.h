// The screen mode: one mode says what the window shows and where input goes. The frame loop
// (app/frame.h) advances and draws by it; the editor's handlers (app/editor/interact.h) ask it
// where input goes and switch it.
#pragma once

#include <stdint.h>

// A view of the screen mode, kept in step by screen_mode_set: an export's outcome screen shows, until
// the next click or key. (show_tips and debug_mode are in app/model/state.h.)
extern bool export_outcome_showing;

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
// debug_mode (the debug screen shows, or is the one to return to) and export_outcome_showing in
// step.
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
// window-event function by the frame loop once the export is over.
bool screen_route_input(screen_input kind, uint32_t code, uint8_t action);
// Keeps a drop's paths (mem_alloc'd, now owned here) until the export is over; a newer drop
// replaces an older one.
void screen_hold_drop(char *paths);

// For the frame loop: frames drawn since the help screen opened (one more with
// screen_help_frame_drawn), whether a press asked to close the export's outcome, and the drop held
// during an export (handed over: the caller frees it; null when none).
int32_t screen_help_frames_shown(void);
void screen_help_frame_drawn(void);
bool screen_outcome_dismissed(void);
char *screen_take_held_drop(void);
