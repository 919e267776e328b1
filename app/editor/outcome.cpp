// The outcome screen's result: what was written (a GIF's own blocks tell its frames, size and
// delays; another format is described by the settings it was made with), the two buttons in a
// node tree of their own, and the result played through the playback task at the size that fits
// the area below the buttons.
#include "app/editor/outcome.h"

#include <math.h>
#include <stdio.h>
#include <string.h>

#include "app/commands/commands.h"
#include "app/commands/result_info.h"
#include "app/commands/routes.h"
#include "app/editor/notice.h"
#include "app/editor/screen.h"
#include "app/model/state.h"
#include "app/tasks/export.h"
#include "app/tasks/playback.h"
#include "app/tasks/result_probe.h"
#include "graphics/text.h"
#include "platform/files.h"
#include "platform/system.h"
#include "ui/layout.h"

// Shows what the last export wrote and lets the user play it or open its folder. outcome_prepare
// reads the file itself or starts a probe whose answer outcome_poll picks up in a later frame;
// either way the outcome ends up in result_line. outcome_draw lays out a private node tree around
// that line when needed, and outcome_press tests clicks against the nodes it left behind.
// have_result gates both drawing and clicks, and setting laid_out_top to -1 is how a changed line
// gets into the tree.
sui_node_id UI_NODE_ID_BPLAYRES = sui_text_id("BPLAYRES");
sui_node_id UI_NODE_ID_BOPENDIR = sui_text_id("BOPENDIR");
sui_node_id UI_NODE_ID_RESULTPV = sui_text_id("RESULTPV");

static sui_tree tree;
static bool have_result = false;
static int32_t laid_out_top = -1, laid_out_w = 0, laid_out_h = 0;
static int32_t result_w = 0, result_h = 0;
static char result_line[160];

// The node gets its own copy of text, in a buffer one byte longer for the closing zero, and
// content_size lets the layout size the node by that text. The style decides the type, so
// build_tree sets SUI_TYPE_TEXT on the result line afterwards.
static sui_node *add_button(sui_node_id parent, const char *style, const char *text) {
    sui_node *n = sui_add_node(&tree, parent, -1, style);
    n->font = &font;
    n->font_size = 14.0f;
    n->line_spacing = 1.2f;
    n->text = textinput_new((int32_t)strlen(text) + 1);
    mfstr_add_to_end_cstr(&n->text.content, text);
    n->content_size = ui_text_content_size_function;
    return n;
}

static void build_tree(void) {
    // Each layout starts from a new tree, so the old one is freed first. Node pointers taken from
    // it must not be kept across a rebuild.
    if (tree.nodes.data) sui_free(&tree);
    tree = sui_new((float)win_w, (float)win_h);
    add_button(0, "id:RESULTLN, w:100%, margin:d 8, solo", result_line)->type = SUI_TYPE_TEXT;
    sui_node_id row = sui_add_node(&tree, 0, -1, "w:100%, solo")->id;
    add_button(row, "id:BPLAYRES, type:button, margin:r 10, padding:ud 6 lr 14", "Play result");
    add_button(row, "id:BOPENDIR, type:button, margin:r 10, padding:ud 6 lr 14", "Open folder");
    sui_add_node(&tree, 0, -1, "id:RESULTPV, w:100%, h:100, margin:u 12, solo");
}

// Prints two decimals, then strips trailing zeros and a bare point: "25.00" becomes "25", "12.50"
// becomes "12.5". The point stops the stripping, so "100.00" ends as "100" and keeps its own
// zeros.
static void rate_text(char *out, size_t size, double fps) {
    snprintf(out, size, "%.2f", fps);
    size_t n = strlen(out);
    while (n > 0 && out[n - 1] == '0') out[--n] = 0;
    if (n > 0 && out[n - 1] == '.') out[--n] = 0;
}

static bool probing = false;   // ffprobe counts the frames of a written video
static double result_fps = 0;  // the rate the file plays at (frames per second), 0 when unknown

// The line about the result, from what the file holds.
static void describe(const result_info *info) {
    result_w = info->w;
    result_h = info->h;
    // 30 frames over 1200 ms give 30 * 1000 / 1200 = 25. With no total time the rate stays 0, and
    // the line then leaves out its "plays at" part.
    result_fps = info->total_ms > 0 ? (double)info->frames * 1000.0 / info->total_ms : 0;
    char rate[32] = "";
    if (result_fps > 0) rate_text(rate, sizeof rate, result_fps);
    snprintf(result_line, sizeof result_line, "%d frames, %d x %d%s%s%s", (int)info->frames, (int)result_w,
             (int)result_h, rate[0] ? ", plays at " : "", rate, rate[0] ? " fps" : "");
    // The tree holds a copy of the old line, so the next draw has to rebuild it.
    laid_out_top = -1;
}

