// Input handling of the editor: focus, clicks by node id, keys and typed characters of the
// focused text input, edits applied to the model keystroke by keystroke, seeking with the arrow
// keys, the crop drag on the preview, window resizes and dropped files.
#include "app/editor/interact.h"

#include <math.h>
#include <stdio.h>
#include <string.h>

#include "app/commands/commands.h"
#include "app/commands/export_checks.h"
#include "app/editor/choices_view.h"
#include "app/editor/export_screen.h"
#include "app/editor/history.h"
#include "app/editor/load_video.h"
#include "app/editor/notice.h"
#include "app/editor/preview.h"
#include "app/editor/readouts.h"
#include "app/editor/screen.h"
#include "app/editor/screen_mode.h"
#include "app/model/byte_size.h"
#include "app/model/paths.h"
#include "app/model/route_table.h"
#include "app/model/state.h"
#include "app/model/time_text.h"
#include "app/tasks/playback.h"
#include "app/tasks/probe.h"
#include "app/tasks/thumb.h"
#include "foundation/memory.h"
#include "graphics/image.h"
#include "graphics/textinput.h"
#include "platform/dialogs.h"
#include "platform/files.h"
#include "platform/input.h"

ui_drag_function mouse_drag_event = nullptr;

static const uint16_t KEY_D = VK_A + ('D' - 'A');
static const uint16_t KEY_Y = VK_A + ('Y' - 'A');
static const uint16_t KEY_Z = VK_A + ('Z' - 'A');

// Ctrl+Z: undo; Ctrl+Shift+Z and Ctrl+Y: redo. 0 for another key, 1 undo, 2 redo.
static int undo_key(uint16_t key, uint8_t action) {
    if (action != EVENT_PRESSED && action != EVENT_REPEATED) return 0;
    if (!input_is_held(VK_CONTROL) || input_is_held(VK_ALT)) return 0;
    if (key == KEY_Z) return input_is_held(VK_SHIFT) ? 2 : 1;
    if (key == KEY_Y && !input_is_held(VK_SHIFT)) return 2;
    return 0;
}

static int32_t node_text_length(const sui_node *node) {
    return node->text.content.data ? node->text.content.length : 0;
}

static void caret_to_end(sui_node *node) {
    if (node->type != SUI_TYPE_TEXTINPUT || !node->text.content.data) return;
    int32_t len = node_text_length(node);
    textinput_reset_selections_to(&node->text, len, len);
}

// After a key or character changed a text input: a one-line box keeps one line (a pasted line
// break becomes a space, so it cannot end up inside a path or name), and the layout follows the
// new text.
static void text_edited(sui_node *node) {
    playback_stop();  // an edit changes what would play
    if (node->max_lines == 1) {
        char *t = node->text.content.data;
        for (int32_t i = 0; i < node->text.content.length; i++)
            if (t[i] == '\n' || t[i] == '\r') t[i] = ' ';
    }
    ui_node_text_changed(node);
}

static bool is_time_box(const sui_node *node) {
    return node->id == UI_NODE_ID_TIMESTRT || node->id == UI_NODE_ID_TIMEENDD || node->id == UI_NODE_ID_TIMEDURA;
}

// The time a time box stands for in the model (Duration: end - start, negative when the end lies
// before the start).
static int64_t time_of_box(const sui_node *node) {
    return node->id == UI_NODE_ID_TIMESTRT   ? start_time
           : node->id == UI_NODE_ID_TIMEENDD ? end_time
                                             : end_time - start_time;
}

// A time box shows what was typed while it is typed in; once applied (Enter, or the focus
// leaving) it shows the time it stands for in the full form. A text that is no time changed
// nothing; the box shows the time it had again, and the notice says how to type one.
static void show_applied_time(sui_node *node) {
    if (!is_time_box(node)) return;
    mfstr shown = mfstr_new(32);
    time_text_append(&shown, time_of_box(node));
    int64_t typed = 0;
    bool unchanged = node->text.content.length == shown.length &&
                     memcmp(node->text.content.data, shown.data, (size_t)shown.length) == 0;
    if (!unchanged && !time_text_parse(node->text.content.data, node->text.content.length, &typed)) {
        char line[200];
        snprintf(line, sizeof line, "\"%.40s\" is not a time: type it as 90, 1:30, 1m30s or 00:01:30.000",
                 node->text.content.data);
        printf("%s\n", line);
        notice_show(line);
    }
    mfstr_free(&shown);
    ui_update_time_inputs(1);
    if (node->text.selections.count > 0) caret_to_end(node);
}

