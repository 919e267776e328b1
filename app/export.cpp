// Export: step 1 runs the frames command of the first command box into the frames folder (which
// it creates and empties of old frames first), step 2 the GIF command of the second box. While a
// tool runs, the window's events are handled and a dimmed status screen with the progress is
// drawn about ten times a second; Escape or a close stops the tool. Afterwards each step's
// product is checked and the outcome printed on standard output ("Saved ..." or the failing step
// with the tool's exit status and the last lines it wrote) and shown on the screen until the next
// click or key. Building the commands is app/commands.h; the listeners that leave input alone
// during an export are app/interact.h.
#include "app/export.h"

#include <stdio.h>
#include <string.h>

#include "app/screen/screen.h"
#include "app/startup.h"
#include "app/state.h"
#include "foundation/cmdline.h"
#include "graphics/text.h"
#include "graphics/textinput.h"
#include "platform/files.h"
#include "platform/input.h"
#include "platform/process.h"
#include "platform/system.h"
#include "window/window.h"

static void add_text(mfstr *s, const char *text) { mfstr_add_to_end(s, (int32_t)strlen(text), text); }

static bool begins_with_frame(const char *name) { return strncmp(name, "frame_", 6) == 0; }

static void collect_file_name(const char *name, bool is_folder, void *user) {
    if (is_folder) return;
    char *copy = mem_alloc_null_string(name);
    _mfarr_add_to_end((mfarr *)user, sizeof(char *), 1, &copy);
}

void erase_frames_from_directory(const char *folder) {
    mfarr names = _mfarr_new(sizeof(char *), 500);
    fs_read_folder_contents_with(folder, collect_file_name, &names);
    mfstr path = mfstr_new(300);
    for (int32_t i = 0; i < names.count; i++) {
        char *name = ((char **)names.data)[i];
        if (begins_with_frame(name)) {
            path.length = 0;
            add_text(&path, folder);
            add_text(&path, name);
            fs_delete_file(path.data);
        }
        mem_free(name);
    }
    mfstr_free(&path);
    mfarr_free(&names);
}

void save_video_webp(void) {}

// ---- Checking what a step produced ----

struct frames_found {
    int32_t count;
    int64_t bytes;
    const char *folder;
};

static bool is_frame_png(const char *name) {
    size_t n = strlen(name);
    return begins_with_frame(name) && n >= 10 && strcmp(name + n - 4, ".png") == 0;
}

static void count_frame(const char *name, bool is_folder, void *user) {
    if (is_folder || !is_frame_png(name)) return;
    frames_found *f = (frames_found *)user;
    mfstr path = mfstr_new(300);
    add_text(&path, f->folder);
    add_text(&path, name);
    int64_t size = 0, modified = 0;
    if (fs_get_file_stamp(path.data, &size, &modified) == 0) {
        f->count++;
        f->bytes += size;
    }
    mfstr_free(&path);
}

// Prints the last lines (up to `max_lines`) of a tool's output, each indented.
static void print_output_tail(const mfstr *out, int max_lines) {
    if (!out->data || out->length == 0) {
        printf("  | (no output)\n");
        return;
    }
    // Progress output separates its updates with CR, so CR ends a line here too.
    int32_t end = out->length, shown = 0;
    int32_t starts[16], ends[16];
    while (end > 0 && shown < max_lines && shown < 16) {
        while (end > 0 && (out->data[end - 1] == '\n' || out->data[end - 1] == '\r')) end--;
        if (end == 0) break;
        int32_t start = end;
        while (start > 0 && out->data[start - 1] != '\n' && out->data[start - 1] != '\r') start--;
        starts[shown] = start;
        ends[shown] = end;
        shown++;
        end = start;
    }
    for (int i = shown - 1; i >= 0; i--) printf("  | %.*s\n", (int)(ends[i] - starts[i]), out->data + starts[i]);
}

static void print_step_failure(int step, const char *what, int started, int status, const mfstr *out) {
    const char *label = step == 1 ? "1: Generate frames" : "2: Frames to gif";
    if (started != 0)
        printf("Export step %s failed: the command could not be started (exit status %d), %s\n", label, status, what);
    else printf("Export step %s failed: exit status %d, %s\n", label, status, what);
    print_output_tail(out, 6);
}

