// The output's size, estimated before the export: once the settings have stopped changing for
// half a second, a task of the frame loop encodes a small sample of the stretch with the chosen
// route at the final size and works out what the whole stretch would come to. A few short runs of
// neighbouring frames, spread over the stretch and each starting at a keyframe (so that almost
// nothing is decoded that is not used), are encoded twice: all of them, and the first frame of
// each. The first frames' cost per frame plus the cost of one step between neighbours (what the
// runs add to their first frames, per step), times the stretch's frames, gives the estimate. A
// newer change supersedes a running estimate. What the sample costs against the export, and how
// near it comes, are measured by the benchmark.
#pragma once

#include <stdint.h>

#include "foundation/memory.h"

enum : int32_t {
    ESTIMATE_RUNS = 2,        // runs of neighbouring frames sampled
    ESTIMATE_RUN_FRAMES = 5,  // frames of each run (fewer in a short stretch)
};

// The settings may have changed: when the commands an export would run differ from those of the
// estimate at hand, it is out of date (a running one is stopped) and a new one starts half a
// second after the last change.
void estimate_settings_changed(void);
// For the frame loop, once a pass: starts the estimate when its time has come, advances it, never
// waits. Returns true when the estimate ended in this pass (known, or given up): the shown line
// changes then.
bool estimate_poll(void);
// Stops a running estimate (its tool) and forgets the result.
void estimate_cancel(void);
// True while an estimate waits for its moment or its tools run.
bool estimate_pending(void);
// How soon the frame loop should look again: 10 ms while pending, else 0.
int32_t estimate_wait_ms(void);
// The estimated size in bytes for the current settings, or -1 while unknown.
int64_t estimate_bytes(void);
// Appends the estimate as shown ("≈ 3.1 MB", "≈ 420 kB", "≈ 900 B"); nothing while none is
// known for the current settings.
void estimate_append_text(mfstr *out);
// The shown form of a size in bytes: one decimal for MB, whole kB, whole bytes.
void estimate_text_for(mfstr *out, int64_t bytes);
// The sample of the last estimate (for tests): the encoded sizes of all runs and of their first
// frames, how many runs of how many frames, and the frames the stretch has.
struct estimate_sample {
    int64_t runs_bytes, firsts_bytes;
    int32_t runs, run_frames;
    int64_t frames;
};
estimate_sample estimate_last_sample(void);
// Starts an estimate for the current settings without the half second's wait, also when the
// setting size_estimate is off (fitting the output under a size needs one); a result for the same
// commands is kept. estimate_poll advances it.
void estimate_begin_now(void);
// Stops a running estimate and deletes the sample's files (its frames and encoded samples).
void estimate_remove_sample(void);
// Runs an estimate to its end at once (for tests and the benchmark): gives estimate_bytes.
int64_t estimate_now(void);
