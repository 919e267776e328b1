// The frame loop. Read top to bottom: the tasks it runs, what each pass advances, what each mode
// draws, and the loop itself. The screen mode and where input goes are app/editor/screen_mode.cpp.
#include "app/frame.h"

#include <stdio.h>

#include "app/editor/draw.h"
#include "app/editor/export_screen.h"
#include "app/editor/history.h"
#include "app/editor/interact.h"
#include "app/editor/load_video.h"
#include "app/editor/notice.h"
#include "app/editor/outcome.h"
#include "app/editor/preview.h"
#include "app/editor/readouts.h"
#include "app/editor/screen.h"
#include "app/model/state.h"
#include "app/tasks/estimate.h"
#include "app/tasks/export.h"
#include "app/tasks/fit.h"
#include "app/tasks/playback.h"
#include "app/tasks/probe.h"
#include "app/tasks/thumb.h"
#include "graphics/image.h"
#include "platform/input.h"
#include "platform/system.h"
#include "window/window.h"

frame_timer timer;

// ---- The tasks ----

// The tasks the loop runs, in the order of a pass: each is stepped once a pass (polled without
// waiting; its step says what its end changes on screen), asked how soon the loop should look again
// (0: nothing to wait for), and stopped at close with everything it started. `pass_mode` is the
// screen mode the pass began in.
struct loop_task {
    void (*step)(screen_mode pass_mode);
    int32_t (*wait_ms)(void);
    void (*stop)(void);
};

// The export's (or the fit's) end shows its outcome.
static void show_export_outcome(void) {
    ui_update_route_texts();  // the editor says whether the output file exists now
    if (main_window && main_window->frame_buffer.pixels) {
        screen_mode_set(SCREEN_EXPORT_OUTCOME);
        outcome_prepare();
    } else screen_mode_leave();
}

// A running export is polled on its status screen (a fit polls the exports of its tries itself).
static void export_step(screen_mode pass_mode) {
    if (pass_mode != SCREEN_EXPORT_RUNNING || fit_task_now.phase != FIT_IDLE || !export_poll(0)) return;
    show_export_outcome();
}

// A fit under a size, likewise: its estimates, then its tries.
static void fit_step(screen_mode pass_mode) {
    if (pass_mode != SCREEN_EXPORT_RUNNING || fit_task_now.phase == FIT_IDLE || !fit_poll(0)) return;
    show_export_outcome();
}

static int32_t fit_wait_ms(void) {
    if (fit_task_now.phase == FIT_SEARCHING) return estimate_wait_ms() > 0 ? estimate_wait_ms() : 10;
    return fit_running() ? export_wait_ms() : 0;
}

// Closed while a fit runs: what runs is stopped as by a cancel.
static void fit_stop(void) {
    fit_cancel();
    fit_forget();
}

// Closed while an export runs: its tool is stopped and its output, cut off, deleted.
static void export_stop(void) {
    if (export_running()) export_cancel();
    export_forget();
}

// In the editor, a requested still (get_new_thumb) is started once the layout is current; a
// running one is polled on every screen.
static void still_step(screen_mode pass_mode) {
    // A still asked for on the help or debug screen waits for the editor.
    if (pass_mode == SCREEN_EDITOR && get_new_thumb) {
        // A new still for the preview as it will be drawn: the layout first, so it fits.
        if (refresh_ui) {
            ui_layout_editor();
            refresh_ui = false;
        }
        get_new_thumb = false;
        preview_request_still();
        update_window = true;  // the previous still, marked, until the new one is there
    }
    thumb_poll(0);
    if (const char *problem = thumb_take_problem()) notice_show(problem);  // stdout is not seen on Windows
}

static void playback_step(screen_mode) { ui_playback_pass(); }

// The size estimate waits while an export runs (it would only slow the export down).
static void estimate_step(screen_mode) {
    if (screen_mode_now() != SCREEN_EXPORT_RUNNING && estimate_poll()) {
        ui_update_scale_descriptions();
        update_window = true;
    }
}

