// The output's size, estimated before the export: once the settings have stopped changing for
// half a second, a task of the frame loop encodes a small sample of the stretch with the chosen
// route at the final size and works out what the whole stretch would come to. Five pairs of
// neighbouring frames, spread evenly over the stretch, are encoded three ways (the ten frames,
// the first frame of each pair, the very first frame alone); the first frame's cost plus the
// cost of one step between neighbours, times the stretch's frames, gives the estimate. A newer
// change supersedes a running estimate. What the sample costs is measured by the benchmark.
#pragma once

#include <stdint.h>

#include "foundation/memory.h"

enum : int32_t {
    ESTIMATE_PAIRS = 5,  // neighbouring frames sampled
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
// The sample's encoded sizes of the last estimate (for tests): the ten frames, the five first
// frames of the pairs, the first frame alone; and the frames the stretch has.
struct estimate_sample {
    int64_t pairs_bytes, firsts_bytes, first_bytes, frames;
};
estimate_sample estimate_last_sample(void);
// Runs an estimate to its end at once (for tests and the benchmark): gives estimate_bytes.
int64_t estimate_now(void);