void ui_playback_pass(void) {
    // The stretch plays in the editor only, the result on the export's outcome screen only.
    screen_mode mode = screen_mode_now();
    if (playback_now() == PLAYBACK_STRETCH && mode != SCREEN_EDITOR) playback_stop();
    if (playback_now() == PLAYBACK_RESULT && mode != SCREEN_EXPORT_OUTCOME) playback_stop();
    playback_poll();
    bool stretch = playback_now() == PLAYBACK_STRETCH || playback_stretch_waiting();
    ui_set_text_to_node(UI_NODE_ID_BPLAYSTR, 1, stretch ? "Stop" : "Play");
    // The read-out follows the frame that plays; once playing stops it shows the seek position.
    static bool was_playing = false;
    bool playing = playback_now() == PLAYBACK_STRETCH;
    if (playing) {
        build_seek_text_at(&temptext, playback_position());
        ui_set_text_to_node(UI_NODE_ID_SEEKTIME, 1, temptext.data);
    } else if (was_playing) {
        ui_update_seek_text(1);
    }
    was_playing = playing;
}

// ---- Window events ----

// Loads a dropped or chosen file as a task of the frame loop (load_video_step); one refused at
// once keeps the loaded clip and says why on screen.
static void load_or_say_why(const char *path) {
    if (load_video_begin(path) == 0) return;
    printf("Failed to load the video file\n");
    notice_show(load_video_refusal());
}

// While a clip is being loaded the one before it is still shown and in the boxes, and the load
// replaces its stretch, crop and position with the new clip's: a seek, a stretch set or a crop
// drag now would act on the old clip (and be lost). Such an action is refused with the reason on
// screen; true when it was.
static bool refused_while_loading(const char *line) {
    if (!probe_running()) return false;
    printf("%s\n", line);
    notice_show(line);
    return true;
}

static const char *const SEEK_WAITS = "A video is being loaded: seek once it is there";

static void seek_if_possible(int64_t t) {
    if (!refused_while_loading(SEEK_WAITS)) seek_video(t);
}

// Starts the export unless it cannot run as things stand; then the reason is shown instead. The
// export runs as a task of the frame loop, which shows its status screen meanwhile.
static void export_if_possible(bool step1, bool step2) {
    const char *refusal = probe_running() ? "A video is being loaded: export once it is there"
                                          : export_refusal(step1, step2, ui_get_text_from_node(UI_NODE_ID_CMDDDDD1),
                                                           ui_get_text_from_node(UI_NODE_ID_CMDDDDD2));
    if (refusal) {
        printf("%s\n", refusal);
        notice_show(refusal);
        return;
    }
    // "1+2" with a size in "Fit under" fits the output under it first.
    const char *fit = ui_get_text_from_node(UI_NODE_ID_FITUNDER);
    byte_size cap = {0, false};
    mfstr shown = mfstr_new(32);
    if (step1 && step2 && byte_size_read(fit, (int32_t)strlen(fit), &cap, &shown) != 0) {
        mfstr line = mfstr_new(100);
        mfstr_add_to_end_cstr(&line, "Fit under: \"");
        mfstr_add_to_end_cstr(&line, fit);
        mfstr_add_to_end_cstr(&line, "\" is not a size (8 MB, 500 kB; empty: no limit)");
        printf("%s\n", line.data);
        notice_show(line.data);
        mfstr_free(&line);
    } else if (step1 && step2 && cap.bytes > 0) {
        if (export_screen_begin_fit(cap, shown.data) == 0) screen_mode_set(SCREEN_EXPORT_RUNNING);
    } else if (export_screen_begin(step1, step2) == 0) screen_mode_set(SCREEN_EXPORT_RUNNING);
    mfstr_free(&shown);
}

