// The command-line export: start-up without a window (paths, the instance's temporary folder,
// the state, Settings.txt, the options), then each clip in turn: probe, the options that depend on
// the clip, the checks the editor makes before an export, the two commands, and the export task
// (or the fit task) polled here with its progress on standard error. Only standard error speaks
// to the user; standard output carries the program's log lines and, with --print-commands, the
// commands.
#include "app/cli.h"

#include <stdio.h>
#include <string.h>

#include "app/commands/commands.h"
#include "app/commands/export_checks.h"
#include "app/commands/routes.h"
#include "app/model/cli_options.h"
#include "app/model/paths.h"
#include "app/model/route_table.h"
#include "app/model/settings.h"
#include "app/model/state.h"
#include "app/tasks/estimate.h"
#include "app/tasks/export.h"
#include "app/tasks/fit.h"
#include "app/tasks/magick_policy.h"
#include "app/tasks/probe.h"
#include "platform/files.h"
#include "platform/signals.h"
#include "platform/system.h"

void cli_print_usage(void) {
    mfstr text = mfstr_new(4096);
    cli_usage_append(&text);
    fputs(text.data, stdout);
    fflush(stdout);
    mfstr_free(&text);
}

static double seconds_now(void) {
    return (double)time_high_res_to_microseconds((uint64_t)time_get_current_high_res_time()) / 1e6;
}

// ---- Progress on standard error ----

struct progress {
    bool terminal;
    int32_t shown;         // characters of the line now on the terminal
    mfstr line, last_fit;  // the bar; the last fit line printed
    int32_t last_quarter;  // of step 1's frames, printed
    int32_t step_shown;    // the last step whose start was printed
    int32_t try_seen;      // the fit's try those belong to
    double drawn_at;
    const char *name;  // the clip's file name
    int32_t index, count;
};

static progress bar;

static void progress_clear(void) {
    if (!bar.terminal || bar.shown == 0) return;
    fputc('\r', stderr);
    for (int32_t i = 0; i < bar.shown; i++) fputc(' ', stderr);
    fputc('\r', stderr);
    bar.shown = 0;
}

// One line for the user: the bar goes, the line stays.
static void tell(const char *text) {
    progress_clear();
    fprintf(stderr, "%s\n", text);
    fflush(stderr);
}

static void tell_clip(bool failed, const char *what) {
    mfstr line = mfstr_new(300);
    if (failed) mfstr_add_to_end_cstr(&line, "vodirudez: ");
    mfstr_add_to_end_cstr(&line, bar.name);
    mfstr_add_to_end_cstr(&line, ": ");
    mfstr_add_to_end_cstr(&line, what);
    tell(line.data);
    mfstr_free(&line);
}

// A line, unless it is the one printed last of its kind.
static void plain(mfstr *last, const char *text) {
    if (last->data && strcmp(last->data, text) == 0) return;
    mfstr_assign_cstr(last, text);
    tell_clip(false, text);
}

static void add_clock(mfstr *s, double seconds) {
    int64_t t = (int64_t)(seconds + 0.5);
    mfstr_add_to_end_int_forced(s, t / 60, 0);
    mfstr_add_to_end_cstr(s, ":");
    mfstr_add_to_end_int_forced(s, t % 60, 2);
}

