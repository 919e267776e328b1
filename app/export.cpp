// Export as a task: step 1 runs the frames command of the first command box into the frames
// folder (which it creates and empties of old frames first), step 2 the GIF command of the second
// box, each through the pollable runner, so the frame loop keeps drawing and answering while a
// tool runs. Afterwards each step's product is checked and the outcome printed on standard output
// ("Saved ..." or the failing step with the tool's exit status and the last lines it wrote) and
// kept as one line. Building the commands is app/commands.h; the status screen is
// app/export_status.cpp; what the window shows meanwhile is the frame loop's (app/frame.h).
#include "app/export.h"

#include <stdio.h>
#include <string.h>

#include "app/routes.h"
#include "app/screen/screen.h"
#include "app/startup.h"
#include "app/state.h"
#include "foundation/cmdline.h"
#include "foundation/numbers.h"
#include "platform/files.h"
#include "platform/input.h"
#include "platform/process.h"
#include "platform/system.h"
#include "window/window.h"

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
            mfstr_add_to_end_cstr(&path, folder);
            mfstr_add_to_end_cstr(&path, name);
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
    mfstr_add_to_end_cstr(&path, f->folder);
    mfstr_add_to_end_cstr(&path, name);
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

// ---- The task ----

export_task export_task_now;
bool export_in_progress = false;
bool export_outcome_showing = false;

static export_summary last_summary = {0, 0, -1, ""};
static mfstr last_outcome;

export_summary export_last_summary(void) { return last_summary; }

bool export_running(void) { return export_task_now.phase == EXPORT_STEP1 || export_task_now.phase == EXPORT_STEP2; }

static double seconds_now(void) {
    return (double)time_high_res_to_microseconds((uint64_t)time_get_current_high_res_time()) / 1e6;
}

// The window's frame buffer while the window is open, else null (also without a window).
static image *live_frame(void) {
    if (!main_window || !(main_window->flags & WINDOW_FLAG_OPEN) || !main_window->frame_buffer.pixels) return nullptr;
    return &main_window->frame_buffer;
}

// How many frames step 1 should write: the stretch's length at the output rate (the video's
// own rate when that is 0); 0 when unknown.
static int32_t expected_frame_count(void) {
    double rate = output_fps > 0 ? (double)output_fps : video.fps;
    double frames = (double)(end_time - start_time) / 1000.0 * rate;
    if (!(frames > 0) || frames > 1e9) return 0;
    return (int32_t)(frames + 0.5);
}

static frames_found frames_in_folder(void) {
    frames_found found = {0, 0, frames_path.data};
    fs_read_folder_contents_with(frames_path.data, count_frame, &found);
    return found;
}

// Starts a step's tool. False when it could not be started (the runner has printed why).
static bool start_tool(export_task *t, const char *command, mfstr *out) {
    mfstr_clear(out);
    t->step_started = seconds_now();
    t->progress_at = t->step_started;
    return process_start_captured(&t->tool, command) == 0;
}

static void finish(export_task *t);

static void begin_step2(export_task *t) {
    t->step2_line = "Converting frames to gif...";
    t->step2_seconds = 0;
    t->step2_done = t->step2_total = 0;
    update_window = true;
    const char *command = ui_get_text_from_node(UI_NODE_ID_CMDDDDD2);
    t->have_target = last_argument(command, &t->target) == 0;
    if (t->have_target) t->existed_before = fs_get_file_stamp(t->target.data, &t->size_before, &t->time_before) == 0;
    // gifski reads no wildcards: its frames pattern is given to it as the files it matches.
    mfstr expanded = mfstr_new(1000);
    route_expand_wildcards(command, &expanded);
    bool started = start_tool(t, expanded.data, &t->output2);
    mfstr_free(&expanded);
    if (started) {
        t->phase = EXPORT_STEP2;
        return;
    }
    t->run2 = STEP_NOT_STARTED;
    finish(t);
}

