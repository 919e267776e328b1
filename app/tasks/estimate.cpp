// The size estimate as a chain of tools run one at a time by polling: ffprobe names the keyframe
// at or before each of the sample's places in the stretch (a seek and one packet each, nothing
// decoded), one ffmpeg run decodes a short run of frames from each of those keyframes (one decoder
// thread, so that nothing is decoded ahead and thrown away) through the same filters as step 1
// into a folder of the sample's own, the first frame of each run is copied into a second folder,
// and the chosen route's own command, built for those folders, encodes each. Each pass of the
// frame loop looks once at the running tool. A change of the settings kills the running tool and
// starts the wait again.
#include "app/tasks/estimate.h"

#include <stdio.h>
#include <string.h>

#include "app/commands/commands.h"
#include "app/commands/routes.h"
#include "app/model/state.h"
#include "app/model/time_text.h"
#include "app/tasks/export.h"
#include "app/tasks/task.h"
#include "foundation/cmdline.h"
#include "platform/files.h"

enum estimate_stage : uint8_t {
    STAGE_IDLE = 0,       // nothing to do (no video, a result, or given up)
    STAGE_WAITING = 1,    // settings changed; starts half a second after the last change
    STAGE_KEYFRAMES = 2,  // ffprobe names the keyframe before each place
    STAGE_EXTRACT = 3,    // ffmpeg writes the runs of frames
    STAGE_ENCODE = 4,     // the route encodes sample `step` (0: the runs, 1: their first frames)
};

static const double QUIET_MS = 500.0;
static const int32_t SAMPLES = 2;

struct estimate_task {
    estimate_stage stage;
    double changed_at;
    int32_t step;
    task_tool tool;  // the running step's tool
    mfstr folder;    // frames_path without its "/" + "_estimate/"
    mfstr command, scratch;
    mfstr encoded_path;              // the file the route writes for the running sample
    mfstr signature, signature_now;  // the two commands the estimate is for, and those of now
    int64_t sizes[SAMPLES];
    int64_t frames;
    int32_t runs, run_frames;      // the runs sampled and the frames of each
    int32_t lead;                  // the frames at the start of each run that sample b holds
    int64_t at_ms[ESTIMATE_RUNS];  // where each run starts (a keyframe where there is one)
    int64_t result;                // meaningful while known
    bool known;
    estimate_sample sample;
};

static estimate_task sample_run = {};

static void ensure_strings(void) {
    if (!sample_run.folder.data) sample_run.folder = mfstr_new(256);
    if (!sample_run.command.data) sample_run.command = mfstr_new(1024);
    if (!sample_run.scratch.data) sample_run.scratch = mfstr_new(1024);
    if (!sample_run.encoded_path.data) sample_run.encoded_path = mfstr_new(1024);
    if (!sample_run.signature.data) sample_run.signature = mfstr_new(1024);
    if (!sample_run.signature_now.data) sample_run.signature_now = mfstr_new(1024);
}

static void kill_tool(void) { task_stop(&sample_run.tool); }

void estimate_settings_changed(void) {
    // What the export would run stands for the settings: unchanged commands keep the estimate.
    ensure_strings();
    build_frames_command(&sample_run.signature_now);
    mfstr_add_to_end_cstr(&sample_run.signature_now, "\n");
    build_route_command(output_route, &sample_run.scratch);
    mfstr_add_to_end(&sample_run.signature_now, sample_run.scratch.length, sample_run.scratch.data);
    if (sample_run.stage != STAGE_IDLE || sample_run.known) {
        if (sample_run.signature.length == sample_run.signature_now.length &&
            memcmp(sample_run.signature.data, sample_run.signature_now.data, (size_t)sample_run.signature.length) == 0)
            return;
    }
    mfstr_assign(&sample_run.signature, sample_run.signature_now.length, sample_run.signature_now.data);
    kill_tool();
    sample_run.known = false;
    bool loaded = size_estimate && video.path.data && video.path.length > 0 && video.duration > 0;
    sample_run.stage = loaded ? STAGE_WAITING : STAGE_IDLE;
    sample_run.changed_at = task_clock_ms();
}

void estimate_begin_now(void) {
    bool setting = size_estimate;
    size_estimate = true;
    estimate_settings_changed();
    size_estimate = setting;
    if (sample_run.stage == STAGE_WAITING) sample_run.changed_at = task_clock_ms() - QUIET_MS;
}

