// Fitting the output under a size: the search over the estimates (replayed from the start over
// what it has learnt each time one more estimate is known, so it reads as a plain search), and the
// task around it that runs the estimates one at a time, then the export tries, and steps down
// after a try that came out over the cap. The estimate and the export are tasks of their own; this
// one only starts and polls them.
#include "app/tasks/fit.h"

#include <math.h>
#include <stdio.h>
#include <string.h>

#include "app/commands/commands.h"
#include "app/commands/export_checks.h"
#include "app/model/route_table.h"
#include "app/model/state.h"
#include "app/tasks/estimate.h"
#include "app/tasks/export.h"
#include "platform/files.h"
#include "platform/input.h"

fit_task fit_task_now;

// ---- The search ----

static const int32_t FPS_STEPS[] = {30, 25, 24, 20, 15, 12, 10};
static const int32_t QUALITY_STEPS[] = {80, 70, 60, 50, 40};
static const double CLOSE_ENOUGH = 0.92;  // a size whose estimate is this share of the target is kept
static const int32_t WIDEN_ROUNDS = 6;

bool fit_choice_same(fit_choice a, fit_choice b) {
    return a.width == b.width && a.fps == b.fps && a.quality == b.quality;
}

static bool route_has_quality(void) {
    return output_route == ROUTE_GIF_GIFSKI || (output_route == ROUTE_WEBP && !webp_lossless);
}

void fit_search_prepare(fit_search *s, int64_t target) {
    memset(s, 0, sizeof *s);
    video_dimensions d = get_final_video_dimensions();
    int32_t longer = d.w > d.h ? d.w : d.h;
    s->full_width = d.w > 0 ? d.w : 1;
    s->least_width = s->full_width;
    if (longer > FIT_SMALLEST_SIDE) {
        int32_t w = (int32_t)ceil((double)d.w * (double)(int32_t)FIT_SMALLEST_SIDE / longer);
        s->least_width = w < 1 ? 1 : w > s->full_width ? s->full_width : w;
    }
    double rate = gif_frame_rates().frames_fps;
    s->fps_levels[0] = output_fps;
    s->fps_rates[0] = rate;
    s->fps_count = 1;
    for (int32_t step : FPS_STEPS)
        if (step >= FIT_LEAST_FPS && step < rate - 0.01 && s->fps_count < FIT_LEVELS) {
            s->fps_levels[s->fps_count] = step;
            s->fps_rates[s->fps_count] = step;
            s->fps_count++;
        }
    s->quality_levels[0] = output_quality;
    s->quality_count = 1;
    if (route_has_quality())
        for (int32_t step : QUALITY_STEPS)
            if (step >= FIT_LEAST_QUALITY && step < output_quality && s->quality_count < FIT_LEVELS)
                s->quality_levels[s->quality_count++] = step;
    s->target = target;
}

void fit_search_learn(fit_search *s, fit_choice c, int64_t bytes) {
    for (int32_t i = 0; i < s->known_count; i++)
        if (fit_choice_same(s->known[i].choice, c)) {
            s->known[i].bytes = bytes;
            return;
        }
    if (s->known_count < FIT_MOST_KNOWN) s->known[s->known_count++] = {c, bytes};
}

enum probe_result : uint8_t {
    PROBE_FITS = 0,
    PROBE_OVER = 1,
    PROBE_NEEDS = 2,   // not known yet: asked for
    PROBE_FAILED = 3,  // its estimate could not be made
};

static probe_result probe(fit_search *s, fit_choice c, int64_t *bytes) {
    for (int32_t i = 0; i < s->known_count; i++)
        if (fit_choice_same(s->known[i].choice, c)) {
            *bytes = s->known[i].bytes;
            if (*bytes < 0) return PROBE_FAILED;
            return *bytes <= s->target ? PROBE_FITS : PROBE_OVER;
        }
    // With no room left to learn more, an unknown point counts as too large.
    if (s->known_count >= FIT_MOST_KNOWN) return PROBE_OVER;
    s->need = c;
    return PROBE_NEEDS;
}

static fit_choice at(int32_t width, int32_t fps, int32_t quality) { return {width, fps, quality}; }

static fit_search_result found(fit_search *s, fit_choice c, bool reachable) {
    s->best = c;
    s->reachable = reachable;
    return FIT_SEARCH_FOUND;
}

