// The frame loop and its one screen mode. Read top to bottom: the mode and its views, where input
// goes in each mode, what each pass advances, what each mode draws, and the loop itself.
#include "app/frame.h"

#include "app/commands.h"
#include "app/draw.h"
#include "app/estimate.h"
#include "app/export.h"
#include "app/interact.h"
#include "app/notice.h"
#include "app/outcome.h"
#include "app/playback.h"
#include "app/startup.h"
#include "app/state.h"
#include "app/thumb.h"
#include "graphics/image.h"
#include "platform/input.h"
#include "platform/system.h"
#include "window/window.h"

// ---- The mode ----

static screen_mode mode = SCREEN_EDITOR;
static screen_mode return_to = SCREEN_EDITOR;  // the editor or the debug screen, for help and the export
static int32_t help_frames_shown = 0;          // frames drawn since the help screen opened
static bool outcome_dismissed = false;         // a press asked to close the export's outcome
static char *held_drop = nullptr;              // a drop made while the export ran

static void update_views(void) {
    show_tips = mode == SCREEN_HELP;
    debug_mode = mode == SCREEN_DEBUG || (mode != SCREEN_EDITOR && return_to == SCREEN_DEBUG);
    export_in_progress = mode == SCREEN_EXPORT_RUNNING;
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
            if (kind == SCREEN_INPUT_KEY && action == EVENT_PRESSED) export_key_pressed((uint16_t)code);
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

// ---- What a pass advances ----

void frame_advance(void) {
    switch (mode) {
        case SCREEN_EXPORT_RUNNING:
            if (export_poll(0)) {
                if (main_window && main_window->frame_buffer.pixels) {
                    screen_mode_set(SCREEN_EXPORT_OUTCOME);
                    outcome_prepare();
                } else screen_mode_leave();
            }
            break;
        case SCREEN_EXPORT_OUTCOME:
            if (outcome_dismissed) {
                outcome_close();
                export_forget();
                screen_mode_leave();
                refresh_ui = true;
            }
            break;
        case SCREEN_EDITOR:
            // A new still for the preview as it will be drawn: the layout first, so it fits.
            if (get_new_thumb) {
                if (refresh_ui) {
                    ui_layout_editor();
                    refresh_ui = false;
                }
                get_new_thumb = false;
                thumb_request();
                update_window = true;  // the previous still, marked, until the new one is there
            }
            break;
        case SCREEN_HELP:
        case SCREEN_DEBUG: break;  // a still asked for meanwhile waits for the editor
    }
    thumb_poll(0);
    ui_playback_pass();
    // The size estimate waits while an export runs (it would only slow the export down).
    if (mode != SCREEN_EXPORT_RUNNING && estimate_poll()) {
        ui_update_scale_descriptions();
        update_window = true;
    }
    if (held_drop && mode != SCREEN_EXPORT_RUNNING && main_window) {
        window_event drop = {};
        drop.text = held_drop;
        held_drop = nullptr;
        main_window_event(main_window, EVENT_FILES_DROPPED, drop);
    }
}

bool frame_wanted(int events_handled, bool active, bool was_active) {
    if (update_window || notice_needs_frame()) return true;
    if (playback_needs_frame()) return true;
    if (!active) return false;
    // The export's screens ask for their frames through update_window; a layout or still asked for
    // meanwhile waits for the editor.
    bool asked = mode == SCREEN_EDITOR                         ? refresh_ui || get_new_thumb
                 : mode == SCREEN_HELP || mode == SCREEN_DEBUG ? refresh_ui
                                                               : false;
    return events_handled > 0 || !was_active || asked;
}

// ---- What each mode draws ----

void main_stuff(void) {
    image *fb = main_window ? &main_window->frame_buffer : nullptr;
    if (!fb) return;
    switch (mode) {
        case SCREEN_EDITOR:
            image_clear_with_color(fb, 0xff1a1a1a);
            ui_draw();
            notice_draw(fb);
            break;
        case SCREEN_DEBUG:
            image_clear_with_color(fb, 0xff1a1a1a);
            ui_draw_debug(true);
            notice_draw(fb);
            break;
        case SCREEN_HELP:
            // A left press in a later frame than the one that opened it closes it; that frame draws
            // nothing and the screen it returns to lays out anew.
            if (input_list[INPUT_MOUSE_LEFT].pressed && help_frames_shown > 0) {
                screen_mode_leave();
                refresh_ui = true;
                break;
            }
            // Painted once, and again only after a resize; otherwise the buffer still holds it.
            if (help_frames_shown == 0 || refresh_ui) {
                ui_draw_tips(fb);
                help_frames_shown++;
                refresh_ui = false;
            }
            break;
        case SCREEN_EXPORT_RUNNING:
        case SCREEN_EXPORT_OUTCOME: export_draw_status(fb); break;
    }
}

// ---- The loop ----

void frame_loop_run(platform_window *window) {
    // Frames are paced by the timer; a pass with nothing new draws nothing and waits for the next
    // event instead (an idle editor costs no drawing). In the background only asked-for frames are
    // drawn, and the loop looks for events about 28 times a second. While a task runs the loop looks
    // again soon, so the task's end is seen at once.
    bool was_active = false;
    while (window->flags & WINDOW_FLAG_OPEN) {
        timer_update(&timer);
        int handled = window_handle_events();  // input, routed by the mode
        int32_t sleep_ms = timer_get_sleep_time(&timer);
        if (!(window->flags & WINDOW_FLAG_OPEN)) break;
        frame_advance();
        bool active = (window->flags & WINDOW_FLAG_ACTIVE) != 0;
        if (frame_wanted(handled, active, was_active)) {
            update_window = false;
            main_stuff();
            window_display_image(window, &window->frame_buffer);
            if (sleep_ms > 0) sleep_for(sleep_ms);
        } else {
            int32_t wait = thumb_pending() || playback_running()    ? 2
                           : export_running() || estimate_pending() ? 10
                           : active                                 ? 250
                                                                    : 35;
            window_wait_events(wait);
        }
        was_active = active;
    }
    // Closed while an export runs: its tool is stopped and its GIF, cut off, deleted; a still's
    // tool is stopped too.
    if (export_running()) export_cancel();
    playback_stop();
    estimate_cancel();
    export_forget();
    thumb_cancel();
    if (mode != SCREEN_EDITOR && mode != SCREEN_DEBUG) screen_mode_leave();
    mem_free(held_drop);
    held_drop = nullptr;
}
