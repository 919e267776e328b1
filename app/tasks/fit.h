// Fitting the output under a size ("Fit under 8 MB"), as a task the caller polls. Before step 1 a
// search with the size estimate (app/tasks/estimate.h) finds the largest output whose estimate is
// at most 95 % of the cap: first a smaller size limit (the aspect kept), then a lower frame rate
// (never below 10 fps), then, on the routes that have one, a lower quality. The choices found go
// into the model; the caller's function turns them into the two commands (the editor shows them in
// its boxes first), and the export task (app/tasks/export.h) runs those. A file that comes out
// over the cap makes the fit step down once more, with the estimates corrected by what the file
// showed, and export again: at most three exports. The outcome says how it ended ("5.8 MB (under
// 8 MB)", "9.1 MB: over 8 MB after three tries"). Cancelling at any point stops the running tool
// and puts the choices back as they were.
#pragma once

#include <stdint.h>

#include "app/model/byte_size.h"
#include "foundation/memory.h"

enum : int32_t {
    FIT_MOST_TRIES = 3,       // exports, the first one included
    FIT_SMALLEST_SIDE = 320,  // the output's longer side is not made smaller than this
    FIT_LEAST_FPS = 10,       // nor its rate lower than this
    FIT_LEAST_QUALITY = 40,   // nor its quality, on the routes with one
    FIT_MOST_KNOWN = 64,      // estimates one fit keeps
    FIT_LEVELS = 8,
};

// ---- The search, apart from the tools: the caller hands it the sizes it asks for ----

// A point the search looks at: the output's width (its height follows the aspect), the output
// rate (output_fps; 0 keeps the clip's own) and the quality (output_quality).
struct fit_choice {
    int32_t width;
    int32_t fps;
    int32_t quality;
};

struct fit_known {
    fit_choice choice;
    int64_t bytes;  // its estimated size; < 0 when the estimate failed
};

struct fit_search {
    // Given by the caller.
    int32_t full_width;                  // the output as chosen (nothing is ever made larger)
    int32_t least_width;                 // the smallest width the search goes to
    int32_t fps_levels[FIT_LEVELS];      // [0] as chosen, then lower rates, falling
    double fps_rates[FIT_LEVELS];        // the frames per second each gives
    int32_t fps_count;                   // at least 1
    int32_t quality_levels[FIT_LEVELS];  // [0] as chosen, then lower qualities, falling
    int32_t quality_count;               // 1 on routes without a quality
    int64_t target;                      // the most an estimate may say
    // Learnt (fit_search_learn).
    fit_known known[FIT_MOST_KNOWN];
    int32_t known_count;
    // What the last fit_search_run gave.
    fit_choice need;  // the point whose estimate it needs next (FIT_SEARCH_NEEDS)
    fit_choice best;  // the largest output that fits (FIT_SEARCH_FOUND)
    bool reachable;   // best's estimate is within the target (else best is as small as it goes)
    bool estimate_failed;
};

enum fit_search_result : uint8_t {
    FIT_SEARCH_NEEDS = 0,  // learn the estimate of `need`, then run again
    FIT_SEARCH_FOUND = 1,  // `best` is the answer for this target
};

// Sets the levels for the current choices and route: the output size, the rate levels 30, 25, 24,
// 20, 15, 12 and 10 below the rate as chosen, the quality levels 80 to 40 below the quality as
// chosen on the routes with one. Keeps nothing learnt.
void fit_search_prepare(fit_search *s, int64_t target);
// Runs the search from the start over what it has learnt (it is cheap, and each run asks for at
// most one point more): the largest quality whose smallest size and rate fit, then the largest
// rate at that quality whose smallest size fits, then the largest size at both, bracketed between
// points known to fit and not to fit, each guess made from the sizes on either side.
fit_search_result fit_search_run(fit_search *s);
void fit_search_learn(fit_search *s, fit_choice c, int64_t bytes);
bool fit_choice_same(fit_choice a, fit_choice b);

// ---- The task ----

enum fit_phase : uint8_t {
    FIT_IDLE = 0,
    FIT_ASKING = 1,     // the output exists: replace it? (Enter yes, Escape no)
    FIT_SEARCHING = 2,  // estimates run
    FIT_EXPORTING = 3,  // the export task runs a try
    FIT_DONE = 4,
};

// Builds the two commands for the choices as they stand into the strings given (either may be null
// when the caller only has to show the choices): the editor writes the choices and commands into
// its boxes and hands over the boxes' texts; the command line builds them.
typedef void (*fit_commands_fn)(mfstr *frames_command, mfstr *output_command);

struct fit_task {
    fit_phase phase;
    byte_size cap;
    mfstr cap_text;  // "8 MB"
    fit_commands_fn commands;
    fit_search search;
    int32_t tries;            // exports begun
    int32_t estimates;        // estimates made (each point once)
    fit_choice chosen;        // of the running or last try
    int64_t chosen_estimate;  // its estimate; -1 unknown
    int64_t last_bytes;       // the last try's file; -1 before one was written
    mfstr target;             // the output file
    bool cancelled, kept;     // stopped by the user; the existing output kept (the answer no)
    bool cannot_step_down;    // the last try was as small as the fit goes
    bool search_only;         // no export: the choices found are the result
    int result;               // 0 the file is under the cap; 1 otherwise
    mfstr line;               // what runs now, for the status screen and the progress
    mfstr outcome;            // once done, the fit's own line (empty when the export failed)
    // The choices as they were, put back by a cancel.
    int32_t size_w, size_h, fps, quality;
    fit_choice looking_at;  // the point being estimated
};
extern fit_task fit_task_now;

// Starts fitting the export of both steps under `cap` (more than 0 bytes) and returns at once.
// `shown` is the cap as typed ("8 MB"). The output command's last argument names the output; when
// it exists the task asks first, unless `replace_agreed`. With `search_only` it ends once the
// choices are found and put into the model, exporting nothing. 0 when it began, 1 when a fit or an
// export runs already or no video is loaded.
int fit_begin(byte_size cap, const char *shown, fit_commands_fn commands, bool replace_agreed, bool search_only);
// Advances the fit: the running estimate, or the running export (waiting at most timeout_ms), and
// what follows when either ends. 1 once the fit is over (or none was begun), 0 while it runs.
int fit_poll(int32_t timeout_ms);
// Stops what runs (an estimate's or the export's tool; the export deletes what it had begun), puts
// the choices back and ends with "Cancelled". Harmless when nothing runs.
void fit_cancel(void);
// Answers the question asked (harmless when none is): replace the existing output or keep it.
void fit_answer(bool yes);
// A key pressed while the fit runs: Escape cancels; while it asks, Enter answers yes and Escape no;
// while a try exports, the export's own questions are the export's (export_key_pressed).
void fit_key_pressed(uint16_t key);
bool fit_running(void);  // phase is FIT_ASKING, FIT_SEARCHING or FIT_EXPORTING
// Lets go of a finished fit (phase FIT_IDLE again).
void fit_forget(void);

// Appends a choice as it reads: "480 x 270 at 15 fps" (the clip's own rate when fps is 0), and
// ", quality 70" on the routes with one.
void fit_choice_append(mfstr *s, fit_choice c);