// The last argument of a command line (the GIF the command writes), into `target`; 0 when found.
static int last_argument(const char *command, mfstr *target) {
    mfarr args = cmdline_split_new(command, -1);
    int found = 1;
    if (args.data && args.count >= 2) {
        // The GIF command writes a "%" of the file name as "%%" (ImageMagick reads one "%"
        // as a frame-number pattern); the file on disk has the single "%".
        mfstr *last = (mfstr *)args.data + (args.count - 1);
        target->length = 0;
        for (int32_t i = 0; i < last->length; i++) {
            mfstr_add_to_end(target, 1, last->data + i);
            if (last->data[i] == '%' && i + 1 < last->length && last->data[i + 1] == '%') i++;
        }
        if (!target->data) mfstr_add_to_end(target, 1, "");
        found = target->length > 0 ? 0 : 1;
    }
    cmdline_args_free(&args);
    return found;
}

// ---- The status screen ----

// While the steps run the window keeps answering: its events are handled between polls of the
// running tool (the editor's listeners ignore input while export_in_progress is set), and the
// screen -- the editor as last drawn, dimmed, with the steps' lines -- is drawn again about ten
// times a second and at once after a resize.

bool export_in_progress = false;

static export_summary last_summary = {0, 0, -1, ""};
static mfstr last_outcome;

export_summary export_last_summary(void) { return last_summary; }

static const uint32_t STATUS_TEXT = 0xFFE6E6E6, STATUS_DIM_TEXT = 0xFF9A9A9A;

struct status_screen {
    image backdrop;     // the dimmed editor, copied when the export began
    textinput message;  // scratch for every line drawn
    const char *step1_line, *step2_line, *outcome_line;
    int32_t frames_written, frames_expected;  // step 1's progress; expected 0 when unknown
    double step2_seconds;                     // step 2's elapsed time; < 0 before it starts
    bool running;                             // a tool runs now (Escape cancels)
    mfstr scratch;
};

// The window's frame buffer while the window is open, else null (also without a window).
static image *live_frame(void) {
    if (!main_window || !(main_window->flags & WINDOW_FLAG_OPEN) || !main_window->frame_buffer.pixels) return nullptr;
    return &main_window->frame_buffer;
}

static double seconds_now(void) {
    return (double)time_high_res_to_microseconds((uint64_t)time_get_current_high_res_time()) / 1e6;
}

static void status_begin(status_screen *s) {
    memset(s, 0, sizeof *s);
    s->step2_seconds = -1;
    s->message = textinput_new(500);
    s->scratch = mfstr_new(600);
    image *fb = live_frame();
    if (!fb) return;
    image_fill_rect(fb, 0, 0, fb->w, fb->h, 0xC81A1A1A);
    image_new(&s->backdrop, fb->w, fb->h);
    memcpy(s->backdrop.pixels, fb->pixels, (size_t)fb->w * (size_t)fb->h * 4);
}

static void status_text(status_screen *s, image *fb, const char *text, int32_t y, uint32_t color) {
    int32_t w = (win_w <= 880 ? win_w : 880) - 80;
    int32_t x = win_w / 2 - w / 2;
    s->message.content.length = 0;
    add_text(&s->message.content, text);
    text_draw_with_textinput(fb, &font, 15.0f, 1.2f, 0.6f, x, y, w, color, &s->message);
}

