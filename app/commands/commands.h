// The time, crop and scale model turned into texts: the output size, the ffmpeg frames command
// and the ImageMagick GIF command, the GIF rates and the seek read-out. Reads the model
// (app/model/state.h) and returns text; the other routes' commands are app/commands/routes.h.
// Writing the texts into the screen is the editor's (app/editor/readouts.h).
#pragma once

#include <stdint.h>

#include "foundation/memory.h"

struct video_dimensions {
    int32_t w;
    int32_t h;
};

// The output size: the crop, shrunk with its aspect ratio to fit the maximum size (0 = the
// video's own width or height). Never enlarged.
video_dimensions get_final_video_dimensions(void);

// Replace the content of `out` with the frames command (ffmpeg writing frame_%04d.png into
// frames_path; more digits for more than 9999 frames), the ImageMagick GIF command (assembling
// them into output_path + output_name + ".gif", with a "/" between folder and name when the folder
// lacks it; with output_bounce and output_loop when set) and the seek read-out. Paths are quoted
// so each stays one argument. The other routes' commands are app/routes.h.
// Appends the frames command's video filters (rate, crop, scale to the final size, then the
// captions' drawtext filters, app/commands/caption.h); without captions they hold no spaces.
void add_frames_filters(mfstr *out);
// Appends `gap` + how the frames are written, for the chosen route: nothing for the ImageMagick
// route (ffmpeg's default PNG compression); "-compression_level 0" (stored PNGs, cheaper to write
// and as fast to read) for every other route.
void add_frames_encoding(mfstr *out, const char *gap);
// The same as one command-line argument: as it is, or quoted when captions make it hold spaces
// and quotes.
void add_frames_filter_argument(mfstr *out);
void build_frames_command(mfstr *out);
// Appends the output file: output_path (with a "/" after it when it lacks one), output_name and
// `extension` ("" for none), as plain text.
void output_file_path_append(mfstr *s, const char *extension);
// The ImageMagick route's command (its name is that of the first route; the others are app/commands/routes.h).
void build_gif_command(mfstr *out);
void build_seek_text(mfstr *out);
// The seek read-out with `at_ms` in place of the seek position (what plays now, while playing).
void build_seek_text_at(mfstr *out, int64_t at_ms);

// The most frames per second a GIF is made to play: shorter delays than 2 hundredths of a
// second are shown far slower by browsers.
enum {
    GIF_MOST_FPS = 50
};
struct gif_rates {
    double frames_fps;   // frames per second of video that step 1 writes
    int32_t frame_step;  // 1, or k when only every k-th frame is kept to stay at GIF_MOST_FPS
    double gif_fps;      // frames per second the GIF plays (frames_fps x speed); 0 when unknown
};
// The rates for the current choices (output rate or the video's, speed).
gif_rates gif_frame_rates(void);

// How long each frame of a GIF of `frames` frames (merged ones counted) should show, in
// hundredths of a second: when the count is within two of what the stretch gives at
// frames_fps, the stretch's length / speed spread over them (ffmpeg may write a frame fewer or
// more at the edges of a stretch); otherwise 100 / gif_fps. 0 when unknown.
double gif_hundredths_per_frame(int64_t frames);

// Frames step 1 is expected to write: the stretch's length at gif_frame_rates().frames_fps,
// rounded; 0 when the stretch is empty or the rate unknown.
int64_t frames_expected_for_stretch(void);
// Digits of the frame numbers in the frames command: at least 4, more when the expected count
// (with a margin for a frame or two more) needs them, so that step 2 reads them in order.
int32_t frame_number_digits(void);

// The most frames an export makes; a stretch that needs more is refused before it starts.
enum {
    FRAMES_AT_MOST = 100000
};
// What the ImageMagick route's step 2 is estimated to hold at its peak, in kilobytes: every frame
// of the stretch (twice less two with bounce) at the final size, MAGICK_BYTES_PER_PIXEL each
// pixel (the routes benchmark prints the measured figure). export_refusal refuses the route past
// three quarters of machine_memory_kb.
int64_t magick_route_need_kb(void);
enum : int32_t {
    MAGICK_BYTES_PER_PIXEL = 20
};

// The GIF command's piece for "Optimize colors": one palette shared by all frames (a global colour
// table and no local ones in the GIF).
#define GIF_ONE_PALETTE                                                                                                \
    "  (  -clone 0--1  -sample 25%  +append  -colors 255  -unique-colors  -write mpr:palette  +delete  )  -remap "     \
    "mpr:palette"

// Appends gap + "-map 0:v:<n>" when the probed video stream is not the first one (n > 0), so
// ffmpeg reads the stream the probe accepted rather than a cover picture before it.
void add_video_stream_choice(mfstr *s, const char *gap);
