// The output's size, estimated before the export: once the settings have stopped changing for
// half a second, a task of the frame loop encodes a small sample of the stretch with the chosen
// route at the final size and works out what the whole stretch would come to. The stretch's
// packets (their sizes and which are keyframes, read without decoding) tell where its frames
// change most: the sample's few short runs of neighbouring frames go there, each starting at a
// keyframe so that almost nothing is decoded that is not used. The route encodes the runs; the
// first run's first frames (its lead, or as many as the encoder takes to settle) stand for the
// file's start, each run's later frames (its steps) for the frames of its part of the stretch,
// scaled by how much that part changes against the run's place, and the keyframes the encoder
// starts by itself cost what the sample's first frame does: together the estimate. The packets
// and the sample's frames are kept while the stretch and the frames' command stay, so that a
// change of the route encodes again without reading the clip; a first estimate of a route whose
// command is ffmpeg's extracts and encodes in one ffmpeg run. A newer change supersedes a running
// estimate. What the sample costs against the export, and how near it comes, are measured by the
// benchmark.
#pragma once

#include <stdint.h>

#include "foundation/memory.h"

enum : int32_t {
    ESTIMATE_RUNS = 2,        // runs of neighbouring frames sampled
    ESTIMATE_RUN_FRAMES = 5,  // frames of each run (fewer in a short stretch)
};

// A packet of the clip's video stream as ffprobe lists it.
struct estimate_packet {
    int64_t us;     // presentation time, microseconds
    int32_t bytes;  // its size
    bool key;       // a keyframe
};
// Where a run of the sample starts: at a keyframe (decoding starts there), or at a time that
// ffmpeg reaches by decoding from the keyframe before it.
struct estimate_place {
    int64_t us;
    bool at_key;
};
// The places of `runs` runs, each `run_us` long, in the stretch [start_us, end_us), from the
// stretch's packets (any order; those outside are passed over): the stretch is cut into `runs`
// parts that hold equal shares of the bytes its frames spend on change (a keyframe counts as a
// typical frame), and each run goes to the free keyframe nearest the middle of its part (by
// those bytes), else to that middle. Without packets the parts are equal in time. In time order.
void estimate_choose_places(const estimate_packet *packets, int32_t count, int64_t start_us, int64_t end_us,
                            int64_t run_us, int32_t runs, estimate_place *out);
// How much the stretch's frames change against those around the places: the mean bytes of the
// stretch's packets that are not keyframes over the mean of those within a quarter of a second of
// each run (each run weighing alike), kept within 1/4 .. 4, of which a fixed share (what a frame
// costs however little it changes) is not scaled; 1 without packets.
double estimate_motion_scale(const estimate_packet *packets, int32_t count, int64_t start_us, int64_t end_us,
                             const estimate_place *places, int32_t runs, int64_t run_us);
// Each run's part of the stretch, cut as estimate_choose_places cuts it (equal shares of the
// bytes spent on change): the share of the stretch's frames the part holds, and how much its
// frames change against those around its run (the mean bytes of its packets that are not
// keyframes over those within a quarter of a second of the run, as estimate_motion_scale keeps
// it). Without packets: equal shares and 1.
void estimate_part_scales(const estimate_packet *packets, int32_t count, int64_t start_us, int64_t end_us,
                          const estimate_place *places, int32_t runs, int64_t run_us, double *share, double *scale);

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
// The sample of the last estimate (for tests and the benchmark): the encoded sizes of all runs'
// frames and of their leads, how many runs of how many frames, the frames the stretch has, where the runs
// started, the motion scale, and what the estimate ran (tools started; whether the packets and
// the frames were read again or kept).
struct estimate_sample {
    int64_t runs_bytes, firsts_bytes;
    int32_t runs, run_frames;
    int64_t frames;
    estimate_place at[ESTIMATE_RUNS];
    double motion_scale;
    int32_t tools;                 // processes the estimate started
    bool read_packets, extracted;  // false: kept from the estimate before
    bool packets_indexed;          // read from the file's own index (MP4, MOV): no tool listed them
    bool leads_encoded;            // the leads were encoded apart (a format whose frames are not read from its bytes)
    int32_t started;               // the first run's frames counted once as the file's start
    int64_t keyframes;             // the keyframes the encoder starts in the stretch (1: only the first)
    double share[ESTIMATE_RUNS], scale[ESTIMATE_RUNS];  // each run's part of the stretch (estimate_part_scales)
};
estimate_sample estimate_last_sample(void);
// Starts an estimate for the current settings without the half second's wait, also when the
// setting size_estimate is off (fitting the output under a size needs one); a result for the same
// commands is kept. estimate_poll advances it.
void estimate_begin_now(void);
// Forgets the kept packets and frames: the next estimate reads the clip again (as after loading
// another clip).
void estimate_forget(void);
// Stops a running estimate and deletes the sample's files (its frames and encoded samples).
void estimate_remove_sample(void);
// Runs an estimate to its end at once (for tests and the benchmark): gives estimate_bytes.
int64_t estimate_now(void);
// Whether a first estimate of a route whose command is ffmpeg's extracts the frames and encodes
// them in one ffmpeg run (true; false runs the two apart, as the tests compare them).
extern bool estimate_in_one_run;
// That run's command from the extraction command and the route's command for the frames it
// stores, into `out`. False, `out` untouched, for commands not of the shape the program's own
// builders write (an option it does not know, another input, filters it cannot join).
bool estimate_one_run_command(const char *extract, const char *route, mfstr *out);
