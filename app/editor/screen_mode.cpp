// The screen mode: which screen the window shows and where input goes in each, with the views
// kept in step. Read top to bottom: the mode and its views, then where input goes.
#include "app/editor/screen_mode.h"

#include "app/editor/outcome.h"
#include "app/model/state.h"
#include "app/tasks/export.h"
#include "app/tasks/fit.h"
#include "foundation/memory.h"
#include "platform/input.h"
#include "window/window.h"

static screen_mode mode = SCREEN_EDITOR;
static screen_mode return_to = SCREEN_EDITOR;  // the editor or the debug screen, for help and the export
static int32_t help_frames_shown = 0;          // frames drawn since the help screen opened
static bool outcome_dismissed = false;         // a press asked to close the export's outcome
static char *held_drop = nullptr;              // a drop made while the export ran

bool export_outcome_showing = false;

static void update_views(void) {
    show_tips = mode == SCREEN_HELP;
    debug_mode = mode == SCREEN_DEBUG || (mode != SCREEN_EDITOR && return_to == SCREEN_DEBUG);
    export_outcome_showing = mode == SCREEN_EXPORT_OUTCOME;
}

screen_mode screen_mode_now(void) { return mode; }

void screen_mode_set(screen_mode next) {
    bool base = next == SCREEN_EDITOR || next == SCREEN_DEBUG;
    if (base) return_to = next;
    else if (mode == SCREEN_EDITOR || mode == SCREEN_DEBUG) return_to = mode;
    if (next == SCREEN_HELP && mode != SCREEN_HELP) help_frames_shown = 0;
    if (next == SCREEN_EXPORT_OUTCOME) outcome_dismissed = false;
    mode = next;
    update_views();
}

void screen_mode_leave(void) { screen_mode_set(return_to); }

void screen_toggle_debug(void) {
    screen_mode other = return_to == SCREEN_DEBUG ? SCREEN_EDITOR : SCREEN_DEBUG;
    if (mode == SCREEN_EDITOR || mode == SCREEN_DEBUG)
        screen_mode_set(mode == SCREEN_DEBUG ? SCREEN_EDITOR : SCREEN_DEBUG);
    else {
        return_to = other;
        update_views();
    }
}

// ---- Where input goes ----

bool screen_route_input(screen_input kind, uint32_t code, uint8_t action) {
    switch (mode) {
        case SCREEN_EDITOR:
        case SCREEN_DEBUG: return true;
        case SCREEN_HELP:
            // The mouse reaches nothing: the frame closes the help screen on a left press.
            return kind != SCREEN_INPUT_MOUSE;
        case SCREEN_EXPORT_RUNNING:
            if (kind == SCREEN_INPUT_KEY && action == EVENT_PRESSED) {
                if (fit_running()) fit_key_pressed((uint16_t)code);
                else export_key_pressed((uint16_t)code);
            }
            return false;  // a drop is held by the caller (screen_hold_drop)
        case SCREEN_EXPORT_OUTCOME: {
            bool button = kind == SCREEN_INPUT_MOUSE && code >= INPUT_MOUSE_LEFT && code <= INPUT_MOUSE_RIGHT;
            // A press on one of the result's buttons does what it says and keeps the outcome.
            if (action == EVENT_PRESSED && kind == SCREEN_INPUT_MOUSE && code == INPUT_MOUSE_LEFT &&
                outcome_press(input_list[INPUT_MOUSE_LEFT].pos.x, input_list[INPUT_MOUSE_LEFT].pos.y)) {
                update_window = true;
                return false;
            }
            if (action == EVENT_PRESSED && (button || kind == SCREEN_INPUT_KEY)) outcome_dismissed = true;
            return kind == SCREEN_INPUT_DROP;  // loaded at once, under the outcome
        }
    }
    return false;
}

void screen_hold_drop(char *paths) {
    mem_free(held_drop);
    held_drop = paths;
}

int32_t screen_help_frames_shown(void) { return help_frames_shown; }
void screen_help_frame_drawn(void) { help_frames_shown++; }
bool screen_outcome_dismissed(void) { return outcome_dismissed; }

char *screen_take_held_drop(void) {
    char *paths = held_drop;
    held_drop = nullptr;
    return paths;
}