void main_window_event(platform_window *window, uint8_t kind, window_event event) {
    if (kind == EVENT_WINDOW_RESIZED) {
        playback_stop();  // its frames are sized for the old preview
        win_w = window->inner_w;
        win_h = window->inner_h;
        image_resize(&window->frame_buffer, win_w, win_h);
        sui_resize(&ui, (float)win_w, (float)win_h);
        refresh_ui = true;
        get_new_thumb = true;
        update_window = true;  // a window resized in the background is drawn anew too
    } else if (kind == EVENT_FILES_DROPPED) {
        playback_stop();
        if (!screen_route_input(SCREEN_INPUT_DROP, 0, 0)) {  // loaded once the export is over
            screen_hold_drop(event.text);
            return;
        }
        if (event.text) {
            load_or_say_why(event.text);
            mem_free(event.text);
        }
        update_window = true;
    }
}

// ---- Mouse ----

int ti_mouse_event(uint16_t code, uint8_t action) {
    if (!screen_route_input(SCREEN_INPUT_MOUSE, code, action)) return 0;
    if (code == INPUT_MOUSE_LEFT) {
        input_entry *left = &input_list[INPUT_MOUSE_LEFT];
        if (mouse_drag_event) {
            if (action != EVENT_PRESSED && action != EVENT_LIFTED) return 0;
            ui_drag_function drag = mouse_drag_event;
            mouse_drag_event = nullptr;
            drag(DRAG_END, left->last_pos.x, left->last_pos.y);
        }
        if (action == EVENT_PRESSED) {
            if (ui_node_with_focus) {
                ui_unfocus_node(ui_node_with_focus);
                history_note(false);  // the typing there ends its step before the click acts
                ui_node_with_focus = nullptr;
            }
            float px = left->pos.x, py = left->pos.y;
            // Any press but one on the play button itself ends playing.
            sui_node *play = sui_find_node_by_id(&ui, UI_NODE_ID_BPLAYSTR);
            bool on_play = play && play->x <= px && px <= play->x + play->w && play->y <= py && py <= play->y + play->h;
            if (!on_play) playback_stop();
            // Every node under the pointer is clicked, parents first; the innermost keeps the focus.
            // A disabled node takes neither the click nor the focus; it says why it is disabled.
            for (int32_t i = 0; i < ui.nodes.count; i++) {
                sui_node *node = sui_node_at(&ui, i);
                if (node->x <= px && px <= node->x + node->w && node->y <= py && py <= node->y + node->h) {
                    if (node->flags & SUI_FLAG_DISABLED) {
                        const char *why = ui_disabled_reason(node->id);
                        if (why) notice_show(why);
                        continue;
                    }
                    ui_node_with_focus = node;
                    ui_node_clicked(node, px - node->x, py - node->y);
                }
            }
            if (ui_node_with_focus) caret_to_end(ui_node_with_focus);
            history_focus_changed(ui_node_with_focus);
        }
    } else if (code == INPUT_MOUSE_POSITION && mouse_drag_event) {
        input_entry *pointer = &input_list[INPUT_MOUSE_POSITION];
        mouse_drag_event(DRAG_MOVE, pointer->pos.x, pointer->pos.y);
    }
    return 0;
}

static void set_output_path(const char *text, int32_t length) {
    mfstr_assign(&output_path, length, text);
    ui_set_text_to_node(UI_NODE_ID_OUTPPATH, 1, output_path.data);
    ui_update_output_cmd(1);
}

static void set_output_name(const char *text, int32_t length) {
    mfstr_assign(&output_name, length, text);
    ui_set_text_to_node(UI_NODE_ID_OUTPNAME, 1, output_name.data);
    ui_update_output_cmd(1);
}

static void scale_changed(void) {
    ui_update_scale_inputs(1);
    ui_update_scale_descriptions();
    ui_update_output_cmd(1);
}

// The file dialog for a video: it opens in the folder of the last video (else the home folder)
// and shows video files, with all files as the other choice.
// A file or folder dialog needs a dialog program; without one the notice says which to install.
static bool dialogs_can_show(const char *button) {
    const char *missing = fs_dialog_program_missing();
    if (!missing) return true;
    char line[200];
    snprintf(line, sizeof line, "\"%s\" needs %s to show its dialog: neither is installed", button, missing);
    printf("%s\n", line);
    notice_show(line);
    return false;
}

