// The preview still: ffmpeg extracts the frame at seek_time (at the clip's very end, its last
// frame), scaled to fit the preview box, into thumb_path; the file is decoded into thumb_image. The old still file is removed first, so a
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
#include "platform/system.h"

image thumb_image;

static void add_text(mfstr *s, const char *text) { mfstr_add_to_end(s, (int32_t)strlen(text), text); }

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
    add_text(out, cmd_ffmpeg_path.data);
    add_text(out, " -ss ");
    time_text_append(out, still_time());
    add_text(out, " -i ");
    cmdline_add_quoted(out, video.path.data ? video.path.data : "", -1);
    add_video_stream_choice(out, " ");
    add_text(out, " -frames:v 1");
    add_text(out, " -vf scale=w=");
    mfstr_add_to_end_int_forced(out, inner_w, 0);
    add_text(out, ":h=");
    mfstr_add_to_end_int_forced(out, inner_h, 0);
    add_text(out, ":force_original_aspect_ratio=decrease");
    // ffmpeg reads a "%" in an image file name as a frame-number pattern; -update 1 makes it
    // write the one still under its name as it stands.
    if (thumb_path.data && strchr(thumb_path.data, '%')) add_text(out, " -update 1");
    add_text(out, " -y ");
    cmdline_add_quoted(out, thumb_path.data, thumb_path.length);
}

// Truncates toward zero into 32 bits; anything out of range gives 0.
static int32_t to_int(double x) {
    if (!(x > -2147483648.0 && x < 2147483648.0)) return 0;
    return (int32_t)x;
}

void get_thumb(void) {
    int32_t inner_w = 10, inner_h = 10;
    sui_node *node = sui_find_node_by_id(&ui, UI_NODE_ID_VIDEOPRV);
    if (node) {
        inner_w = to_int((double)(node->w - node->padding[SUI_LEFT] - node->padding[SUI_RIGHT]));
        inner_h = to_int((double)(node->h - node->padding[SUI_UP] - node->padding[SUI_DOWN]));
    }
    build_thumb_command(&cmd, inner_w, inner_h);

    // A still left from an earlier extraction must not stand in for this one.
    if (fs_does_file_exist(thumb_path.data)) fs_delete_file(thumb_path.data);

    mfstr out = mfstr_new(1000);
    int not_started = console_execute_command_with_output_silently(cmd.data, &out);
    mfstr_free(&out);

    // The runner has already waited for ffmpeg, so the file is normally there at once; a short,
    // bounded grace period only after a run that ended well (a failed run writes nothing).
    if (not_started == 0 && process_last_exit_status() == 0)
        for (int i = 0; i < 500 && !fs_does_file_exist(thumb_path.data); i++) sleep_for(2);

    image_free(&thumb_image);
    if (fs_does_file_exist(thumb_path.data) && image_load(&thumb_image, thumb_path.data) == 0) {
        image_rgba8_to_bgra8(&thumb_image);
    } else {
        image_free(&thumb_image);
        printf("FAILED TO LOAD IMAGE DANGAR\n");
    }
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
