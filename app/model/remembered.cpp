// Remembered choices as a table: each key of the file with the kind of its value, its range and
// the state it stands for. Reading checks the whole file before it applies any of it.
#include "app/model/remembered.h"

#include <math.h>
#include <stdio.h>
#include <string.h>

#include "app/model/captions.h"
#include "app/model/route_table.h"
#include "app/model/state.h"
#include "platform/files.h"
#include "platform/system.h"

// Writes a fixed set of global choices to a small text file and sets them again from it, with the
// KEYS table driving both directions. Saving turns the current state into text, writes it beside
// the target and renames it into place. Loading hands the file's bytes to
// remembered_choices_apply_text, which runs read_lines once to check and once more to set, so a
// bad line near the end leaves the state as it was. One of the targets, output_path, is reset by
// state_init, so loading has to come after that.
bool remember_choices = 1;

// The reader compares this as a prefix of the first line, so the words written after it may change
// freely, while a change here makes it refuse files saved before.
static const char HEADER[] = "# Vodirudez last choices";
static const char END[] = "# end";

// The kind decides which type the untyped target is cast to, both when writing and when reading,
// so it has to match the variable's real type; the compiler cannot catch a wrong pairing.
enum remembered_kind : uint8_t {
    KIND_NUMBER,   // int32_t within low .. high
    KIND_FLAG,     // bool, 0 or 1
    KIND_ROUTE,    // int32_t, a route's key
    KIND_DITHER,   // int32_t, a dithering's name
    KIND_SPEED,    // anim_speed_modifier as a whole percentage within low .. high
    KIND_FOLDER,   // mfstr, any text on one line
    KIND_COLOUR,   // mfstr, a colour (caption_colour_valid)
    KIND_OUTLINE,  // mfstr, a colour or "none"
};

struct remembered_key {
    const char *key;
    remembered_kind kind;
    void *target;
    // Read for KIND_NUMBER and KIND_SPEED only. Flags are checked against 0 and 1 in take_value
    // itself, and the other kinds have their own tests.
    int32_t low, high;
};

// A key renamed or dropped here makes a file that still holds it fail as a whole, because
// read_lines accepts no unknown key. A new key does no harm to older files, since a key missing
// from the file just leaves its state alone.
static const remembered_key KEYS[] = {
    {"output_route", KIND_ROUTE, &output_route, 0, 0},
    {"output_folder", KIND_FOLDER, &output_path, 0, 0},
    {"max_width", KIND_NUMBER, &output_size.w, 0, 100000},
    {"max_height", KIND_NUMBER, &output_size.h, 0, 100000},
    {"output_fps", KIND_NUMBER, &output_fps, 0, 1000},
    {"anim_speed", KIND_SPEED, &anim_speed_modifier, 1, 100000},
    {"gif_color_change_treshold", KIND_NUMBER, &gif_alpha_fuzz_amount, 0, 99},
    {"gif_optimize_colors", KIND_FLAG, &gif_remap_colors, 0, 1},
    {"output_loop", KIND_NUMBER, &output_loop, 0, 65535},
    {"output_bounce", KIND_FLAG, &output_bounce, 0, 1},
    {"output_reverse", KIND_FLAG, &output_reverse, 0, 1},
    {"output_quality", KIND_NUMBER, &output_quality, 1, 100},
    {"webp_lossless", KIND_FLAG, &webp_lossless, 0, 1},
    {"gif_dither", KIND_DITHER, &gif_dither, 0, 0},
    {"caption_top_size", KIND_NUMBER, &captions[CAPTION_TOP].size_percent, 1, CAPTION_SIZE_MOST},
    {"caption_top_colour", KIND_COLOUR, &captions[CAPTION_TOP].colour, 0, 0},
    {"caption_top_outline", KIND_OUTLINE, &captions[CAPTION_TOP].outline, 0, 0},
    {"caption_bottom_size", KIND_NUMBER, &captions[CAPTION_BOTTOM].size_percent, 1, CAPTION_SIZE_MOST},
    {"caption_bottom_colour", KIND_COLOUR, &captions[CAPTION_BOTTOM].colour, 0, 0},
    {"caption_bottom_outline", KIND_OUTLINE, &captions[CAPTION_BOTTOM].outline, 0, 0},
};
static const int32_t KEY_COUNT = (int32_t)(sizeof KEYS / sizeof KEYS[0]);

void remembered_choices_path(mfstr *out) {
    mfstr_clear(out);
    buffer state = fs_get_user_state_path("/vodirudez/last-choices.txt");
    if (state.data) mfstr_add_to_end(out, state.length, state.data);
    mem_free(state.data);
}

static bool outline_none(const char *v, int32_t n) { return v && n == 4 && memcmp(v, "none", 4) == 0; }

// ---- Writing ----

