// The time, crop and scale model turned into texts: the output size, the frames command, the
// ImageMagick GIF command, the GIF rates and the seek read-out. Every path in a command line is
// written as one quoted argument. Nothing here touches the screen or runs a tool.
#include "app/commands/commands.h"

#include <math.h>
#include <stdio.h>
#include <string.h>

#include "app/commands/caption.h"
#include "app/model/route_table.h"
#include "app/model/state.h"
#include "app/model/time_text.h"
#include "foundation/cmdline.h"
#include "platform/files.h"

static void add_int(mfstr *s, int64_t value) { mfstr_add_to_end_int_forced(s, value, 0); }

// Rounds half away from zero and truncates into 32 bits; a ratio without value gives 0.
static int32_t round_to_int(double x) {
    if (!(x == x)) return 0;
    x = round(x);
    if (x > 2147483647.0) return 2147483647;
    if (x < -2147483648.0) return INT32_MIN;
    return (int32_t)x;
}

// Truncates toward zero into 32 bits, saturating; no value gives 0.
static int32_t truncate_to_int(double x) {
    if (!(x == x)) return 0;
    if (x >= 2147483647.0) return 2147483647;
    if (x <= -2147483648.0) return INT32_MIN;
    return (int32_t)x;
}

video_dimensions get_final_video_dimensions(void) {
    int32_t max_w = output_size.w != 0 ? output_size.w : video.width;
    int32_t max_h = output_size.h != 0 ? output_size.h : video.height;
    video_dimensions d;
    if (crop.w > max_w) {
        d.w = max_w;
        d.h = crop.w != 0 ? round_to_int((double)crop.h / crop.w * max_w) : 0;
    } else {
        d.w = crop.w;
        d.h = crop.h;
    }
    if (d.h > max_h) {
        d.h = max_h;
        d.w = crop.h != 0 ? round_to_int((double)crop.w / crop.h * max_h) : 0;
    }
    return d;
}

// Appends `a` + `b` as one double-quoted argument. With `escape_percent`, every "%" of `a` is
// written "%%": ffmpeg's image sequences and ImageMagick's output names read "%" as the start of
// a frame-number pattern, and both read "%%" as one "%".
static void add_quoted_pair(mfstr *s, const char *a, const char *b, bool escape_percent) {
    mfstr joined = mfstr_new((int32_t)(strlen(a) + strlen(b) + 1));
    for (const char *c = a; *c; c++) {
        mfstr_add_to_end(&joined, 1, c);
        if (escape_percent && *c == '%') mfstr_add_to_end(&joined, 1, c);
    }
    mfstr_add_to_end_cstr(&joined, b);
    cmdline_add_quoted(s, joined.data, joined.length);
    mfstr_free(&joined);
}

void add_video_stream_choice(mfstr *s, const char *gap) {
    if (video.stream_index <= 0) return;
    mfstr_add_to_end_cstr(s, gap);
    mfstr_add_to_end_cstr(s, "-map 0:v:");
    add_int(s, video.stream_index);
}

// The rate the frames are sampled at before any are dropped: the output rate, the nominal rate
// of a variable-rate clip (rounded, as its fps filter writes it), or the clip's own rate.
static double sampling_rate(void) {
    if (output_fps > 0) return (double)output_fps;
    if (video.variable_rate && round(video.fps) >= 1) return round(video.fps);
    return video.fps > 0 ? video.fps : 0.0;
}

gif_rates gif_frame_rates(void) {
    gif_rates r = {0.0, 1, 0.0};
    double f = sampling_rate(), speed = anim_speed_modifier;
    r.frames_fps = f;
    if (!(f > 0) || !(speed > 0) || !(f * speed < 1e12)) return r;
    double played = f * speed;
    // Only a GIF's delays are whole hundredths; the other outputs keep every frame.
    bool gif = strcmp(route_info_of(output_route)->extension, ".gif") == 0;
    const double most = (double)GIF_MOST_FPS;
    if (gif && played > most) {
        double k = ceil(played / most - 1e-9);
        r.frame_step = k < 2147483647.0 ? (int32_t)k : 2147483647;
    }
    r.frames_fps = f / r.frame_step;
    r.gif_fps = played / r.frame_step;
    return r;
}

