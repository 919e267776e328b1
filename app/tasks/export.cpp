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
#include "app/commands/output_check.h"
#include "app/commands/routes.h"
#include "app/model/paths.h"
#include "app/model/route_table.h"
#include "app/model/state.h"
#include "app/model/tool_lines.h"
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

// "2: Frames to gif", or the output's own format ("2: Frames to webp").
static const char *step2_label(void) {
    static char label[48];
    snprintf(label, sizeof label, "2: Frames to %s", export_task_now.format[0] ? export_task_now.format : "gif");
    return label;
}

static void print_step_failure(int step, const char *what, int started, int status, const task_tool *out) {
    const char *label = step == 1 ? "1: Generate frames" : step2_label();
    const mfstr *command = step == 1 ? &export_task_now.command1 : &export_task_now.command2;
    const char *exit_line = started == 0 ? tool_exit_line(command->data, out->proc.exit_code) : nullptr;
    if (started != 0)
        printf("Export step %s failed: the command could not be started (exit status %d), %s\n", label, status, what);
    else if (exit_line) printf("Export step %s failed: %s, %s\n", label, exit_line, what);
    else printf("Export step %s failed: exit status %d, %s\n", label, status, what);
    print_output_tail(out, 6);
}

// The last argument of a command line (the file the command writes), into `target`; 0 when found.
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
static task_tool *running_tool(export_task *t) {
    return t->phase == EXPORT_STEP1 ? &t->tool1 : t->phase == EXPORT_CHECKING ? &t->tool3 : &t->tool2;
}

int32_t export_wait_ms(void) { return export_running() ? 10 : 0; }