// Without estimates there is nothing to search: the output as chosen.
static fit_search_result give_up(fit_search *s) {
    s->estimate_failed = true;
    return found(s, at(s->full_width, s->fps_levels[0], s->quality_levels[0]), false);
}

// The largest width at (fps, quality) between `lo`, which fits, and the full width (over, when
// `full_over`, with the estimate `e_hi`).
static fit_search_result widen(fit_search *s, int32_t lo, int64_t e_lo, int32_t fps, int32_t quality, bool full_over,
                               int64_t e_hi) {
    int32_t hi = s->full_width;
    if (!full_over) {
        switch (probe(s, at(hi, fps, quality), &e_hi)) {
            case PROBE_NEEDS: return FIT_SEARCH_NEEDS;
            case PROBE_FAILED: return found(s, at(lo, fps, quality), true);
            case PROBE_FITS: return found(s, at(hi, fps, quality), true);
            case PROBE_OVER: break;
        }
    }
    int32_t fine = s->full_width / 64 > 2 ? s->full_width / 64 : 2;
    for (int32_t round = 0; round < WIDEN_ROUNDS; round++) {
        int32_t gap = hi - lo;
        if (gap <= fine || (double)e_lo >= CLOSE_ENOUGH * (double)s->target) break;
        // Sizes grow about as a power of the width: the guess is where that line between the two
        // sides meets a little under the target.
        double w = (lo + hi) / 2.0;
        if (e_lo > 0 && e_hi > e_lo) {
            double power = log((double)e_hi / (double)e_lo) / log((double)hi / (double)lo);
            if (power < 0.3) power = 0.3;
            w = lo * pow(0.98 * (double)s->target / (double)e_lo, 1.0 / power);
        }
        double low = lo + 0.1 * gap, high = hi - 0.1 * gap;
        if (!(w >= low)) w = low;
        if (w > high) w = high;
        int32_t guess = (int32_t)lround(w);
        if (guess <= lo) guess = lo + 1;
        if (guess >= hi) guess = hi - 1;
        int64_t e = 0;
        probe_result r = probe(s, at(guess, fps, quality), &e);
        if (r == PROBE_NEEDS) return FIT_SEARCH_NEEDS;
        if (r == PROBE_FAILED) break;
        if (r == PROBE_FITS) {
            lo = guess;
            e_lo = e;
        } else {
            hi = guess;
            e_hi = e;
        }
    }
    return found(s, at(lo, fps, quality), true);
}

// The highest rate (lowest level index from 1 on) whose smallest size fits at `quality`, from a
// guess: up while the next higher one fits, else down. *index is 0 when none fits.
static fit_search_result highest_rate(fit_search *s, int32_t guess, int32_t quality, int32_t *index, int64_t *e) {
    *index = 0;
    int32_t L = s->least_width;
    probe_result r = probe(s, at(L, s->fps_levels[guess], quality), e);
    if (r == PROBE_NEEDS) return FIT_SEARCH_NEEDS;
    if (r == PROBE_FAILED) return give_up(s);
    if (r == PROBE_FITS) {
        int32_t j = guess;
        while (j - 1 >= 1) {
            int64_t e_up = 0;
            probe_result up = probe(s, at(L, s->fps_levels[j - 1], quality), &e_up);
            if (up == PROBE_NEEDS) return FIT_SEARCH_NEEDS;
            if (up != PROBE_FITS) break;
            j--;
            *e = e_up;
        }
        *index = j;
        return FIT_SEARCH_FOUND;
    }
    for (int32_t j = guess + 1; j < s->fps_count; j++) {
        r = probe(s, at(L, s->fps_levels[j], quality), e);
        if (r == PROBE_NEEDS) return FIT_SEARCH_NEEDS;
        if (r == PROBE_FAILED) return give_up(s);
        if (r == PROBE_FITS) {
            *index = j;
            return FIT_SEARCH_FOUND;
        }
    }
    return FIT_SEARCH_FOUND;
}