double gif_hundredths_per_frame(int64_t frames) {
    gif_rates r = gif_frame_rates();
    if (!(r.gif_fps > 0) || frames <= 0) return 0;
    double expected = (double)(end_time - start_time) / 1000.0 * r.frames_fps;
    if (expected > 0 && fabs((double)frames - expected) <= 2.0)
        return (double)(end_time - start_time) / 10.0 / anim_speed_modifier / (double)frames;
    return 100.0 / r.gif_fps;
}

int64_t frames_expected_for_stretch(void) {
    double rate = gif_frame_rates().frames_fps;
    double frames = (double)(end_time - start_time) / 1000.0 * rate;
    if (!(frames > 0)) return 0;
    if (frames > 9e15) return 9000000000000000LL;
    return (int64_t)(frames + 0.5);
}

int32_t frame_number_digits(void) {
    // ffmpeg may write a frame or two more than the stretch holds; a number that needs one digit
    // more than the others would sort before them in step 2.
    int64_t most = frames_expected_for_stretch();
    most += most / 100 + 10;
    int32_t digits = 1;
    for (int64_t n = most; n >= 10; n /= 10) digits++;
    return digits < 4 ? 4 : digits;
}

static bool output_folder_ends_with_separator(void) {
    return output_path.length > 0 && output_path.data[output_path.length - 1] == '/';
}

void output_file_path_append(mfstr *s, const char *extension) {
    mfstr_add_to_end_cstr(s, output_path.data);
    // A folder typed without its final "/" would run into the name.
    if (output_path.length > 0 && !output_folder_ends_with_separator()) mfstr_add_to_end_cstr(s, "/");
    mfstr_add_to_end_cstr(s, output_name.data);
    mfstr_add_to_end_cstr(s, extension);
}

int64_t magick_route_need_kb(void) {
    int64_t frames = frames_expected_for_stretch();
    if (output_bounce && frames > 2) frames = 2 * frames - 2;  // the frames back again, less the two turns
    video_dimensions d = get_final_video_dimensions();
    double kb = (double)frames * (double)d.w * (double)d.h * (double)MAGICK_BYTES_PER_PIXEL / 1024.0;
    return kb < 9e15 ? (int64_t)kb : (int64_t)9e15;
}

void add_frames_filters(mfstr *out) {
    // A GIF above GIF_MOST_FPS would play far too slowly, so only every k-th frame is kept
    // (frame_step): as a lower sampling rate when one is set anyway, else with framestep.
    gif_rates rates = gif_frame_rates();
    int32_t k = rates.frame_step;
    bool set_rate = output_fps != 0 || (video.variable_rate && round(video.fps) >= 1);
    if (set_rate) {
        // Frames of a variable-rate clip would come out at its nominal rate; write them at
        // the rate the GIF's delay is made for, so the GIF plays as long as the stretch.
        int32_t rate = output_fps != 0 ? output_fps : truncate_to_int(round(video.fps));
        mfstr_add_to_end_cstr(out, "fps=");
        if (k > 1 && rate % k == 0) {
            add_int(out, rate / k);
        } else {
            add_int(out, rate);
            if (k > 1) {
                mfstr_add_to_end_cstr(out, "/");
                add_int(out, k);
            }
        }
        mfstr_add_to_end_cstr(out, ",");
    } else if (k > 1) {
        mfstr_add_to_end_cstr(out, "framestep=");
        add_int(out, k);
        mfstr_add_to_end_cstr(out, ",");
    }
    if (crop.x > 0 || crop.y > 0 || crop.w < video.width || crop.h < video.height) {
        mfstr_add_to_end_cstr(out, "crop=");
        add_int(out, crop.w);
        mfstr_add_to_end_cstr(out, ":");
        add_int(out, crop.h);
        mfstr_add_to_end_cstr(out, ":");
        add_int(out, crop.x);
        mfstr_add_to_end_cstr(out, ":");
        add_int(out, crop.y);
        mfstr_add_to_end_cstr(out, ",");
    }
    video_dimensions d = get_final_video_dimensions();
    mfstr_add_to_end_cstr(out, "scale=");
    add_int(out, d.w);
    mfstr_add_to_end_cstr(out, ":");
    add_int(out, d.h);
    // The captions are drawn into the frames at their final size.
    add_caption_filters(out, d.w, d.h);
}

void add_frames_filter_argument(mfstr *out) {
    if (!captions_present()) {
        add_frames_filters(out);
        return;
    }
    mfstr chain = mfstr_new(400);
    add_frames_filters(&chain);
    cmdline_add_quoted(out, chain.data, chain.length);
    mfstr_free(&chain);
}

