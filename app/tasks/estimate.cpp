// The size estimate as a chain of tools run one at a time by polling: five short ffmpeg runs
// write the five pairs of neighbouring frames (the same filters as step 1) into a folder of the
// sample's own, the first frames are copied into two further folders, and the chosen route's own
// command, built for those folders, encodes each. Each pass of the frame loop looks once at the
// running tool. A change of the settings kills the running tool and starts the wait again.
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
    STAGE_IDLE = 0,     // nothing to do (no video, a result, or given up)
    STAGE_WAITING = 1,  // settings changed; starts half a second after the last change
    STAGE_EXTRACT = 2,  // ffmpeg writes pair `step`
    STAGE_ENCODE = 3,   // the route encodes sample `step` (0: the pairs, 1: the first frames, 2: the first)
};

static const double QUIET_MS = 500.0;
static const int32_t SAMPLES = 3;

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
    int64_t result;  // meaningful while known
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

// sample_run.scratch = the folder of sample `which` ("a/", "b/", "c/").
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

static bool prepare_folders(void) {
    mfstr_assign_cstr(&sample_run.folder, frames_path.data ? frames_path.data : "");
    while (sample_run.folder.length > 0 && sample_run.folder.data[sample_run.folder.length - 1] == '/')
        sample_run.folder.length--;
    sample_run.folder.data[sample_run.folder.length] = 0;
    if (sample_run.folder.length == 0) return false;
    mfstr_add_to_end_cstr(&sample_run.folder, "_estimate/");
    if (folder_create(sample_run.folder.data) != 0) return false;
    for (int32_t which = 0; which < SAMPLES; which++) {
        sample_folder(which);
        if (folder_create(sample_run.scratch.data) != 0) return false;
        erase_frames_from_directory(sample_run.scratch.data);
    }
    return true;
}

// ---- The tools ----

static bool start(const char *command) { return task_start(&sample_run.tool, command) == 0; }

// Pair `pair`: two neighbouring frames at the final size, numbered 2 x pair + 1 and + 2.
static bool start_extract(int32_t pair) {
    int64_t length = end_time - start_time;
    double rate = route_frames_rate();
    int64_t frame_ms = rate > 0 ? (int64_t)(1000.0 / rate) : 40;
    int64_t at = start_time + (length * (2 * pair + 1)) / (2 * ESTIMATE_PAIRS);
    if (at > end_time - 2 * frame_ms) at = end_time - 2 * frame_ms;
    if (at < start_time) at = start_time;
    mfstr *c = &sample_run.command;
    mfstr_assign_cstr(c, cmd_ffmpeg_path.data);
    mfstr_add_to_end_cstr(c, " -v error -ss ");
    time_text_append(c, at);
    mfstr_add_to_end_cstr(c, " -i ");
    cmdline_add_quoted(c, video.path.data ? video.path.data : "", -1);
    add_video_stream_choice(c, " ");
    mfstr_add_to_end_cstr(c, " -frames:v 2 -filter:v ");
    add_frames_filters(c);
    mfstr_add_to_end_cstr(c, " -start_number ");
    mfstr_add_to_end_int_forced(c, 2 * pair + 1, 1);
    mfstr_add_to_end_cstr(c, " -y ");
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
    sample_run.sample.pairs_bytes = sample_run.sizes[0];
    sample_run.sample.firsts_bytes = sample_run.sizes[1];
    sample_run.sample.first_bytes = sample_run.sizes[2];
    sample_run.sample.frames = sample_run.frames;
    // One step between neighbours costs what the pairs add to their first frames.
    double step = (double)(sample_run.sizes[0] - sample_run.sizes[1]) / (double)ESTIMATE_PAIRS;
    if (step < 0) step = 0;
    double total = (double)sample_run.sizes[2] + (double)(sample_run.frames > 1 ? sample_run.frames - 1 : 0) * step;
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
    if (sample_run.stage == STAGE_EXTRACT) {
        if (++sample_run.step < ESTIMATE_PAIRS) {
            if (!start_extract(sample_run.step)) give_up();
            return false;
        }
        bool copied = true;
        for (int32_t p = 0; p < ESTIMATE_PAIRS; p++) copied = copied && copy_frame(2 * p + 1, 1, p + 1);
        copied = copied && copy_frame(1, 2, 1);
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
        if (++sample_run.step < SAMPLES) {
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
        sample_run.stage = STAGE_EXTRACT;
        sample_run.step = 0;
        if (!start_extract(0)) give_up();
        return false;
    }
    return advance();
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