fit_search_result fit_search_run(fit_search *s) {
    s->reachable = false;
    s->estimate_failed = false;
    int32_t W = s->full_width, L = s->least_width;
    int32_t F0 = s->fps_levels[0], Q0 = s->quality_levels[0];
    int32_t last_rate = s->fps_count - 1;
    int64_t e_full = 0, e = 0;
    switch (probe(s, at(W, F0, Q0), &e_full)) {
        case PROBE_NEEDS: return FIT_SEARCH_NEEDS;
        case PROBE_FAILED: return give_up(s);
        case PROBE_FITS: return found(s, at(W, F0, Q0), true);
        case PROBE_OVER: break;
    }
    // First the size, down to its smallest, at the rate and quality as chosen.
    e = e_full;
    if (L < W) {
        switch (probe(s, at(L, F0, Q0), &e)) {
            case PROBE_NEEDS: return FIT_SEARCH_NEEDS;
            case PROBE_FAILED: return give_up(s);
            case PROBE_FITS: return widen(s, L, e, F0, Q0, true, e_full);
            case PROBE_OVER: break;
        }
    }
    // Then the rate at the smallest size: the guess is the rate that would take the size to the
    // target if sizes went with the rate.
    if (s->fps_count > 1) {
        double wanted = s->fps_rates[0] * (double)s->target / (double)(e > 0 ? e : 1);
        int32_t guess = last_rate;
        for (int32_t j = 1; j < s->fps_count; j++)
            if (s->fps_rates[j] <= wanted * 1.05) {
                guess = j;
                break;
            }
        int32_t index = 0;
        int64_t e_rate = 0;
        fit_search_result r = highest_rate(s, guess, Q0, &index, &e_rate);
        if (r == FIT_SEARCH_NEEDS || s->estimate_failed) return r;
        if (index > 0) return widen(s, L, e_rate, s->fps_levels[index], Q0, false, 0);
    }
    // Then the quality, at the smallest size and rate; with one that fits, the highest rate at it.
    for (int32_t k = 1; k < s->quality_count; k++) {
        int32_t Qk = s->quality_levels[k];
        switch (probe(s, at(L, s->fps_levels[last_rate], Qk), &e)) {
            case PROBE_NEEDS: return FIT_SEARCH_NEEDS;
            case PROBE_FAILED: return give_up(s);
            case PROBE_OVER: continue;
            case PROBE_FITS: break;
        }
        int32_t j = last_rate;
        while (j - 1 >= 0) {
            int64_t e_up = 0;
            probe_result up = probe(s, at(L, s->fps_levels[j - 1], Qk), &e_up);
            if (up == PROBE_NEEDS) return FIT_SEARCH_NEEDS;
            if (up != PROBE_FITS) break;
            j--;
            e = e_up;
        }
        if (L == W) return found(s, at(W, s->fps_levels[j], Qk), true);
        return widen(s, L, e, s->fps_levels[j], Qk, false, 0);
    }
    // Nothing fits: as small as the fit goes.
    return found(s, at(L, s->fps_levels[last_rate], s->quality_levels[s->quality_count - 1]), false);
}

// ---- Texts ----

static void add_rate(mfstr *s, double rate) {
    char text[32];
    snprintf(text, sizeof text, "%.2f", rate);
    size_t n = strlen(text);
    while (n > 0 && text[n - 1] == '0') text[--n] = 0;
    if (n > 0 && text[n - 1] == '.') text[--n] = 0;
    mfstr_add_to_end_cstr(s, text);
}

// The output size of a choice (as set_choice gives it).
static video_dimensions size_of(fit_choice c);

void fit_choice_append(mfstr *s, fit_choice c) {
    video_dimensions d = size_of(c);
    mfstr_add_to_end_int_forced(s, d.w, 0);
    mfstr_add_to_end_cstr(s, " x ");
    mfstr_add_to_end_int_forced(s, d.h, 0);
    mfstr_add_to_end_cstr(s, " at ");
    int32_t saved = output_fps;
    output_fps = c.fps;
    add_rate(s, gif_frame_rates().frames_fps);
    output_fps = saved;
    mfstr_add_to_end_cstr(s, " fps");
    if (route_has_quality()) {
        mfstr_add_to_end_cstr(s, ", quality ");
        mfstr_add_to_end_int_forced(s, c.quality, 0);
    }
}

static const char *tries_in_words(int32_t n) {
    return n == 1 ? "one try" : n == 2 ? "two tries" : n == 3 ? "three tries" : "several tries";
}

// ---- The choices ----