// A video being loaded: once the probe is over its texts are on screen, or the reason it was
// refused (the clip before it stays).
static void probe_step(screen_mode) {
    int r = load_video_step();
    if (r == 0) printf("Loaded %s\n", video.path.data);
    if (r == 1) {
        printf("Failed to load the video file\n");
        notice_show(load_video_refusal());
    }
    if (r >= 0) {
        fflush(stdout);
        update_window = true;
    }
}

static const loop_task LOOP_TASKS[] = {
    {probe_step, probe_wait_ms, probe_cancel},        {fit_step, fit_wait_ms, fit_stop},
    {export_step, export_wait_ms, export_stop},       {still_step, thumb_wait_ms, thumb_cancel},
    {playback_step, playback_wait_ms, playback_stop}, {estimate_step, estimate_wait_ms, estimate_cancel},
};

// ---- What a pass advances ----

void frame_advance(void) {
    screen_mode pass_mode = screen_mode_now();
    if (pass_mode == SCREEN_EXPORT_OUTCOME && screen_outcome_dismissed()) {
        outcome_close();
        export_forget();
        fit_forget();
        screen_mode_leave();
        refresh_ui = true;
    }
    for (const loop_task &task : LOOP_TASKS) task.step(pass_mode);
    if (pass_mode == SCREEN_EDITOR) history_note(mouse_drag_event != nullptr);  // the choices this pass's input made
    if (screen_mode_now() == SCREEN_EXPORT_OUTCOME) outcome_poll();             // a written video's frame count
    if (screen_mode_now() != SCREEN_EXPORT_RUNNING && main_window) {
        window_event drop = {};
        drop.text = screen_take_held_drop();
        if (drop.text) main_window_event(main_window, EVENT_FILES_DROPPED, drop);
    }
}

// The shortest wait any task asks for; without one, a quarter second when the window is active
// (events wake the loop anyway) and 35 ms in the background.
static int32_t frame_wait_ms(bool active) {
    int32_t wait = 0;
    for (const loop_task &task : LOOP_TASKS) {
        int32_t w = task.wait_ms();
        if (w > 0 && (wait == 0 || w < wait)) wait = w;
    }
    return wait > 0 ? wait : active ? 250 : 35;
}

bool frame_wanted(int events_handled, bool active, bool was_active) {
    if (update_window || notice_needs_frame()) return true;
    if (playback_needs_frame()) return true;
    if (!active) return false;
    screen_mode mode = screen_mode_now();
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
    switch (screen_mode_now()) {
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
            if (input_list[INPUT_MOUSE_LEFT].pressed && screen_help_frames_shown() > 0) {
                ui_layout_file_screen_text("HELPTEXT", 0, 0, 0, 0, nullptr);
                screen_mode_leave();
                refresh_ui = true;
                break;
            }
            // Painted once, and again only after a resize; otherwise the buffer still holds it.
            if (screen_help_frames_shown() == 0 || refresh_ui) {
                ui_draw_tips(fb);
                screen_help_frame_drawn();
                refresh_ui = false;
            }
            break;
        case SCREEN_EXPORT_RUNNING:
        case SCREEN_EXPORT_OUTCOME:
            export_draw_status(fb);
            notice_draw(fb);  // a drop refused meanwhile says why
            break;
    }
    ui_layout_file_refresh();  // for the tests: the file holds the texts now on screen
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
        if (!(window->flags & WINDOW_FLAG_OPEN)) break;
        frame_advance();
        bool active = (window->flags & WINDOW_FLAG_ACTIVE) != 0;
        if (frame_wanted(handled, active, was_active)) {
            update_window = false;
            main_stuff();
            window_display_image(window, &window->frame_buffer);
            // The rest of the period once the frame is out: a pass that draws lasts one refresh,
            // not a refresh plus its drawing.
            int32_t sleep_ms = timer_get_sleep_time(&timer);
            if (sleep_ms > 0) sleep_for(sleep_ms);
        } else {
            window_wait_events(frame_wait_ms(active));
        }
        was_active = active;
    }
    // No tool outlives the window.
    for (const loop_task &task : LOOP_TASKS) task.stop();
    screen_mode mode = screen_mode_now();
    if (mode != SCREEN_EDITOR && mode != SCREEN_DEBUG) screen_mode_leave();
    mem_free(screen_take_held_drop());
}