static void browse_for_video(void) {
    if (!dialogs_can_show("Browse...")) return;
    static const fs_file_filter filters[] = {
        {"Video files",
         "*.mp4 *.m4v *.mkv *.webm *.mov *.avi *.wmv *.flv *.mpg *.mpeg *.ts *.mts *.m2ts *.3gp *.ogv *.gif "
         "*.MP4 *.M4V *.MKV *.WEBM *.MOV *.AVI *.WMV *.FLV *.MPG *.MPEG *.TS *.MTS *.M2TS *.3GP *.OGV *.GIF"},
        {"All files", "*"},
    };
    mfstr start = mfstr_new(256);
    const char *path = video.path.data;
    const char *slash = path ? strrchr(path, '/') : nullptr;
    if (slash && slash > path) mfstr_add_to_end(&start, (int32_t)(slash - path) + 1, path);
    else {
        buffer home = fs_get_home_path("/");
        if (home.data) mfstr_add_to_end(&start, home.length, home.data);
        mem_free(home.data);
    }
    buffer chosen = {0, nullptr};
    if (fs_open_file_selector_dialog_filtered(&chosen, start.length ? start.data : nullptr, false, filters, 2) == 0) {
        load_or_say_why(chosen.data);
        mem_free(chosen.data);
    }
    mfstr_free(&start);
    ui_update_output_cmd(1);
}

// ---- Clicks ----

// What a click on a node does; (rx, ry) as for ui_node_clicked, `checked` the checkbox's state after
// the click toggled it.
typedef void (*click_function)(sui_node *node, float rx, bool checked);

static void click_preview(sui_node *, float, bool) {
    if (refused_while_loading("A video is being loaded: crop once it is there")) return;
    input_entry *left = &input_list[INPUT_MOUSE_LEFT];
    if (mouse_drag_event) mouse_drag_event(DRAG_END, left->pos.x, left->pos.y);
    mouse_drag_event = ui_event_drag_crop;
    ui_event_drag_crop(DRAG_START, left->pos.x, left->pos.y);
}

static void click_seek_bar(sui_node *node, float rx, bool) {
    float pl = node->padding[SUI_LEFT], pr = node->padding[SUI_RIGHT];
    float bar = node->w - pl - pr;
    float t = bar > 0 ? (rx - pl) / bar : 0.0f;
    if (!(t > 0.0f)) t = 0.0f;
    if (t > 1.0f) t = 1.0f;
    seek_if_possible((int64_t)(t * (float)video.duration));
}

static void click_arrow_keys_loop(sui_node *, float, bool checked) { arrow_keys_loop = checked; }

static void click_optimize_colors(sui_node *, float, bool checked) {
    gif_remap_colors = checked;
    ui_update_output_cmd(1);
}

static const char *const STRETCH_WAITS = "A video is being loaded: set the stretch once it is there";

static void click_set_start(sui_node *, float, bool) {
    if (refused_while_loading(STRETCH_WAITS)) return;
    start_time = seek_time;
    ui_update_time_inputs(1);
    ui_update_output_cmd(1);
}

static void click_set_end(sui_node *, float, bool) {
    if (refused_while_loading(STRETCH_WAITS)) return;
    end_time = seek_time;
    ui_update_time_inputs(1);
    ui_update_output_cmd(1);
}

static void click_go_to_start(sui_node *, float, bool) { seek_if_possible(start_time); }
static void click_go_to_end(sui_node *, float, bool) { seek_if_possible(end_time); }
static void click_export_frames(sui_node *, float, bool) { export_if_possible(1, 0); }
static void click_export_output(sui_node *, float, bool) { export_if_possible(0, 1); }
static void click_export_both(sui_node *, float, bool) { export_if_possible(1, 1); }
static void click_play(sui_node *, float, bool) { playback_toggle_stretch(); }
static void click_browse_video(sui_node *, float, bool) { browse_for_video(); }
static void click_tips(sui_node *, float, bool) { screen_mode_set(SCREEN_HELP); }

static void click_output_to_desktop(sui_node *, float, bool) {
    buffer desktop = fs_get_desktop_path("/");
    if (desktop.data) set_output_path(desktop.data, desktop.length);
    mem_free(desktop.data);
}