void estimate_cancel(void) {
    kill_tool();
    sample_run.known = false;
    sample_run.stage = STAGE_IDLE;
}

bool estimate_pending(void) { return sample_run.stage != STAGE_IDLE; }
int32_t estimate_wait_ms(void) { return estimate_pending() ? 10 : 0; }
int64_t estimate_bytes(void) { return sample_run.known ? sample_run.result : -1; }
estimate_sample estimate_last_sample(void) { return sample_run.sample; }

void estimate_text_for(mfstr *out, int64_t bytes) {
    char text[48];
    double b = (double)bytes;
    if (b >= 999500.0) snprintf(text, sizeof text, "\xE2\x89\x88 %.1f MB", b / 1e6);
    else if (b >= 999.5) snprintf(text, sizeof text, "\xE2\x89\x88 %.0f kB", b / 1e3);
    else snprintf(text, sizeof text, "\xE2\x89\x88 %lld B", (long long)(bytes > 0 ? bytes : 0));
    mfstr_add_to_end_cstr(out, text);
}

void estimate_append_text(mfstr *out) {
    if (sample_run.known) estimate_text_for(out, sample_run.result);
}

// ---- Where the sample lives ----

// sample_run.scratch = the folder of sample `which` ("a/", "b/").
static void sample_folder(int32_t which) {
    mfstr_assign_cstr(&sample_run.scratch, sample_run.folder.data);
    char sub[3] = {(char)('a' + which), '/', 0};
    mfstr_add_to_end_cstr(&sample_run.scratch, sub);
}

// sample_run.scratch = frame file `number` of sample `which`.
static void frame_file(int32_t which, int32_t number) {
    sample_folder(which);
    char name[40];
    snprintf(name, sizeof name, "frame_%0*d.png", (int)frame_number_digits(), (int)number);
    mfstr_add_to_end_cstr(&sample_run.scratch, name);
}

// sample_run.folder = the sample's folder; false when there is no frames folder to put it beside.
static bool sample_folder_name(void) {
    mfstr_assign_cstr(&sample_run.folder, frames_path.data ? frames_path.data : "");
    while (sample_run.folder.length > 0 && sample_run.folder.data[sample_run.folder.length - 1] == '/')
        sample_run.folder.length--;
    sample_run.folder.data[sample_run.folder.length] = 0;
    if (sample_run.folder.length == 0) return false;
    mfstr_add_to_end_cstr(&sample_run.folder, "_estimate/");
    return true;
}

static bool prepare_folders(void) {
    if (!sample_folder_name()) return false;
    if (folder_create(sample_run.folder.data) != 0) return false;
    for (int32_t which = 0; which < SAMPLES; which++) {
        sample_folder(which);
        if (folder_create(sample_run.scratch.data) != 0) return false;
        erase_frames_from_directory(sample_run.scratch.data);
    }
    return true;
}

// ---- The places ----

// How many runs of how many frames the stretch's `frames` give: ESTIMATE_RUNS runs of
// ESTIMATE_RUN_FRAMES where it holds them, shorter runs in a short stretch (one run of one frame
// for a one-frame stretch).
static void choose_runs(int64_t frames) {
    sample_run.run_frames = ESTIMATE_RUN_FRAMES;
    sample_run.runs = ESTIMATE_RUNS;
    while (sample_run.run_frames > 1 && (int64_t)sample_run.runs * sample_run.run_frames > frames)
        sample_run.run_frames--;
    if (frames < 2) sample_run.runs = 1;
    // The first step after a run's start costs more than the steps after it (an encoder that
    // looks at the frames around has not yet seen any); sample b holds each run's first two frames
    // so that the steps after them are measured apart.
    sample_run.lead = sample_run.run_frames >= 3 ? 2 : sample_run.run_frames - 1;
}

// The place of run `run` before keyframes are known: the middles of equal parts of the stretch,
// kept far enough from its end for the run.
static int64_t place_of(int32_t run) {
    int64_t length = end_time - start_time;
    double rate = route_frames_rate();
    int64_t run_ms = rate > 0 ? (int64_t)(sample_run.run_frames * 1000.0 / rate) + 1 : 100;
    int64_t at = start_time + (length * (2 * run + 1)) / (2 * sample_run.runs);
    if (at > end_time - run_ms) at = end_time - run_ms;
    if (at < start_time) at = start_time;
    return at;
}

