// Settings.txt: the text read key by key into the state. A missing file changes nothing.
#include "app/model/settings.h"

#include <string.h>

#include "app/model/paths.h"
#include "app/model/route_table.h"
#include "app/model/state.h"
#include "foundation/numbers.h"
#include "platform/files.h"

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
