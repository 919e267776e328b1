// Export as a task: step 1 runs the frames command it was given into the frames folder (which it
// creates and empties of old frames first), step 2 the output command it was given, each through
// the pollable runner, so the frame loop keeps drawing and answering while a
// tool runs. Afterwards each step's product is checked and the outcome printed on standard output
// ("Saved ..." or the failing step with the tool's exit status and the last lines it wrote) and
// kept as one line. Building the commands is app/commands/; the status screen and the all-in-one
// save_video_gif are app/editor/export_screen.h; what the window shows meanwhile is the frame loop's.
#include "app/tasks/export.h"

#include <stdio.h>
#include <string.h>

#include "app/commands/commands.h"
#include "app/commands/gif_timing.h"
#include "app/commands/routes.h"
#include "app/model/state.h"
#include "app/tasks/task.h"
#include "foundation/cmdline.h"
#include "foundation/numbers.h"
#include "platform/files.h"
#include "platform/input.h"
#include "platform/process.h"
#include "platform/signals.h"
#include "platform/system.h"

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
static void print_output_tail(const task_tool *tool, int max_lines) {
    const mfstr *out = &tool->output;
    if (!out->data || out->length == 0) {
        printf("  | (no output)\n");
        return;
    }
    int32_t starts[16], ends[16];
    int32_t shown = task_output_lines(tool, max_lines, starts, ends);
    for (int32_t i = 0; i < shown; i++) printf("  | %.*s\n", (int)(ends[i] - starts[i]), out->data + starts[i]);
}

