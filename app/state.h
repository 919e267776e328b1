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

struct simple_time {
    int32_t hours;
    int32_t minutes;
    int32_t seconds;
    int32_t milliseconds;
};

// The executable's own paths, UTF-8 with "/" as the only separator.
struct program_paths {
    buffer path;       // full path of the executable
    buffer name;       // the part after the last "/"
    buffer directory;  // the part up to and including the last "/"
};

// ---- Values chosen by the user or by Settings.txt ----

extern output_size_limit output_size;  // 500, 500
extern int32_t gif_alpha_fuzz_amount;  // 2 (percent; 0 leaves fuzz out)
extern bool size_estimate;             // 1: estimate the output's size (Settings.txt key size_estimate)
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
extern mfstr cmd_gifski_path;  // quoted full path beside the program, else the bare name
extern bool gifski_found;      // gifski lies beside the program or on the search path

// Where the program's own files are (program_folders_find), each ending as shown:
extern mfstr fonts_folder;     // ".../fonts/": beside the program, else <prefix>/share/vodirudez/fonts/
extern mfstr settings_path;    // the Settings.txt read: beside the program, else the user's config folder
extern mfstr temp_folder;      // ".../": the program folder, else the user's cache folder + "vodirudez/"
extern int32_t temp_instance;  // 1; n when n-1 running instances hold the lower numbers (temp_folder_claim)

// ---- One-shot request flags (whoever consumes one clears it) ----

extern bool refresh_ui;
extern bool get_new_thumb;
extern bool update_window;

// ---- Views of the frame loop's screen mode (app/frame.h); set them with screen_mode_set ----

extern bool show_tips;   // the help screen shows
extern bool debug_mode;  // the debug screen shows, or is the one help or the export returns to

extern program_paths program;

// ---- Set-up ----

// Derives program.path, .name and .directory from the given executable path ("/" separators; a
// backslash is an ordinary byte of a name). Replaces what was there before.
void program_paths_set(const char *exe_path);

// The same from the running executable's own path. Returns 0, or 1 when it cannot be found.
int program_paths_init(void);

// Finds fonts_folder, settings_path and temp_folder from program.directory; creates nothing.
// Fonts: program folder + "fonts/" when it holds a font, else the data folder of an installed
// layout (the program in <prefix>/bin/, the fonts in <prefix>/share/vodirudez/fonts/), else the
// data folder the program was built for; with none of them the program folder's. Settings.txt:
// beside the program when it is there, else $XDG_CONFIG_HOME/vodirudez/Settings.txt. Temporary
// files: the program folder when the program is not in an installed layout and may write there,
// else $XDG_CACHE_HOME/vodirudez/. Once temp_folder_claim has run, temp_folder stays.
void program_folders_find(void);

// For the running program, once: creates temp_folder when it is missing (falling back to the
// program folder, with a message, when it cannot) and takes the lock "temp_frames.lock" there, or
// "temp_frames_<n>.lock" for the first free n, so that every running instance has a still and
// a frames folder of its own; temp_instance is that n. 0 when a lock is held, 1 (with a message,
// temp_instance 1) when none could be taken.
int temp_folder_claim(void);
// Gives the lock back as the program ends; temp_folder is found anew from then on. Claiming again
// releases first.
void temp_folder_release(void);

// The state set-up that start-up runs first: creates the strings, puts "output" into
// fixed_output_name, finds the program's folders (program_folders_find), sets thumb_path,
// output_path (the desktop folder + "/"), frames_path and finds the tools. Needs program.directory. Safe to call again (the strings are recreated).
void state_init(void);

// Tool discovery: for ffprobe, ffmpeg, magick and gifski, the quoted full path when the program
// lies in program.directory, else the bare name; for magick, "convert" when only that is on the
// search path. Sets gifski_found. Called by state_init.
void find_external_tools(void);

// Reads settings_path and applies every recognised key; a missing file
// changes nothing.
void load_settings(void);

// Applies settings text (the body of Settings.txt) of the given length.
void settings_apply_text(const char *text, int32_t length);

// ---- Time text ----

simple_time milliseconds_to_simple_time(int64_t milliseconds);

// Appends the one time text form: hours with at least 2 digits, ":", minutes 2, ":", seconds 2,
// ".", milliseconds 3 (83456 -> 00:01:23.456).
void time_text_append(mfstr *s, int64_t milliseconds);

// Reads a time as people type it into a time box, fields from the right: "5" is 5 s, "1:30" is
// 1 min 30 s, "1:02:03.5" 1 h 2 min 3.5 s, and the full form above reads as it is written. A
// fraction counts to the millisecond (further digits are cut); other bytes are skipped; fields
// left of the hours are not read. Never negative.
int64_t time_text_read(const char *text, int32_t length);