static void begin_step1(export_task *t) {
    t->step1_line = "Generating frames...";
    t->frames_expected = expected_frame_count();
    update_window = true;
    folder_create(frames_path.data);
    erase_frames_from_directory(frames_path.data);
    if (start_tool(t, ui_get_text_from_node(UI_NODE_ID_CMDDDDD1), &t->output1)) {
        t->phase = EXPORT_STEP1;
        return;
    }
    t->run1 = STEP_NOT_STARTED;
    if (t->step2) begin_step2(t);
    else finish(t);
}

void export_forget(void) {
    if (export_running()) return;
    export_task *t = &export_task_now;
    image_free(&t->backdrop);
    mfstr_free(&t->output1);
    mfstr_free(&t->output2);
    mfstr_free(&t->target);
    mfstr_free(&t->outcome);
    memset(t, 0, sizeof *t);
}

int export_begin(bool step1, bool step2) {
    if (export_running()) return 1;
    export_forget();
    export_task *t = &export_task_now;
    t->step1 = step1;
    t->step2 = step2;
    t->status1 = t->status2 = -1;
    t->step2_seconds = -1;
    t->step2_done = t->step2_total = 0;
    t->output1 = mfstr_new(1000);
    t->output2 = mfstr_new(1000);
    t->target = mfstr_new(300);
    t->outcome = mfstr_new(600);
    image *fb = live_frame();
    if (fb) {
        image_fill_rect(fb, 0, 0, fb->w, fb->h, 0xC81A1A1A);
        image_new(&t->backdrop, fb->w, fb->h);
        memcpy(t->backdrop.pixels, fb->pixels, (size_t)fb->w * (size_t)fb->h * 4);
    }
    if (step1) begin_step1(t);
    else if (step2) begin_step2(t);
    else finish(t);
    return 0;
}

// Digits at text[i..] as a number; -1 when none is there.
static int32_t number_at(const char *text, int32_t length, int32_t i) {
    int64_t v = -1;
    while (i < length && text[i] >= '0' && text[i] <= '9' && v < 100000000) {
        v = (v < 0 ? 0 : v * 10) + (text[i] - '0');
        i++;
    }
    return (int32_t)v;
}

void export_read_step2_progress(const char *output, int32_t length, int32_t *done, int32_t *total) {
    *done = *total = 0;
    if (!output) return;
    // Only the last report counts: look at the tail of what the tool wrote.
    int32_t from = length > 400 ? length - 400 : 0;
    for (int32_t i = from; i < length; i++) {
        // gifski: "Frame 12 / 120"
        if (i + 6 <= length && memcmp(output + i, "Frame ", 6) == 0) {
            int32_t j = i + 6, n = number_at(output, length, j);
            while (j < length && output[j] >= '0' && output[j] <= '9') j++;
            if (n >= 0 && j + 3 <= length && memcmp(output + j, " / ", 3) == 0) {
                int32_t m = number_at(output, length, j + 3);
                if (m > 0) {
                    *done = n;
                    *total = m;
                }
            }
        }
        // ffmpeg's statistics: "frame=   12 fps=..."
        if (i + 6 <= length && memcmp(output + i, "frame=", 6) == 0) {
            int32_t j = i + 6;
            while (j < length && output[j] == ' ') j++;
            int32_t n = number_at(output, length, j);
            if (n >= 0) {
                *done = n;
                *total = 0;
            }
        }
    }
}

// Measures the running step's progress; true when the screen shows something new then.
static bool measure_progress(export_task *t, double now) {
    if (t->phase == EXPORT_STEP1) {
        int32_t written = frames_in_folder().count;
        bool changed = written != t->frames_written;
        t->frames_written = written;
        return changed;
    }
    t->step2_seconds = now - t->step_started;
    export_read_step2_progress(t->output2.data, t->output2.length, &t->step2_done, &t->step2_total);
    if (t->step2_total == 0 && t->step2_done > 0) t->step2_total = t->frames_written;
    return true;
}

