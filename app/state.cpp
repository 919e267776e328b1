// Application state: the globals with their start values, the program's own paths, where its
// fonts, settings and temporary files are, the state set-up (strings, temporary paths, output
// folder, tool discovery), Settings.txt and the time text. Nothing here touches the screen; start-up pushes the settings into it (app/startup.h).
#include "app/state.h"

#include <stdio.h>
#include <string.h>

#include "app/routes.h"
#include "foundation/cmdline.h"
#include "platform/files.h"
#include "platform/process.h"

output_size_limit output_size = {500, 500};
int32_t gif_alpha_fuzz_amount = 2;
bool gif_OptimizeFrame = 0;
bool size_estimate = 1;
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
mfstr fonts_folder;
mfstr settings_path;
mfstr temp_folder;
int32_t temp_instance = 1;
mfstr cmd_gifski_path;
bool gifski_found = 0;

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
}

// ---- Where the program's own files are ----

#ifndef VZ_DATA_DIR
#define VZ_DATA_DIR ""
#endif

static bool temp_claimed = false;

static bool has_a_font(const char *folder) {
    mfstr path = mfstr_new(300);
    bool found = false;
    const char *names[] = {"roboto-medium.ttf", "sourcecodepro-semibold.otf"};
    for (const char *name : names) {
        mfstr_assign_cstr(&path, folder);
        mfstr_add_to_end_cstr(&path, name);
        if (fs_does_file_exist(path.data)) found = true;
    }
    mfstr_free(&path);
    return found;
}

// The data folder of an installed layout, `<prefix>/share/vodirudez/`, for a program that lies in
// `<prefix>/bin/`: the folder above the program's own, then "share/vodirudez/". Empty when the
// program's folder is the root.
static void data_folder_beside(mfstr *out, const char *dir) {
    mfstr_clear(out);
    int32_t n = (int32_t)strlen(dir);
    if (n > 0 && dir[n - 1] == '/') n--;  // the program folder's own "/"
    while (n > 0 && dir[n - 1] != '/') n--;
    if (n == 0) return;
    mfstr_add_to_end(out, n, dir);
    mfstr_add_to_end_cstr(out, "share/vodirudez/");
}

void program_folders_find(void) {
    string_recreate(&fonts_folder, 300);
    string_recreate(&settings_path, 300);
    if (!temp_claimed) string_recreate(&temp_folder, 300);
    const char *dir = program.directory.data ? program.directory.data : "";

    // Fonts: beside the program, else in the data folder of its installed layout, else in the
    // data folder it was built for. With none anywhere the program folder stays, so the missing
    // font is named there.
    mfstr candidate = mfstr_new(300);
    mfstr beside = mfstr_new(300);
    data_folder_beside(&beside, dir);
    bool installed = false;
    mfstr_assign_cstr(&fonts_folder, dir);
    mfstr_add_to_end_cstr(&fonts_folder, "fonts/");
    if (!has_a_font(fonts_folder.data)) {
        const char *data_folders[] = {beside.data, VZ_DATA_DIR};
        for (int i = 0; i < 2; i++) {
            if (!data_folders[i][0]) continue;
            mfstr_assign_cstr(&candidate, data_folders[i]);
            mfstr_add_to_end_cstr(&candidate, "fonts/");
            if (has_a_font(candidate.data)) {
                mfstr_assign_cstr(&fonts_folder, candidate.data);
                installed = i == 0;
                break;
            }
        }
    }

    // Settings.txt: beside the program, else the user's own.
    mfstr_assign_cstr(&settings_path, dir);
    mfstr_add_to_end_cstr(&settings_path, "Settings.txt");
    if (!fs_does_file_exist(settings_path.data)) {
        buffer user = fs_get_user_config_path("/vodirudez/Settings.txt");
        if (user.data) mfstr_assign_cstr(&settings_path, user.data);
        mem_free(user.data);
    }

    // Temporary files: beside the program when it runs from a folder of its own that it may
    // write to; an installed program (even one that could write to its bin/ folder, as root can)
    // and one in a read-only folder use the user's cache folder.
    if (!temp_claimed) {
        mfstr_assign_cstr(&temp_folder, dir);
        if (installed || !folder_is_writable(dir)) {
            buffer cache = fs_get_user_cache_path("/vodirudez/");
            if (cache.data) mfstr_assign_cstr(&temp_folder, cache.data);
            mem_free(cache.data);
        }
    }
    mfstr_free(&candidate);
    mfstr_free(&beside);
}

// temp_folder + base + ("_<n>" for instances after the first) + ending.
static void temp_name(mfstr *out, const char *base, int32_t instance, const char *ending) {
    mfstr_assign_cstr(out, temp_folder.data ? temp_folder.data : "");
    mfstr_add_to_end_cstr(out, base);
    if (instance > 1) {
        mfstr_add_to_end_cstr(out, "_");
        mfstr_add_to_end_int_forced(out, instance, 1);
    }
    mfstr_add_to_end_cstr(out, ending);
}

static int64_t temp_lock = -1;

void temp_folder_release(void) {
    fs_lock_release(temp_lock);
    temp_lock = -1;
    temp_claimed = false;
    temp_instance = 1;
}