// The program's own folder, or where the program may not write there (installed, a read-only
// folder) a Vodirudez folder in the user's Pictures folder, made when it is first chosen.
static void click_output_to_program_folder(sui_node *, float, bool) {
    mfstr folder = mfstr_new(300);
    program_output_folder(&folder);
    if (!folder_exists(folder.data) && folder_create_all(folder.data) != 0) {
        char line[400];
        snprintf(line, sizeof line, "Cannot create the folder %s", folder.data);
        printf("%s\n", line);
        notice_show(line);
    }
    set_output_path(folder.data, folder.length);
    mfstr_free(&folder);
}

static void click_browse_output_folder(sui_node *, float, bool) {
    buffer chosen = {0, nullptr};
    if (!dialogs_can_show("Browse...")) return;
    if (fs_open_folder_selector(&chosen) == 0) {
        set_output_path(chosen.data, chosen.length);
        mem_free(chosen.data);
    }
}

static void click_name_from_video(sui_node *, float, bool) { set_output_name(video.name.data, video.name.length); }

static void click_fixed_name(sui_node *, float, bool) {
    set_output_name(fixed_output_name.data, fixed_output_name.length);
}

static void click_scale_up(sui_node *, float, bool) {
    output_size.w += 100;
    output_size.h += 100;
    scale_changed();
}

static void click_scale_down(sui_node *, float, bool) {
    output_size.w -= 100;
    output_size.h -= 100;
    if (output_size.w < 0) output_size.w = 0;
    if (output_size.h < 0) output_size.h = 0;
    scale_changed();
}

// The route button steps through the routes; with Shift held, backwards.
static void click_route(sui_node *, float, bool) {
    int32_t route = output_route;
    if (input_is_held(VK_SHIFT))
        for (int32_t i = 0; i < ROUTE_COUNT - 1; i++) route = route_next(route);
    else route = route_next(route);
    output_route = route;
    ui_update_output_cmd(1);
}

// No size limit (0 in both boxes): every clip, also the next one loaded, keeps its own size;
// "Final size" shows what that is.
static void click_original_size(sui_node *, float, bool) {
    output_size.w = 0;
    output_size.h = 0;
    scale_changed();
}

// Bounce, reverse, lossless and the dithering (app/editor/choices_view.h).
static void click_output_option(sui_node *node, float, bool) { ui_option_clicked(node); }

// Which node does what when clicked (the ids are set at start-up, so the table holds where they are).
static const struct {
    const sui_node_id *id;
    click_function on_click;
} CLICKS[] = {
    {&UI_NODE_ID_VIDEOPRV, click_preview},
    {&UI_NODE_ID_SEEKBARR, click_seek_bar},
    {&UI_NODE_ID_ARRKLOOP, click_arrow_keys_loop},
    {&UI_NODE_ID_GIFOPTCL, click_optimize_colors},
    {&UI_NODE_ID_BSETSTRT, click_set_start},
    {&UI_NODE_ID_BSETENDD, click_set_end},
    {&UI_NODE_ID_GOOOSTRT, click_go_to_start},
    {&UI_NODE_ID_GOOOENDD, click_go_to_end},
    {&UI_NODE_ID_BGEN1FRA, click_export_frames},
    {&UI_NODE_ID_BGEN2GIF, click_export_output},
    {&UI_NODE_ID_BGEN3ALL, click_export_both},
    {&UI_NODE_ID_BPLAYSTR, click_play},
    {&UI_NODE_ID_BSRCBRWS, click_browse_video},
    {&UI_NODE_ID_SHOWTIPS, click_tips},
    {&UI_NODE_ID_BOUT1DSK, click_output_to_desktop},
    {&UI_NODE_ID_BOUT2ZEZ, click_output_to_program_folder},
    {&UI_NODE_ID_BOUT3BRS, click_browse_output_folder},
    {&UI_NODE_ID_BOUTVNAM, click_name_from_video},
    {&UI_NODE_ID_BOUTOUTP, click_fixed_name},
    {&UI_NODE_ID_BSCALEPL, click_scale_up},
    {&UI_NODE_ID_BSCALEMI, click_scale_down},
    {&UI_NODE_ID_OUTROUTE, click_route},
    {&UI_NODE_ID_OUTBOUNC, click_output_option},
    {&UI_NODE_ID_OUTREVRS, click_output_option},
    {&UI_NODE_ID_OUTLOSSC, click_output_option},
    {&UI_NODE_ID_OUTDITHR, click_output_option},
    {&UI_NODE_ID_BSCALEOR, click_original_size},
};