int export_poll(int32_t timeout_ms) {
    export_task *t = &export_task_now;
    if (!export_running()) return 1;
    mfstr *out = t->phase == EXPORT_STEP1 ? &t->output1 : &t->output2;
    if (!process_poll(&t->tool, out, timeout_ms)) {
        double now = seconds_now();
        if (now - t->progress_at >= 0.1) {
            t->progress_at = now;
            if (measure_progress(t, now)) update_window = true;
        }
        return 0;
    }
    measure_progress(t, seconds_now());
    if (t->phase == EXPORT_STEP1) {
        t->run1 = STEP_RAN;
        t->status1 = process_exit_status(&t->tool);
        if (t->step2) begin_step2(t);
        else finish(t);
    } else {
        t->run2 = STEP_RAN;
        t->status2 = process_exit_status(&t->tool);
        finish(t);
    }
    return export_running() ? 0 : 1;
}

void export_cancel(void) {
    export_task *t = &export_task_now;
    if (!export_running()) return;
    process_kill(&t->tool);
    t->cancelled = true;
    measure_progress(t, seconds_now());
    if (t->phase == EXPORT_STEP1) t->run1 = STEP_CANCELLED;
    else {
        t->run2 = STEP_CANCELLED;
        // A GIF cut off by the cancel is no GIF.
        int64_t size_after = 0, time_after = 0;
        if (t->have_target && fs_get_file_stamp(t->target.data, &size_after, &time_after) == 0 &&
            (!t->existed_before || size_after != t->size_before || time_after != t->time_before))
            fs_delete_file(t->target.data);
    }
    finish(t);
}

void export_key_pressed(uint16_t key) {
    if (key == VK_ESCAPE) export_cancel();
}

// The last line a tool wrote (CR also ends a line: progress output rewrites its line), into `line`.
static void last_output_line(const mfstr *out, mfstr *line) {
    line->length = 0;
    int32_t end = out->data ? out->length : 0;
    while (end > 0 && (out->data[end - 1] == '\n' || out->data[end - 1] == '\r' || out->data[end - 1] == ' ')) end--;
    int32_t start = end;
    while (start > 0 && out->data[start - 1] != '\n' && out->data[start - 1] != '\r') start--;
    if (end > start) mfstr_add_to_end(line, end - start, out->data + start);
    else mfstr_add_to_end_cstr(line, "(no output)");
}

static void describe_failure(mfstr *line, int step, export_step_run run, const mfstr *out) {
    line->length = 0;
    mfstr_add_to_end_cstr(line, step == 1 ? "Step 1: Generate frames failed: " : "Step 2: Frames to gif failed: ");
    if (run == STEP_NOT_STARTED) {
        mfstr_add_to_end_cstr(line, "the command could not be started");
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
        mfstr_add_to_end_cstr(s, " bytes");
    } else if (bytes < 1024 * 1024) {
        mfstr_add_to_end_float_forced(s, (double)bytes / 1024.0, 1, 1);
        mfstr_add_to_end_cstr(s, " KB");
    } else {
        mfstr_add_to_end_float_forced(s, (double)bytes / (1024.0 * 1024.0), 1, 1);
        mfstr_add_to_end_cstr(s, " MB");
    }
}

// Step 1 asked for and not cancelled: checks its frames; false when it failed (said so).
static bool check_step1(export_task *t, mfstr *outcome) {
    frames_found found = frames_in_folder();
    int started = t->run1 == STEP_NOT_STARTED ? 1 : 0;
    if (started != 0 || t->status1 != 0 || found.count == 0) {
        mfstr what = mfstr_new(300);
        if (found.count == 0) {
            mfstr_add_to_end_cstr(&what, "no frame_*.png was written in ");
            mfstr_add_to_end_cstr(&what, frames_path.data);
        } else {
            mfstr_add_to_end_cstr(&what, "the tool reported an error after writing ");
            mfstr_add_to_end_int_forced(&what, found.count, 0);
            mfstr_add_to_end_cstr(&what, " frame_*.png in ");
            mfstr_add_to_end_cstr(&what, frames_path.data);
        }
        print_step_failure(1, what.data, started, t->status1, &t->output1);
        mfstr_free(&what);
        describe_failure(outcome, 1, t->run1, &t->output1);
        return false;
    }
    if (!t->step2) {
        printf("Saved %d frames in %s (%lld bytes)\n", found.count, frames_path.data, (long long)found.bytes);
        mfstr_add_to_end_cstr(outcome, "Saved ");
        mfstr_add_to_end_int_forced(outcome, found.count, 0);
        mfstr_add_to_end_cstr(outcome, " frames in ");
        mfstr_add_to_end_cstr(outcome, frames_path.data);
        mfstr_add_to_end_cstr(outcome, " (");
        add_size_text(outcome, found.bytes);
        mfstr_add_to_end_cstr(outcome, ")");
    }
    return true;
}

