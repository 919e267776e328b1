// Settings.txt: the table of its keys (type, range, default, the state each sets, what the README
// and the Windows Settings.txt say of it), the text read key by key into the state, and the two
// texts made from the table. A missing file changes nothing.
#include "app/model/settings.h"

#include <stdio.h>
#include <string.h>

#include "app/model/paths.h"
#include "app/model/remembered.h"
#include "app/model/route_table.h"
#include "app/model/state.h"
#include "foundation/numbers.h"
#include "platform/files.h"

// Parses "key value" text into global state and writes the documentation of those keys, with one
// table behind both. load_settings reads the file and passes it to settings_apply_text, which cuts
// out each key and value and lets apply_value convert it by the key's kind. Each line takes effect
// at once, so a refused value does not undo the lines before it. Keys absent from the file keep
// what the state already holds. state_init resets the fixed output name, so the settings have to
// be loaded after it.
static bool is_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

static int key_is(const char *text, int32_t length, const char *name) {
    size_t n = strlen(name);
    return (size_t)length == n && memcmp(text, name, n) == 0;
}

// ---- The keys ----

// A number is read as str_to_int reads it (a leading "-", every other non-digit byte skipped), but
// it stops growing past 18 digits instead of wrapping, so that a very long number is clamped as
// the large number it is.
static int64_t number_of(const char *v, int32_t n) {
    bool negative = n > 0 && v[0] == '-';
    int64_t x = 0;
    // Below 10^17 there are at most 17 digits, so one more gives at most 999999999999999999, well
    // inside an int64_t. Skipping other bytes means that "500 px" reads as 500 and "1.5" as 15.
    for (int32_t i = negative ? 1 : 0; i < n; i++)
        if (v[i] >= '0' && v[i] <= '9' && x < 100000000000000000LL) x = x * 10 + (v[i] - '0');
    return negative ? -x : x;
}

// The kind has to match the type behind state, which is cast without a check. The globals' start
// values repeat these defaults, because load_settings does not apply them, so change both
// together. max_height has no comment of its own and has to stay right below max_width, whose line
// covers both.
static const setting_key KEYS[] = {
    {"max_width", SETTING_NUMBER, 0, 65535, &output_size.w, "500",
     "maximum output width in pixels; 0 or negative: no limit",
     "Maximum output width and height in pixels (0: no limit)."},
    {"max_height", SETTING_NUMBER, 0, 65535, &output_size.h, "500",
     "maximum output height in pixels; 0 or negative: no limit", nullptr},
    {"gif_color_change_treshold", SETTING_NUMBER, 0, 100, &gif_alpha_fuzz_amount, "2",
     "colour-change threshold in percent (the GIF's fuzz); 0 leaves it out",
     "Colour-change threshold in percent (0 leaves it out of the GIF command)."},
    {"gif_optimize_colors", SETTING_FLAG, 0, 1, &gif_remap_colors, "0",
     "1: one palette for all frames of the GIF (the \"Optimize colors\" box)",
     "1: remap the GIF's colours (\"Optimize colors\" checked at start)."},
    {"static_name_button_text", SETTING_NAME, 0, 0, &fixed_output_name, "output",
     "the fixed output name its button puts in the file name box",
     "The file name that the fixed-name button puts into the file name box."},
    {"gif_OptimizeFrame", SETTING_FLAG, 0, 1, &gif_OptimizeFrame, "0", "1: add frame optimisation to the GIF command",
     "1: add frame optimisation to the GIF command."},
    {"gif_OptimizeTransparency", SETTING_FLAG, 0, 1, &gif_OptimizeTransparency, "1",
     "1: add transparency optimisation to the GIF command", "1: add transparency optimisation to the GIF command."},
    {"size_estimate", SETTING_FLAG, 0, 1, &size_estimate, "1",
     "0: no size estimate next to \"Final size\" (it encodes a small sample in the background)",
     "0: no size estimate next to \"Final size\"."},
    {"keep_frames", SETTING_FLAG, 0, 1, &keep_frames, "0",
     "1: step 1's frames stay after the output is made and when the program ends, for a later \"2: Frames to gif\"",
     "1: keep step 1's frames for a later \"2: Frames to gif\"."},
    {"output_route", SETTING_ROUTE, 0, ROUTE_COUNT - 1, &output_route, "gif_imagemagick",
     "the route of step 2 (see Output routes): `gif_imagemagick`, `gif_ffmpeg`, `gif_gifski`, `gif_parallel`, `webp`, "
     "`apng`, `mp4` or `webm`; anything else keeps the default",
     "The route of step 2: gif_imagemagick, gif_ffmpeg, gif_gifski, gif_parallel, webp, apng, mp4 or webm."},
    {"output_loop", SETTING_NUMBER, 0, 65535, &output_loop, "0",
     "plays of a looping output: 0 forever, 1 once, N times (GIF, WebP, APNG)",
     "Plays of a looping output: 0 forever, 1 once, N times."},
    {"output_bounce", SETTING_FLAG, 0, 1, &output_bounce, "0",
     "1: the frames play forwards, then backwards (every route; the turning frames once)",
     "1: the frames play forwards, then backwards."},
    {"output_reverse", SETTING_FLAG, 0, 1, &output_reverse, "0",
     "1: the frames play backwards (every route; before a bounce)", "1: the frames play backwards."},
    {"output_quality", SETTING_NUMBER, 1, 100, &output_quality, "90",
     "1 to 100: gifski's quality and the lossy WebP's quality",
     "1 to 100: gifski's quality and the lossy WebP's quality."},
    {"webp_lossless", SETTING_FLAG, 0, 1, &webp_lossless, "0", "1: lossless WebP", "1: lossless WebP."},
    {"gifski_fast", SETTING_FLAG, 0, 1, &gifski_fast, "1",
     "1: gifski's `--fast` encoding (about three times faster, nearly the same look); 0: its finer one",
     "1: gifski's fast encoding; 0: its finer one (gifski.exe beside vodirudez.exe or on PATH)."},
    {"gif_dither", SETTING_DITHER, 0, GIF_DITHER_COUNT - 1, &gif_dither, "sierra2_4a",
     "dithering of the ffmpeg GIF routes: `sierra2_4a`, `bayer`, `floyd_steinberg`, `sierra2`, `heckbert` or `none`",
     "Dithering of the ffmpeg GIF routes: sierra2_4a, bayer, floyd_steinberg, sierra2, heckbert or none."},
    {"remember_choices", SETTING_FLAG, 0, 1, &remember_choices, "1",
     "0: the last choices are not remembered (see Remembered choices)",
     "0: start from these values every time instead of the last run's choices."},
};

