// The preview still: ffmpeg extracts the frame at seek_time (at the clip's very end, its last
// frame), scaled to fit the preview box, into thumb_path, in the background; once it has ended
// with status 0 the file is decoded into thumb_image. The old still file is removed first, so a
// failed extraction leaves the preview empty instead of showing a frame of another time.
#include "app/thumb.h"

#include <math.h>
#include <stdio.h>
#include <string.h>

#include "app/commands.h"
#include "app/screen/screen.h"
#include "app/state.h"
#include "foundation/cmdline.h"
#include "platform/files.h"
#include "platform/process.h"

image thumb_image;

// The time the still is taken at: seek_time, except within the clip's last frame, where there is
// no frame left to decode at the end itself; there it is the start of the last frame (the frame's
// length rounded up to a whole millisecond), never before 0.
static int64_t still_time(void) {
    int64_t t = seek_time;
    if (!(video.fps > 0)) return t;
    double frame_ms = 1000.0 / video.fps;
    int64_t last = video.duration - (frame_ms < 1e9 ? (int64_t)ceil(frame_ms) : video.duration);
    if (last < 0) last = 0;
    return t > last ? last : t;
}

void build_thumb_command(mfstr *out, int32_t inner_w, int32_t inner_h) {
    if (inner_w < 10) inner_w = 10;
    if (inner_h < 10) inner_h = 10;
    out->length = 0;
    if (out->data) out->data[0] = 0;
    mfstr_add_to_end_cstr(out, cmd_ffmpeg_path.data);
    mfstr_add_to_end_cstr(out, " -ss ");
    time_text_append(out, still_time());
    mfstr_add_to_end_cstr(out, " -i ");
    cmdline_add_quoted(out, video.path.data ? video.path.data : "", -1);
    add_video_stream_choice(out, " ");
    mfstr_add_to_end_cstr(out, " -frames:v 1");
    mfstr_add_to_end_cstr(out, " -vf scale=w=");
    mfstr_add_to_end_int_forced(out, inner_w, 0);
    mfstr_add_to_end_cstr(out, ":h=");
    mfstr_add_to_end_int_forced(out, inner_h, 0);
    mfstr_add_to_end_cstr(out, ":force_original_aspect_ratio=decrease");
    // ffmpeg reads a "%" in an image file name as a frame-number pattern; -update 1 makes it
    // write the one still under its name as it stands.
    if (thumb_path.data && strchr(thumb_path.data, '%')) mfstr_add_to_end_cstr(out, " -update 1");
    mfstr_add_to_end_cstr(out, " -y ");
    cmdline_add_quoted(out, thumb_path.data, thumb_path.length);
}

// Truncates toward zero into 32 bits; anything out of range gives 0.
static int32_t to_int(double x) {
    if (!(x > -2147483648.0 && x < 2147483648.0)) return 0;
    return (int32_t)x;
}

// ---- The still as a task ----

// One still at a time: a request while one runs marks that one superseded; when it ends its result
// is dropped and the newest request starts (built then, from the seek position and layout of then).
static process_captured tool;
static bool tool_running = false;
static bool wanted = false;  // a request waits for the running still to end
static mfstr tool_output;

static void start_still(void) {
    wanted = false;
    int32_t inner_w = 10, inner_h = 10;
    sui_node *node = sui_find_node_by_id(&ui, UI_NODE_ID_VIDEOPRV);
    if (node) {
        inner_w = to_int((double)(node->w - node->padding[SUI_LEFT] - node->padding[SUI_RIGHT]));
        inner_h = to_int((double)(node->h - node->padding[SUI_UP] - node->padding[SUI_DOWN]));
    }
    build_thumb_command(&cmd, inner_w, inner_h);

    // A still left from an earlier extraction must not stand in for this one.
    if (fs_does_file_exist(thumb_path.data)) fs_delete_file(thumb_path.data);
    if (!tool_output.data) tool_output = mfstr_new(1000);
    mfstr_clear(&tool_output);
    tool_running = process_start_captured(&tool, cmd.data) == 0;
}

// The still's tool has ended with `status`: decodes what it wrote, or empties the preview.
static void take_still(int status) {
    image_free(&thumb_image);
    if (status == 0 && fs_does_file_exist(thumb_path.data) && image_load(&thumb_image, thumb_path.data) == 0) {
        image_rgba8_to_bgra8(&thumb_image);
    } else {
        image_free(&thumb_image);
        printf("FAILED TO LOAD IMAGE DANGAR\n");
        fflush(stdout);
    }
    update_window = true;
}

void thumb_request(void) {
    if (tool_running) {
        wanted = true;
        return;
    }
    start_still();
    if (!tool_running) take_still(-1);  // could not start: the runner has said why
}

int thumb_poll(int32_t timeout_ms) {
    if (!tool_running) return 0;
    if (!process_poll(&tool, &tool_output, timeout_ms)) return 0;
    tool_running = false;
    if (wanted) {  // superseded: its still is of an older position
        thumb_request();
        return tool_running ? 0 : 1;
    }
    take_still(process_exit_status(&tool));
    return 1;
}

bool thumb_pending(void) { return tool_running || wanted; }

int32_t thumb_tool_pid(void) { return tool_running ? tool.pid : 0; }

void thumb_finish(void) {
    while (thumb_pending()) thumb_poll(50);
}

void thumb_cancel(void) {
    if (tool_running) process_kill(&tool);
    tool_running = false;
    wanted = false;
}

void get_thumb(void) {
    thumb_request();
    thumb_finish();
}

thumb_origin get_thumb_origin(const sui_node *node) {
    thumb_origin o;
    o.x = to_int((double)node->w * 0.5 - (double)thumb_image.w * 0.5);
    o.y = to_int((double)node->h * 0.5 - (double)thumb_image.h * 0.5);
    return o;
}

thumb_crop_bounds get_thumb_crop_bounds(void) {
    thumb_crop_bounds b = {0, 0, 0, 0};
    if (video.width < 1 || video.height < 1) return b;
    float tw = (float)thumb_image.w, th = (float)thumb_image.h;
    float vw = (float)video.width, vh = (float)video.height;
    b.left = (float)crop.x / vw * tw;
    b.top = (float)crop.y / vh * th;
    b.right = (float)(crop.w + crop.x) / vw * tw;
    b.bottom = (float)(crop.h + crop.y) / vh * th;
    return b;
}