// Draws the whole status screen at the window's current size and presents it.
static void status_draw(status_screen *s) {
    image *fb = live_frame();
    if (!fb) return;
    image_clear_with_color(fb, 0xff1a1a1a);
    if (s->backdrop.pixels) {
        int32_t w = s->backdrop.w < fb->w ? s->backdrop.w : fb->w;
        int32_t h = s->backdrop.h < fb->h ? s->backdrop.h : fb->h;
        for (int32_t y = 0; y < h; y++)
            memcpy(fb->pixels + (size_t)y * (size_t)fb->w, s->backdrop.pixels + (size_t)y * (size_t)s->backdrop.w,
                   (size_t)w * 4);
    }
    int32_t bar_w = (win_w <= 880 ? win_w : 880) - 80;
    int32_t bar_x = win_w / 2 - bar_w / 2;
    if (s->step1_line) {
        s->scratch.length = 0;
        add_text(&s->scratch, s->step1_line);
        temptext.length = 0;
        mfstr_add_to_end_int_forced(&temptext, s->frames_written, 0);
        add_text(&s->scratch, "   ");
        add_text(&s->scratch, temptext.data);
        if (s->frames_expected > 0) {
            temptext.length = 0;
            mfstr_add_to_end_int_forced(&temptext, s->frames_expected, 0);
            add_text(&s->scratch, " / ");
            add_text(&s->scratch, temptext.data);
        }
        add_text(&s->scratch, " frames");
        status_text(s, fb, s->scratch.data, 40, STATUS_TEXT);
        // The bar: the share of the expected frames written so far.
        image_stroke_rect(fb, bar_x, 88, bar_w, 8, 0xff666666);
        if (s->frames_expected > 0) {
            int32_t filled = s->frames_written >= s->frames_expected
                                 ? bar_w - 2
                                 : (int32_t)((int64_t)(bar_w - 2) * s->frames_written / s->frames_expected);
            image_fill_rect(fb, bar_x + 1, 89, filled, 6, 0xffcccccc);
        }
    }
    if (s->step2_line) {
        s->scratch.length = 0;
        add_text(&s->scratch, s->step2_line);
        if (s->step2_seconds >= 0) {
            add_text(&s->scratch, "   ");
            mfstr_add_to_end_float_forced(&s->scratch, s->step2_seconds, 1, 1);
            add_text(&s->scratch, " s");
        }
        status_text(s, fb, s->scratch.data, 60, STATUS_TEXT);
    }
    if (s->outcome_line) {
        status_text(s, fb, s->outcome_line, 112, 0xFFFFFFFF);
        status_text(s, fb, "Click or press a key to return to the editor.", 140, STATUS_DIM_TEXT);
    } else if (s->running) {
        status_text(s, fb, "Press Escape to cancel.", 112, STATUS_DIM_TEXT);
    }
    window_display_image(main_window, fb);
}

static void status_end(status_screen *s) {
    textinput_free(&s->message);
    mfstr_free(&s->message.content);
    mfstr_free(&s->scratch);
    image_free(&s->backdrop);
}

// Handles the window's pending events. True when the user asks to stop: Escape, or the window
// was closed (which the frame loop then sees as usual).
static bool events_say_cancel(void) {
    if (!main_window) return false;
    if (!(main_window->flags & WINDOW_FLAG_OPEN)) return true;
    window_handle_events();
    if (!(main_window->flags & WINDOW_FLAG_OPEN)) return true;
    return input_list && input_list[VK_ESCAPE].pressed;
}

// ---- Running one step ----

// How many frames step 1 should write: the stretch's length at the output rate (the video's
// own rate when that is 0); 0 when unknown.
static int32_t expected_frame_count(void) {
    double rate = output_fps > 0 ? (double)output_fps : video.fps;
    double frames = (double)(end_time - start_time) / 1000.0 * rate;
    if (!(frames > 0) || frames > 1e9) return 0;
    return (int32_t)(frames + 0.5);
}

static int32_t frames_in_folder(void) {
    frames_found found = {0, 0, frames_path.data};
    fs_read_folder_contents_with(frames_path.data, count_frame, &found);
    return found.count;
}

enum {
    STEP_RAN = 0,
    STEP_NOT_STARTED = 1,
    STEP_CANCELLED = 2
};

// Runs one command line while the window keeps answering. Its output goes to `out`, its exit
// status to `status` (-1 when it did not start or was stopped by the user).
static int run_step(status_screen *s, int step, const char *command, mfstr *out, int *status) {
    out->length = 0;
    if (out->data) out->data[0] = 0;
    *status = -1;
    process_captured p;
    if (process_start_captured(&p, command) != 0) return STEP_NOT_STARTED;
    s->running = true;
    double started = seconds_now(), drawn = -1;
    int32_t drawn_w = -1, drawn_h = -1;
    int result = STEP_RAN;
    for (;;) {
        bool ended = process_poll(&p, out, main_window ? 50 : 500) != 0;
        if (ended) break;
        if (events_say_cancel()) {
            process_kill(&p);
            result = STEP_CANCELLED;
            break;
        }
        image *fb = live_frame();
        double now = seconds_now();
        if (fb && (now - drawn >= 0.1 || fb->w != drawn_w || fb->h != drawn_h)) {
            if (step == 1) s->frames_written = frames_in_folder();
            else s->step2_seconds = now - started;
            status_draw(s);
            drawn = now;
            drawn_w = fb->w;
            drawn_h = fb->h;
        }
    }
    s->running = false;
    if (result == STEP_RAN) *status = process_exit_status(&p);
    if (step == 1) s->frames_written = frames_in_folder();
    else s->step2_seconds = seconds_now() - started;
    return result;
}