static video_dimensions size_of(fit_choice c) {
    fit_task *t = &fit_task_now;
    output_size_limit saved = output_size;
    if (t->search.full_width > 0 && c.width >= t->search.full_width) output_size = {t->size_w, t->size_h};
    else output_size = {c.width, 0};
    video_dimensions d = get_final_video_dimensions();
    output_size = saved;
    return d;
}

// Puts a choice into the model: the size limit that gives its width (the limits as they were for
// the full width), its rate and its quality.
static void set_choice(fit_choice c) {
    fit_task *t = &fit_task_now;
    video_dimensions d = size_of(c);
    if (c.width >= t->search.full_width) output_size = {t->size_w, t->size_h};
    else output_size = {d.w, d.h};
    output_fps = c.fps;
    output_quality = c.quality;
}

static void restore_choices(fit_task *t) {
    output_size = {t->size_w, t->size_h};
    output_fps = t->fps;
    output_quality = t->quality;
    if (t->commands) t->commands(nullptr, nullptr);
}

// ---- The task ----

bool fit_running(void) {
    fit_phase p = fit_task_now.phase;
    return p == FIT_ASKING || p == FIT_SEARCHING || p == FIT_EXPORTING;
}

void fit_forget(void) {
    if (fit_running()) return;
    fit_task *t = &fit_task_now;
    mfstr_free(&t->cap_text);
    mfstr_free(&t->target);
    mfstr_free(&t->line);
    mfstr_free(&t->outcome);
    memset(t, 0, sizeof *t);
}

static void finish(fit_task *t, int result) {
    t->result = result;
    t->phase = FIT_DONE;
    if (t->outcome.length > 0) printf("Fit under %s: %s\n", t->cap_text.data, t->outcome.data);
    fflush(stdout);
    update_window = true;
}

// The fit's line once a try's file is there.
static void finish_with_size(fit_task *t) {
    mfstr_clear(&t->outcome);
    bool under = t->last_bytes <= t->cap.bytes;
    byte_size_append(&t->outcome, t->last_bytes, t->cap.binary, !under);
    if (under) {
        mfstr_add_to_end_cstr(&t->outcome, " (under ");
        mfstr_add_to_end(&t->outcome, t->cap_text.length, t->cap_text.data);
        mfstr_add_to_end_cstr(&t->outcome, "): ");
        fit_choice_append(&t->outcome, t->chosen);
        mfstr_add_to_end_cstr(&t->outcome, t->tries == 1   ? ", one try"
                                           : t->tries == 2 ? ", two tries"
                                                           : ", three tries");
    } else {
        mfstr_add_to_end_cstr(&t->outcome, ": over ");
        mfstr_add_to_end(&t->outcome, t->cap_text.length, t->cap_text.data);
        mfstr_add_to_end_cstr(&t->outcome, " after ");
        mfstr_add_to_end_cstr(&t->outcome, tries_in_words(t->tries));
        if (t->cannot_step_down) {
            mfstr_add_to_end_cstr(&t->outcome, " (");
            fit_choice_append(&t->outcome, t->chosen);
            mfstr_add_to_end_cstr(&t->outcome, " is as small as the fit goes)");
        }
    }
    finish(t, under ? 0 : 1);
}

static int64_t known_estimate(const fit_search *s, fit_choice c) {
    for (int32_t i = 0; i < s->known_count; i++)
        if (fit_choice_same(s->known[i].choice, c)) return s->known[i].bytes;
    return -1;
}

static void begin_try(fit_task *t, fit_choice c) {
    t->chosen = c;
    t->chosen_estimate = known_estimate(&t->search, c);
    set_choice(c);
    mfstr frames = mfstr_new(1000), output = mfstr_new(1000);
    t->commands(&frames, &output);
    t->tries++;
    mfstr_clear(&t->line);
    mfstr_add_to_end_cstr(&t->line, "Fit under ");
    mfstr_add_to_end(&t->line, t->cap_text.length, t->cap_text.data);
    mfstr_add_to_end_cstr(&t->line, ", try ");
    mfstr_add_to_end_int_forced(&t->line, t->tries, 0);
    mfstr_add_to_end_cstr(&t->line, " of 3: ");
    fit_choice_append(&t->line, c);
    if (t->chosen_estimate > 0) {
        mfstr_add_to_end_cstr(&t->line, ", estimated ");
        byte_size_append(&t->line, t->chosen_estimate, t->cap.binary, false);
    }
    printf("%s\n", t->line.data);
    fflush(stdout);
    update_window = true;
    int r = export_begin(true, true, frames.data, output.data);
    mfstr_free(&frames);
    mfstr_free(&output);
    if (r != 0) {
        mfstr_assign_cstr(&t->outcome, "An export is running already");
        finish(t, 1);
        return;
    }
    t->phase = FIT_EXPORTING;
    // The user has agreed to replace the output (or it is this fit's own earlier try).
    if (export_task_now.phase == EXPORT_ASKING && export_task_now.question == EXPORT_ASK_REPLACE) export_answer(true);
}