const setting_key *settings_keys(int32_t *count) {
    *count = (int32_t)(sizeof KEYS / sizeof KEYS[0]);
    return KEYS;
}

// Says once on standard output that a value was not taken as it stands, and what is used instead.
static void name_refused(const setting_key *k, const char *v, int32_t n, const char *why, const char *used) {
    printf("Settings.txt: %s %.*s %s; %s is used\n", k->key, (int)n, v, why, used);
}

// One key's value (unquoted, not empty) into its state.
static void apply_value(const setting_key *k, const char *v, int32_t n) {
    switch (k->kind) {
        case SETTING_NUMBER: {
            int64_t x = number_of(v, n);
            // max_width 70000 gives 65535 and -5 gives 0, which means no limit; both are reported.
            // The table's number ranges all fit an int32_t, which the cast below relies on.
            int64_t clamped = x < k->least ? k->least : x > k->most ? k->most : x;
            if (clamped != x) {
                char why[64], used[24];
                snprintf(why, sizeof why, "is outside %lld to %lld", (long long)k->least, (long long)k->most);
                snprintf(used, sizeof used, "%lld", (long long)clamped);
                name_refused(k, v, n, why, used);
            }
            *(int32_t *)k->state = (int32_t)clamped;
            break;
        }
        // Any number but 0 counts as 1, so 2 sets the flag too; the range 0 to 1 in the table is
        // not enforced here.
        case SETTING_FLAG: *(bool *)k->state = str_to_int(v, n) != 0; break;
        case SETTING_NAME:
            if (n > 0) mfstr_assign((mfstr *)k->state, n, v);  // "" (quotes only) changes nothing
            break;
        case SETTING_ROUTE:
        case SETTING_DITHER: {
            bool route = k->kind == SETTING_ROUTE;
            // Both look-ups give -1 for an unknown name, and the state then keeps its present
            // value. That one is named in the message rather than the table's default, as an
            // earlier line may have changed it.
            int32_t choice = route ? route_from_key(v, n) : gif_dither_from_name(v, n);
            int32_t *state = (int32_t *)k->state;
            if (choice >= 0) *state = choice;
            else
                name_refused(k, v, n, "is none of the names",
                             route ? route_info_of(*state)->key : gif_dither_name(*state));
            break;
        }
    }
}