// Appends a time in seconds with three decimals, rounded up to the millisecond: a seek to a
// keyframe's time must not land before it (ffmpeg would then decode from the keyframe before).
static void add_seconds_up(mfstr *c, double seconds) {
    int64_t ms = (int64_t)(seconds * 1000.0);
    if ((double)ms < seconds * 1000.0 - 1e-6) ms++;
    char text[40];
    snprintf(text, sizeof text, "%lld.%03lld", (long long)(ms / 1000), (long long)(ms % 1000));
    mfstr_add_to_end_cstr(c, text);
}

static bool start(const char *command) { return task_start(&sample_run.tool, command) == 0; }

// ffprobe: for each place, a seek there and the first packet after it, which is the keyframe at
// or before the place.
static bool start_keyframes(void) {
    mfstr *c = &sample_run.command;
    mfstr_assign_cstr(c, cmd_ffprobe_path.data);
    mfstr_add_to_end_cstr(c, " -v error -select_streams v:");
    mfstr_add_to_end_int_forced(c, video.stream_index > 0 ? video.stream_index : 0, 1);
    mfstr_add_to_end_cstr(c, " -show_entries packet=pts_time,flags -of csv=p=0 -read_intervals ");
    mfstr intervals = mfstr_new(200);
    for (int32_t r = 0; r < sample_run.runs; r++) {
        if (r > 0) mfstr_add_to_end_cstr(&intervals, ",");
        add_seconds_up(&intervals, (double)place_of(r) / 1000.0);
        mfstr_add_to_end_cstr(&intervals, "%+#1");
    }
    cmdline_add_quoted(c, intervals.data, intervals.length);
    mfstr_free(&intervals);
    mfstr_add_to_end_cstr(c, " ");
    cmdline_add_quoted(c, video.path.data ? video.path.data : "", -1);
    return start(c->data);
}

// Reads ffprobe's lines ("<pts_time>,K_" for a keyframe) into the runs' places: a keyframe inside
// the stretch, far enough from its end, is taken; otherwise the place stays (ffmpeg then decodes
// from the keyframe before it). Places are kept in order and apart.
static void read_keyframes(void) {
    const char *text = sample_run.tool.output.data ? sample_run.tool.output.data : "";
    int32_t run = 0;
    int64_t last = -1;
    for (const char *line = text; *line && run < sample_run.runs;) {
        const char *end = strchr(line, '\n');
        if (!end) end = line + strlen(line);
        double t = 0;
        char flags[8] = {0};
        int64_t place = place_of(run);
        if (sscanf(line, "%lf,%7s", &t, flags) == 2 && flags[0] == 'K') {
            int64_t key = (int64_t)(t * 1000.0 + 0.999);
            if (key >= start_time && key <= place && key > last) place = key;
        }
        sample_run.at_ms[run] = place > last ? place : place_of(run);
        last = sample_run.at_ms[run];
        run++;
        line = *end ? end + 1 : end;
    }
    for (; run < sample_run.runs; run++) sample_run.at_ms[run] = place_of(run);
}

