// Application state: the globals with their start values and the state set-up (strings, temporary
// paths, output folder, tool discovery). Nothing here touches the screen; start-up pushes the
// settings into it (app/startup.h).
#include "app/model/state.h"

#include <stdio.h>
#include <string.h>

#include "app/model/captions.h"
#include "app/model/paths.h"
#include "app/model/route_table.h"
#include "foundation/cmdline.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/system.h"

output_size_limit output_size = {500, 500};
int32_t gif_alpha_fuzz_amount = 2;
bool gif_OptimizeFrame = 0;
bool size_estimate = 1;
bool keep_frames = 0;
bool gif_OptimizeTransparency = 1;
bool gif_remap_colors = 0;
double anim_speed_modifier = 1.0;
int32_t output_fps = 0;
int64_t start_time = 0;
int64_t end_time = 0;
int64_t seek_time = 0;
crop_rect crop = {0, 0, 0, 0};
mfstr output_name;
mfstr fixed_output_name;
mfstr output_path;
bool arrow_keys_loop = 0;
double seek_at_mouse = -1.0;
int32_t win_w = 920;
int32_t win_h = 740;

int32_t output_route = ROUTE_GIF_MAGICK;
int32_t output_loop = 0;
bool output_bounce = 0;
bool output_reverse = 0;
int32_t output_quality = 90;
bool webp_lossless = 0;
bool gifski_fast = 1;
int32_t gif_dither = GIF_DITHER_SIERRA2_4A;

video_info video;

mfstr cmd;
mfstr temptext;
mfstr thumb_path;
mfstr frames_path;
mfstr cmd_ffprobe_path;
mfstr cmd_ffmpeg_path;
mfstr cmd_magick_path;
mfstr cmd_gifski_path;
bool gifski_found = 0;
mfstr gifski_missing_library;
int64_t machine_memory_kb = 0;
int32_t machine_processors = 1;

bool refresh_ui = 0;
bool get_new_thumb = 0;
bool update_window = 0;
bool show_tips = 0;
bool debug_mode = 0;

static void string_recreate(mfstr *s, int32_t capacity) {
    mfstr_free(s);
    *s = mfstr_new(capacity);
}

// The tool as written into command lines: the quoted full path when its file (the name with
// this system's program suffix) lies beside the program, else `fallback` (a bare name found
// through the search path).
static void find_tool(mfstr *out, const char *name, const char *fallback) {
    mfstr path = mfstr_new(300);
    if (program.directory.data) mfstr_add_to_end_cstr(&path, program.directory.data);
    mfstr_add_to_end_cstr(&path, name);
    mfstr_add_to_end_cstr(&path, process_program_suffix());
    out->length = 0;
    out->data[0] = 0;
    if (fs_does_file_exist(path.data)) cmdline_add_quoted(out, path.data, -1);
    else mfstr_add_to_end_cstr(out, fallback);
    mfstr_free(&path);
}

void find_external_tools(void) {
    find_tool(&cmd_ffprobe_path, "ffprobe", "ffprobe");
    find_tool(&cmd_ffmpeg_path, "ffmpeg", "ffmpeg");
    // ImageMagick 6 names the same command "convert" (where that name may be ImageMagick's at all).
    const char *magick = "magick";
    if (process_convert_may_be_imagemagick() && !process_program_on_search_path("magick") &&
        process_program_on_search_path("convert"))
        magick = "convert";
    find_tool(&cmd_magick_path, "magick", magick);
    find_tool(&cmd_gifski_path, "gifski", "gifski");
    gifski_found = cmd_gifski_path.data[0] == '"' || process_program_on_search_path("gifski");
    // A gifski.exe the loader cannot start (Windows has no Visual C++ runtime by itself) is as good
    // as none: its route says so before anything runs.
    if (!gifski_missing_library.data) gifski_missing_library = mfstr_new(64);
    mfstr_clear(&gifski_missing_library);
    if (gifski_found) {
        mfstr path = mfstr_new(300);
        if (cmd_gifski_path.data[0] == '"') {
            mfstr_add_to_end_cstr(&path, program.directory.data);
            mfstr_add_to_end_cstr(&path, "gifski");
            mfstr_add_to_end_cstr(&path, process_program_suffix());
        } else mfstr_add_to_end_cstr(&path, "gifski");
        process_program_missing_library(path.data, &gifski_missing_library);
        mfstr_free(&path);
    }
}

void state_init(void) {
    string_recreate(&output_name, 200);
    string_recreate(&fixed_output_name, 200);
    string_recreate(&output_path, 300);
    string_recreate(&cmd, 1000);
    string_recreate(&temptext, 500);
    string_recreate(&thumb_path, 300);
    string_recreate(&frames_path, 300);
    string_recreate(&cmd_ffprobe_path, 300);
    string_recreate(&cmd_ffmpeg_path, 300);
    string_recreate(&cmd_magick_path, 300);
    string_recreate(&cmd_gifski_path, 300);
    string_recreate(&video.path, 300);
    string_recreate(&video.name, 200);
    mfstr_assign_cstr(&fixed_output_name, "output");
    machine_memory_kb = system_get_memory_kb();
    machine_processors = system_get_processor_count();
    captions_init();

    program_folders_find();
    temp_path_for(&thumb_path, "temp_thumbnail", temp_instance, ".bmp");

    buffer desktop = fs_get_desktop_path("/");
    if (desktop.data) {
        mfstr_assign_cstr(&output_path, desktop.data);
        mem_free(desktop.data);
    }

    temp_path_for(&frames_path, "temp_frames", temp_instance, "/");

    find_external_tools();
}