void remembered_choices_text(mfstr *out) {
    mfstr_clear(out);
    mfstr_add_to_end_cstr(out, HEADER);
    mfstr_add_to_end_cstr(out, ", written on exit; Settings.txt gives the defaults\n");
    for (int32_t i = 0; i < KEY_COUNT; i++) {
        const remembered_key *k = &KEYS[i];
        const mfstr *text = (const mfstr *)k->target;
        // A folder whose name holds a line break cannot be written on one line: it is not kept.
        if (k->kind == KIND_FOLDER && (!text->data || memchr(text->data, '\n', (size_t)text->length) ||
                                       memchr(text->data, '\r', (size_t)text->length)))
            continue;
        // A colour the user typed wrong is not kept (the caption draws with the start value).
        if (k->kind == KIND_COLOUR && !caption_colour_valid(text->data, text->length)) continue;
        // These tests match those of take_value, so a string that would make the next load refuse
        // the file is left out. Leaving a key out is allowed: the state then keeps what
        // Settings.txt or its start value gave.
        if (k->kind == KIND_OUTLINE && !caption_colour_valid(text->data, text->length) &&
            !outline_none(text->data, text->length))
            continue;
        mfstr_add_to_end_cstr(out, k->key);
        mfstr_add_to_end_cstr(out, " ");
        switch (k->kind) {
            case KIND_NUMBER: mfstr_add_to_end_int_forced(out, *(const int32_t *)k->target, 1); break;
            case KIND_FLAG: mfstr_add_to_end_cstr(out, *(const bool *)k->target ? "1" : "0"); break;
            case KIND_ROUTE: mfstr_add_to_end_cstr(out, route_info_of(*(const int32_t *)k->target)->key); break;
            case KIND_DITHER: mfstr_add_to_end_cstr(out, gif_dither_name(*(const int32_t *)k->target)); break;
            case KIND_SPEED: {
                double percent = *(const double *)k->target * 100.0;
                // A NaN is the one value unequal to itself; it is written as 100, which reads back
                // as 1.0. Otherwise 1.333 becomes 133 and comes back as 1.33, while 0.001 rounds
                // to 0 and is lifted to 1, because a value below the range would make the reader
                // refuse the whole file.
                int64_t p = percent == percent ? (int64_t)llround(percent) : 100;
                if (p < k->low) p = k->low;
                if (p > k->high) p = k->high;
                mfstr_add_to_end_int_forced(out, p, 1);
                break;
            }
            case KIND_FOLDER:
            case KIND_COLOUR:
            case KIND_OUTLINE:
                // In double quotes, so that blanks at either end stay.
                mfstr_add_to_end_cstr(out, "\"");
                if (text->data) mfstr_add_to_end(out, text->length, text->data);
                mfstr_add_to_end_cstr(out, "\"");
                break;
        }
        mfstr_add_to_end_cstr(out, "\n");
    }
    mfstr_add_to_end_cstr(out, END);
    mfstr_add_to_end_cstr(out, "\n");
}

int remembered_choices_save(void) {
    if (!remember_choices) return 1;
    mfstr path = mfstr_new(300), folder = mfstr_new(300), part = mfstr_new(300), text = mfstr_new(1024);
    remembered_choices_path(&path);
    int result = 1;
    const char *slash = path.length > 0 ? strrchr(path.data, '/') : nullptr;
    if (slash) {
        mfstr_add_to_end(&folder, (int32_t)(slash - path.data), path.data);
        // The temporary file lies beside the file, so the rename stays on one disk; its number
        // keeps two programs ending at once from writing into the same one.
        mfstr_assign(&part, path.length, path.data);
        mfstr_add_to_end_cstr(&part, ".part-");
        mfstr_add_to_end_int_forced(&part, time_get_current_high_res_time() % 1000000000, 0);
        remembered_choices_text(&text);
        // The order matters: the folder has to exist before the write, and the rename runs only
        // after the write has succeeded, so a failed write leaves the old file in place.
        if ((folder_exists(folder.data) || folder_create_all(folder.data) == 0) &&
            fs_write_entire_file(part.data, text.data, text.length) == 0) {
            result = fs_rename_file(part.data, path.data);
            if (result != 0) fs_delete_file(part.data);
        }
    }
    if (result != 0 && path.length > 0) printf("Could not remember the choices in %s\n", path.data);
    mfstr_free(&path);
    mfstr_free(&folder);
    mfstr_free(&part);
    mfstr_free(&text);
    return result;
}

// ---- Reading ----

static const remembered_key *key_named(const char *key, int32_t length) {
    // The lengths are compared first, so that output does not match output_fps and memcmp stays
    // inside the table's key. The key from the file has no terminating zero.
    for (int32_t i = 0; i < KEY_COUNT; i++)
        if ((int32_t)strlen(KEYS[i].key) == length && memcmp(KEYS[i].key, key, (size_t)length) == 0) return &KEYS[i];
    return nullptr;
}

// A whole number of digits only, within low .. high.
static bool number_of(const char *v, int32_t n, int32_t low, int32_t high, int32_t *out) {
    // Nine digits reach 999999999 at most, which fits an int32_t; ten might not. A sign, a blank
    // or an empty value fails as well, so a negative number cannot be read back.
    if (n <= 0 || n > 9) return false;
    int64_t x = 0;
    for (int32_t i = 0; i < n; i++) {
        if (v[i] < '0' || v[i] > '9') return false;
        x = x * 10 + (v[i] - '0');
    }
    if (x < low || x > high) return false;
    *out = (int32_t)x;
    return true;
}