void ui_node_clicked(sui_node *node, float rx, float ry) {
    (void)ry;
    if (node->type == SUI_TYPE_CHECKBOX) node->flags ^= SUI_FLAG_CHECKED;
    bool checked = (node->flags & SUI_FLAG_CHECKED) != 0;
    for (const auto &click : CLICKS)
        if (*click.id == node->id) {
            click.on_click(node, rx, checked);
            return;
        }
}

// ---- Crop ----

// Keeps the crop inside the video: no negative position or size, nothing beyond the frame.
static void clamp_crop(void) {
    int32_t W = video.width, H = video.height;
    if (crop.x < 0) {
        crop.w += crop.x;
        crop.x = 0;
    } else if (crop.x > W) crop.x = W;
    if (crop.y < 0) {
        crop.h += crop.y;
        crop.y = 0;
    } else if (crop.y > H) crop.y = H;
    if (crop.w < 0) crop.w = 0;
    if (crop.h < 0) crop.h = 0;
    if (crop.w > W - crop.x) crop.w = W - crop.x;
    if (crop.h > H - crop.y) crop.h = H - crop.y;
}

void ui_event_drag_crop(int32_t phase, float x, float y) {
    static bool right, bottom;
    static float start_x, start_y;
    static crop_rect cropstart;

    sui_node *preview = sui_find_node_by_id(&ui, UI_NODE_ID_VIDEOPRV);
    if (!preview) return;
    float rx = x - preview->x, ry = y - preview->y;
    thumb_origin origin = get_thumb_origin(preview);
    thumb_crop_bounds bounds = get_thumb_crop_bounds();

    if (phase == DRAG_START) {
        start_x = rx;
        start_y = ry;
        cropstart = crop;
        int32_t L = (int32_t)bounds.left, T = (int32_t)bounds.top;
        int32_t R = (int32_t)bounds.right, B = (int32_t)bounds.bottom;
        int32_t cx = origin.x + L + (R - L) / 2;
        int32_t cy = origin.y + T + (B - T) / 2;
        right = rx - cx > 0;
        bottom = ry - cy > 0;
    }

    // Thumbnail pixels per video pixel; without a still or a video there is nothing to move.
    float scale = video.width > 0 ? (float)thumb_image.w / (float)video.width : 0.0f;
    int32_t dx = 0, dy = 0;
    if (scale > 0.0f) {
        float fx = (rx - start_x) / scale, fy = (ry - start_y) / scale;
        if (fabsf(fx) < 1e9f) dx = (int32_t)fx;
        if (fabsf(fy) < 1e9f) dy = (int32_t)fy;
    }

    if (right) crop.w = cropstart.w + dx;
    else {
        crop.x = cropstart.x + dx;
        crop.w = cropstart.w - dx;
    }
    if (bottom) crop.h = cropstart.h + dy;
    else {
        crop.y = cropstart.y + dy;
        crop.h = cropstart.h - dy;
    }
    clamp_crop();

    ui_update_crop_inputs(1);
    ui_update_output_cmd(1);
    ui_update_scale_descriptions();
}

// ---- Keyboard ----

void ui_seek_step(uint16_t key) {
    if (refused_while_loading(SEEK_WAITS)) return;
    int64_t s = seek_time;
    int64_t f = s / 10 * 10;
    bool shift = input_is_held(VK_SHIFT), ctrl = input_is_held(VK_CONTROL);
    int64_t step;
    bool from_f = true;
    if (shift && ctrl) step = 1000;
    else if (shift) step = 100;
    else if (ctrl) step = 10;
    else {
        // One frame; a video without a known rate steps 40 ms (a frame at 25 per second).
        step = (video.fps > 0 && isfinite(video.fps)) ? (int64_t)(1000.0 / video.fps) : 40;
        from_f = false;
    }
    int64_t base = from_f ? f : s;
    int64_t target = key == VK_LEFT ? base - step : base + step;
    int64_t offset = target - s;
    if (arrow_keys_loop) {
        if (s == end_time && offset > 0) target = start_time;
        else if (offset < 0 && s == start_time) target = end_time;
        else {
            if (target > end_time) target = end_time;
            if (target < start_time) target = start_time;
        }
    }
    printf("offset %i\n", (int)offset);
    seek_video(target);
}