// Runs the search over what is known: starts the estimate it needs next, or the try it found.
static void search_step(fit_task *t) {
    for (;;) {
        if (fit_search_run(&t->search) == FIT_SEARCH_FOUND) break;
        fit_choice need = t->search.need;
        t->looking_at = need;
        set_choice(need);
        estimate_begin_now();
        t->estimates++;
        if (!estimate_pending()) {  // known already for these commands, or it could not start
            fit_search_learn(&t->search, need, estimate_bytes());
            continue;
        }
        t->phase = FIT_SEARCHING;
        mfstr_clear(&t->line);
        mfstr_add_to_end_cstr(&t->line, "Fit under ");
        mfstr_add_to_end(&t->line, t->cap_text.length, t->cap_text.data);
        mfstr_add_to_end_cstr(&t->line,
                              t->tries == 0 ? ": finding the largest output... " : ": finding a smaller output... ");
        fit_choice_append(&t->line, need);
        update_window = true;
        return;
    }
    fit_choice best = t->search.best;
    if (t->search_only) {
        t->chosen = best;
        t->chosen_estimate = known_estimate(&t->search, best);
        set_choice(best);
        if (t->commands) t->commands(nullptr, nullptr);
        mfstr_clear(&t->line);
        mfstr_add_to_end_cstr(&t->line, "Fit under ");
        mfstr_add_to_end(&t->line, t->cap_text.length, t->cap_text.data);
        mfstr_add_to_end_cstr(&t->line, ": ");
        fit_choice_append(&t->line, best);
        if (t->chosen_estimate > 0) {
            mfstr_add_to_end_cstr(&t->line, ", estimated ");
            byte_size_append(&t->line, t->chosen_estimate, t->cap.binary, false);
        }
        finish(t, t->search.reachable ? 0 : 1);
        return;
    }
    if (t->tries > 0 && fit_choice_same(best, t->chosen)) {
        t->cannot_step_down = true;
        finish_with_size(t);
        return;
    }
    begin_try(t, best);
}

int fit_begin(byte_size cap, const char *shown, fit_commands_fn commands, bool replace_agreed, bool search_only) {
    if (fit_running() || export_running() || !commands || cap.bytes <= 0) return 1;
    if (!video.path.data || video.path.length == 0 || video.duration <= 0) return 1;
    fit_forget();
    fit_task *t = &fit_task_now;
    t->cap = cap;
    t->cap_text = mfstr_new(32);
    mfstr_add_to_end_cstr(&t->cap_text, shown ? shown : "");
    if (t->cap_text.length == 0) byte_size_append(&t->cap_text, cap.bytes, cap.binary, false);
    t->commands = commands;
    t->search_only = search_only;
    t->target = mfstr_new(300);
    t->line = mfstr_new(300);
    t->outcome = mfstr_new(300);
    t->last_bytes = -1;
    t->chosen_estimate = -1;
    t->size_w = output_size.w;
    t->size_h = output_size.h;
    t->fps = output_fps;
    t->quality = output_quality;
    fit_search_prepare(&t->search, (int64_t)((double)cap.bytes * 0.95));
    t->chosen = at(t->search.full_width, output_fps, output_quality);
    mfstr output = mfstr_new(1000);
    commands(nullptr, &output);
    bool named = command_output_path(output.data, &t->target) == 0;
    mfstr_free(&output);
    if (named && !replace_agreed && !search_only && fs_does_file_exist(t->target.data)) {
        t->phase = FIT_ASKING;
        printf("%s already exists: Enter replaces it once the new file is complete, Escape keeps it\n", t->target.data);
        fflush(stdout);
        update_window = true;
        return 0;
    }
    t->phase = FIT_SEARCHING;
    search_step(t);
    return 0;
}