static void draw_bar(const char *stage, int64_t done, int64_t total, const char *unit, double eta) {
    mfstr *l = &bar.line;
    mfstr_clear(l);
    if (bar.count > 1) {
        mfstr_add_to_end_cstr(l, "[");
        mfstr_add_to_end_int_forced(l, bar.index + 1, 0);
        mfstr_add_to_end_cstr(l, "/");
        mfstr_add_to_end_int_forced(l, bar.count, 0);
        mfstr_add_to_end_cstr(l, "] ");
    }
    mfstr_add_to_end_cstr(l, bar.name);
    mfstr_add_to_end_cstr(l, "  ");
    mfstr_add_to_end_cstr(l, stage);
    if (total > 0) {
        const int32_t width = 20;
        int64_t filled = done >= total ? width : done * width / total;
        mfstr_add_to_end_cstr(l, "  [");
        for (int32_t i = 0; i < width; i++) mfstr_add_to_end_cstr(l, i < filled ? "#" : "-");
        mfstr_add_to_end_cstr(l, "]");
    }
    if (done > 0 || total > 0) {
        mfstr_add_to_end_cstr(l, "  ");
        mfstr_add_to_end_int_forced(l, done, 0);
        if (total > 0) {
            mfstr_add_to_end_cstr(l, "/");
            mfstr_add_to_end_int_forced(l, total, 0);
        }
        mfstr_add_to_end_cstr(l, " ");
        mfstr_add_to_end_cstr(l, unit);
    }
    if (eta >= 0) {
        mfstr_add_to_end_cstr(l, "  ETA ");
        add_clock(l, eta);
    }
    int32_t most = system_terminal_columns() - 1;
    if (l->length > most && most > 0) {
        l->length = most;
        l->data[most] = 0;
    }
    fputc('\r', stderr);
    fputs(l->data, stderr);
    for (int32_t i = l->length; i < bar.shown; i++) fputc(' ', stderr);
    bar.shown = l->length;
    fflush(stderr);
}

// Shows where the clip's export stands: the bar on a terminal (about five times a second), else a
// line when a step begins and at each quarter of step 1.
static void show_progress(void) {
    const fit_task *f = &fit_task_now;
    const export_task *t = &export_task_now;
    double now = seconds_now();
    bool fitting = f->phase == FIT_SEARCHING;
    if (bar.terminal) {
        if (now - bar.drawn_at < 0.2) return;
        bar.drawn_at = now;
        if (fitting) {
            draw_bar(f->line.data, f->estimates, 0, "estimates", -1);
            return;
        }
        if (!export_running()) return;
        const char *step = t->phase == EXPORT_STEP2 ? "step 2/2" : "step 1/2";
        double elapsed = task_elapsed_ms(t->phase == EXPORT_STEP2 ? &t->tool2 : &t->tool1) / 1000.0;
        if (t->phase == EXPORT_STEP1) {
            double eta = -1;
            if (t->frames_written > 0 && t->frames_expected > t->frames_written)
                eta = elapsed * (t->frames_expected - t->frames_written) / t->frames_written;
            draw_bar(step, t->frames_written, t->frames_expected, "frames", eta);
        } else if (t->phase == EXPORT_STEP2) {
            double eta = -1;
            if (t->step2_done > 0 && t->step2_total > t->step2_done)
                eta = elapsed * (t->step2_total - t->step2_done) / t->step2_done;
            draw_bar(step, t->step2_done, t->step2_total, "frames", eta);
        }
        return;
    }
    if (fitting || f->phase == FIT_EXPORTING) plain(&bar.last_fit, f->line.data);
    if (fitting) return;
    if (f->tries != bar.try_seen) {  // a new try begins its steps again
        bar.try_seen = f->tries;
        bar.step_shown = 0;
    }
    mfstr text = mfstr_new(100);
    if (t->phase == EXPORT_STEP1) {
        if (bar.step_shown < 1) {
            bar.step_shown = 1;
            bar.last_quarter = 0;
            mfstr_add_to_end_cstr(&text, "step 1: ");
            mfstr_add_to_end_cstr(&text, t->step1_line ? t->step1_line : "");
            tell_clip(false, text.data);
        }
        int32_t quarter = t->frames_expected > 0 ? (int32_t)((int64_t)4 * t->frames_written / t->frames_expected) : 0;
        if (quarter > bar.last_quarter && quarter < 4) {
            bar.last_quarter = quarter;
            mfstr_assign_cstr(&text, "step 1: ");
            mfstr_add_to_end_int_forced(&text, t->frames_written, 0);
            mfstr_add_to_end_cstr(&text, "/");
            mfstr_add_to_end_int_forced(&text, t->frames_expected, 0);
            mfstr_add_to_end_cstr(&text, " frames");
            tell_clip(false, text.data);
        }
    } else if (t->phase == EXPORT_STEP2 && bar.step_shown < 2) {
        bar.step_shown = 2;
        mfstr_add_to_end_cstr(&text, "step 2: ");
        mfstr_add_to_end_cstr(&text, t->step2_line ? t->step2_line : "");
        tell_clip(false, text.data);
    }
    mfstr_free(&text);
}