void add_frames_encoding(mfstr *out, const char *gap) {
    // ImageMagick's route keeps ffmpeg's default compression (the worked examples' commands);
    // every other route's tool reads stored PNGs as fast, and writing them costs a fraction.
    if (output_route == ROUTE_GIF_MAGICK) return;
    mfstr_add_to_end_cstr(out, gap);
    mfstr_add_to_end_cstr(out, "-compression_level 0");
}

void build_frames_command(mfstr *out) {
    mfstr_clear(out);
    mfstr_add_to_end_cstr(out, cmd_ffmpeg_path.data);
    if (start_time != 0) {
        mfstr_add_to_end_cstr(out, "  -ss ");
        time_text_append(out, start_time);
    }
    mfstr_add_to_end_cstr(out, "  -i ");
    cmdline_add_quoted(out, video.path.data ? video.path.data : "", -1);
    add_video_stream_choice(out, "  ");
    mfstr_add_to_end_cstr(out, "  -t ");
    time_text_append(out, end_time - start_time);
    mfstr_add_to_end_cstr(out, "  -filter:v ");
    add_frames_filter_argument(out);
    add_frames_encoding(out, "  ");
    mfstr_add_to_end_cstr(out, "  -y ");
    char pattern[32];
    snprintf(pattern, sizeof pattern, "frame_%%0%dd.png", (int)frame_number_digits());
    add_quoted_pair(out, frames_path.data, pattern, true);
}

void build_gif_command(mfstr *out) {
    mfstr_clear(out);
    mfstr_add_to_end_cstr(out, cmd_magick_path.data);
    double rate = output_fps != 0 ? (double)output_fps : round(video.fps);
    mfstr_add_to_end_cstr(out, "  -delay 1x");
    add_int(out, truncate_to_int(rate * anim_speed_modifier / gif_frame_rates().frame_step));
    mfstr_add_to_end_cstr(out, "  ");
    add_quoted_pair(out, frames_path.data, "frame_*.png", false);
    if (output_reverse) mfstr_add_to_end_cstr(out, "  -reverse");
    // Bounce: the frames from the second-last back to the second follow the frames.
    if (output_bounce) mfstr_add_to_end_cstr(out, "  -duplicate 1,-2-1");
    if (gif_alpha_fuzz_amount > 0) {
        mfstr_add_to_end_cstr(out, "  -fuzz ");
        add_int(out, gif_alpha_fuzz_amount);
        mfstr_add_to_end_cstr(out, "%");
    }
    if (gif_OptimizeFrame) mfstr_add_to_end_cstr(out, "  -layers OptimizeFrame");
    if (gif_OptimizeTransparency) mfstr_add_to_end_cstr(out, "  -layers OptimizeTransparency");
    if (gif_alpha_fuzz_amount > 0) mfstr_add_to_end_cstr(out, "  +fuzz");
    // One palette for every frame: ImageMagick 6's "+remap" leaves each frame its own colour
    // table, so the palette is made from all frames (a quarter of their pixels each, so that a
    // long stretch does not need twice its memory) and every frame is mapped to it.
    if (gif_remap_colors) mfstr_add_to_end_cstr(out, GIF_ONE_PALETTE);
    // ImageMagick's loop count is the number of plays (1: no repeat); without it a GIF repeats forever.
    if (output_loop != 0) {
        mfstr_add_to_end_cstr(out, "  -loop ");
        add_int(out, output_loop);
    }
    mfstr_add_to_end_cstr(out, "  ");
    mfstr target = mfstr_new(300);
    output_file_path_append(&target, "");
    add_quoted_pair(out, target.data, ".gif", true);
    mfstr_free(&target);
}

void build_seek_text(mfstr *out) { build_seek_text_at(out, seek_time); }

void build_seek_text_at(mfstr *out, int64_t at_ms) {
    mfstr_clear(out);
    time_text_append(out, at_ms);
    mfstr_add_to_end_cstr(out, "  /  ");
    time_text_append(out, video.duration);
    if (seek_at_mouse > -1) {
        mfstr_add_to_end_cstr(out, "  (");
        double at = (double)video.duration * seek_at_mouse;  // truncated toward zero, as a 64-bit time
        time_text_append(out, at == at && at < 9.2e18 && at > -9.2e18 ? (int64_t)at : 0);
        mfstr_add_to_end_cstr(out, ")");
    }
}
