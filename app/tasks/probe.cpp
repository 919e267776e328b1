// Video probing: two ffprobe runs (the general description for the duration, the video streams
// for size and frame rate), the checks, the names, and the reset of the choices for the new video.
// Reading ffprobe's output is app/commands/probe_parse.h; the screen's texts are the editor's.
#include "app/tasks/probe.h"

#include <stdio.h>
#include <string.h>

#include "app/commands/probe_parse.h"
#include "app/model/state.h"
#include "app/model/tool_lines.h"
#include "app/tasks/task.h"
#include "foundation/cmdline.h"
#include "platform/files.h"
#include "platform/process.h"

static void reset_numbers(void) {
    video.width = video.height = 0;
    video.duration = 0;
    video.fps = 0.0;
    video.stream_index = 0;
    video.variable_rate = 0;
    video.start_us = 0;
    crop = {0, 0, 0, 0};
    start_time = end_time = seek_time = 0;
}

// What load_video changes before it knows whether the file is a video; put back when it is not,
// so that a refused file leaves the loaded clip, its stretch and its crop as they were.
struct loaded_clip {
    video_info numbers;  // path and name not included: their texts are kept in `path`
    crop_rect crop;
    int64_t start_time, end_time, seek_time;
    mfstr path;
};

static loaded_clip loaded_clip_save(void) {
    loaded_clip c;
    c.numbers = video;
    c.numbers.path = mfstr{};
    c.numbers.name = mfstr{};
    c.crop = crop;
    c.start_time = start_time;
    c.end_time = end_time;
    c.seek_time = seek_time;
    c.path = mfstr_new(video.path.length + 1);
    if (video.path.data) mfstr_add_to_end(&c.path, video.path.length, video.path.data);
    return c;
}

static void loaded_clip_restore_and_free(loaded_clip *c) {
    mfstr path = video.path, name = video.name;
    video = c->numbers;
    video.path = path;
    video.name = name;
    mfstr_assign(&video.path, c->path.length, c->path.data);
    crop = c->crop;
    start_time = c->start_time;
    end_time = c->end_time;
    seek_time = c->seek_time;
    mfstr_free(&c->path);
}

static const char *last_refusal = "";

// Why the last load was refused when ffprobe itself could not be started.
static char tool_refusal[1200];

const char *probe_refusal(void) { return last_refusal; }

// The probe under way: the general probe, then the stream probe, each its own ffprobe run.
enum probe_stage : uint8_t {
    PROBE_IDLE = 0,
    PROBE_GENERAL = 1,
    PROBE_STREAMS = 2,
};

// The loaded clip is left alone while ffprobe runs (the editor goes on showing and using it);
// the probe's findings replace it in one step at the end.
static struct {
    probe_stage stage;
    task_tool tool;
    mfstr path;        // the file being probed
    int64_t duration;  // from the general probe
    int64_t start_us;  // and the file's first time stamp
    bool failed, timed_out;
    int result;  // of the last probe: 0 loaded, 1 refused
    double began_ms;
} pr = {PROBE_IDLE, {}, {}, 0, 0, false, false, 1, 0};

static void probe_command(bool streams) {
    cmd.length = 0;
    mfstr_add_to_end_cstr(&cmd, cmd_ffprobe_path.data);
    mfstr_add_to_end_cstr(&cmd, " -hide_banner");
    if (streams) {
        mfstr_add_to_end_cstr(&cmd, " -v quiet");
        mfstr_add_to_end_cstr(&cmd, " -select_streams v");
        mfstr_add_to_end_cstr(&cmd, " -show_streams");
    }
    mfstr_add_to_end_cstr(&cmd, " -i ");
    cmdline_add_quoted(&cmd, pr.path.data, pr.path.length);
}

// Starts a probe run; false (with the line printed) when ffprobe could not be started.
static bool start_probe(bool streams) {
    probe_command(streams);
    if (task_start(&pr.tool, cmd.data) != 0) {
        printf("Failed to ffprobe! (%s)\n", cmd.data);
        if (!tool_refusal[0]) snprintf(tool_refusal, sizeof tool_refusal, "%s", tool_start_failure_line(cmd.data));
        return false;
    }
    return true;
}

