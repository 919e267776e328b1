// The preview's commands: the still at the seek position (within the clip's last frame, the start
// of that frame) and the stretch's playback as raw frames, both with the captions drawn as the
// export draws them.
#include "app/commands/preview.h"

#include <math.h>
#include <string.h>

#include "app/commands/caption.h"
#include "app/commands/commands.h"
#include "app/model/paths.h"
#include "app/model/state.h"
#include "app/model/time_text.h"
#include "foundation/cmdline.h"
#include "foundation/numbers.h"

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

// With captions, the still shows the whole frame with the crop's part as the export makes it:
// that part is cut out, scaled to the output's size, captioned with the same filters as step 1,
// scaled back and laid over the frame where it came from. Appends nothing without captions.
static void add_still_captions(mfstr *out) {
    video_dimensions d = get_final_video_dimensions();
    if (!captions_present() || crop.w <= 0 || crop.h <= 0 || d.w <= 0 || d.h <= 0) return;
    mfstr_add_to_end_cstr(out, "split[whole][part];[part]");
    if (crop.x > 0 || crop.y > 0 || crop.w < video.width || crop.h < video.height) {
        mfstr_add_to_end_cstr(out, "crop=");
        mfstr_add_to_end_int_forced(out, crop.w, 0);
        mfstr_add_to_end_cstr(out, ":");
        mfstr_add_to_end_int_forced(out, crop.h, 0);
        mfstr_add_to_end_cstr(out, ":");
        mfstr_add_to_end_int_forced(out, crop.x, 0);
        mfstr_add_to_end_cstr(out, ":");
        mfstr_add_to_end_int_forced(out, crop.y, 0);
        mfstr_add_to_end_cstr(out, ",");
    }
    mfstr_add_to_end_cstr(out, "scale=");
    mfstr_add_to_end_int_forced(out, d.w, 0);
    mfstr_add_to_end_cstr(out, ":");
    mfstr_add_to_end_int_forced(out, d.h, 0);
    add_caption_filters(out, d.w, d.h);
    mfstr_add_to_end_cstr(out, ",scale=");
    mfstr_add_to_end_int_forced(out, crop.w, 0);
    mfstr_add_to_end_cstr(out, ":");
    mfstr_add_to_end_int_forced(out, crop.h, 0);
    mfstr_add_to_end_cstr(out, "[captioned];[whole][captioned]overlay=");
    mfstr_add_to_end_int_forced(out, crop.x, 0);
    mfstr_add_to_end_cstr(out, ":");
    mfstr_add_to_end_int_forced(out, crop.y, 0);
    mfstr_add_to_end_cstr(out, ",");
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
    mfstr_add_to_end_cstr(out, " -vf ");
    mfstr chain = mfstr_new(400);
    add_still_captions(&chain);
    mfstr_add_to_end_cstr(&chain, "scale=w=");
    mfstr_add_to_end_int_forced(&chain, inner_w, 0);
    mfstr_add_to_end_cstr(&chain, ":h=");
    mfstr_add_to_end_int_forced(&chain, inner_h, 0);
    mfstr_add_to_end_cstr(&chain, ":force_original_aspect_ratio=decrease");
    // A caption's text and the font's path may hold blanks, quotes and backslashes.
    if (captions_present()) cmdline_add_quoted(out, chain.data, chain.length);
    else mfstr_add_to_end(out, chain.length, chain.data);
    mfstr_free(&chain);
    // ffmpeg reads a "%" in an image file name as a frame-number pattern; -update 1 makes it
    // write the one still under its name as it stands.
    if (thumb_path.data && strchr(thumb_path.data, '%')) mfstr_add_to_end_cstr(out, " -update 1");
    mfstr_add_to_end_cstr(out, " -y ");
    cmdline_add_quoted(out, thumb_path.data, thumb_path.length);
}

void build_playback_command(mfstr *out, int32_t w, int32_t h) {
    mfstr_clear(out);
    mfstr_add_to_end_cstr(out, cmd_ffmpeg_path.data ? cmd_ffmpeg_path.data : "ffmpeg");
    mfstr_add_to_end_cstr(out, " -v quiet -nostdin -ss ");
    time_text_append(out, start_time);
    mfstr_add_to_end_cstr(out, " -t ");
    int64_t length = end_time - start_time;
    time_text_append(out, length > 0 ? length : 1);
    mfstr_add_to_end_cstr(out, " -i ");
    cmdline_add_quoted(out, video.path.data ? video.path.data : "", -1);
    add_video_stream_choice(out, " ");
    mfstr_add_to_end_cstr(out, " -an -sn -vf ");
    mfstr chain = mfstr_new(400);
    if (output_fps > 0) {
        mfstr_add_to_end_cstr(&chain, "fps=");
        mfstr_add_to_end_int_forced(&chain, output_fps, 1);
        mfstr_add_to_end_cstr(&chain, ",");
    }
    // The captions as the still shows them: where and how the export draws them.
    add_still_captions(&chain);
    mfstr_add_to_end_cstr(&chain, "scale=");
    mfstr_add_to_end_int_forced(&chain, w, 1);
    mfstr_add_to_end_cstr(&chain, ":");
    mfstr_add_to_end_int_forced(&chain, h, 1);
    if (captions_present()) cmdline_add_quoted(out, chain.data, chain.length);
    else mfstr_add_to_end(out, chain.length, chain.data);
    mfstr_free(&chain);
    mfstr_add_to_end_cstr(out, " -f rawvideo -pix_fmt bgra -");
}

void build_result_playback_command(mfstr *out, const char *path, int32_t w, int32_t h, int32_t rate) {
    // Frames at a steady `rate` a second, each showing the file's frame of its moment: the file's
    // own times are kept however its frames last, and no more frames come through the pipe than
    // the screen can show.
    mfstr_clear(out);
    mfstr_add_to_end_cstr(out, cmd_ffmpeg_path.data ? cmd_ffmpeg_path.data : "ffmpeg");
    mfstr_add_to_end_cstr(out, " -v quiet -nostdin");
    // ffmpeg reads a GIF's delays under 2 hundredths as 10 (as browsers show them); the file's
    // own delays are what plays here.
    size_t n = strlen(path);
    if (n > 4 && (strcmp(path + n - 4, ".gif") == 0 || strcmp(path + n - 4, ".GIF") == 0))
        mfstr_add_to_end_cstr(out, " -min_delay 1");
    mfstr_add_to_end_cstr(out, " -i ");
    cmdline_add_quoted(out, path, -1);
    mfstr_add_to_end_cstr(out, " -an -sn -vf fps=");
    mfstr_add_to_end_int_forced(out, rate > 0 ? rate : 1, 1);
    mfstr_add_to_end_cstr(out, ",scale=");
    mfstr_add_to_end_int_forced(out, w, 1);
    mfstr_add_to_end_cstr(out, ":");
    mfstr_add_to_end_int_forced(out, h, 1);
    mfstr_add_to_end_cstr(out, " -f rawvideo -pix_fmt bgra -");
}