static void print_step_failure(int step, const char *what, int started, int status, const task_tool *out) {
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

static export_summary last_summary = {0, 0, -1, ""};
static mfstr last_outcome;

export_summary export_last_summary(void) { return last_summary; }

// The tool of the step that runs (step 2's once step 1 is over).
static task_tool *running_tool(export_task *t) { return t->phase == EXPORT_STEP1 ? &t->tool1 : &t->tool2; }

int32_t export_wait_ms(void) { return export_running() ? 10 : 0; }

bool export_running(void) {
    export_phase p = export_task_now.phase;
    return p == EXPORT_STEP1 || p == EXPORT_STEP2 || p == EXPORT_ASKING;
}

// How many frames step 1 should write; 0 when unknown, also when the frames command is one of the
// user's own (its rate or stretch may be anything).
static int32_t expected_frame_count(const export_task *t) {
    mfstr built = mfstr_new(1000);
    build_frames_command(&built);
    bool as_built = strcmp(built.data, t->command1.data) == 0;
    mfstr_free(&built);
    int64_t n = as_built ? frames_expected_for_stretch() : 0;
    return n > 0 && n < 1000000000 ? (int32_t)n : 0;
}

// True when step 1 wrote clearly fewer frames than the stretch holds (one or two fewer is ffmpeg's
// rounding at the stretch's edges).
static bool frames_short(const export_task *t) {
    return t->frames_expected > 0 && t->frames_written < t->frames_expected - 2;
}

// The temporary output beside `target`: a plain name (no brackets or other characters a tool
// might read as options) with the target's extension, which tells the tools the format.
static void temporary_path_for(const char *target, mfstr *out) {
    mfstr_clear(out);
    const char *slash = strrchr(target, '/');
    const char *name = slash ? slash + 1 : target;
    if (slash) mfstr_add_to_end(out, (int32_t)(slash + 1 - target), target);
    mfstr_add_to_end_cstr(out, ".vodirudez-part-");
    mfstr_add_to_end_int_forced(out, time_get_current_high_res_time() % 1000000000, 0);
    const char *dot = strrchr(name, '.');
    if (dot && dot != name) mfstr_add_to_end_cstr(out, dot);
}

// The command with its last argument (the output) replaced by `path`, every argument quoted.
static void command_writing_to(const char *command, const char *path, mfstr *out) {
    mfstr_clear(out);
    mfarr args = cmdline_split_new(command, -1);
    for (int32_t i = 0; args.data && i < args.count; i++) {
        if (i > 0) mfstr_add_to_end_cstr(out, " ");
        if (i == args.count - 1) cmdline_add_quoted(out, path, -1);
        else {
            mfstr *a = (mfstr *)args.data + i;
            cmdline_add_quoted(out, a->data ? a->data : "", a->length);
        }
    }
    cmdline_args_free(&args);
    if (!out->data) mfstr_add_to_end_cstr(out, "");
}

static frames_found frames_in_folder(void) {
    frames_found found = {0, 0, frames_path.data};
    fs_read_folder_contents_with(frames_path.data, count_frame, &found);
    return found;
}

// Starts a step's tool. False when it could not be started (the runner has printed why).
static bool start_tool(export_task *t, task_tool *tool, const char *command) {
    bool started = task_start(tool, command) == 0;
    t->progress_at = tool->started_ms;
    return started;
}

static void finish(export_task *t);

static void begin_step2(export_task *t) {
    t->step2_line = "Converting frames to gif...";
    t->step2_seconds = 0;
    t->step2_done = t->step2_total = 0;
    t->question = EXPORT_ASK_NONE;
    update_window = true;
    const char *command = t->command2.data;
    t->have_target = last_argument(command, &t->target) == 0;
    if (!t->have_target) {  // nowhere to write: nothing runs
        t->run2 = STEP_NOT_STARTED;
        finish(t);
        return;
    }
    t->existed_before = fs_get_file_stamp(t->target.data, &t->size_before, &t->time_before) == 0;
    // The tool writes a temporary file beside the target; the target changes only at the end.
    temporary_path_for(t->target.data, &t->temporary);
    if (fs_does_file_exist(t->temporary.data)) fs_delete_file(t->temporary.data);
    signals_set_temporary_output(t->temporary.data);
    mfstr redirected = mfstr_new(1000);
    command_writing_to(command, t->temporary.data, &redirected);
    // gifski reads no wildcards: its frames pattern is given to it as the files it matches.
    mfstr expanded = mfstr_new(1000);
    route_expand_wildcards(redirected.data, &expanded);
    bool started = start_tool(t, &t->tool2, expanded.data);
    mfstr_free(&expanded);
    mfstr_free(&redirected);
    if (started) {
        t->phase = EXPORT_STEP2;
        return;
    }
    t->run2 = STEP_NOT_STARTED;
    finish(t);
}

static void begin_step1(export_task *t) {
    t->step1_line = "Generating frames...";
    t->frames_expected = expected_frame_count(t);
    update_window = true;
    folder_create(frames_path.data);
    erase_frames_from_directory(frames_path.data);
    if (start_tool(t, &t->tool1, t->command1.data)) {
        t->phase = EXPORT_STEP1;
        return;
    }
    t->run1 = STEP_NOT_STARTED;
    finish(t);  // step 2 would only read frames of an earlier export
}

// Starts the first step asked for.
static void begin_steps(export_task *t) {
    t->question = EXPORT_ASK_NONE;
    if (t->step1) begin_step1(t);
    else if (t->step2) begin_step2(t);
    else finish(t);
}

static void ask(export_task *t, export_question question) {
    t->question = question;
    t->phase = EXPORT_ASKING;
    if (question == EXPORT_ASK_REPLACE)
        printf("%s already exists: Enter replaces it once the new file is complete, Escape keeps it\n", t->target.data);
    else
        printf("Step 1 wrote only %d of %d frames: Enter makes the output of these frames anyway, Escape stops\n",
               t->frames_written, t->frames_expected);
    fflush(stdout);
    update_window = true;
}

void export_forget(void) {
    if (export_running()) return;
    export_task *t = &export_task_now;
    image_free(&t->backdrop);
    task_free(&t->tool1);
    task_free(&t->tool2);
    mfstr_free(&t->target);
    mfstr_free(&t->temporary);
    mfstr_free(&t->outcome);
    mfstr_free(&t->command1);
    mfstr_free(&t->command2);
    memset(t, 0, sizeof *t);
}

int export_begin(bool step1, bool step2, const char *frames_command, const char *output_command) {
    if (export_running()) return 1;
    export_forget();
    export_task *t = &export_task_now;
    t->step1 = step1;
    t->step2 = step2;
    t->status1 = t->status2 = -1;
    t->step2_seconds = -1;
    t->step2_done = t->step2_total = 0;
    t->tool1.output = mfstr_new(1000);
    t->tool2.output = mfstr_new(1000);
    t->target = mfstr_new(300);
    t->temporary = mfstr_new(300);
    t->outcome = mfstr_new(600);
    t->command1 = mfstr_new(1000);
    t->command2 = mfstr_new(1000);
    mfstr_assign_cstr(&t->command1, frames_command ? frames_command : "");
    mfstr_assign_cstr(&t->command2, output_command ? output_command : "");
    // An existing output file is replaced only when the user says so.
    if (step2 && last_argument(t->command2.data, &t->target) == 0 && fs_does_file_exist(t->target.data)) {
        ask(t, EXPORT_ASK_REPLACE);
        return 0;
    }
    begin_steps(t);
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
static bool measure_progress(export_task *t) {
    if (t->phase == EXPORT_STEP1) {
        int32_t written = frames_in_folder().count;
        bool changed = written != t->frames_written;
        t->frames_written = written;
        return changed;
    }
    t->step2_seconds = task_elapsed_ms(&t->tool2) / 1000.0;
    export_read_step2_progress(t->tool2.output.data, t->tool2.output.length, &t->step2_done, &t->step2_total);
    if (t->step2_total == 0 && t->step2_done > 0) t->step2_total = t->frames_written;
    return true;
}

int export_poll(int32_t timeout_ms) {
    export_task *t = &export_task_now;
    if (!export_running()) return 1;
    if (t->phase == EXPORT_ASKING) return 0;
    task_tool *tool = running_tool(t);
    if (!task_poll(tool, timeout_ms)) {
        double now = task_clock_ms();
        if (now - t->progress_at >= 100.0) {
            t->progress_at = now;
            if (measure_progress(t)) update_window = true;
        }
        return 0;
    }
    measure_progress(t);
    if (t->phase == EXPORT_STEP1) {
        t->run1 = STEP_RAN;
        t->status1 = tool->status;
        t->frames_short = frames_short(t);
        // Step 2 only after a step 1 that succeeded; after a short one only when the user says so.
        if (!t->step2 || t->status1 != 0 || frames_in_folder().count == 0) finish(t);
        else if (t->frames_short) ask(t, EXPORT_ASK_SHORT_FRAMES);
        else begin_step2(t);
    } else {
        t->run2 = STEP_RAN;
        t->status2 = tool->status;
        finish(t);
    }
    return export_running() ? 0 : 1;
}

void export_cancel(void) {
    export_task *t = &export_task_now;
    if (!export_running()) return;
    t->cancelled = true;
    if (t->phase == EXPORT_ASKING) {
        finish(t);
        return;
    }
    task_stop(running_tool(t));
    measure_progress(t);
    if (t->phase == EXPORT_STEP1) t->run1 = STEP_CANCELLED;
    else t->run2 = STEP_CANCELLED;  // the temporary file it had begun is deleted at the finish
    finish(t);
}

void export_answer(bool yes) {
    export_task *t = &export_task_now;
    if (t->phase != EXPORT_ASKING) return;
    if (t->question == EXPORT_ASK_REPLACE) {
        if (yes) begin_steps(t);
        else {
            t->kept = true;
            finish(t);
        }
    } else {
        if (yes) begin_step2(t);
        else finish(t);
    }
}

void export_key_pressed(uint16_t key) {
    if (export_task_now.phase == EXPORT_ASKING) {
        if (key == VK_RETURN) export_answer(true);
        else if (key == VK_ESCAPE) export_answer(false);
        return;
    }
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
        print_step_failure(1, what.data, started, t->status1, &t->tool1);
        mfstr_free(&what);
        describe_failure(outcome, 1, t->run1, &t->tool1.output);
        return false;
    }
    if (t->frames_short && !t->step2) {
        printf("Export step 1: Generate frames wrote only %d of %d frames in %s\n", found.count, t->frames_expected,
               frames_path.data);
        print_output_tail(&t->tool1, 6);
        mfstr_add_to_end_cstr(outcome, "Step 1: Generate frames wrote only ");
        mfstr_add_to_end_int_forced(outcome, found.count, 0);
        mfstr_add_to_end_cstr(outcome, " of ");
        mfstr_add_to_end_int_forced(outcome, t->frames_expected, 0);
        mfstr_add_to_end_cstr(outcome, " frames: the clip may end early or be damaged");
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

// Replaces every `from` in `s` with `to`.
static void replace_all(mfstr *s, const char *from, const char *to) {
    int32_t n = from ? (int32_t)strlen(from) : 0;
    if (!s->data || n == 0 || !strstr(s->data, from)) return;
    mfstr out = mfstr_new(s->length + 64);
    for (int32_t i = 0; i < s->length;) {
        if (i + n <= s->length && memcmp(s->data + i, from, (size_t)n) == 0) {
            mfstr_add_to_end_cstr(&out, to);
            i += n;
        } else {
            mfstr_add_to_end(&out, 1, s->data + i);
            i++;
        }
    }
    mfstr_assign(s, out.length, out.data);
    mfstr_free(&out);
}

// Step 2 asked for and not cancelled: checks its output and puts it in place; false when it
// failed (said so; the outcome line tells step 1's failure first when there was one).
static bool check_step2(export_task *t, mfstr *outcome, bool failed_before) {
    bool ran = t->run2 == STEP_RAN;
    bool made = ran && t->have_target && fs_does_file_exist(t->temporary.data);
    bool complete = made && export_output_complete(t->temporary.data);
    bool placed = false;
    int64_t size_after = 0;
    if (ran && t->status2 == 0 && complete) {
        // A GIF of the editor's own command plays as long as the stretch: its delays are whole
        // hundredths, which the tool cuts.
        mfstr built = mfstr_new(1000);
        build_route_command(output_route, &built);
        bool as_built = strcmp(built.data, t->command2.data) == 0;
        mfstr_free(&built);
        size_t n = (size_t)t->target.length;
        if (as_built && n > 4 && strcmp(t->target.data + n - 4, ".gif") == 0) {
            gif_summary g;
            if (gif_summarize_file(t->temporary.data, &g) == 0)
                gif_retime_file(t->temporary.data, gif_hundredths_per_frame(g.frames));
        }
        placed = fs_rename_file(t->temporary.data, t->target.data) == 0;
        if (placed) fs_get_file_stamp(t->target.data, &size_after, nullptr);
    }
    if (!placed && t->temporary.data && t->temporary.length && fs_does_file_exist(t->temporary.data))
        fs_delete_file(t->temporary.data);
    if (placed) {
        printf("Saved %s (%lld bytes)\n", t->target.data, (long long)size_after);
        if (!failed_before) {
            mfstr_add_to_end_cstr(outcome, "Saved ");
            mfstr_add_to_end_cstr(outcome, t->target.data);
            mfstr_add_to_end_cstr(outcome, " (");
            add_size_text(outcome, size_after);
            mfstr_add_to_end_cstr(outcome, ")");
            if (t->frames_short) {
                mfstr_add_to_end_cstr(outcome, " from only ");
                mfstr_add_to_end_int_forced(outcome, t->frames_written, 0);
                mfstr_add_to_end_cstr(outcome, " of ");
                mfstr_add_to_end_int_forced(outcome, t->frames_expected, 0);
                mfstr_add_to_end_cstr(outcome, " frames");
            }
        }
        return true;
    }
    int started = t->run2 == STEP_NOT_STARTED ? 1 : 0;
    // The tool wrote about the temporary file; the user knows the target's name.
    replace_all(&t->tool2.output, t->temporary.data, t->target.data);
    mfstr what = mfstr_new(300);
    if (!t->have_target) {
        mfstr_add_to_end_cstr(&what, "the command names no output file");
    } else {
        mfstr_add_to_end_cstr(&what, t->target.data);
        if (ran && t->status2 == 0 && !made) mfstr_add_to_end_cstr(&what, " was not written");
        else if (ran && t->status2 == 0 && !complete) mfstr_add_to_end_cstr(&what, " came out incomplete");
        else if (ran && t->status2 == 0) mfstr_add_to_end_cstr(&what, " could not be put in place");
        else mfstr_add_to_end_cstr(&what, " was not written");
        mfstr_add_to_end_cstr(&what, t->existed_before ? "; the file already there is unchanged" : "");
    }
    print_step_failure(2, what.data, started, t->status2, &t->tool2);
    if (!failed_before) {
        describe_failure(outcome, 2, t->run2, &t->tool2.output);
        // A tool that says nothing but ended well still failed: say how.
        if (ran && t->status2 == 0) {
            mfstr_clear(outcome);
            mfstr_add_to_end_cstr(outcome, "Step 2: Frames to gif failed: ");
            mfstr_add_to_end(outcome, what.length, what.data);
        } else if (ran && t->status2 != 0 && t->existed_before) {
            mfstr_add_to_end_cstr(outcome, " (the file already there is unchanged)");
        }
    }
    mfstr_free(&what);
    return false;
}

// The end: checks what the steps produced, prints and keeps the outcome, requests a frame.
static void finish(export_task *t) {
    bool failed = false;
    mfstr_clear(&t->outcome);
    if (t->kept) {
        printf("Export not started: %s exists and was kept\n", t->target.data);
        mfstr_add_to_end_cstr(&t->outcome, "Cancelled: ");
        mfstr_add_to_end_cstr(&t->outcome, t->target.data);
        mfstr_add_to_end_cstr(&t->outcome, " was kept");
        failed = true;
    } else if (t->cancelled) {
        printf("Export cancelled\n");
        mfstr_add_to_end_cstr(&t->outcome, "Cancelled");
        failed = true;
    } else {
        if (t->step1 && !check_step1(t, &t->outcome)) failed = true;
        // Step 2 was passed over after a failed step 1, or stopped after a short one.
        if (t->step2 && t->step2_line && !check_step2(t, &t->outcome, failed)) failed = true;
        if (t->step2 && !t->step2_line && !failed) {
            mfstr_add_to_end_cstr(&t->outcome, "Step 2: Frames to gif was not run");
            failed = true;
        }
        if (t->step2 && !t->step2_line && t->frames_short) {
            printf("Export step 2: Frames to gif was not run: step 1 wrote only %d of %d frames\n", t->frames_written,
                   t->frames_expected);
            mfstr_clear(&t->outcome);
            mfstr_add_to_end_cstr(&t->outcome, "Stopped: step 1 wrote only ");
            mfstr_add_to_end_int_forced(&t->outcome, t->frames_written, 0);
            mfstr_add_to_end_cstr(&t->outcome, " of ");
            mfstr_add_to_end_int_forced(&t->outcome, t->frames_expected, 0);
            mfstr_add_to_end_cstr(&t->outcome, " frames, so no output was made");
        }
    }
    // Whatever the tool left in the temporary file is no output (a cancel, a failure).
    if (t->temporary.data && t->temporary.length && fs_does_file_exist(t->temporary.data))
        fs_delete_file(t->temporary.data);
    signals_set_temporary_output(nullptr);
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

// ---- Is the output whole? ----

static bool ends_with(const char *s, const char *suffix) {
    size_t n = strlen(s), m = strlen(suffix);
    if (n < m) return false;
    for (size_t i = 0; i < m; i++) {
        char c = s[n - m + i];
        if (c >= 'A' && c <= 'Z') c = (char)(c - 'A' + 'a');
        if (c != suffix[i]) return false;
    }
    return true;
}

static uint32_t be32(const uint8_t *p) {
    return ((uint32_t)p[0] << 24) | ((uint32_t)p[1] << 16) | ((uint32_t)p[2] << 8) | p[3];
}

// The top-level boxes of an MP4 cover the file exactly, and one of them is the movie box.
static bool mp4_complete(const uint8_t *d, int64_t size) {
    int64_t p = 0;
    bool movie = false;
    while (p + 8 <= size) {
        uint64_t box = be32(d + p);
        if (box == 1) {
            if (p + 16 > size) return false;
            box = ((uint64_t)be32(d + p + 8) << 32) | be32(d + p + 12);
        } else if (box == 0) {
            box = (uint64_t)(size - p);
        }
        if (box < 8 || (int64_t)box > size - p) return false;
        if (memcmp(d + p + 4, "moov", 4) == 0) movie = true;
        p += (int64_t)box;
    }
    return p == size && movie;
}

bool export_output_complete(const char *path) {
    int64_t size = 0;
    if (fs_get_file_stamp(path, &size, nullptr) != 0 || size <= 0) return false;
    bool gif = ends_with(path, ".gif"), png = ends_with(path, ".png") || ends_with(path, ".apng");
    bool webp = ends_with(path, ".webp"), mp4 = ends_with(path, ".mp4") || ends_with(path, ".mov");
    if (!gif && !png && !webp && !mp4) return true;
    if (size > ((int64_t)1 << 30)) return true;  // too large to read whole just to look
    file f = fs_read_entire_file(path);
    if (!f.data) return false;
    const uint8_t *d = (const uint8_t *)f.data;
    bool ok = false;
    if (gif) {
        gif_summary g;
        ok = gif_summarize(d, f.size, &g) == 0 && g.frames > 0;
    } else if (png) {
        static const uint8_t iend[12] = {0, 0, 0, 0, 'I', 'E', 'N', 'D', 0xAE, 0x42, 0x60, 0x82};
        ok = f.size >= 8 + 12 && memcmp(d, "\x89PNG", 4) == 0 && memcmp(d + f.size - 12, iend, 12) == 0;
    } else if (webp) {
        uint32_t riff = f.size >= 12
                            ? ((uint32_t)d[4] | ((uint32_t)d[5] << 8) | ((uint32_t)d[6] << 16) | ((uint32_t)d[7] << 24))
                            : 0;
        ok = f.size >= 12 && memcmp(d, "RIFF", 4) == 0 && memcmp(d + 8, "WEBP", 4) == 0 &&
             (int64_t)riff + 8 == (int64_t)f.size;
    } else {
        ok = mp4_complete(d, f.size);
    }
    file_free(&f);
    return ok;
}