bool export_running(void) {
    export_phase p = export_task_now.phase;
    return p == EXPORT_STEP1 || p == EXPORT_STEP2 || p == EXPORT_ASKING || p == EXPORT_CHECKING;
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
// might read as options) that names the program's process id (so a later start can tell whether
// its owner still runs, temp_part_files_sweep) with the target's extension, which tells the
// tools the format.
static void temporary_path_for(const char *target, mfstr *out) {
    mfstr_clear(out);
    const char *slash = strrchr(target, '/');
    const char *name = slash ? slash + 1 : target;
    if (slash) mfstr_add_to_end(out, (int32_t)(slash + 1 - target), target);
    mfstr_add_to_end_cstr(out, TEMP_PART_PREFIX);
    mfstr_add_to_end_int_forced(out, (int32_t)process_own_id(), 0);
    mfstr_add_to_end_cstr(out, "-");
    mfstr_add_to_end_int_forced(out, time_get_current_high_res_time() % 1000000000, 0);
    const char *dot = strrchr(name, '.');
    if (dot && dot != name) mfstr_add_to_end_cstr(out, dot);
}

// The folder part of a path, with its "/" ("" when there is none).
static void folder_of(const char *path, mfstr *out) {
    mfstr_clear(out);
    const char *slash = strrchr(path, '/');
    if (slash) mfstr_add_to_end(out, (int32_t)(slash + 1 - path), path);
    if (!out->data) mfstr_add_to_end_cstr(out, "");
}

// The marker that step 1 is writing into the frames folder: a folder that still holds it at
// start-up was left by an instance that ended mid-step, and its frames are emptied out.
static void frames_marker_path(mfstr *out) {
    mfstr_assign_cstr(out, frames_path.data ? frames_path.data : "");
    mfstr_add_to_end_cstr(out, TEMP_FRAMES_MARKER);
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

// Starts a step's tool. False when it could not be started (the runner has printed why, and the
// reason is kept for the outcome).
static bool start_tool(export_task *t, task_tool *tool, const char *command) {
    mfstr_clear(&t->start_error);
    mfstr why = mfstr_new(200);
    bool fits = process_command_fits(command, &why) != 0;
    bool started = false;
    if (fits) {
        started = task_start(tool, command) == 0;
        if (!started) mfstr_add_to_end_cstr(&t->start_error, tool_start_failure_line(command));
    } else {
        printf("The command cannot be started: %s\n", why.data);
        mfstr_add_to_end(&t->start_error, why.length, why.data);
    }
    mfstr_free(&why);
    t->progress_at = task_clock_ms();
    return started;
}

static void finish(export_task *t);

static void begin_step2(export_task *t) {
    t->step2_line = t->step2_line_text;
    t->step2_seconds = 0;
    t->step2_done = t->step2_total = 0;
    t->step2_inputs = frames_in_folder().count;
    t->step2_looked_ms = 0;
    t->step2_file_frames = 0;
    t->question = EXPORT_ASK_NONE;
    update_window = true;
    const char *command = t->command2.data;
    t->have_target = last_argument(command, &t->target) == 0;
    if (!t->have_target) {  // nowhere to write: nothing runs
        t->run2 = STEP_NOT_STARTED;
        finish(t);
        return;
    }
    if (fs_resolve_link(t->target.data, &t->placed_at) != 0)
        mfstr_assign(&t->placed_at, t->target.length, t->target.data);
    t->existed_before = fs_get_file_stamp(t->placed_at.data, &t->size_before, &t->time_before) == 0;
    t->frames_in = frames_in_folder().count;
    // The tool writes a temporary file beside the file the target leads to; that file changes
    // only at the end.
    temporary_path_for(t->placed_at.data, &t->temporary);
    temp_output_folder_note(t->temporary.data);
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
    mfstr marker = mfstr_new(300);
    frames_marker_path(&marker);
    fs_write_entire_file(marker.data, "", 0);
    mfstr_free(&marker);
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

// The first line of the replace question: what is at the target now (t->seen).
static void describe_target(export_task *t, const char *when) {
    mfstr *q = &t->question_line;
    mfstr_assign_cstr(q, t->target.data);
    if (t->seen.link && t->seen.kind == FS_NOTHING) {
        mfstr_add_to_end_cstr(q, " is a link to ");
        mfstr_add_to_end_cstr(q, t->placed_at.data);
        mfstr_add_to_end_cstr(q, ", which does not exist");
    } else {
        mfstr_add_to_end_cstr(q, t->placing ? (when[0] == 'a' ? " appeared" : " changed") : " already exists");
        if (t->placing) mfstr_add_to_end_cstr(q, " while the export ran");
        if (t->seen.link) {
            mfstr_add_to_end_cstr(q, " (a link to ");
            mfstr_add_to_end_cstr(q, t->placed_at.data);
            mfstr_add_to_end_cstr(q, ", which is what gets replaced)");
        }
        if (t->seen.kind == FS_FILE && t->seen.links > 1) {
            mfstr_add_to_end_cstr(q, "; it has ");
            mfstr_add_to_end_int_forced(q, t->seen.links, 0);
            mfstr_add_to_end_cstr(
                q, " names (hard links), and replacing writes the new file into it, so every name shows it");
        }
    }
}

static void ask(export_task *t, export_question question) {
    t->question = question;
    t->phase = EXPORT_ASKING;
    if (question == EXPORT_ASK_REPLACE)
        printf("%s: Enter replaces it once the new file is complete, Escape keeps it\n", t->question_line.data);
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
    mfstr_free(&t->placed_at);
    mfstr_free(&t->question_line);
    task_free(&t->tool3);
    mfstr_free(&t->refusal);
    mfstr_free(&t->start_error);
    mfstr_free(&t->place_error);
    mfstr_free(&t->kept_new);
    mfstr_free(&t->check_error);
    mfstr_free(&t->check_problem);
    mfstr_free(&t->tool3_command);
    memset(t, 0, sizeof *t);
}

// Step 2's command as it will run with `frames` frames in the frames folder: its output the
// temporary file, its patterns the frames they will match. False when no pattern is expanded
// (the command is not gifski's).
static bool planned_step2(export_task *t, int64_t frames, mfstr *out) {
    mfstr temporary = mfstr_new(300), redirected = mfstr_new(1000);
    temporary_path_for(t->placed_at.data, &temporary);
    command_writing_to(t->command2.data, temporary.data, &redirected);
    if (t->step1) route_expand_wildcards_planned(redirected.data, frames_path.data, frames, frame_number_digits(), out);
    else route_expand_wildcards(redirected.data, out);
    bool expanded = strcmp(out->data, redirected.data) != 0;
    mfstr_free(&redirected);
    mfstr_free(&temporary);
    return expanded;
}

// gifski is given every frame by name (route_expand_wildcards): a long stretch can make its
// command longer than the system takes, which would only show once step 1 is done. True, with
// the reason in `why`, when it would (step 1 may write a frame or two more than expected).
static bool frames_list_too_long(export_task *t, mfstr *why) {
    int64_t frames = t->step1 ? expected_frame_count(t) + 2 : 0;
    if (t->step1 && frames <= 2) return false;  // a frames command of the user's own: not known
    mfstr command = mfstr_new(1000), reason = mfstr_new(200);
    bool fits = !planned_step2(t, frames, &command) || process_command_fits(command.data, &reason);
    if (!fits) {
        mfstr_clear(why);
        mfstr_add_to_end_cstr(why, "Step 2's command cannot be started: it names every frame");
        if (t->step1) {
            // The most frames that fit, for the line's advice.
            int64_t low = 0, high = frames;
            while (low + 1 < high) {
                int64_t mid = low + (high - low) / 2;
                planned_step2(t, mid, &command);
                if (process_command_fits(command.data, nullptr)) low = mid;
                else high = mid;
            }
            mfstr_add_to_end_cstr(why, ", and with the ");
            mfstr_add_to_end_int_forced(why, (int32_t)(frames - 2), 0);
            mfstr_add_to_end_cstr(why, " frames of this stretch ");
            mfstr_add_to_end(why, reason.length, reason.data);
            mfstr_add_to_end_cstr(why, "; ");
            mfstr_add_to_end_int_forced(why, (int32_t)(low > 2 ? low - 2 : 0), 0);
            mfstr_add_to_end_cstr(why, " frames fit (a shorter stretch or a lower frame rate)");
        } else {
            mfstr_add_to_end_cstr(why, " of the frames folder: ");
            mfstr_add_to_end(why, reason.length, reason.data);
        }
    }
    mfstr_free(&reason);
    mfstr_free(&command);
    return !fits;
}

// The tool writes the file under a temporary name beside it first: the longer of the two paths
// must be within what the system's programs open. True, with the reason in `why`, when it is not.
static bool path_too_long(export_task *t, const char *folder, mfstr *why) {
    mfstr temporary = mfstr_new(300);
    temporary_path_for(t->placed_at.data, &temporary);
    // The temporary name's number may come out longer at the export itself.
    int32_t temp_length = fs_name_length(temporary.data) + 4, target_length = fs_name_length(t->placed_at.data);
    const char *longer = temp_length > target_length ? temporary.data : t->placed_at.data;
    int32_t length = temp_length > target_length ? temp_length : target_length, limit = fs_path_limit(folder);
    if (length > limit) {
        mfstr_clear(why);
        mfstr_add_to_end_cstr(why, "The path is too long: ");
        mfstr_add_to_end_cstr(why, longer);
        if (longer == temporary.data) mfstr_add_to_end_cstr(why, " (the name the file is written under first)");
        mfstr_add_to_end_cstr(why, " is about ");
        mfstr_add_to_end_int_forced(why, length, 0);
        mfstr_add_to_end_cstr(why, " ");
        mfstr_add_to_end_cstr(why, fs_name_length_unit());
        mfstr_add_to_end_cstr(why, " long, and the tools open paths of at most ");
        mfstr_add_to_end_int_forced(why, limit, 0);
        mfstr_add_to_end_cstr(why, ": choose a shorter folder or name");
    }
    mfstr_free(&temporary);
    return length > limit;
}

// What stands in the way before anything runs: each check the reason it refuses with, in
// t->refusal (empty when the export may start). Step 2's target is looked at as the file its
// links lead to (t->placed_at).
static void check_before_start(export_task *t) {
    mfstr *why = &t->refusal;
    mfstr reason = mfstr_new(200);
    mfstr folder = mfstr_new(300);
    if ((t->step1 || t->step2) && temp_claim_problem()[0]) {
        mfstr_add_to_end_cstr(why, temp_claim_problem());
    } else if (t->step1 && !process_command_fits(t->command1.data, &reason)) {
        mfstr_add_to_end_cstr(why, "Step 1's command cannot be started: ");
        mfstr_add_to_end(why, reason.length, reason.data);
    } else if (t->step2 && t->have_target) {
        fs_info at;
        int resolved = fs_resolve_link(t->target.data, &t->placed_at);
        bool there = resolved == 0 && fs_get_info(t->placed_at.data, &at) == 0;
        folder_of(t->placed_at.data, &folder);
        const char *name = t->placed_at.data + folder.length;
        mfstr_add_to_end_cstr(why, t->target.data);
        if (resolved != 0) {
            mfstr_add_to_end_cstr(why, " cannot be written: ");
            mfstr_add_to_end_cstr(why, fs_last_error());
        } else if (there && at.kind == FS_FOLDER) {
            mfstr_add_to_end_cstr(why, " is a folder, not a file that can be replaced");
        } else if (there && at.kind == FS_OTHER) {
            mfstr_add_to_end_cstr(why, " is not a plain file that can be replaced");
        } else if (fs_name_length(name) > fs_name_limit(folder.length ? folder.data : ".")) {
            mfstr_clear(why);
            mfstr_add_to_end_cstr(why, "The file name is ");
            mfstr_add_to_end_int_forced(why, fs_name_length(name), 0);
            mfstr_add_to_end_cstr(why, " ");
            mfstr_add_to_end_cstr(why, fs_name_length_unit());
            mfstr_add_to_end_cstr(why, " long; the folder's file system takes names of at most ");
            mfstr_add_to_end_int_forced(why, fs_name_limit(folder.length ? folder.data : "."), 0);
            mfstr_add_to_end_cstr(why, " ");
            mfstr_add_to_end_cstr(why, fs_name_length_unit());
        } else if (path_too_long(t, folder.length ? folder.data : ".", why)) {
        } else if (there && at.kind == FS_FILE && fs_is_held_open(t->placed_at.data)) {
            mfstr_add_to_end_cstr(why, " is open in another program, which keeps it from being replaced (");
            mfstr_add_to_end_cstr(why, fs_last_error());
            mfstr_add_to_end_cstr(why, "): close it there, or choose another name");
        } else if (!fs_can_create_in(folder.length ? folder.data : ".")) {
            mfstr_clear(why);
            mfstr_add_to_end_cstr(why, "Cannot write ");
            mfstr_add_to_end_cstr(why, t->target.data);
            mfstr_add_to_end_cstr(why, ": no file can be created in ");
            mfstr_add_to_end_cstr(why, folder.length ? folder.data : ".");
            mfstr_add_to_end_cstr(why, " (");
            mfstr_add_to_end_cstr(why, fs_last_error());
            mfstr_add_to_end_cstr(why, ")");
        } else if (!process_command_fits(t->command2.data, &reason)) {
            mfstr_clear(why);
            mfstr_add_to_end_cstr(why, "Step 2's command cannot be started: ");
            mfstr_add_to_end(why, reason.length, reason.data);
        } else if (frames_list_too_long(t, why)) {
        } else {
            mfstr_clear(why);
            // A loop count the route's file cannot carry would fail only after step 1.
            mfstr built = mfstr_new(1000);
            build_route_command(output_route, &built);
            int64_t limit = route_loop_limit(output_route);
            if (strcmp(built.data, t->command2.data) == 0 && limit > 0 && output_loop > limit) {
                mfstr_add_to_end_cstr(why, route_info_of(output_route)->label);
                mfstr_add_to_end_cstr(why, " plays at most ");
                mfstr_add_to_end_int_forced(why, (int32_t)limit, 0);
                mfstr_add_to_end_cstr(why, " times; output_loop is ");
                mfstr_add_to_end_int_forced(why, output_loop, 0);
            }
            mfstr_free(&built);
        }
    }
    mfstr_free(&reason);
    mfstr_free(&folder);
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
    t->placed_at = mfstr_new(300);
    t->question_line = mfstr_new(300);
    t->refusal = mfstr_new(300);
    t->start_error = mfstr_new(100);
    t->decoded = -1;
    mfstr_assign_cstr(&t->command1, frames_command ? frames_command : "");
    mfstr_assign_cstr(&t->command2, output_command ? output_command : "");
    t->have_target = step2 && last_argument(t->command2.data, &t->target) == 0;
    // The format the texts name: the output's, told by its extension ("gif" for a GIF route).
    {
        const char *ext = t->have_target ? strrchr(t->target.data, '.') : nullptr;
        const char *slash = t->have_target ? strrchr(t->target.data, '/') : nullptr;
        const char *word = !ext || (slash && ext < slash) ? "gif" : strcmp(ext, ".png") == 0 ? "apng" : ext + 1;
        snprintf(t->format, sizeof t->format, "%s", word);
        for (char *c = t->format; *c; c++)
            if (*c >= 'A' && *c <= 'Z') *c = (char)(*c - 'A' + 'a');
        snprintf(t->step2_line_text, sizeof t->step2_line_text, "Converting frames to %s...", t->format);
    }
    if (t->have_target) mfstr_assign(&t->placed_at, t->target.length, t->target.data);
    check_before_start(t);
    if (t->refusal.length > 0) {
        finish(t);
        return 0;
    }
    // An existing output file (also a link that leads nowhere) is replaced only when the user
    // says so; what was there is looked at again just before the new file takes its place.
    t->seen_there = t->have_target && fs_get_info(t->target.data, &t->seen) == 0;
    if (t->seen_there) {
        describe_target(t, "");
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

// Measures the running step's progress; true when the screen shows something new then. `ended`:
// the step's tool has ended, so its file is read whatever the time since the last look.
static bool measure_progress(export_task *t, bool ended) {
    if (t->phase == EXPORT_STEP1) {
        int32_t written = frames_in_folder().count;
        bool changed = written != t->frames_written;
        t->frames_written = written;
        return changed;
    }
    t->step2_seconds = task_elapsed_ms(&t->tool2) / 1000.0;
    export_read_step2_progress(t->tool2.output.data, t->tool2.output.length, &t->step2_done, &t->step2_total);
    // ImageMagick says nothing while it works (its -monitor lines make it four times slower), but
    // it writes the GIF frame by frame: the frames in the growing file are its progress. A large
    // file is looked at less often; between looks the last count stands.
    size_t n = t->temporary.data ? (size_t)t->temporary.length : 0;
    if (t->step2_done == 0 && n > 4 && strcmp(t->temporary.data + n - 4, ".gif") == 0) {
        int64_t size = 0;
        double now = task_clock_ms();
        if (fs_get_file_stamp(t->temporary.data, &size, nullptr) == 0 && size > 0 &&
            (ended || now - t->step2_looked_ms >= 100.0 + (double)size / 1e5)) {
            t->step2_looked_ms = now;
            file f = fs_read_entire_file(t->temporary.data);
            gif_summary g = {};
            if (f.data) gif_summarize((const uint8_t *)f.data, (int64_t)f.size, &g);
            file_free(&f);
            // The last frame may be half written while the tool runs.
            t->step2_file_frames = g.complete ? g.frames : g.frames > 1 ? g.frames - 1 : 0;
        }
        t->step2_done = t->step2_file_frames;
    }
    // Of how many: the frames step 2 found, twice less the two turning frames when it bounces.
    if (t->step2_total == 0 && t->step2_done > 0) {
        const char *c = t->command2.data ? t->command2.data : "";
        bool bounce = strstr(c, "reverse") != nullptr || strstr(c, "-duplicate 1,-2-1") != nullptr;
        int32_t in = t->step2_inputs;
        t->step2_total = bounce && in > 1 ? 2 * in - 2 : in;
        if (t->step2_done > t->step2_total) t->step2_total = 0;  // a command of its own: unknown
    }
    return true;
}

// Is step 2's file whole? Its structure (export_output_complete) and, for a video or a file of a
// kind the program does not know, what reading it back to its end gave: no error, and for a
// video of the route's own command as many frames as the route makes of the frames it read.
static bool step2_file_whole(export_task *t) {
    if (!export_output_complete(t->temporary.data)) return false;
    const char *p = t->temporary.data;
    if (!output_is_video(p) && output_kind_known(p)) return true;
    mfstr problem = mfstr_new(200);
    t->decoded = read_decode_check(t->tool3.output.data, t->tool3.output.length, &problem);
    bool ok = t->tool3.status == 0 && t->decoded > 0 && problem.length == 0;
    mfstr built = mfstr_new(1000);
    build_route_command(output_route, &built);
    bool as_built = strcmp(built.data, t->command2.data) == 0;
    mfstr_free(&built);
    if (ok && as_built && output_is_video(p) && route_info_of(output_route)->extension &&
        t->decoded != route_output_frames(t->frames_in, output_bounce && route_info_of(output_route)->bounces))
        ok = false;
    if (!ok && problem.length) mfstr_assign(&t->check_problem, problem.length, problem.data);
    // A read-back that said nothing of the file (the reader crashed, failed without a word, or gave
    // no count) tells nothing of it either: the outcome names the reader's failure, not the file's.
    if (!ok && problem.length == 0 && (t->tool3.status != 0 || t->decoded < 0)) {
        const char *exit_line = tool_exit_line(t->tool3_command.data, t->tool3.proc.exit_code);
        if (exit_line) {
            mfstr_assign_cstr(&t->check_error, exit_line);
        } else {
            mfstr_assign_cstr(&t->check_error, tool_name_of(t->tool3_command.data));
            if (t->tool3.status != 0) {
                mfstr_add_to_end_cstr(&t->check_error, " ended with exit status ");
                mfstr_add_to_end_int_forced(&t->check_error, t->tool3.status, 0);
            } else mfstr_add_to_end_cstr(&t->check_error, " gave no frame count");
        }
    }
    if (!ok) {
        printf("Reading back %s gave %lld frames of %lld%s%s\n", p, (long long)t->decoded,
               (long long)route_output_frames(t->frames_in, output_bounce), problem.length ? ": " : "",
               problem.length ? problem.data : "");
    }
    mfstr_free(&problem);
    return ok;
}

// What is at the file the target leads to differs from what was there when the export began or
// last asked (something appeared, went, or is another file or was written since).
static bool target_changed(export_task *t, fs_info *now, bool *there) {
    *there = fs_get_info(t->target.data, now) == 0;
    if (*there != t->seen_there) return true;
    if (!*there) return false;
    return now->kind != t->seen.kind || now->identity != t->seen.identity || now->size != t->seen.size ||
           now->modified_ns != t->seen.modified_ns || now->link != t->seen.link;
}

// Step 2's file takes the target's place: a target that appeared or changed since the question is
// asked about again first; a new file goes where nothing is (and asks should something come in
// the last moment); an existing file is replaced by a rename with its permissions kept, or in
// place (every hard link then sees it) when the user agreed to that.
// The whole new file could not take the target's place (on Windows a program may hold the
// target open): it is kept beside it under a name of its own, "clip (new).gif" or "clip (new
// 2).gif" and on, or, where no such name can be made (a name at the length limit), a short one,
// "vodirudez-new-<n>.gif"; only when that fails too it stays under its temporary name.
// t->kept_new names it.
static void keep_new_file(export_task *t) {
    const char *to = t->placed_at.data;
    const char *slash = strrchr(to, '/');
    const char *name = slash ? slash + 1 : to;
    const char *dot = strrchr(name, '.');
    int32_t stem = dot && dot != name ? (int32_t)(dot - to) : t->placed_at.length;
    mfstr candidate = mfstr_new(300);
    for (int32_t k = 1; k <= 40; k++) {
        mfstr_clear(&candidate);
        if (k <= 20) {
            mfstr_add_to_end(&candidate, stem, to);
            mfstr_add_to_end_cstr(&candidate, " (new");
            if (k > 1) {
                mfstr_add_to_end_cstr(&candidate, " ");
                mfstr_add_to_end_int_forced(&candidate, k, 0);
            }
            mfstr_add_to_end_cstr(&candidate, ")");
        } else {
            mfstr_add_to_end(&candidate, (int32_t)(name - to), to);
            mfstr_add_to_end_cstr(&candidate, "vodirudez-new-");
            mfstr_add_to_end_int_forced(&candidate, k - 20, 0);
        }
        mfstr_add_to_end_cstr(&candidate, to + stem);
        int r = fs_rename_new(t->temporary.data, candidate.data);
        if (r == 0) {
            mfstr_assign(&t->kept_new, candidate.length, candidate.data);
            break;
        }
        if (r != 1 && k < 20) k = 20;  // not for want of a free name: the short names
        else if (r != 1) break;
    }
    mfstr_free(&candidate);
    if (!t->kept_new.length) mfstr_assign(&t->kept_new, t->temporary.length, t->temporary.data);
    // Nothing removes it now: not the end of the export, not a stop by a signal.
    signals_set_temporary_output(nullptr);
    mfstr_clear(&t->temporary);
}

static void place_output(export_task *t) {
    fs_info now;
    bool there = false;
    if (target_changed(t, &now, &there)) {
        t->placing = true;
        t->seen = now;
        bool appeared = there && !t->seen_there;
        t->seen_there = there;
        if (there) {
            describe_target(t, appeared ? "appeared" : "changed");
            ask(t, EXPORT_ASK_REPLACE);
            return;
        }
    }
    const char *to = t->placed_at.data;
    bool file_there = t->seen_there && t->seen.kind == FS_FILE;
    if (!file_there) {
        int r = fs_rename_new(t->temporary.data, to);
        if (r == 1) {  // it came in the last moment
            t->placing = true;
            t->seen_there = fs_get_info(t->target.data, &t->seen) == 0;
            describe_target(t, "appeared");
            ask(t, EXPORT_ASK_REPLACE);
            return;
        }
        t->placed = r == 0;
    } else {
        fs_copy_permissions(to, t->temporary.data);
        if (t->in_place) {
            int r = fs_replace_contents(to, t->temporary.data);
            t->placed = r == 0;
            t->target_damaged = r == 2;
        } else {
            t->placed = fs_rename_file(t->temporary.data, to) == 0;
        }
    }
    if (!t->placed) {
        mfstr_assign_cstr(&t->place_error, fs_last_error());
        keep_new_file(t);
    }
    finish(t);
}

// Step 2's tool has ended: a file that may be whole is read back (a decode task of its own when
// it is a video or of a kind not known here), then put in place; anything else is over now.
static void after_step2(export_task *t) {
    bool made = t->status2 == 0 && t->have_target && fs_does_file_exist(t->temporary.data);
    if (!made || !export_output_complete(t->temporary.data)) {
        finish(t);
        return;
    }
    const char *p = t->temporary.data;
    if (t->phase != EXPORT_CHECKING && (output_is_video(p) || !output_kind_known(p))) {
        if (!t->tool3_command.data) t->tool3_command = mfstr_new(400);
        build_decode_check_command(p, &t->tool3_command);
        if (start_tool(t, &t->tool3, t->tool3_command.data)) {
            t->phase = EXPORT_CHECKING;
            t->step2_line = "Reading the new file back...";
            update_window = true;
            return;
        }
        // No read-back, no claim that it is whole; the outcome says why it could not be read.
        mfstr_assign(&t->check_error, t->start_error.length, t->start_error.data);
        if (!t->check_error.length) mfstr_assign_cstr(&t->check_error, "it could not be started");
        printf("Reading back %s could not be started: %s\n", p, t->check_error.data);
        finish(t);
        return;
    }
    t->complete = step2_file_whole(t);
    if (!t->complete) {
        finish(t);
        return;
    }
    // A GIF of the editor's own command plays as long as the stretch: its delays are whole
    // hundredths, which the tool cuts.
    mfstr built = mfstr_new(1000);
    build_route_command(output_route, &built);
    bool as_built = strcmp(built.data, t->command2.data) == 0;
    mfstr_free(&built);
    size_t n = (size_t)t->target.length;
    if (as_built && n > 4 && strcmp(t->target.data + n - 4, ".gif") == 0) {
        gif_summary g;
        if (gif_summarize_file(p, &g) == 0 && gif_retime_file(p, gif_hundredths_per_frame(g.frames)) != 0) {
            t->complete = false;  // the rewrite failed: what is there now is no whole file
            finish(t);
            return;
        }
    }
    place_output(t);
}

int export_poll(int32_t timeout_ms) {
    export_task *t = &export_task_now;
    if (!export_running()) return 1;
    if (t->phase == EXPORT_ASKING) return 0;
    if (t->phase == EXPORT_CHECKING) {
        if (!task_poll(&t->tool3, timeout_ms)) return 0;
        after_step2(t);
        return export_running() ? 0 : 1;
    }
    task_tool *tool = running_tool(t);
    if (!task_poll(tool, timeout_ms)) {
        double now = task_clock_ms();
        if (now - t->progress_at >= 100.0) {
            t->progress_at = now;
            if (measure_progress(t, false)) update_window = true;
        }
        return 0;
    }
    measure_progress(t, true);
    if (t->phase == EXPORT_STEP1) {
        t->run1 = STEP_RAN;
        t->status1 = tool->status;
        t->frames_short = frames_short(t);
        mfstr marker = mfstr_new(300);
        frames_marker_path(&marker);
        if (fs_does_file_exist(marker.data)) fs_delete_file(marker.data);
        mfstr_free(&marker);
        // Step 2 only after a step 1 that succeeded; after a short one only when the user says so.
        if (!t->step2 || t->status1 != 0 || frames_in_folder().count == 0) finish(t);
        else if (t->frames_short) ask(t, EXPORT_ASK_SHORT_FRAMES);
        else begin_step2(t);
    } else {
        t->run2 = STEP_RAN;
        t->status2 = tool->status;
        after_step2(t);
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
    if (t->phase != EXPORT_CHECKING) measure_progress(t, false);
    if (t->phase == EXPORT_STEP1) t->run1 = STEP_CANCELLED;
    else t->run2 = STEP_CANCELLED;  // the temporary file it had begun is deleted at the finish
    finish(t);
}

void export_answer(bool yes) {
    export_task *t = &export_task_now;
    if (t->phase != EXPORT_ASKING) return;
    if (t->question == EXPORT_ASK_REPLACE) {
        // A file of more than one name is written in place: the user agreed to just that.
        t->in_place = yes && t->seen_there && t->seen.kind == FS_FILE && t->seen.links > 1;
        if (yes && t->placing) place_output(t);
        else if (yes) begin_steps(t);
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

// The outcome line of a failed step: the tool's own reason (tool_reason_line) as it wrote it, with
// the file names it used; a temporary file it names is said to be the target's. A tool the system
// could not start (or that crashed) has the system's reason instead (tool_exit_line).
static void describe_failure(mfstr *line, int step, export_step_run run, const task_tool *tool) {
    const mfstr *out = &tool->output;
    export_task *t = &export_task_now;
    line->length = 0;
    mfstr_add_to_end_cstr(line, step == 1 ? "Step 1: Generate frames" : "Step ");
    if (step != 1) mfstr_add_to_end_cstr(line, step2_label());
    mfstr_add_to_end_cstr(line, " failed: ");
    if (run == STEP_NOT_STARTED) {
        mfstr_add_to_end_cstr(line, "the command could not be started");
        if (t->start_error.length) {
            mfstr_add_to_end_cstr(line, ": ");
            mfstr_add_to_end(line, t->start_error.length, t->start_error.data);
        }
        return;
    }
    const char *exit_line = tool_exit_line(step == 1 ? t->command1.data : t->command2.data, tool->proc.exit_code);
    if (exit_line) {
        mfstr_add_to_end_cstr(line, exit_line);
        return;
    }
    mfstr last = mfstr_new(200);
    tool_reason_line(out->data, out->data ? out->length : 0, &last);
    if (last.length == 0) last_output_line(out, &last);
    mfstr_add_to_end(line, last.length, last.data);
    if (step == 2 && t->temporary.length && strstr(last.data, t->temporary.data)) {
        mfstr_add_to_end_cstr(line, " (the temporary file for ");
        mfstr_add_to_end(line, t->target.length, t->target.data);
        mfstr_add_to_end_cstr(line, ")");
    }
    mfstr_free(&last);
}

// A size in decimal units, as desktop file managers and the size estimate show them: whole bytes
// below 1 kB, whole kB below 1 MB, MB with one decimal (6,536,479 bytes: 6.5 MB).
static void add_size_text(mfstr *s, int64_t bytes) {
    char text[48];
    double b = (double)bytes;
    if (b >= 999500.0) snprintf(text, sizeof text, "%.1f MB", b / 1e6);
    else if (b >= 999.5) snprintf(text, sizeof text, "%.0f kB", b / 1e3);
    else snprintf(text, sizeof text, "%lld bytes", (long long)(bytes > 0 ? bytes : 0));
    mfstr_add_to_end_cstr(s, text);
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
        describe_failure(outcome, 1, t->run1, &t->tool1);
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

// Step 2 asked for and not cancelled: says how its file ended (after_step2 checked it and put it
// in place); false when it failed (said so; the outcome line tells step 1's failure first when
// there was one).
static bool check_step2(export_task *t, mfstr *outcome, bool failed_before) {
    bool ran = t->run2 == STEP_RAN;
    bool made = ran && t->have_target && t->status2 == 0 &&
                (t->placed || t->kept_new.length || fs_does_file_exist(t->temporary.data));
    if (t->placed) {
        int64_t size_after = 0;
        fs_get_file_stamp(t->placed_at.data, &size_after, nullptr);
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
    mfstr what = mfstr_new(300);
    if (!t->have_target) {
        mfstr_add_to_end_cstr(&what, "the command names no output file");
    } else {
        mfstr_add_to_end_cstr(&what, t->target.data);
        if (ran && t->status2 == 0 && !made) mfstr_add_to_end_cstr(&what, " was not written");
        else if (ran && t->status2 == 0 && !t->complete && t->check_error.length) {
            mfstr_add_to_end_cstr(&what, " could not be read back to check that it is whole: ");
            mfstr_add_to_end(&what, t->check_error.length, t->check_error.data);
        } else if (ran && t->status2 == 0 && !t->complete) {
            mfstr_add_to_end_cstr(&what, " came out incomplete");
            if (t->decoded >= 0) {
                mfstr_add_to_end_cstr(&what, " (");
                mfstr_add_to_end_int_forced(&what, (int32_t)t->decoded, 0);
                mfstr_add_to_end_cstr(&what, " frames could be read back");
                if (output_is_video(t->temporary.data) && t->frames_in > 0) {
                    mfstr_add_to_end_cstr(&what, " of ");
                    mfstr_add_to_end_int_forced(
                        &what,
                        (int32_t)route_output_frames(t->frames_in,
                                                     output_bounce && route_info_of(output_route)->bounces),
                        0);
                }
                mfstr_add_to_end_cstr(&what, ")");
            } else if (t->check_problem.length) {
                mfstr_add_to_end_cstr(&what, " (reading it back: ");
                mfstr_add_to_end(&what, t->check_problem.length, t->check_problem.data);
                mfstr_add_to_end_cstr(&what, ")");
            }
        } else if (ran && t->status2 == 0) {
            mfstr_add_to_end_cstr(&what, " could not be put in place");
            if (t->place_error.length) {
                mfstr_add_to_end_cstr(&what, ": ");
                mfstr_add_to_end(&what, t->place_error.length, t->place_error.data);
            }
            if (t->kept_new.length) {
                mfstr_add_to_end_cstr(&what, "; the new file is kept as ");
                mfstr_add_to_end(&what, t->kept_new.length, t->kept_new.data);
            }
        } else mfstr_add_to_end_cstr(&what, " was not written");
        if (t->target_damaged) mfstr_add_to_end_cstr(&what, "; writing into the file already there failed midway");
        else mfstr_add_to_end_cstr(&what, t->existed_before ? "; the file already there is unchanged" : "");
    }
    print_step_failure(2, what.data, started, t->status2, &t->tool2);
    if (!failed_before) {
        describe_failure(outcome, 2, t->run2, &t->tool2);
        // A tool that says nothing but ended well still failed: say how.
        if (ran && t->status2 == 0) {
            mfstr_clear(outcome);
            mfstr_add_to_end_cstr(outcome, "Step ");
            mfstr_add_to_end_cstr(outcome, step2_label());
            mfstr_add_to_end_cstr(outcome, " failed: ");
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
    if (t->refusal.length) {
        printf("Export not started: %s\n", t->refusal.data);
        mfstr_add_to_end_cstr(&t->outcome, "Not started: ");
        mfstr_add_to_end(&t->outcome, t->refusal.length, t->refusal.data);
        failed = true;
    } else if (t->kept && t->placing) {
        printf("Kept %s: it appeared or changed while the export ran; the new file was not put in its place\n",
               t->target.data);
        mfstr_add_to_end_cstr(&t->outcome, "Cancelled: ");
        mfstr_add_to_end_cstr(&t->outcome, t->target.data);
        mfstr_add_to_end_cstr(&t->outcome, " was kept; the new file was not put in its place");
        failed = true;
    } else if (t->kept) {
        printf("Export not started: %s exists and was kept\n", t->target.data);
        mfstr_add_to_end_cstr(&t->outcome, "Cancelled: ");
        mfstr_add_to_end_cstr(&t->outcome, t->target.data);
        mfstr_add_to_end_cstr(&t->outcome, " was kept");
        failed = true;
    } else if (t->cancelled) {
        printf("Export cancelled\n");
        // The output is put in place only after a step 2 that succeeded: a file that was there is
        // as it was, and none was made otherwise.
        bool there = t->step2 && t->target.data && t->target.length > 0 && fs_does_file_exist(t->target.data);
        mfstr_add_to_end_cstr(&t->outcome, "Cancelled: ");
        if (there) {
            mfstr_add_to_end_cstr(&t->outcome, t->target.data);
            mfstr_add_to_end_cstr(&t->outcome, " is kept as it was");
        } else mfstr_add_to_end_cstr(&t->outcome, t->step2 ? "no output file was made" : "no frames were kept");
        failed = true;
    } else {
        if (t->step1 && !check_step1(t, &t->outcome)) failed = true;
        // Step 2 was passed over after a failed step 1, or stopped after a short one.
        if (t->step2 && t->step2_line && !check_step2(t, &t->outcome, failed)) failed = true;
        if (t->step2 && !t->step2_line && !failed) {
            mfstr_add_to_end_cstr(&t->outcome, "Step ");
            mfstr_add_to_end_cstr(&t->outcome, step2_label());
            mfstr_add_to_end_cstr(&t->outcome, " was not run");
            failed = true;
        }
        if (t->step2 && !t->step2_line && t->frames_short && t->run1 == STEP_RAN && t->status1 == 0) {
            printf("Export step %s was not run: step 1 wrote only %d of %d frames\n", step2_label(), t->frames_written,
                   t->frames_expected);
            mfstr_clear(&t->outcome);
            mfstr_add_to_end_cstr(&t->outcome, "Stopped: step 1 wrote only ");
            mfstr_add_to_end_int_forced(&t->outcome, t->frames_written, 0);
            mfstr_add_to_end_cstr(&t->outcome, " of ");
            mfstr_add_to_end_int_forced(&t->outcome, t->frames_expected, 0);
            mfstr_add_to_end_cstr(&t->outcome, " frames, so no output was made");
        }
    }
    // Whatever the tool left in the temporary file is no output (a cancel, a failure); nor is
    // what its tools left beside it (parts of a program that was stopped).
    if (t->temporary.data && t->temporary.length && fs_does_file_exist(t->temporary.data))
        fs_delete_file(t->temporary.data);
    if (t->step2_line && t->temporary.length) {
        mfstr folder = mfstr_new(300);
        folder_of(t->temporary.data, &folder);
        temp_part_files_sweep(folder.length ? folder.data : "./");
        mfstr_free(&folder);
    }
    // Frames are the export's scratch: gone after the output was made (unless keep_frames asks to
    // keep them for a later "2: Frames to gif"), and after a step 1 that failed or was stopped
    // (they would only fill the disk). Frames that step 1 alone was asked for stay.
    bool step1_failed = t->step1 && (t->run1 != STEP_RAN || t->status1 != 0);
    bool made_output = t->step2 && t->placed;
    if ((t->step1_line && (step1_failed || (t->cancelled && t->phase == EXPORT_STEP1))) ||
        (made_output && !keep_frames)) {
        erase_frames_from_directory(frames_path.data);
        mfstr marker = mfstr_new(300);
        frames_marker_path(&marker);
        if (fs_does_file_exist(marker.data)) fs_delete_file(marker.data);
        mfstr_free(&marker);
    }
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

// An EBML number at d[p..] of at most 8 bytes: its length comes from the first byte's leading
// zeros. An id keeps its length marker, a size does not; a size of all ones is "unknown".
static bool ebml_number(const uint8_t *d, int64_t size, int64_t p, bool is_id, uint64_t *value, int32_t *length,
                        bool *unknown) {
    if (p >= size || d[p] == 0) return false;
    int32_t n = 1;
    while (n <= 8 && !(d[p] & (0x80 >> (n - 1)))) n++;
    if (n > 8 || p + n > size) return false;
    uint64_t v = is_id ? d[p] : (uint64_t)(d[p] & (0xFF >> n));
    bool ones = (d[p] & (0xFF >> n)) == (0xFF >> n);
    for (int32_t i = 1; i < n; i++) {
        v = (v << 8) | d[p + i];
        ones = ones && d[p + i] == 0xFF;
    }
    *value = v;
    *length = n;
    *unknown = !is_id && ones;
    return true;
}

// The elements from `from` to `to` follow each other with known sizes and end exactly at `to`;
// *found_start and *found_end get the body of the (last) element of id `want` when one is among them.
static bool ebml_elements_cover(const uint8_t *d, int64_t size, int64_t from, int64_t to, uint64_t want,
                                int64_t *found_start, int64_t *found_end) {
    int64_t p = from;
    while (p < to) {
        uint64_t id = 0, len = 0;
        int32_t id_n = 0, len_n = 0;
        bool unknown = false;
        if (!ebml_number(d, size, p, true, &id, &id_n, &unknown)) return false;
        if (!ebml_number(d, size, p + id_n, false, &len, &len_n, &unknown) || unknown) return false;
        int64_t body = p + id_n + len_n;
        if (len > (uint64_t)(to - body)) return false;
        if (id == want) {
            *found_start = body;
            *found_end = body + (int64_t)len;
        }
        p = body + (int64_t)len;
    }
    return p == to;
}

// A WebM (Matroska) file: the EBML header, then the Segment, each of a known size, covering the
// file exactly; inside the Segment its top elements cover it exactly and one is a Cluster. A file
// cut off while it was written keeps the Segment's "unknown" size or ends inside an element.
static bool matroska_complete(const uint8_t *d, int64_t size) {
    if (size < 4 || !(d[0] == 0x1A && d[1] == 0x45 && d[2] == 0xDF && d[3] == 0xA3)) return false;
    int64_t seg_start = -1, seg_end = -1;
    if (!ebml_elements_cover(d, size, 0, size, 0x18538067, &seg_start, &seg_end) || seg_start < 0) return false;
    int64_t cluster_start = -1, cluster_end = -1;
    return ebml_elements_cover(d, size, seg_start, seg_end, 0x1F43B675, &cluster_start, &cluster_end) &&
           cluster_start >= 0;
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
    bool mkv = ends_with(path, ".webm") || ends_with(path, ".mkv");
    if (!gif && !png && !webp && !mp4 && !mkv) return true;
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
    } else if (mkv) {
        ok = matroska_complete(d, f.size);
    } else {
        ok = mp4_complete(d, f.size);
    }
    file_free(&f);
    return ok;
}
