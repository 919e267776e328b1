// Application state: the globals with their start values, the program's own paths, the state
// set-up (strings, temporary paths, output folder, tool discovery), Settings.txt and the time
// text. Nothing here touches the screen; start-up pushes the settings into it (app/startup.h).
#include "app/state.h"

#include <string.h>

#include "foundation/cmdline.h"
#include "platform/files.h"
#include "platform/process.h"

output_size_limit output_size = {500, 500};
int32_t gif_alpha_fuzz_amount = 2;
bool gif_OptimizeFrame = 0;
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

video_info video;

mfstr cmd;
mfstr temptext;
mfstr thumb_path;
mfstr frames_path;
mfstr cmd_ffprobe_path;
mfstr cmd_ffmpeg_path;
mfstr cmd_magick_path;

bool refresh_ui = 0;
bool get_new_thumb = 0;
bool update_window = 0;
bool show_tips = 0;
bool debug_mode = 0;

program_paths program;

static void buffer_release(buffer *b) {
    if (b->data) mem_free(b->data);
    b->data = nullptr;
    b->length = 0;
}

static buffer buffer_from_bytes(const char *bytes, int32_t n) {
    buffer b;
    b.length = n;
    b.data = (char *)mem_alloc((uint32_t)n + 1);
    if (n > 0) memcpy(b.data, bytes, (size_t)n);
    b.data[n] = 0;
    return b;
}

void program_paths_set(const char *exe_path) {
    buffer_release(&program.path);
    buffer_release(&program.name);
    buffer_release(&program.directory);

    program.path = buffer_from_bytes(exe_path, (int32_t)strlen(exe_path));
    int32_t last_slash = -1;
    // The platform layer hands paths back with "/" separators; a backslash here is part of a
    // folder or file name (legal on this system) and stays as it is.
    for (int32_t i = 0; i < program.path.length; i++)
        if (program.path.data[i] == '/') last_slash = i;
    program.directory = buffer_from_bytes(program.path.data, last_slash + 1);
    program.name = buffer_from_bytes(program.path.data + last_slash + 1, program.path.length - last_slash - 1);
}

int program_paths_init(void) {
    buffer exe = process_get_executable_path();
    if (!exe.data) return 1;
    program_paths_set(exe.data);
    mem_free(exe.data);
    return 0;
}

static void string_recreate(mfstr *s, int32_t capacity) {
    mfstr_free(s);
    *s = mfstr_new(capacity);
}

// The tool as written into command lines: the quoted full path when it lies beside the program,
// else `fallback` (a bare name found through the search path).
static void find_tool(mfstr *out, const char *name, const char *fallback) {
    mfstr path = mfstr_new(300);
    if (program.directory.data) mfstr_add_to_end_cstr(&path, program.directory.data);
    mfstr_add_to_end_cstr(&path, name);
    out->length = 0;
    out->data[0] = 0;
    if (fs_does_file_exist(path.data)) cmdline_add_quoted(out, path.data, -1);
    else mfstr_add_to_end_cstr(out, fallback);
    mfstr_free(&path);
}

void find_external_tools(void) {
    find_tool(&cmd_ffprobe_path, "ffprobe", "ffprobe");
    find_tool(&cmd_ffmpeg_path, "ffmpeg", "ffmpeg");
    // ImageMagick 6 names the same command "convert".
    const char *magick = "magick";
    if (!process_program_on_search_path("magick") && process_program_on_search_path("convert")) magick = "convert";
    find_tool(&cmd_magick_path, "magick", magick);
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
    string_recreate(&video.path, 300);
    string_recreate(&video.name, 200);
    mfstr_assign_cstr(&fixed_output_name, "output");

    const char *dir = program.directory.data ? program.directory.data : "";
    mfstr_assign_cstr(&thumb_path, dir);
    mfstr_add_to_end_cstr(&thumb_path, "temp_thumbnail.bmp");

    buffer desktop = fs_get_desktop_path("/");
    if (desktop.data) {
        mfstr_assign_cstr(&output_path, desktop.data);
        mem_free(desktop.data);
    }

    mfstr_assign_cstr(&frames_path, dir);
    mfstr_add_to_end_cstr(&frames_path, "temp_frames/");

    find_external_tools();
}

