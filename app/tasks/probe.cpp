// Video probing: two ffprobe runs (the general description for the duration, the video streams
// for size and frame rate), the checks, the names, and the reset of the choices for the new video.
// Reading ffprobe's output is app/commands/probe_parse.h; the screen's texts are the editor's.
#include "app/tasks/probe.h"

#include <stdio.h>
#include <string.h>

#include "app/commands/probe_parse.h"
#include "app/model/state.h"
#include "app/model/tool_lines.h"
#include "foundation/cmdline.h"
#include "platform/files.h"
#include "platform/process.h"

static void reset_numbers(void) {
    video.width = video.height = 0;
    video.duration = 0;
    video.fps = 0.0;
    video.stream_index = 0;
    video.variable_rate = 0;
    crop = {0, 0, 0, 0};
    start_time = end_time = seek_time = 0;
}

// Why the last load was refused when ffprobe itself could not be started.
static char tool_refusal[1200];

// Runs one probe; 0 when ffprobe ran, with its text in `out`. When it cannot be started, the line
// that names it and where it was looked for goes into tool_refusal.
static int run_probe(mfstr *out) {
    out->length = 0;
    out->data[0] = 0;
    if (console_execute_command_with_output_silently(cmd.data, out) != 0) {
        printf("Failed to ffprobe! (%s)\n", cmd.data);
        if (!tool_refusal[0]) snprintf(tool_refusal, sizeof tool_refusal, "%s", tool_start_failure_line(cmd.data));
        return 1;
    }
    return 0;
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

const char *probe_refusal(void) { return last_refusal; }

int probe_load_video(const char *path) {
    last_refusal = "";
    tool_refusal[0] = 0;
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
    loaded_clip before = loaded_clip_save();
    mfstr_assign_cstr(&video.path, path);
    reset_numbers();
    bool failed = false;
    mfstr out = mfstr_new(1000);

    cmd.length = 0;
    mfstr_add_to_end_cstr(&cmd, cmd_ffprobe_path.data);
    mfstr_add_to_end_cstr(&cmd, " -hide_banner");
    mfstr_add_to_end_cstr(&cmd, " -i ");
    cmdline_add_quoted(&cmd, video.path.data, video.path.length);
    if (run_probe(&out) != 0) failed = true;
    else video.duration = probe_scan_general_output(out.data, out.length);

    cmd.length = 0;
    mfstr_add_to_end_cstr(&cmd, cmd_ffprobe_path.data);
    mfstr_add_to_end_cstr(&cmd, " -hide_banner");
    mfstr_add_to_end_cstr(&cmd, " -v quiet");
    mfstr_add_to_end_cstr(&cmd, " -select_streams v");
    mfstr_add_to_end_cstr(&cmd, " -show_streams");
    mfstr_add_to_end_cstr(&cmd, " -i ");
    cmdline_add_quoted(&cmd, video.path.data, video.path.length);
    if (run_probe(&out) != 0) failed = true;
    else probe_scan_stream_output(out.data, out.length);
    mfstr_free(&out);

    if (video.width < 1 || video.height < 1) {
        printf("ERROR: Didn't get video size from the file info\n");
        failed = true;
    }
    if (!(video.fps > 0)) {
        printf("ERROR: Didn't find FPS information (avg_frame_rate)\n");
        failed = true;
    }
    if (video.duration < 1) failed = true;
    if (failed) {
        printf("!!! Failed to get the required info for file\n");
        loaded_clip_restore_and_free(&before);
        last_refusal = tool_refusal[0]
                           ? tool_refusal
                           : "That file is not a video this tool can read (no duration, size or frame rate)";
        return 1;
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
    return 0;
}
