// The export as the editor starts and shows it: the two boxes' commands handed to the task, the
// backdrop, and the status screen (the editor as it was when the export began, dimmed, with one
// line per started step and its progress, then either how to cancel or the outcome), drawn from the
// export task's state alone (app/tasks/export.h); when it is drawn is the frame loop's.
#include "app/editor/export_screen.h"

#include <math.h>
#include <stdio.h>
#include <string.h>

#include "app/editor/outcome.h"
#include "app/editor/readouts.h"
#include "app/editor/screen.h"
#include "app/model/state.h"
#include "app/tasks/export.h"
#include "app/tasks/fit.h"
#include "foundation/numbers.h"
#include "graphics/text.h"
#include "graphics/textinput.h"
#include "platform/input.h"
#include "window/window.h"

static const uint32_t STATUS_TEXT = 0xFFE6E6E6, STATUS_DIM_TEXT = 0xFF9A9A9A;
static const uint32_t STATUS_PANEL = 0xFF141414;  // opaque: the dimmed editor never shows through the lines

// The status lines' column: its left edge and width.
static void export_status_column(int32_t *x, int32_t *w) {
    *w = (win_w <= 880 ? win_w : 880) - 80;
    *x = win_w / 2 - *w / 2;
}

// Scratch for every line drawn: the message box's text and the line being built.
static textinput message;
static mfstr line;

// Draws the text wrapped at the status width from y down; gives the y below it.
static int32_t status_text(image *fb, const char *text, int32_t y, uint32_t color) {
    int32_t x, w;
    export_status_column(&x, &w);
    mfstr_assign_cstr(&message.content, text);
    text_extent e = text_draw_with_textinput(fb, &font, 15.0f, 1.2f, 0.6f, x, y, w, color, &message);
    return y + (int32_t)ceilf(e.h);
}

// The editor as it was when a fit began, dimmed: each of its tries is an export of its own.
static image fit_backdrop;

// Where an export's own lines go down by while a fit shows its line above them.
static const int32_t FIT_LINE_ROOM = 28;