// A key given twice takes effect twice, so the later line wins; an unknown key is passed over
// without a message. The text need not end in a zero, so the reads are bounded by len.
void settings_apply_text(const char *t, int32_t len) {
    int32_t p = 0;
    // A UTF-8 byte-order mark (Notepad writes one) is no part of the first key.
    if (len >= 3 && memcmp(t, "\xEF\xBB\xBF", 3) == 0) p = 3;
    for (;;) {
        while (p < len && is_space(t[p])) p++;
        if (p >= len) return;
        // Only a # that starts a line opens a comment. After a value it belongs to the value:
        // static_name_button_text a # b gives the name a # b.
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
        // The value runs to the end of the line, so blanks inside it stay, and the loop below
        // drops those at its end. Stopping at CR as well keeps Windows line ends out of it.
        int32_t value_end = p;
        while (value_end > value_start && (t[value_end - 1] == ' ' || t[value_end - 1] == '\t')) value_end--;
        const char *v = t + value_start;
        int32_t n = value_end - value_start;
        if (key_len == 0 || n == 0) {
            while (p < len && t[p] != '\n') p++;
            p++;
            continue;
        }
        // Quotes keep blanks at the ends, which were trimmed above only outside them. A missing
        // closing quote is tolerated, and "" leaves n at 0: a name then stays as it is, while a
        // number reads as 0 before clamping.
        if (v[0] == '"') {
            v++;
            n--;
            if (n > 0 && v[n - 1] == '"') n--;
        }

        for (const setting_key &k : KEYS)
            if (key_is(key, key_len, k.key)) apply_value(&k, v, n);
    }
}

// The defaults go through the same conversion as a file's values, so each has to be valid text for
// its kind: in range, or a known name.
void settings_apply_defaults(void) {
    for (const setting_key &k : KEYS) apply_value(&k, k.fallback, (int32_t)strlen(k.fallback));
}

void settings_readme_table(mfstr *out) {
    mfstr_assign_cstr(out, "| Key | Default | Range | Meaning |\n|---|---|---|---|\n");
    for (const setting_key &k : KEYS) {
        mfstr_add_to_end_cstr(out, "| `");
        mfstr_add_to_end_cstr(out, k.key);
        mfstr_add_to_end_cstr(out, "` | ");
        mfstr_add_to_end_cstr(out, k.fallback);
        mfstr_add_to_end_cstr(out, " | ");
        // Only a number shows its bounds. Those of a route or a dithering are index bounds, which
        // say nothing to someone who has to write a name.
        if (k.kind == SETTING_NUMBER) {
            mfstr_add_to_end_int_forced(out, k.least, 1);
            mfstr_add_to_end_cstr(out, " to ");
            mfstr_add_to_end_int_forced(out, k.most, 1);
        } else {
            mfstr_add_to_end_cstr(out, k.kind == SETTING_FLAG   ? "0 or 1"
                                       : k.kind == SETTING_NAME ? "any text"
                                                                : "a name");
        }
        mfstr_add_to_end_cstr(out, " | ");
        // Goes into a Markdown table cell, so the text must hold no | and no line break.
        mfstr_add_to_end_cstr(out, k.meaning);
        mfstr_add_to_end_cstr(out, " |\n");
    }
}

// Each line written starts with #, so the fresh file changes nothing when read. Once a user
// removes the #, the blank left before the key is skipped by settings_apply_text.
void settings_file_text(mfstr *out) {
    mfstr_assign_cstr(
        out, "# Vodirudez settings, read once when the program starts. One \"key value\" per line; a line that\n"
             "# starts with # is a comment. Remove the # before a key to change its value.\n"
             "# A Settings.txt in %APPDATA%\\vodirudez\\ (your own settings) is read instead of this one.\n#\n");
    for (const setting_key &k : KEYS) {
        if (k.comment) {
            mfstr_add_to_end_cstr(out, "# ");
            mfstr_add_to_end_cstr(out, k.comment);
            mfstr_add_to_end_cstr(out, "\n");
        }
        mfstr_add_to_end_cstr(out, "# ");
        mfstr_add_to_end_cstr(out, k.key);
        mfstr_add_to_end_cstr(out, " ");
        mfstr_add_to_end_cstr(out, k.fallback);
        mfstr_add_to_end_cstr(out, "\n");
    }
}

void load_settings(void) {
    // Looks the folders up only when the path is not known yet, as state_init does so too.
    if (!settings_path.data) program_folders_find();
    // A missing file is the normal case: test first so nothing is printed for it.
    if (fs_does_file_exist(settings_path.data)) {
        file f = fs_read_entire_file(settings_path.data);
        if (f.data) settings_apply_text(f.data, f.size);
        file_free(&f);
    }
}