int ti_keyboard_event(uint16_t key, uint8_t action) {
    if (!screen_route_input(SCREEN_INPUT_KEY, key, action)) return 0;
    sui_node *focus = ui_node_with_focus;
    // Space plays and stops the stretch while no text box is being typed in.
    if (key == VK_SPACE && (!focus || focus->type != SUI_TYPE_TEXTINPUT)) {
        if (action == EVENT_PRESSED) playback_toggle_stretch();
        return 0;
    }
    bool typing = focus && focus->type == SUI_TYPE_TEXTINPUT;
    if (int undo = undo_key(key, action)) {
        // A text box being typed in keeps the keys for its own text.
        if (typing) {
            const char *text = history_box_key(focus, undo == 2);
            if (text) {
                mfstr_assign_cstr(&focus->text.content, text);
                caret_to_end(focus);
                text_edited(focus);
                ui_modify_node_text(focus);
            }
        } else if (undo == 1) history_undo();
        else history_redo();
        return 0;
    }
    if (!focus) return 0;

    if (key == VK_TAB && action == EVENT_PRESSED) {
        ui_unfocus_node(focus);
        history_note(false);
        ui_node_with_focus = nullptr;
        int32_t at = (int32_t)(focus - sui_node_at(&ui, 0));
        sui_node *next = nullptr;
        // The next text input in use (a disabled one is passed over).
        auto takes_focus = [](const sui_node *n) {
            return n->type == SUI_TYPE_TEXTINPUT && !(n->flags & SUI_FLAG_DISABLED);
        };
        if (input_is_held(VK_SHIFT)) {
            for (int32_t i = at - 1; i >= 0 && !next; i--)
                if (takes_focus(sui_node_at(&ui, i))) next = sui_node_at(&ui, i);
        } else {
            for (int32_t i = at + 1; i < ui.nodes.count && !next; i++)
                if (takes_focus(sui_node_at(&ui, i))) next = sui_node_at(&ui, i);
        }
        ui_node_with_focus = next ? next : focus;
        caret_to_end(ui_node_with_focus);
        history_focus_changed(ui_node_with_focus);
        return 0;
    }

    if (focus->type == SUI_TYPE_TEXTINPUT) {
        if (key == VK_RETURN) {
            if (action == EVENT_PRESSED) {
                ui_modify_node_text(focus);
                show_applied_time(focus);
            }
        } else {
            textinput_default_key_input(&focus->text, key, action);
            text_edited(focus);
            ui_modify_node_text(focus);
        }
        return 0;
    }

    if (action != EVENT_PRESSED) return 0;
    switch (key) {
        case KEY_D:
            // The debug screen lays out without sizing the preview, so the screen that comes next
            // lays out anew (as after the help screen): a resize made meanwhile is then filled.
            screen_toggle_debug();
            refresh_ui = true;
            break;
        case VK_LEFT:
        case VK_RIGHT: ui_seek_step(key); break;
        case VK_UP: seek_if_possible(end_time); break;
        case VK_DOWN: seek_if_possible(start_time); break;
        default: break;
    }
    return 0;
}

int ti_text_input_event(uint32_t character) {
    if (!screen_route_input(SCREEN_INPUT_CHARACTER, character, EVENT_PRESSED)) return 0;
    sui_node *focus = ui_node_with_focus;
    // Every box holds one line: Tab moves the focus and Enter applies the text (both are keys),
    // so neither character goes into the text (a line feed would end up in a file name).
    if (focus && focus->type == SUI_TYPE_TEXTINPUT && character != VK_TAB && character != '\n' && character != '\r') {
        textinput_default_character_input(&focus->text, character);
        text_edited(focus);
        ui_modify_node_text(focus);
    }
    return 0;
}

void ui_unfocus_node(sui_node *node) {
    if (!node || node->type != SUI_TYPE_TEXTINPUT) return;
    ui_modify_node_text(node);
    show_applied_time(node);
    textinput_clear_selections(&node->text);
}