// One ffmpeg run: each run's frames from its own reading of the clip (seeking to its place and
// reading no further than the run), through step 1's filters, cut to the run's frames and joined,
// numbered from 1 into sample a.
static bool start_extract(void) {
    mfstr *c = &sample_run.command;
    double rate = route_frames_rate();
    double run_seconds = (rate > 0 ? (sample_run.run_frames + 0.5) / rate : 0.2);
    mfstr_assign_cstr(c, cmd_ffmpeg_path.data);
    mfstr_add_to_end_cstr(c, " -v error");
    for (int32_t r = 0; r < sample_run.runs; r++) {
        mfstr_add_to_end_cstr(c, " -threads 1 -ss ");
        add_seconds_up(c, (double)sample_run.at_ms[r] / 1000.0);
        mfstr_add_to_end_cstr(c, " -t ");
        add_seconds_up(c, run_seconds);
        mfstr_add_to_end_cstr(c, " -i ");
        cmdline_add_quoted(c, video.path.data ? video.path.data : "", -1);
    }
    mfstr graph = mfstr_new(400);
    for (int32_t r = 0; r < sample_run.runs; r++) {
        char in[40];
        snprintf(in, sizeof in, "[%d:v:%d]", (int)r, (int)(video.stream_index > 0 ? video.stream_index : 0));
        mfstr_add_to_end_cstr(&graph, in);
        add_frames_filters(&graph);
        snprintf(in, sizeof in, ",trim=end_frame=%d[r%d];", (int)sample_run.run_frames, (int)r);
        mfstr_add_to_end_cstr(&graph, in);
    }
    for (int32_t r = 0; r < sample_run.runs; r++) {
        char in[16];
        snprintf(in, sizeof in, "[r%d]", (int)r);
        mfstr_add_to_end_cstr(&graph, in);
    }
    char tail[64];
    // The joined runs are retimed frame after frame: the gap between two runs would otherwise be
    // filled with copies of a frame at the constant rate the frames are written at.
    snprintf(tail, sizeof tail, "concat=n=%d:v=1:a=0,setpts=N/FRAME_RATE/TB", (int)sample_run.runs);
    mfstr_add_to_end_cstr(&graph, tail);
    mfstr_add_to_end_cstr(c, " -filter_complex ");
    cmdline_add_quoted(c, graph.data, graph.length);
    mfstr_free(&graph);
    add_frames_encoding(c, " ");
    mfstr_add_to_end_cstr(c, " -start_number 1 -y ");
    // The frames' pattern; a "%" of the folder is doubled so that ffmpeg reads it as itself.
    sample_folder(0);
    mfstr target = mfstr_new(sample_run.scratch.length * 2 + 32);
    for (int32_t i = 0; i < sample_run.scratch.length; i++) {
        mfstr_add_to_end(&target, 1, sample_run.scratch.data + i);
        if (sample_run.scratch.data[i] == '%') mfstr_add_to_end(&target, 1, "%");
    }
    char pattern[32];
    snprintf(pattern, sizeof pattern, "frame_%%0%dd.png", (int)frame_number_digits());
    mfstr_add_to_end_cstr(&target, pattern);
    cmdline_add_quoted(c, target.data, target.length);
    mfstr_free(&target);
    return start(c->data);
}

// Copies frame `from` of sample a to frame `to` of sample `which`.
static bool copy_frame(int32_t from, int32_t which, int32_t to) {
    frame_file(0, from);
    file f = fs_read_entire_file(sample_run.scratch.data);
    if (!f.data) return false;
    frame_file(which, to);
    int r = fs_write_entire_file(sample_run.scratch.data, f.data, (int32_t)f.size);
    file_free(&f);
    return r == 0;
}

// The route's own command for sample `which`, writing sample_run.encoded_path.
static bool start_encode(int32_t which) {
    sample_folder(which);
    mfstr folder = mfstr_new(sample_run.scratch.length + 1);
    mfstr_add_to_end(&folder, sample_run.scratch.length, sample_run.scratch.data);
    mfstr name = mfstr_new(16);
    mfstr_add_to_end_cstr(&name, "sample");
    // The route builders read these globals; they point at the sample while the command is made.
    mfstr saved_frames = frames_path, saved_path = output_path, saved_name = output_name;
    frames_path = folder;
    output_path = sample_run.folder;
    output_name = name;
    build_route_command(output_route, &sample_run.scratch);
    frames_path = saved_frames;
    output_path = saved_path;
    output_name = saved_name;
    route_expand_wildcards(sample_run.scratch.data, &sample_run.command);
    mfstr_assign_cstr(&sample_run.encoded_path, sample_run.folder.data);
    mfstr_add_to_end_cstr(&sample_run.encoded_path, "sample");
    mfstr_add_to_end_cstr(&sample_run.encoded_path, route_info_of(output_route)->extension);
    if (fs_does_file_exist(sample_run.encoded_path.data)) fs_delete_file(sample_run.encoded_path.data);
    mfstr_free(&folder);
    mfstr_free(&name);
    return start(sample_run.command.data);
}

static void give_up(void) {
    kill_tool();
    sample_run.stage = STAGE_IDLE;
    sample_run.known = false;
}