// After a try that wrote its file: done when under the cap or out of tries, else one step down.
static void try_ended(fit_task *t) {
    int64_t size = -1;
    if (fs_get_file_stamp(t->target.data, &size, nullptr) != 0) size = -1;
    t->last_bytes = size;
    if (size < 0) {  // the export said it saved it: nothing to measure is a fault of its own
        mfstr_assign_cstr(&t->outcome, "the output's size could not be read");
        finish(t, 1);
        return;
    }
    if (size <= t->cap.bytes || t->tries >= FIT_MOST_TRIES) {
        finish_with_size(t);
        return;
    }
    printf("Fit under %s: the output is %lld bytes, over the cap\n", t->cap_text.data, (long long)size);
    if (!t->search.estimate_failed && t->chosen_estimate > 0) {
        // The estimates were that much too low here: aim lower by as much.
        double wanted = 0.95 * (double)t->cap.bytes * (double)t->chosen_estimate / (double)size;
        int64_t target = (int64_t)wanted;
        if (target >= t->search.target) target = (int64_t)((double)t->search.target * 0.9);
        t->search.target = target;
        search_step(t);
        return;
    }
    // No estimates: a smaller width by what the file showed (sizes go about with the area).
    double scale = sqrt(0.95 * (double)t->cap.bytes / (double)size) * 0.98;
    int32_t w = (int32_t)((double)t->chosen.width * scale);
    if (w < t->search.least_width) w = t->search.least_width;
    if (w >= t->chosen.width) {
        t->cannot_step_down = true;
        finish_with_size(t);
        return;
    }
    begin_try(t, at(w, t->chosen.fps, t->chosen.quality));
}

int fit_poll(int32_t timeout_ms) {
    fit_task *t = &fit_task_now;
    if (!fit_running()) return 1;
    if (t->phase == FIT_ASKING) return 0;
    if (t->phase == FIT_SEARCHING) {
        estimate_poll();
        if (estimate_pending()) return 0;
        fit_search_learn(&t->search, t->looking_at, estimate_bytes());
        search_step(t);
        return fit_running() ? 0 : 1;
    }
    if (!export_poll(timeout_ms)) return 0;
    if (export_task_now.result != 0) {
        // The export's own outcome says what went wrong (or that it was cancelled).
        mfstr_clear(&t->outcome);
        if (export_task_now.cancelled) {
            t->cancelled = true;
            restore_choices(t);
        }
        finish(t, 1);
        return 1;
    }
    try_ended(t);
    return fit_running() ? 0 : 1;
}

void fit_cancel(void) {
    fit_task *t = &fit_task_now;
    if (!fit_running()) return;
    if (t->phase == FIT_EXPORTING) {
        export_cancel();  // its outcome says "Cancelled"
        mfstr_clear(&t->outcome);
    } else {
        if (t->phase == FIT_SEARCHING) estimate_cancel();
        mfstr_assign_cstr(&t->outcome, "Cancelled");
    }
    t->cancelled = true;
    restore_choices(t);
    finish(t, 1);
}

void fit_answer(bool yes) {
    fit_task *t = &fit_task_now;
    if (t->phase != FIT_ASKING) return;
    if (yes) {
        t->phase = FIT_SEARCHING;
        search_step(t);
        return;
    }
    t->kept = true;
    mfstr_assign_cstr(&t->outcome, "Cancelled: ");
    mfstr_add_to_end(&t->outcome, t->target.length, t->target.data);
    mfstr_add_to_end_cstr(&t->outcome, " was kept");
    finish(t, 1);
}

void fit_key_pressed(uint16_t key) {
    fit_task *t = &fit_task_now;
    if (t->phase == FIT_ASKING) {
        if (key == VK_RETURN) fit_answer(true);
        else if (key == VK_ESCAPE) fit_answer(false);
        return;
    }
    if (t->phase == FIT_EXPORTING && export_task_now.phase == EXPORT_ASKING) {
        export_key_pressed(key);
        return;
    }
    if (key == VK_ESCAPE) fit_cancel();
}