void outcome_prepare(void) {
    const export_task *t = &export_task_now;
    // Cleared before the checks below, so that an early return leaves nothing of an earlier result
    // on the screen.
    have_result = false;
    result_line[0] = 0;
    laid_out_top = -1;
    result_fps = 0;
    result_probe_stop();
    probing = false;
    if (t->phase != EXPORT_DONE || t->result != 0 || !t->step2 || !t->have_target || !t->target.data) return;
    if (!fs_does_file_exist(t->target.data)) return;
    have_result = true;
    // Every number is the written file's own: a GIF, WebP or APNG tells its frames, size and time
    // in its bytes; a video is asked of ffprobe, and until it answers the line says so.
    int64_t size = 0;
    result_info info = {};
    bool known = false;
    // Files of 2^28 bytes (256 MiB) or more are not read into memory whole. They go to the probe,
    // as do files whose bytes result_info_from_bytes does not recognise.
    if (fs_get_file_stamp(t->target.data, &size, nullptr) == 0 && size < ((int64_t)1 << 28)) {
        file f = fs_read_entire_file(t->target.data);
        known = f.data && result_info_from_bytes((const uint8_t *)f.data, (int64_t)f.size, &info);
        file_free(&f);
    }
    if (known) describe(&info);
    else if (result_probe_start(t->target.data) == 0) {
        probing = true;
        snprintf(result_line, sizeof result_line, "Counting the frames of the file...");
    } else snprintf(result_line, sizeof result_line, "What the file holds could not be read");
}

void outcome_poll(void) {
    if (!probing) return;
    bool known = false;
    result_info info = {};
    // False keeps probing set, so the next frame asks again. Once an answer is in, known tells
    // whether info can be used.
    if (!result_probe_poll(&known, &info)) return;
    probing = false;
    if (known) describe(&info);
    else snprintf(result_line, sizeof result_line, "What the file holds could not be read");
    laid_out_top = -1;
    update_window = true;
}

void outcome_close(void) {
    // Playing of another kind is left alone.
    if (playback_now() == PLAYBACK_RESULT) playback_stop();
    result_probe_stop();
    probing = false;
    have_result = false;
    ui_layout_file_screen_text("OUTCOMLN", 0, 0, 0, 0, nullptr);
    ui_layout_file_screen_text("RETURNLN", 0, 0, 0, 0, nullptr);
    ui_layout_file_screen_text("STEP1BAR", 0, 0, 0, 0, nullptr);
    ui_layout_file_screen_text("STEP2BAR", 0, 0, 0, 0, nullptr);
}

static void lay_out(int32_t top, int32_t column_x, int32_t column_w) {
    // Runs on each draw, so the layout is kept while top and the window size stay the same. The -1
    // in laid_out_top matches no top of 0 or more and so forces a rebuild.
    if (top == laid_out_top && win_w == laid_out_w && win_h == laid_out_h && tree.nodes.data) return;
    build_tree();
    sui_node *root = sui_get_root(&tree);
    root->padding[SUI_UP] = (float)top;
    // The result line and the buttons stand in the column of the status lines above them.
    root->padding[SUI_LEFT] = (float)column_x;
    // What is left to the right of the column: a window 920 wide with a column at 200, 500 wide,
    // gives 220.
    root->padding[SUI_RIGHT] = (float)(win_w - column_x - column_w);
    root->padding[SUI_DOWN] = 20;
    sui_refresh(&tree);
    sui_node *area = sui_find_node_by_id(&tree, UI_NODE_ID_RESULTPV);
    // The area's y is known only after the first refresh, so its height is set here and a second
    // refresh applies it. The 20 is the root's bottom padding: in a window 740 high with the area
    // at y 200, it becomes 520 high.
    area->style_h = (float)win_h - 20 - area->y;
    sui_refresh(&tree);
    ui_write_layout_file_with(&tree);
    laid_out_top = top;
    laid_out_w = win_w;
    laid_out_h = win_h;
}

static bool inside(const sui_node *n, float x, float y) {
    return n && n->x <= x && x <= n->x + n->w && n->y <= y && y <= n->y + n->h;
}