// ---- Edits ----

static void crop_edit(sui_node_id id, int32_t n) {
    int32_t W = video.width, H = video.height;
    if (id == UI_NODE_ID_CROPPOSX) crop.x = n;
    else if (id == UI_NODE_ID_CROPPOSY) crop.y = n;
    else if (id == UI_NODE_ID_CROPSIZW) crop.w = n;
    else if (id == UI_NODE_ID_CROPSIZH) crop.h = n;
    else if (id == UI_NODE_ID_CROPOFFL) {
        crop.w += crop.x - n;
        crop.x = n;
    } else if (id == UI_NODE_ID_CROPOFFU) {
        crop.h += crop.y - n;
        crop.y = n;
    } else if (id == UI_NODE_ID_CROPOFFR) crop.w = W - crop.x - n;
    else if (id == UI_NODE_ID_CROPOFFD) crop.h = H - crop.y - n;
    clamp_crop();
}

void ui_modify_node_text(sui_node *node) {
    if (!node || !node->text.content.data) return;
    const char *text = node->text.content.data;
    int32_t length = node->text.content.length;
    sui_node_id id = node->id;

    int64_t number = str_to_int(text, length);
    if (number < 0) number = 0;
    if (number > INT32_MAX) number = INT32_MAX;
    int32_t n = (int32_t)number;

    if (id == UI_NODE_ID_TIMESTRT || id == UI_NODE_ID_TIMEENDD || id == UI_NODE_ID_TIMEDURA) {
        // Only a time changes the model: while a text is no time (yet), the last one stays.
        int64_t v = 0;
        if (!time_text_parse(text, length, &v)) return;
        if (v > video.duration) v = video.duration;
        if (id == UI_NODE_ID_TIMESTRT) start_time = v;
        else if (id == UI_NODE_ID_TIMEENDD) end_time = v;
        else end_time = start_time + v;
        ui_update_time_inputs(0);
        ui_update_output_cmd(1);
    } else if (id == UI_NODE_ID_CROPPOSX || id == UI_NODE_ID_CROPPOSY || id == UI_NODE_ID_CROPSIZW ||
               id == UI_NODE_ID_CROPSIZH || id == UI_NODE_ID_CROPOFFL || id == UI_NODE_ID_CROPOFFR ||
               id == UI_NODE_ID_CROPOFFU || id == UI_NODE_ID_CROPOFFD) {
        crop_edit(id, n);
        ui_update_crop_inputs(0);
        ui_update_scale_descriptions();
        ui_update_output_cmd(1);
    } else if (id == UI_NODE_ID_ANIMSPED) {
        anim_speed_modifier = n / 100.0;
        ui_update_output_cmd(1);
    } else if (id == UI_NODE_ID_SCALEEEW || id == UI_NODE_ID_SCALEEEH) {
        if (id == UI_NODE_ID_SCALEEEW) output_size.w = n;
        else output_size.h = n;
        ui_update_scale_descriptions();
        ui_update_output_cmd(1);
    } else if (id == UI_NODE_ID_FPSOUTTT) {
        output_fps = n;
        ui_update_output_cmd(1);
    } else if (id == UI_NODE_ID_GIFFUZZP) {
        gif_alpha_fuzz_amount = n > 99 ? 99 : n;
        ui_update_output_cmd(1);
    } else if (id == UI_NODE_ID_OUTPPATH) {
        // A folder typed or pasted with "\" (Windows' own form) is shown and used with "/"; the
        // length stays, so the caret does too.
        fs_path_normalize(node->text.content.data);
        mfstr_assign(&output_path, length, text);
        ui_update_output_cmd(1);
    } else if (id == UI_NODE_ID_OUTPNAME) {
        mfstr_assign(&output_name, length, text);
        ui_update_output_cmd(1);
    } else if (ui_option_text_applied(node)) {
        // A caption, the plays or the quality.
    } else if (id == UI_NODE_ID_CMDDDDD1 || id == UI_NODE_ID_CMDDDDD2) {
        // Hand edits of the commands stay until the next forced rebuild.
    } else {
        ui_update_output_cmd(1);
    }
}
