// Application state: the probed video, the user's choices, the program's own paths and those of
// the three media tools, the one-shot request flags, the settings file and the time text.
// Everything is a plain global that lives for the whole run. Building commands from this state
// is app/commands.h; probing fills `video` (app/probe.h); the screen lives in app/screen/.
#pragma once

#include <stdint.h>

#include "foundation/memory.h"

// ---- Records ----

struct video_info {
    mfstr path;        // the file's path as given to load_video (UTF-8, "/" separators)
    mfstr name;        // file name without folder and extension; "Unnamed" when that is empty
    int64_t duration;  // milliseconds
    double fps;        // frames per second (avg_frame_rate numerator / denominator)
    int32_t width;     // as the frames come out of the decoder (a rotated clip's sides swapped)
    int32_t height;
    int32_t stream_index;  // which video stream was probed (0 = the first; cover pictures skipped)
    bool variable_rate;    // the stream's nominal and average rates differ (variable frame rate)
    int64_t start_us;      // the file's first time stamp, microseconds (an MPEG-TS file's is about 1.4 s)
};

// Maximum output size; 0 in either means "no limit".
struct output_size_limit {
    int32_t w;
    int32_t h;
};

// Crop rectangle in source-video pixels.
struct crop_rect {
    int32_t x;
    int32_t y;
    int32_t w;
    int32_t h;
};

// ---- Values chosen by the user or by Settings.txt ----

extern output_size_limit output_size;  // 500, 500
extern int32_t gif_alpha_fuzz_amount;  // 2: the colour-change threshold, percent (no alpha); 0 leaves fuzz out
extern bool size_estimate;             // 1: estimate the output's size (Settings.txt key size_estimate)
extern bool keep_frames;               // 0: step 1's frames go once the output is made and at the
                                       // end; 1 keeps them for a later "2: Frames to gif" (keep_frames)
extern bool gif_OptimizeFrame;         // 0
extern bool gif_OptimizeTransparency;  // 1
extern bool gif_remap_colors;          // 0
extern double anim_speed_modifier;     // 1.0
extern int32_t output_fps;             // 0 = the video's own rate
extern int64_t start_time;             // ms
extern int64_t end_time;               // ms
extern int64_t seek_time;              // ms, kept within 0 .. video.duration
extern crop_rect crop;                 // all 0
extern mfstr output_name;              // without folder and ".gif"
extern mfstr fixed_output_name;        // "output"; Settings.txt key static_name_button_text
extern mfstr output_path;              // the desktop folder with a trailing "/"
extern bool arrow_keys_loop;           // 0
extern double seek_at_mouse;           // -1.0 when the pointer is not over the seek bar
extern int32_t win_w;                  // 920
extern int32_t win_h;                  // 740

// How step 2 makes the output (app/routes.h): which route, and the options some routes honour.
extern int32_t output_route;    // ROUTE_GIF_MAGICK; Settings.txt key output_route
extern int32_t output_loop;     // 0 = plays forever, 1 = once, N = N times (routes with loops)
extern bool output_bounce;      // 0; 1 = forwards, then backwards (routes that can)
extern bool output_reverse;     // 0; 1 = the frames play backwards (every route)
extern int32_t output_quality;  // 90 (1..100): gifski's quality, lossy WebP's quality
extern bool webp_lossless;      // 0; 1 = lossless WebP
extern bool gifski_fast;        // 1: gifski's faster encoding (0: its slower, finer one)
extern int32_t gif_dither;      // GIF_DITHER_SIERRA2_4A: the ffmpeg palette route's dithering

// ---- The probed video ----

extern video_info video;

// ---- Paths and scratch strings ----

extern mfstr cmd;               // scratch: every command line is built here
extern mfstr temptext;          // scratch: number and time texts for the screen
extern mfstr thumb_path;        // temp_folder + "temp_thumbnail.bmp" ("temp_thumbnail_<n>.bmp")
extern mfstr frames_path;       // temp_folder + "temp_frames/" ("temp_frames_<n>/")
extern mfstr cmd_ffprobe_path;  // the tool as written into command lines
extern mfstr cmd_ffmpeg_path;
extern mfstr cmd_magick_path;
extern mfstr cmd_gifski_path;       // quoted full path beside the program, else the bare name
extern bool gifski_found;           // gifski lies beside the program or on the search path
extern int64_t machine_memory_kb;   // the machine's installed memory, read by state_init
extern int32_t machine_processors;  // its logical processors, read by state_init
// A DLL gifski needs that the system lacks (Windows), "" else: its route says so.
extern mfstr gifski_missing_library;

// ---- One-shot request flags (whoever consumes one clears it) ----

extern bool refresh_ui;
extern bool get_new_thumb;
extern bool update_window;

// ---- Views of the frame loop's screen mode (app/frame.h); set them with screen_mode_set ----

extern bool show_tips;   // the help screen shows
extern bool debug_mode;  // the debug screen shows, or is the one help or the export returns to

// ---- Set-up ----

// The state set-up that start-up runs first: creates the strings, puts "output" into
// fixed_output_name, finds the program's folders (program_folders_find), sets thumb_path,
// output_path (the desktop folder + "/"), frames_path and finds the tools. Needs program.directory. Safe to call again (the strings are recreated).
void state_init(void);

// Tool discovery: for ffprobe, ffmpeg, magick and gifski, the quoted full path when the program
// lies in program.directory, else the bare name; for magick, "convert" when only that is on the
// search path. Sets gifski_found. Called by state_init.
void find_external_tools(void);