void export_draw_status(image *fb) {
    const export_task *t = &export_task_now;
    const fit_task *f = &fit_task_now;
    bool fitting = f->phase != FIT_IDLE;
    if (!message.content.data) message = textinput_new(500);
    if (!line.data) line = mfstr_new(600);
    image_clear_with_color(fb, 0xff1a1a1a);
    const image *backdrop = fitting ? &fit_backdrop : &t->backdrop;
    if (backdrop->pixels) {
        int32_t w = backdrop->w < fb->w ? backdrop->w : fb->w;
        int32_t h = backdrop->h < fb->h ? backdrop->h : fb->h;
        for (int32_t y = 0; y < h; y++)
            memcpy(fb->pixels + (size_t)y * (size_t)fb->w, backdrop->pixels + (size_t)y * (size_t)backdrop->w,
                   (size_t)w * 4);
    }
    // The lines stand on a panel of their own, with the dimmed editor round it.
    int32_t col_x, col_w;
    export_status_column(&col_x, &col_w);
    image_fill_rect(fb, col_x - 16, 24, col_w + 32, fb->h - 40, STATUS_PANEL);
    int32_t dy = 0;
    if (fitting) {
        if (f->phase == FIT_ASKING) {
            mfstr_assign_cstr(&line, f->target.data ? f->target.data : "");
            mfstr_add_to_end_cstr(&line, " already exists.");
            status_text(fb, line.data, 40, 0xFFFFFFFF);
            status_text(fb, "Press Enter to replace it once the new file is complete, or Escape to keep it.", 68,
                        STATUS_TEXT);
            return;
        }
        if (f->phase != FIT_DONE) status_text(fb, f->line.data, 40, STATUS_TEXT);
        if (f->phase == FIT_SEARCHING) {
            status_text(fb, "Press Escape to cancel.", 112, STATUS_DIM_TEXT);
            return;
        }
        dy = f->phase == FIT_DONE ? 0 : FIT_LINE_ROOM;
    }
    int32_t bar_w = col_w, bar_x = col_x;
    if (t->step1_line && !(fitting && f->phase == FIT_DONE)) {
        mfstr_assign_cstr(&line, t->step1_line);
        mfstr_add_to_end_cstr(&line, "   ");
        mfstr_add_to_end_int_forced(&line, t->frames_written, 0);
        if (t->frames_expected > 0) {
            mfstr_add_to_end_cstr(&line, " / ");
            mfstr_add_to_end_int_forced(&line, t->frames_expected, 0);
        }
        mfstr_add_to_end_cstr(&line, " frames");
        status_text(fb, line.data, 40 + dy, STATUS_TEXT);
    }
    // The bars: step 1's share of the expected frames written, below it step 2's share of its
    // frames made (as its tool or its growing file tells them).
    struct bar_row {
        const char *id;  // in the layout file, with "done / total"
        const char *line;
        int32_t done, total, y;
    } bars[] = {{"STEP1BAR", t->step1_line, t->frames_written, t->frames_expected, 88 + dy},
                {"STEP2BAR", t->step2_line, t->step2_done, t->step2_total, 100 + dy}};
    for (const bar_row &b : bars) {
        if (!b.line || (fitting && f->phase == FIT_DONE)) {
            ui_layout_file_screen_text(b.id, 0, 0, 0, 0, nullptr);
            continue;
        }
        image_stroke_rect(fb, bar_x, b.y, bar_w, 8, 0xff666666);
        if (b.total > 0) {
            int32_t filled = b.done >= b.total ? bar_w - 2 : (int32_t)((int64_t)(bar_w - 2) * b.done / b.total);
            image_fill_rect(fb, bar_x + 1, b.y + 1, filled, 6, 0xffcccccc);
        }
        char counts[32];
        snprintf(counts, sizeof counts, "%d / %d", (int)b.done, (int)b.total);
        ui_layout_file_screen_text(b.id, bar_x, b.y, bar_w, 8, counts);
    }
    if (t->step2_line && !(fitting && f->phase == FIT_DONE)) {
        mfstr_assign_cstr(&line, t->step2_line);
        if (t->step2_done > 0) {
            mfstr_add_to_end_cstr(&line, "   ");
            mfstr_add_to_end_int_forced(&line, t->step2_done, 0);
            if (t->step2_total > 0) {
                mfstr_add_to_end_cstr(&line, " / ");
                mfstr_add_to_end_int_forced(&line, t->step2_total, 0);
            }
            mfstr_add_to_end_cstr(&line, " frames");
        }
        if (t->step2_seconds >= 0) {
            mfstr_add_to_end_cstr(&line, "   ");
            mfstr_add_to_end_float_forced(&line, t->step2_seconds, 1, 1);
            mfstr_add_to_end_cstr(&line, " s");
        }
        status_text(fb, line.data, 60 + dy, STATUS_TEXT);
    }
    bool done = fitting ? f->phase == FIT_DONE : t->phase == EXPORT_DONE;
    if (t->phase == EXPORT_ASKING && t->question == EXPORT_ASK_REPLACE && !done) {
        // What is at the target, as the task found it (a link, more names, appeared meanwhile).
        mfstr_assign_cstr(&line, t->question_line.data ? t->question_line.data : "");
        mfstr_add_to_end_cstr(&line, ".");
        int32_t y = status_text(fb, line.data, 40, 0xFFFFFFFF) + 8;
        status_text(fb, "Press Enter to replace it once the new file is complete, or Escape to keep it.", y,
                    STATUS_TEXT);
    } else if (t->phase == EXPORT_ASKING && !done) {
        mfstr_assign_cstr(&line, "Step 1 wrote only ");
        mfstr_add_to_end_int_forced(&line, t->frames_written, 0);
        mfstr_add_to_end_cstr(&line, " of ");
        mfstr_add_to_end_int_forced(&line, t->frames_expected, 0);
        mfstr_add_to_end_cstr(&line, " frames: the clip may end early or be damaged.");
        status_text(fb, line.data, 112 + dy, 0xFFFFFFFF);
        status_text(fb, "Press Enter to make the output of these frames anyway, or Escape to stop.", 140 + dy,
                    STATUS_TEXT);
    } else if (done) {
        // Each line below the one before, however many lines a long outcome wraps to. A fit shows
        // the last try's outcome (when a try ended it) and its own line.
        int32_t y = 112;
        bool export_said =
            !fitting || (f->tries > 0 && t->phase == EXPORT_DONE && !(f->cancelled && f->outcome.length));
        const char *said = export_said ? (t->outcome.data ? t->outcome.data : "") : nullptr;
        int32_t said_y = y;
        if (said) y = status_text(fb, said, y, 0xFFFFFFFF) + 6;
        int32_t said_h = said ? y - 6 - said_y : 0;
        if (fitting && f->outcome.length) y = status_text(fb, f->outcome.data, y, 0xFFFFFFFF) + 6;
        const char *back = "Click or press a key to return to the editor.";
        int32_t back_y = y;
        y = status_text(fb, back, y, STATUS_DIM_TEXT);
        int32_t back_h = y - back_y;
        y += 10;
        float px = -1, py = -1;  // where the pointer is, for the buttons' hover look
        if (input_list) px = input_list[INPUT_MOUSE_POSITION].pos.x, py = input_list[INPUT_MOUSE_POSITION].pos.y;
        outcome_draw(fb, y, col_x, col_w, px, py);
        // After the result's own nodes, so that a reader of the layout finds both as drawn.
        ui_layout_file_screen_text("OUTCOMLN", col_x, said_y, col_w, said_h, said);
        ui_layout_file_screen_text("RETURNLN", col_x, back_y, col_w, back_h, back);
    } else if (export_running()) {
        status_text(fb, "Press Escape to cancel.", 112 + dy, STATUS_DIM_TEXT);
    }
}