// A value in double quotes, without them.
static bool quoted(const char **v, int32_t *n) {
    // The length test refuses a lone quote, which would otherwise count as both the opening and
    // the closing one. Quotes inside stay as they are: "a"b" gives a"b.
    if (*n < 2 || (*v)[0] != '"' || (*v)[*n - 1] != '"') return false;
    (*v)++;
    *n -= 2;
    return true;
}

// Checks one value for its key; with `apply`, also sets the state.
static bool take_value(const remembered_key *k, const char *v, int32_t n, bool apply) {
    int32_t x = 0;
    switch (k->kind) {
        case KIND_NUMBER:
            if (!number_of(v, n, k->low, k->high, &x)) return false;
            if (apply) *(int32_t *)k->target = x;
            return true;
        case KIND_FLAG:
            if (!number_of(v, n, 0, 1, &x)) return false;
            if (apply) *(bool *)k->target = x != 0;
            return true;
        case KIND_SPEED:
            if (!number_of(v, n, k->low, k->high, &x)) return false;
            if (apply) *(double *)k->target = x / 100.0;
            return true;
        case KIND_ROUTE:
            x = route_from_key(v, n);
            if (x < 0) return false;
            if (apply) *(int32_t *)k->target = x;
            return true;
        case KIND_DITHER:
            x = gif_dither_from_name(v, n);
            if (x < 0) return false;
            if (apply) *(int32_t *)k->target = x;
            return true;
        case KIND_FOLDER:
        case KIND_COLOUR:
        case KIND_OUTLINE:
            if (!quoted(&v, &n)) return false;
            if (k->kind == KIND_COLOUR && !caption_colour_valid(v, n)) return false;
            if (k->kind == KIND_OUTLINE && !outline_none(v, n) && !caption_colour_valid(v, n)) return false;
            if (apply) mfstr_assign((mfstr *)k->target, n, v);
            return true;
    }
    return false;
}

// One pass over the lines: checks every line, and with `apply` sets the state from each.
static bool read_lines(const char *t, int32_t len, bool apply, const char **why) {
    int32_t p = 0, line = 0;
    bool ended = false;
    while (p < len) {
        int32_t start = p;
        while (p < len && t[p] != '\n') p++;
        int32_t end = p;
        p++;  // past the LF
        if (end > start && t[end - 1] == '\r') end--;
        const char *s = t + start;
        int32_t n = end - start;
        line++;
        if (line == 1) {
            int32_t h = (int32_t)strlen(HEADER);
            if (n < h || memcmp(s, HEADER, (size_t)h) != 0) {
                *why = "not a file of remembered choices";
                return false;
            }
            continue;
        }
        // Even an empty line after the end line is refused. The single line break that closes the
        // end line starts no new line, as p then equals len.
        if (ended) {
            *why = "lines after its end";
            return false;
        }
        // Has to come before the key look-up, which would take # as a key and refuse the line.
        if (n == (int32_t)strlen(END) && memcmp(s, END, (size_t)n) == 0) {
            ended = true;
            continue;
        }
        const char *space = (const char *)memchr(s, ' ', (size_t)n);
        const remembered_key *k = space ? key_named(s, (int32_t)(space - s)) : nullptr;
        if (!k) {
            *why = "a line it does not know";
            return false;
        }
        // For "output_fps 25" n is 13 and the space stands at 10, so the value starts at 11 and
        // has 13 - 11 = 2 bytes. A key given twice passes, and the later line wins.
        if (!take_value(k, space + 1, n - (int32_t)(space + 1 - s), apply)) {
            *why = "a value out of its range";
            return false;
        }
    }
    if (line == 0) *why = "empty";
    else if (!ended) *why = "cut short";
    else return true;
    return false;
}

int remembered_choices_apply_text(const char *text, int32_t length, const char **why) {
    // Stays null while all is well, and the return value depends on it alone. The setting pass
    // starts only after the checking pass has accepted the same bytes.
    const char *reason = nullptr;
    if (!text || length <= 0) reason = "empty";
    else if (memchr(text, 0, (size_t)length)) reason = "not text";
    else if (read_lines(text, length, false, &reason)) read_lines(text, length, true, &reason);
    else if (!reason) reason = "damaged";
    if (why) *why = reason;
    return reason ? 1 : 0;
}

void remembered_choices_load(void) {
    if (!remember_choices) return;
    mfstr path = mfstr_new(300);
    remembered_choices_path(&path);
    if (path.length > 0 && fs_does_file_exist(path.data)) {
        file f = fs_read_entire_file(path.data);
        const char *why = nullptr;
        // A read that gives null data is passed on with length 0, so it is reported as empty.
        if (remembered_choices_apply_text(f.data, f.data ? f.size : 0, &why) != 0)
            printf("Remembered choices ignored (%s): %s\n", path.data, why);
        file_free(&f);
    }
    mfstr_free(&path);
}