static void finish(void) {
    sample_run.sample.runs_bytes = sample_run.sizes[0];
    sample_run.sample.firsts_bytes = sample_run.sizes[1];
    sample_run.sample.runs = sample_run.runs;
    sample_run.sample.run_frames = sample_run.run_frames;
    sample_run.sample.frames = sample_run.frames;
    // The lead of a run (its first frame and the first step) costs what sample b costs per run;
    // every later step what the runs add to their leads, per step.
    double lead = sample_run.lead > 0 ? (double)sample_run.sizes[1] / (double)sample_run.runs : 0;
    int64_t steps = (int64_t)sample_run.runs * (sample_run.run_frames - sample_run.lead);
    double step = (double)(sample_run.sizes[0] - (sample_run.lead > 0 ? sample_run.sizes[1] : 0)) / (double)steps;
    if (step < 0) step = 0;
    int64_t rest = sample_run.frames > sample_run.lead ? sample_run.frames - sample_run.lead : 0;
    double total = lead + (double)rest * step;
    sample_run.result = (int64_t)(total + 0.5);
    sample_run.known = true;
    sample_run.stage = STAGE_IDLE;
}

// Moves on once the running tool has ended. True when the estimate became known.
static bool advance(void) {
    if (sample_run.tool.running) {
        if (!task_poll(&sample_run.tool, 0)) return false;
        if (sample_run.tool.status != 0) {
            give_up();
            return false;
        }
    }
    if (sample_run.stage == STAGE_KEYFRAMES) {
        read_keyframes();
        sample_run.stage = STAGE_EXTRACT;
        if (!start_extract()) give_up();
        return false;
    }
    if (sample_run.stage == STAGE_EXTRACT) {
        bool copied = true;
        for (int32_t r = 0; r < sample_run.runs; r++)
            for (int32_t f = 0; f < sample_run.lead; f++)
                copied = copied && copy_frame(r * sample_run.run_frames + 1 + f, 1, r * sample_run.lead + 1 + f);
        if (!copied) {
            give_up();
            return false;
        }
        sample_run.stage = STAGE_ENCODE;
        sample_run.step = 0;
        if (!start_encode(0)) give_up();
        return false;
    }
    if (sample_run.stage == STAGE_ENCODE) {
        int64_t size = -1, modified = 0;
        if (fs_get_file_stamp(sample_run.encoded_path.data, &size, &modified) != 0 || size <= 0) {
            give_up();
            return false;
        }
        sample_run.sizes[sample_run.step] = size;
        // Runs of one frame have no lead of their own to encode.
        if (++sample_run.step < SAMPLES && sample_run.lead > 0) {
            if (!start_encode(sample_run.step)) give_up();
            return false;
        }
        finish();
        return true;
    }
    return false;
}

static bool step(void);

bool estimate_poll(void) {
    if (sample_run.stage == STAGE_IDLE) return false;
    step();
    return sample_run.stage == STAGE_IDLE;  // known now, or given up: the shown line changes
}

static bool step(void) {
    if (sample_run.stage == STAGE_WAITING) {
        if (task_clock_ms() - sample_run.changed_at < QUIET_MS) return false;
        ensure_strings();
        sample_run.frames = frames_expected_for_stretch();
        if (!video.path.data || video.path.length == 0 || sample_run.frames <= 0 || !prepare_folders()) {
            give_up();
            return false;
        }
        choose_runs(sample_run.frames);
        sample_run.stage = STAGE_KEYFRAMES;
        sample_run.step = 0;
        if (!start_keyframes()) give_up();
        return false;
    }
    return advance();
}

void estimate_remove_sample(void) {
    estimate_cancel();
    ensure_strings();
    if (!sample_folder_name() || !folder_exists(sample_run.folder.data)) return;
    for (int32_t which = 0; which < SAMPLES; which++) {
        sample_folder(which);
        if (folder_exists(sample_run.scratch.data)) erase_frames_from_directory(sample_run.scratch.data);
    }
    for (int32_t route = 0; route < ROUTE_COUNT; route++) {
        mfstr_assign_cstr(&sample_run.scratch, sample_run.folder.data);
        mfstr_add_to_end_cstr(&sample_run.scratch, "sample");
        mfstr_add_to_end_cstr(&sample_run.scratch, route_info_of(route)->extension);
        if (fs_does_file_exist(sample_run.scratch.data)) fs_delete_file(sample_run.scratch.data);
    }
}

int64_t estimate_now(void) {
    if (sample_run.stage == STAGE_IDLE && !sample_run.known) estimate_settings_changed();
    sample_run.changed_at = task_clock_ms() - QUIET_MS;
    while (sample_run.stage != STAGE_IDLE) {
        step();
        if (sample_run.tool.running) task_poll(&sample_run.tool, 20);
    }
    return estimate_bytes();
}