image *export_screen_frame(void) {
    if (!main_window || !(main_window->flags & WINDOW_FLAG_OPEN) || !main_window->frame_buffer.pixels) return nullptr;
    return &main_window->frame_buffer;
}

int export_screen_begin(bool step1, bool step2) {
    if (export_running() || fit_running()) return 1;
    fit_forget();
    // Whatever the boxes hold is what runs (the task keeps its own copies).
    int r = export_begin(step1, step2, ui_get_text_from_node(UI_NODE_ID_CMDDDDD1),
                         ui_get_text_from_node(UI_NODE_ID_CMDDDDD2));
    if (r != 0) return r;
    image *fb = export_screen_frame();
    if (fb) {
        image_fill_rect(fb, 0, 0, fb->w, fb->h, 0xC81A1A1A);
        image_new(&export_task_now.backdrop, fb->w, fb->h);
        memcpy(export_task_now.backdrop.pixels, fb->pixels, (size_t)fb->w * (size_t)fb->h * 4);
    }
    if (!export_running()) ui_update_route_texts();  // over at once: the name's label may change
    return 0;
}

// The fit's choices as the editor shows them: the size limit, the rate and the commands in their
// boxes; the boxes' texts are what runs.
static void editor_commands(mfstr *frames, mfstr *output) {
    ui_update_scale_inputs(1);
    mfstr_clear(&temptext);
    mfstr_add_to_end_int_forced(&temptext, output_fps, 0);
    ui_set_text_to_node(UI_NODE_ID_FPSOUTTT, 1, temptext.data);
    ui_update_scale_descriptions();
    ui_update_output_cmd(1);
    if (frames) mfstr_assign_cstr(frames, ui_get_text_from_node(UI_NODE_ID_CMDDDDD1));
    if (output) mfstr_assign_cstr(output, ui_get_text_from_node(UI_NODE_ID_CMDDDDD2));
}

int export_screen_begin_fit(byte_size cap, const char *shown) {
    if (export_running() || fit_running()) return 1;
    export_forget();
    // The backdrop before the fit rewrites any box.
    image_free(&fit_backdrop);
    image *fb = export_screen_frame();
    if (fb) {
        image_fill_rect(fb, 0, 0, fb->w, fb->h, 0xC81A1A1A);
        image_new(&fit_backdrop, fb->w, fb->h);
        memcpy(fit_backdrop.pixels, fb->pixels, (size_t)fb->w * (size_t)fb->h * 4);
    }
    if (fit_begin(cap, shown, editor_commands, false, false) != 0) {
        image_free(&fit_backdrop);
        return 1;
    }
    update_window = true;
    return 0;
}

int save_video_gif(bool step1, bool step2) { return save_video_gif_answering(step1, step2, false); }

int save_video_gif_answering(bool step1, bool step2, bool yes) {
    if (export_screen_begin(step1, step2) != 0) return 1;
    image *fb = export_screen_frame();
    while (!export_poll(fb ? 50 : 500)) {
        if (export_task_now.phase == EXPORT_ASKING) export_answer(yes);
        fb = export_screen_frame();
        if (fb && update_window) {
            update_window = false;
            export_draw_status(fb);
            window_display_image(main_window, fb);
        }
    }
    fb = export_screen_frame();
    if (fb) {
        export_draw_status(fb);
        window_display_image(main_window, fb);
    }
    ui_update_route_texts();  // the editor says whether the output file exists now
    update_window = true;
    return export_task_now.result;
}