// The probe is over: the findings (the stream probe's text in `streams`, null when it gave none)
// become the loaded video when they describe one (names, still, stretch); otherwise what was
// loaded is put back.
static void probe_end(const mfstr *streams) {
    pr.stage = PROBE_IDLE;
    loaded_clip before = loaded_clip_save();
    mfstr_assign(&video.path, pr.path.length, pr.path.data);
    reset_numbers();
    video.duration = pr.duration;
    video.start_us = pr.start_us;
    if (streams) probe_scan_stream_output(streams->data ? streams->data : "", streams->length);
    if (!pr.timed_out) {
        if (video.width < 1 || video.height < 1) {
            printf("ERROR: Didn't get video size from the file info\n");
            pr.failed = true;
        }
        if (!(video.fps > 0)) {
            printf("ERROR: Didn't find FPS information (avg_frame_rate)\n");
            pr.failed = true;
        }
        if (video.duration < 1) pr.failed = true;
    }
    if (pr.failed && !pr.timed_out) {
        printf("!!! Failed to get the required info for file\n");
        last_refusal = tool_refusal[0]
                           ? tool_refusal
                           : "That file is not a video this tool can read (no duration, size or frame rate)";
    }
    if (pr.failed) {
        loaded_clip_restore_and_free(&before);
        pr.result = 1;
        fflush(stdout);
        return;
    }
    mfstr_free(&before.path);

    // Names: the file name without its extension; a name that is only an extension is
    // "Unnamed", and a file name without any "." is used whole.
    const char *p = video.path.data;
    int32_t len = video.path.length;
    int32_t name_start = 0;
    for (int32_t i = len - 1; i >= 0; i--)
        if (p[i] == '/') {
            name_start = i + 1;
            break;
        }
    int32_t name_end = len;
    for (int32_t i = len - 1; i >= name_start; i--)
        if (p[i] == '.') {
            name_end = i;
            break;
        }
    if (name_end == name_start) {
        mfstr_assign(&video.name, 7, "Unnamed");
        mfstr_assign(&output_name, 6, "Output");
    } else {
        mfstr_assign(&video.name, name_end - name_start, p + name_start);
        mfstr_assign(&output_name, video.name.length, video.name.data);
    }

    get_new_thumb = 1;
    end_time = video.duration;
    pr.result = 0;
}

int probe_begin(const char *path) {
    if (pr.stage != PROBE_IDLE) probe_cancel();
    last_refusal = "";
    tool_refusal[0] = 0;
    pr.result = 1;
    if (strchr(path, '\n')) {
        printf("Drop one video at a time\n");
        last_refusal = "Drop one video at a time";
        return 1;
    }
    if (!fs_does_file_exist(path)) {
        printf("File doesn't exist! (%s)\n", path);
        last_refusal = "That file does not exist";
        return 1;
    }
    if (!pr.path.data) pr.path = mfstr_new(300);
    mfstr_assign_cstr(&pr.path, path);
    pr.duration = pr.start_us = 0;
    pr.failed = pr.timed_out = false;
    pr.began_ms = task_clock_ms();
    if (start_probe(false)) pr.stage = PROBE_GENERAL;
    else if (start_probe(true)) {
        pr.failed = true;  // the general probe gave nothing; the stream probe still runs, as before
        pr.stage = PROBE_STREAMS;
    } else {
        pr.failed = true;
        probe_end(nullptr);
        return 1;
    }
    return 0;
}

bool probe_poll(int32_t timeout_ms) {
    if (pr.stage == PROBE_IDLE) return true;
    if (task_clock_ms() - pr.began_ms > PROBE_TIME_LIMIT_MS) {
        task_stop(&pr.tool);
        printf("ffprobe did not answer within %d seconds (%s)\n", PROBE_TIME_LIMIT_MS / 1000, pr.path.data);
        last_refusal = "ffprobe did not answer within 10 seconds: the file was not loaded, the clip before it stays";
        pr.failed = pr.timed_out = true;
        probe_end(nullptr);
        return true;
    }
    if (!task_poll(&pr.tool, timeout_ms)) return false;
    const mfstr *out = &pr.tool.output;
    if (pr.stage == PROBE_GENERAL) {
        pr.duration = probe_scan_general_output(out->data ? out->data : "", out->length);
        pr.start_us = probe_scan_general_start(out->data ? out->data : "", out->length);
        if (!start_probe(true)) {
            pr.failed = true;
            probe_end(nullptr);
            return true;
        }
        pr.stage = PROBE_STREAMS;
        return false;
    }
    probe_end(out);
    return true;
}

bool probe_running(void) { return pr.stage != PROBE_IDLE; }

int probe_result(void) { return pr.result; }

void probe_cancel(void) {
    if (pr.stage == PROBE_IDLE) return;
    task_stop(&pr.tool);
    pr.failed = true;
    last_refusal = "Loading was stopped";
    pr.stage = PROBE_IDLE;
    pr.result = 1;
}

int32_t probe_wait_ms(void) { return pr.stage != PROBE_IDLE ? 10 : 0; }

int probe_load_video(const char *path) {
    if (probe_begin(path) != 0) return 1;
    while (!probe_poll(100)) {}
    return probe_result();
}