int temp_folder_claim(void) {
    if (temp_claimed) temp_folder_release();
    program_folders_find();
    temp_claimed = true;
    const char *dir = program.directory.data ? program.directory.data : "";
    if (!folder_exists(temp_folder.data) && folder_create_all(temp_folder.data) != 0) {
        printf("Cannot create the folder for temporary files (%s); using the program folder\n", temp_folder.data);
        mfstr_assign_cstr(&temp_folder, dir);
    }
    // Each running instance holds the lock of its own numbered still and frames folder, so two
    // exports at once never mix their frames. A crashed instance's lock is gone with it.
    mfstr lock_path = mfstr_new(300);
    int result = 1;
    for (int32_t n = 1; n <= 64 && result != 0; n++) {
        temp_name(&lock_path, "temp_frames", n, ".lock");
        int r = fs_lock_try(lock_path.data, &temp_lock);
        if (r == 0) {
            temp_instance = n;
            result = 0;
        } else if (r == 2) {
            break;
        }
    }
    if (result != 0) {
        temp_instance = 1;
        printf("The temporary files in %s are in use by another Vodirudez (cannot take %s)\n", temp_folder.data,
               lock_path.data);
    }
    mfstr_free(&lock_path);
    return result;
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

    program_folders_find();
    temp_name(&thumb_path, "temp_thumbnail", temp_instance, ".bmp");

    buffer desktop = fs_get_desktop_path("/");
    if (desktop.data) {
        mfstr_assign_cstr(&output_path, desktop.data);
        mem_free(desktop.data);
    }

    temp_name(&frames_path, "temp_frames", temp_instance, "/");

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
        } else if (key_is(key, key_len, "size_estimate")) {
            size_estimate = flag_of(v, n);
        } else if (key_is(key, key_len, "gif_OptimizeFrame")) {
            gif_OptimizeFrame = flag_of(v, n);
        } else if (key_is(key, key_len, "gif_OptimizeTransparency")) {
            gif_OptimizeTransparency = flag_of(v, n);
        } else if (key_is(key, key_len, "output_route")) {
            int32_t route = route_from_key(v, n);
            if (route >= 0) output_route = route;
        } else if (key_is(key, key_len, "output_loop")) {
            output_loop = non_negative(v, n);
        } else if (key_is(key, key_len, "output_bounce")) {
            output_bounce = flag_of(v, n);
        } else if (key_is(key, key_len, "output_quality")) {
            int32_t q = non_negative(v, n);
            output_quality = q < 1 ? 1 : q > 100 ? 100 : q;
        } else if (key_is(key, key_len, "gifski_fast")) {
            gifski_fast = flag_of(v, n);
        } else if (key_is(key, key_len, "webp_lossless")) {
            webp_lossless = flag_of(v, n);
        } else if (key_is(key, key_len, "gif_dither")) {
            int32_t dither = gif_dither_from_name(v, n);
            if (dither >= 0) gif_dither = dither;
        }
    }
}

void load_settings(void) {
    if (!settings_path.data) program_folders_find();
    // A missing file is the normal case: test first so nothing is printed for it.
    if (fs_does_file_exist(settings_path.data)) {
        file f = fs_read_entire_file(settings_path.data);
        if (f.data) settings_apply_text(f.data, f.size);
        file_free(&f);
    }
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

// Digits of t[from, to) as a number (other bytes skipped); stops growing past 12 digits.
static int64_t field_number(const char *t, int32_t from, int32_t to) {
    int64_t v = 0;
    int32_t digits = 0;
    for (int32_t i = from; i < to; i++)
        if (t[i] >= '0' && t[i] <= '9' && digits < 12) {
            v = v * 10 + (t[i] - '0');
            digits++;
        }
    return v;
}

int64_t time_text_read(const char *text, int32_t length) {
    if (!text || length <= 0) return 0;
    // Fields are taken from the right: seconds (with a fraction after "." or ","), then minutes,
    // then hours; fields further left are not read.
    int32_t end = length;
    int32_t colon = end - 1;
    while (colon >= 0 && text[colon] != ':') colon--;
    int32_t sec_from = colon + 1;
    int32_t frac = sec_from;
    while (frac < end && text[frac] != '.' && text[frac] != ',') frac++;
    int64_t seconds = field_number(text, sec_from, frac);
    int64_t ms = 0;
    int32_t scale = 100;
    for (int32_t i = frac + 1; i < end && scale > 0; i++)
        if (text[i] >= '0' && text[i] <= '9') {
            ms += (text[i] - '0') * scale;
            scale /= 10;
        }
    int64_t minutes = 0, hours = 0;
    if (colon >= 0) {
        int32_t m_end = colon, m_from = colon - 1;
        while (m_from >= 0 && text[m_from] != ':') m_from--;
        minutes = field_number(text, m_from + 1, m_end);
        if (m_from >= 0) {
            int32_t h_end = m_from, h_from = m_from - 1;
            while (h_from >= 0 && text[h_from] != ':') h_from--;
            hours = field_number(text, h_from + 1, h_end);
        }
    }
    return hours * 3600000 + minutes * 60000 + seconds * 1000 + ms;
}