// ---- One clip ----

static void build_commands(mfstr *frames, mfstr *output) {
    if (frames) build_frames_command(frames);
    if (output) build_route_command(output_route, output);
}

static const char *file_name_of(const char *path) {
    const char *slash = strrchr(path, '/');
    return slash ? slash + 1 : path;
}

// Outputs written by this run, so that two clips of one name do not overwrite each other.
static mfarr written;

static bool written_before(const char *target) {
    for (int32_t i = 0; i < written.count; i++)
        if (strcmp(((mfstr *)written.data)[i].data, target) == 0) return true;
    return false;
}

// Runs the export (or the fit) to its end, cancelling it on Ctrl+C. 0 when it saved the output.
static int run_export(const cli_request *r, const char *frames, const char *output) {
    bool fitting = r->fit.bytes > 0;
    int began = fitting ? fit_begin(r->fit, r->fit_text.data, build_commands, true, r->print_commands)
                        : export_begin(true, true, frames, output);
    if (began != 0) return 1;
    bool cancelled = false;
    for (;;) {
        if (signals_stop_requested() && !cancelled) {
            cancelled = true;
            if (fitting) fit_cancel();
            else export_cancel();
        }
        // The existence of the output was settled before (--force); a short step 1 stops.
        if (export_task_now.phase == EXPORT_ASKING) export_answer(export_task_now.question == EXPORT_ASK_REPLACE);
        int over = fitting ? fit_poll(100) : export_poll(100);
        if (over) break;
        if (fitting && fit_task_now.phase == FIT_SEARCHING) sleep_for(10);
        show_progress();
    }
    progress_clear();
    if (fitting) return fit_task_now.result == 0 && fit_task_now.phase == FIT_DONE ? 0 : 1;
    return export_task_now.result;
}

// Exports one clip; 0 when it is saved (or its commands printed).
static int export_clip(const cli_request *r, const char *clip) {
    bar.name = file_name_of(clip);
    bar.last_quarter = 0;
    bar.step_shown = 0;
    bar.try_seen = 0;
    mfstr_clear(&bar.last_fit);
    if (!fs_does_file_exist(clip)) {
        tell_clip(true, folder_exists(clip) ? "that is a folder, not a clip" : "that file does not exist");
        return 1;
    }
    if (probe_load_video(clip) != 0) {
        if (!signals_stop_requested()) tell_clip(true, probe_refusal());
        return 1;
    }
    mfstr error = mfstr_new(200);
    mfstr frames = mfstr_new(1000), output = mfstr_new(1000), target = mfstr_new(300);
    int failed = cli_apply_clip(r, &error);
    build_commands(&frames, &output);
    const char *refusal = failed ? nullptr : export_refusal(true, true, frames.data, output.data);
    if (!refusal && !failed) refusal = route_missing_tool_line(output_route);
    if (failed || refusal) {
        tell_clip(true, failed ? error.data : refusal);
        mfstr_free(&error);
        mfstr_free(&frames);
        mfstr_free(&output);
        mfstr_free(&target);
        return 1;
    }
    command_output_path(output.data, &target);
    int result = 0;
    if (r->print_commands && r->fit.bytes <= 0) {
        printf("%s\n%s\n", frames.data, output.data);
        fflush(stdout);
    } else if (!r->print_commands && written_before(target.data)) {
        mfstr_assign_cstr(&error, target.data);
        mfstr_add_to_end_cstr(&error, " was written by an earlier clip of this run: the clips share a name");
        tell_clip(true, error.data);
        result = 1;
    } else if (!r->print_commands && fs_does_file_exist(target.data) && !r->force) {
        mfstr_assign_cstr(&error, target.data);
        mfstr_add_to_end_cstr(&error, " exists (--force replaces it)");
        tell_clip(true, error.data);
        result = 1;
    } else {
        if (!r->print_commands) tell_clip(false, target.data);
        result = run_export(r, frames.data, output.data);
        bool fitting = r->fit.bytes > 0;
        if (r->print_commands) {
            // The commands of the choices the fit found.
            build_commands(&frames, &output);
            printf("%s\n%s\n", frames.data, output.data);
            fflush(stdout);
            if (fit_task_now.line.length) tell_clip(false, fit_task_now.line.data);
            result = 0;
        } else if (!signals_stop_requested()) {
            const char *said = export_task_now.outcome.data;
            if (fitting && fit_task_now.outcome.length == 0 && export_task_now.phase != EXPORT_DONE)
                said = "the fit could not begin";
            if (said && said[0]) tell_clip(export_task_now.result != 0, said);
            if (fitting && fit_task_now.outcome.length) tell_clip(result != 0, fit_task_now.outcome.data);
        }
        if (result == 0 && !r->print_commands) {
            mfstr copy = mfstr_new(target.length + 1);
            mfstr_add_to_end(&copy, target.length, target.data);
            _mfarr_add_to_end(&written, sizeof(mfstr), 1, &copy);
        }
        fit_forget();
        export_forget();
    }
    // The frames were only this export's (unless keep_frames keeps them for later).
    if (!keep_frames && frames_path.data && folder_exists(frames_path.data))
        erase_frames_from_directory(frames_path.data);
    estimate_remove_sample();
    mfstr_free(&frames);
    mfstr_free(&output);
    mfstr_free(&target);
    mfstr_free(&error);
    return result;
}