// The last line a tool wrote (CR also ends a line: progress output rewrites its line), into `line`.
static void last_output_line(const mfstr *out, mfstr *line) {
    line->length = 0;
    int32_t end = out->data ? out->length : 0;
    while (end > 0 && (out->data[end - 1] == '\n' || out->data[end - 1] == '\r' || out->data[end - 1] == ' ')) end--;
    int32_t start = end;
    while (start > 0 && out->data[start - 1] != '\n' && out->data[start - 1] != '\r') start--;
    if (end > start) mfstr_add_to_end(line, end - start, out->data + start);
    else add_text(line, "(no output)");
}

static void describe_failure(mfstr *line, int step, int run, const mfstr *out) {
    line->length = 0;
    add_text(line, step == 1 ? "Step 1: Generate frames failed: " : "Step 2: Frames to gif failed: ");
    if (run == STEP_NOT_STARTED) {
        add_text(line, "the command could not be started");
        return;
    }
    mfstr last = mfstr_new(200);
    last_output_line(out, &last);
    mfstr_add_to_end(line, last.length, last.data);
    mfstr_free(&last);
}

static void add_size_text(mfstr *s, int64_t bytes) {
    if (bytes < 1024) {
        mfstr_add_to_end_int_forced(s, (int32_t)bytes, 0);
        add_text(s, " bytes");
    } else if (bytes < 1024 * 1024) {
        mfstr_add_to_end_float_forced(s, (double)bytes / 1024.0, 1, 1);
        add_text(s, " KB");
    } else {
        mfstr_add_to_end_float_forced(s, (double)bytes / (1024.0 * 1024.0), 1, 1);
        add_text(s, " MB");
    }
}

// ---- The outcome screen ----

// After an export with a window, its screen with the outcome line stays until the next click or
// key: the frame loop draws it (export_outcome_frame) instead of the editor, and the listeners
// hand that click or key to export_dismiss_outcome instead of the editor.

bool export_outcome_showing = false;
static bool dismiss_requested = false;
static status_screen outcome_screen;
static mfstr outcome_text;

void export_dismiss_outcome(void) {
    if (export_outcome_showing) dismiss_requested = true;
}

bool export_outcome_frame(void) {
    if (!export_outcome_showing) return false;
    if (dismiss_requested || !live_frame()) {
        export_outcome_showing = false;
        dismiss_requested = false;
        status_end(&outcome_screen);
        refresh_ui = true;
        return false;
    }
    status_draw(&outcome_screen);
    return true;
}

// ---- Export ----