void outcome_draw(image *fb, int32_t top, int32_t column_x, int32_t column_w, float px, float py) {
    if (!have_result) return;
    lay_out(top, column_x, column_w);
    for (int32_t i = 0; i < tree.nodes.count; i++) {
        sui_node *n = sui_node_at(&tree, i);
        if (n->type == SUI_TYPE_TEXT)
            text_draw_with_textinput(fb, n->font, n->font_size, n->line_spacing, 0.0f, (int32_t)n->x, (int32_t)n->y,
                                     (int32_t)n->w, 0xFFE6E6E6, &n->text);
        if (n->type != SUI_TYPE_BUTTON) continue;
        int32_t x = (int32_t)n->x, y = (int32_t)n->y, w = (int32_t)n->w, h = (int32_t)n->h;
        bool over = 0 < px - n->x && px - n->x < n->w && 0 < py - n->y && py - n->y < n->h;
        image_fill_rect(fb, x, y, w, h, 0xff3c3c3c);
        image_stroke_rect(fb, x, y, w, h, over ? 0xffdcdcdc : 0xffafafaf);
        text_draw_with_textinput(fb, n->font, n->font_size, n->line_spacing, 0.0f,
                                 (int32_t)(n->x + n->padding[SUI_LEFT]), (int32_t)(n->y + n->padding[SUI_UP]), 0,
                                 0xffffffff, &n->text);
    }
    const image *frame = playback_now() == PLAYBACK_RESULT ? playback_frame() : nullptr;
    sui_node *area = sui_find_node_by_id(&tree, UI_NODE_ID_RESULTPV);
    if (frame && area) {
        // Centred across the area and aligned to its top: a frame 400 wide in an area at x 200,
        // 500 wide, is drawn at x 250. The black band behind it spans the area's width but only
        // the frame's height.
        int32_t x = (int32_t)(area->x + (area->w - (float)frame->w) / 2), y = (int32_t)area->y;
        image_fill_rect(fb, (int32_t)area->x, y, (int32_t)area->w, frame->h, 0xff000000);
        image_draw_image(fb, frame, x, y);
    }
}

bool outcome_press(float x, float y) {
    // The tree is first built by outcome_draw, so a press before the first draw finds no button.
    if (!have_result || !tree.nodes.data) return false;
    const export_task *t = &export_task_now;
    if (inside(sui_find_node_by_id(&tree, UI_NODE_ID_BPLAYRES), x, y)) {
        sui_node *area = sui_find_node_by_id(&tree, UI_NODE_ID_RESULTPV);
        if (playback_now() == PLAYBACK_RESULT) playback_stop();
        else if (area) {
            // The result at its own size, or smaller to fit the area.
            double s = 1.0;
            if (result_w > 0 && result_h > 0) {
                // The smaller ratio keeps the proportions, and the cap of 1 prevents enlarging. A
                // 1600 x 1200 result in an area of 800 x 300 has ratios 0.5 and 0.25 and plays at
                // 400 x 300.
                double sw = area->w / result_w, sh = area->h / result_h;
                s = fmin(1.0, fmin(sw, sh));
            }
            int32_t w = (int32_t)(result_w * s), h = (int32_t)(result_h * s);
            double screen = monitor_primary && monitor_primary->refresh_rate > 0 ? monitor_primary->refresh_rate : 60.0;
            playback_start_result(t->target.data, w > 0 ? w : 1, h > 0 ? h : 1, result_fps, screen);
        }
        return true;
    }
    if (inside(sui_find_node_by_id(&tree, UI_NODE_ID_BOPENDIR), x, y)) {
        // Works on a copy because the path is cut after its last slash: "/out/a.gif" becomes
        // "/out/". A path without a slash ends up empty, and then no folder is opened.
        mfstr folder = mfstr_new(t->target.length + 1);
        mfstr_add_to_end(&folder, t->target.length, t->target.data);
        while (folder.length > 0 && folder.data[folder.length - 1] != '/') folder.length--;
        folder.data[folder.length] = 0;
        // Without the program that shows folders, the notice says which one to install.
        const char *missing = fs_file_manager_missing();
        if (missing) {
            char line[200];
            snprintf(line, sizeof line, "\"Open folder\" needs %s (package xdg-utils): it is not installed", missing);
            printf("%s\n", line);
            notice_show(line);
        } else if (folder.length > 0 && fs_show_folder(folder.data) != 0) {
            notice_show("The file manager could not be started");
        }
        mfstr_free(&folder);
        return true;
    }
    return false;
}