// Step 2 asked for and not cancelled: checks its GIF; false when it failed (said so; the outcome
// line tells step 1's failure first when there was one).
static bool check_step2(export_task *t, mfstr *outcome, bool failed_before) {
    int64_t size_after = 0, time_after = 0;
    bool written = false;
    if (t->have_target && fs_get_file_stamp(t->target.data, &size_after, &time_after) == 0)
        written = !t->existed_before || size_after != t->size_before || time_after != t->time_before;
    int started = t->run2 == STEP_NOT_STARTED ? 1 : 0;
    if (started == 0 && written) {
        printf("Saved %s (%lld bytes)\n", t->target.data, (long long)size_after);
        if (!failed_before) {
            mfstr_add_to_end_cstr(outcome, "Saved ");
            mfstr_add_to_end_cstr(outcome, t->target.data);
            mfstr_add_to_end_cstr(outcome, " (");
            add_size_text(outcome, size_after);
            mfstr_add_to_end_cstr(outcome, ")");
        }
        return true;
    }
    mfstr what = mfstr_new(300);
    if (!t->have_target) {
        mfstr_add_to_end_cstr(&what, "the command names no output file");
    } else {
        mfstr_add_to_end_cstr(&what, t->target.data);
        mfstr_add_to_end_cstr(&what, t->existed_before ? " was not changed" : " was not written");
    }
    print_step_failure(2, what.data, started, t->status2, &t->output2);
    mfstr_free(&what);
    if (!failed_before) describe_failure(outcome, 2, t->run2, &t->output2);
    return false;
}

// The end: checks what the steps produced, prints and keeps the outcome, requests a frame.
static void finish(export_task *t) {
    bool failed = false;
    mfstr_clear(&t->outcome);
    if (t->cancelled) {
        printf("Export cancelled\n");
        mfstr_add_to_end_cstr(&t->outcome, "Cancelled");
        failed = true;
    } else {
        if (t->step1 && !check_step1(t, &t->outcome)) failed = true;
        if (t->step2 && !check_step2(t, &t->outcome, failed)) failed = true;
    }
    fflush(stdout);
    t->result = failed ? 1 : 0;
    t->phase = EXPORT_DONE;

    mfstr_assign(&last_outcome, t->outcome.length, t->outcome.data);
    last_summary.frames_written = t->step1 ? t->frames_written : 0;
    last_summary.frames_expected = t->step1 ? t->frames_expected : 0;
    last_summary.step2_seconds = t->step2 && !t->cancelled && t->run2 == STEP_RAN ? t->step2_seconds : -1;
    last_summary.outcome = last_outcome.data;
    update_window = true;
}

// ---- All in one call ----

int save_video_gif(bool step1, bool step2) {
    if (export_begin(step1, step2) != 0) return 1;
    image *fb = live_frame();
    while (!export_poll(fb ? 50 : 500)) {
        fb = live_frame();
        if (fb && update_window) {
            update_window = false;
            export_draw_status(fb);
            window_display_image(main_window, fb);
        }
    }
    fb = live_frame();
    if (fb) {
        export_draw_status(fb);
        window_display_image(main_window, fb);
    }
    update_window = true;
    return export_task_now.result;
}