int save_video_gif(bool step1, bool step2) {
    if (export_outcome_showing) {  // only when called again before that screen closed
        status_end(&outcome_screen);
        export_outcome_showing = false;
    }
    export_in_progress = true;
    status_screen screen;
    status_begin(&screen);
    mfstr out1 = mfstr_new(1000), out2 = mfstr_new(1000);
    mfstr target = mfstr_new(300), outcome = mfstr_new(600);
    int failed = 0;
    bool cancelled = false;

    int run1 = STEP_RAN, status1 = 0;
    if (step1) {
        screen.step1_line = "Generating frames...";
        screen.frames_expected = expected_frame_count();
        status_draw(&screen);
        folder_create(frames_path.data);
        erase_frames_from_directory(frames_path.data);
        run1 = run_step(&screen, 1, ui_get_text_from_node(UI_NODE_ID_CMDDDDD1), &out1, &status1);
        cancelled = run1 == STEP_CANCELLED;
    }
    int started1 = run1 == STEP_NOT_STARTED ? 1 : 0;

    int run2 = STEP_RAN, status2 = 0, have_target = 1;
    int64_t size_before = -1, time_before = 0, size_after = 0, time_after = 0;
    int existed_before = 0;
    if (step2 && !cancelled) {
        screen.step2_line = "Converting frames to gif...";
        screen.step2_seconds = 0;
        status_draw(&screen);
        const char *command = ui_get_text_from_node(UI_NODE_ID_CMDDDDD2);
        have_target = last_argument(command, &target) == 0;
        if (have_target) existed_before = fs_get_file_stamp(target.data, &size_before, &time_before) == 0;
        run2 = run_step(&screen, 2, command, &out2, &status2);
        cancelled = run2 == STEP_CANCELLED;
        // A GIF cut off by the cancel is no GIF.
        if (cancelled && have_target && fs_get_file_stamp(target.data, &size_after, &time_after) == 0 &&
            (!existed_before || size_after != size_before || time_after != time_before))
            fs_delete_file(target.data);
    }
    int started2 = run2 == STEP_NOT_STARTED ? 1 : 0;

    if (cancelled) {
        printf("Export cancelled\n");
        add_text(&outcome, "Cancelled");
        failed = 1;
    }
    if (step1 && !cancelled) {
        frames_found found = {0, 0, frames_path.data};
        fs_read_folder_contents_with(frames_path.data, count_frame, &found);
        if (started1 != 0 || status1 != 0 || found.count == 0) {
            mfstr what = mfstr_new(300);
            if (found.count == 0) {
                add_text(&what, "no frame_*.png was written in ");
                add_text(&what, frames_path.data);
            } else {
                temptext.length = 0;
                mfstr_add_to_end_int_forced(&temptext, found.count, 0);
                add_text(&what, "the tool reported an error after writing ");
                add_text(&what, temptext.data);
                add_text(&what, " frame_*.png in ");
                add_text(&what, frames_path.data);
            }
            print_step_failure(1, what.data, started1, status1, &out1);
            mfstr_free(&what);
            describe_failure(&outcome, 1, run1, &out1);
            failed = 1;
        } else if (!step2) {
            printf("Saved %d frames in %s (%lld bytes)\n", found.count, frames_path.data, (long long)found.bytes);
            add_text(&outcome, "Saved ");
            mfstr_add_to_end_int_forced(&outcome, found.count, 0);
            add_text(&outcome, " frames in ");
            add_text(&outcome, frames_path.data);
            add_text(&outcome, " (");
            add_size_text(&outcome, found.bytes);
            add_text(&outcome, ")");
        }
    }
    if (step2 && !cancelled) {
        bool written = false;
        if (have_target && fs_get_file_stamp(target.data, &size_after, &time_after) == 0)
            written = !existed_before || size_after != size_before || time_after != time_before;
        if (started2 == 0 && written) { printf("Saved %s (%lld bytes)\n", target.data, (long long)size_after); }
        if (started2 == 0 && written && !failed) {
            add_text(&outcome, "Saved ");
            add_text(&outcome, target.data);
            add_text(&outcome, " (");
            add_size_text(&outcome, size_after);
            add_text(&outcome, ")");
        } else if (!(started2 == 0 && written)) {
            mfstr what = mfstr_new(300);
            if (!have_target) {
                add_text(&what, "the command names no output file");
            } else {
                add_text(&what, target.data);
                add_text(&what, existed_before ? " was not changed" : " was not written");
            }
            print_step_failure(2, what.data, started2, status2, &out2);
            mfstr_free(&what);
            // A failure of step 1 is the first thing to tell.
            if (!failed) describe_failure(&outcome, 2, run2, &out2);
            failed = 1;
        }
    }
    fflush(stdout);

    mfstr_clear(&last_outcome);
    mfstr_add_to_end(&last_outcome, outcome.length, outcome.data);
    last_summary.frames_written = step1 ? screen.frames_written : 0;
    last_summary.frames_expected = step1 ? screen.frames_expected : 0;
    last_summary.step2_seconds = step2 && !cancelled && run2 == STEP_RAN ? screen.step2_seconds : -1;
    last_summary.outcome = last_outcome.data;

    mfstr_free(&target);
    mfstr_free(&out1);
    mfstr_free(&out2);
    // A window still open keeps the screen, now with the outcome, until the next click or key.
    dismiss_requested = false;
    if (live_frame()) {
        mfstr_clear(&outcome_text);
        mfstr_add_to_end(&outcome_text, outcome.length, outcome.data);
        screen.outcome_line = outcome_text.data;
        outcome_screen = screen;
        export_outcome_showing = true;
        status_draw(&outcome_screen);
    } else {
        status_end(&screen);
    }
    mfstr_free(&outcome);
    export_in_progress = false;
    update_window = 1;
    return failed;
}