// ---- Settings.txt ----

static bool is_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

static int key_is(const char *text, int32_t length, const char *name) {
    size_t n = strlen(name);
    return (size_t)length == n && memcmp(text, name, n) == 0;
}

static bool flag_of(const char *v, int32_t n) { return str_to_int(v, n) != 0; }

// The number as the 32-bit setting holds it; below 0 it becomes 0, also when only the 32 bits
// kept of a very long number are negative.
static int32_t non_negative(const char *v, int32_t n) {
    int32_t x = (int32_t)(uint32_t)(uint64_t)str_to_int(v, n);
    return x < 0 ? 0 : x;
}

void settings_apply_text(const char *t, int32_t len) {
    int32_t p = 0;
    for (;;) {
        while (p < len && is_space(t[p])) p++;
        if (p >= len) return;
        if (t[p] == '#') {
            while (p < len && t[p] != '\n') p++;
            p++;
            continue;
        }
        const char *key = t + p;
        int32_t key_start = p;
        while (p < len && !is_space(t[p])) p++;
        int32_t key_len = p - key_start;
        while (p < len && (t[p] == ' ' || t[p] == '\t')) p++;
        int32_t value_start = p;
        while (p < len && t[p] != '\r' && t[p] != '\n') p++;
        int32_t value_end = p;
        while (value_end > value_start && (t[value_end - 1] == ' ' || t[value_end - 1] == '\t')) value_end--;
        const char *v = t + value_start;
        int32_t n = value_end - value_start;
        if (key_len == 0 || n == 0) {
            while (p < len && t[p] != '\n') p++;
            p++;
            continue;
        }
        if (v[0] == '"') {
            v++;
            n--;
            if (n > 0 && v[n - 1] == '"') n--;
        }

        if (key_is(key, key_len, "max_width")) {
            output_size.w = non_negative(v, n);
        } else if (key_is(key, key_len, "max_height")) {
            output_size.h = non_negative(v, n);
        } else if (key_is(key, key_len, "gif_color_change_treshold")) {
            gif_alpha_fuzz_amount = non_negative(v, n);
        } else if (key_is(key, key_len, "gif_optimize_colors")) {
            gif_remap_colors = flag_of(v, n);
        } else if (key_is(key, key_len, "static_name_button_text")) {
            if (n > 0) {
                fixed_output_name.length = 0;
                mfstr_add_to_end(&fixed_output_name, n, v);
            }
        } else if (key_is(key, key_len, "gif_OptimizeFrame")) {
            gif_OptimizeFrame = flag_of(v, n);
        } else if (key_is(key, key_len, "gif_OptimizeTransparency")) {
            gif_OptimizeTransparency = flag_of(v, n);
        }
    }
}

void load_settings(void) {
    mfstr path = mfstr_new(300);
    if (program.directory.data) mfstr_add_to_end_cstr(&path, program.directory.data);
    mfstr_add_to_end_cstr(&path, "Settings.txt");
    // A missing file is the normal case: test first so nothing is printed for it.
    if (fs_does_file_exist(path.data)) {
        file f = fs_read_entire_file(path.data);
        if (f.data) settings_apply_text(f.data, f.size);
        file_free(&f);
    }
    mfstr_free(&path);
}

// ---- Time text ----

simple_time milliseconds_to_simple_time(int64_t ms) {
    simple_time t;
    t.hours = (int32_t)(ms / 3600000);
    t.minutes = (int32_t)(ms / 60000 - 60 * (ms / 3600000));
    t.seconds = (int32_t)(ms / 1000 - 60 * (ms / 60000));
    t.milliseconds = (int32_t)(ms - 1000 * (ms / 1000));
    return t;
}

void time_text_append(mfstr *s, int64_t milliseconds) {
    simple_time t = milliseconds_to_simple_time(milliseconds);
    mfstr_add_to_end_int_forced(s, t.hours, 2);
    mfstr_add_to_end(s, 1, ":");
    mfstr_add_to_end_int_forced(s, t.minutes, 2);
    mfstr_add_to_end(s, 1, ":");
    mfstr_add_to_end_int_forced(s, t.seconds, 2);
    mfstr_add_to_end(s, 1, ".");
    mfstr_add_to_end_int_forced(s, t.milliseconds, 3);
}