int cli_main(int argc, char **argv) {
    system_use_parent_console();
    // Paths as the program writes them ("/" between folders; on Windows a "\" typed is one too).
    // A caption's text is not a path: its backslashes stay.
    for (int i = 0; i < argc; i++) {
        if (cli_option_is_verbatim(argv[i])) {
            if (!strchr(argv[i], '=')) i++;
            continue;
        }
        fs_path_normalize(argv[i]);
    }
    cli_request r = {};
    mfstr error = mfstr_new(200);
    int code = cli_parse(argc, argv, &r, &error);
    if (code == 0 && r.help) {
        cli_print_usage();
        cli_request_free(&r);
        mfstr_free(&error);
        return 0;
    }
    if (code != 0) {
        fprintf(stderr, "vodirudez: %s\n", error.data);
        cli_request_free(&r);
        mfstr_free(&error);
        return 2;
    }
    // Ctrl+C asks the export to stop: its tool ends and what it had begun goes.
    signals_stop_cleanly();
    signals_stop_on_request();
    if (program_paths_init() != 0) printf("Could not find the program's own path\n");
    program_folders_find();
    temp_folder_claim();
    state_init();
    load_settings();
    if (cli_apply_choices(&r, &error) != 0) {
        fprintf(stderr, "vodirudez: %s\n", error.data);
        temp_folder_release();
        cli_request_free(&r);
        mfstr_free(&error);
        return 2;
    }
    routes_use_magick_policy();
    bar = {};
    bar.terminal = system_stderr_is_terminal() != 0;
    bar.line = mfstr_new(200);
    bar.last_fit = mfstr_new(200);
    bar.count = r.clips.count;
    written = _mfarr_new(sizeof(mfstr), 8);
    int failures = 0;
    for (int32_t i = 0; i < r.clips.count && !signals_stop_requested(); i++) {
        bar.index = i;
        if (export_clip(&r, ((const char **)r.clips.data)[i]) != 0) failures++;
    }
    for (int32_t i = 0; i < written.count; i++) mfstr_free((mfstr *)written.data + i);
    mfarr_free(&written);
    mfstr_free(&bar.line);
    mfstr_free(&bar.last_fit);
    temp_folder_release();
    cli_request_free(&r);
    mfstr_free(&error);
    fflush(stdout);
    fflush(stderr);
    signals_end_as_requested();
    return failures > 0 ? 1 : 0;
}
