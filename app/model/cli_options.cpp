// The command-line export's options: the table, the reading of the words into a request, the
// usage text made from the table, and the request put into the choices.
#include "app/model/cli_options.h"

#include <string.h>

#include "app/model/route_table.h"
#include "app/model/time_text.h"
#include "platform/files.h"

// ---- Reading values ----

static void say(mfstr *error, const char *a, const char *b = "", const char *c = "", const char *d = "") {
    // Replaces whatever the message held; callers with more than four pieces append the rest to it
    // afterwards.
    mfstr_assign_cstr(error, a);
    mfstr_add_to_end_cstr(error, b);
    mfstr_add_to_end_cstr(error, c);
    mfstr_add_to_end_cstr(error, d);
}

static bool is_digit(char c) { return c >= '0' && c <= '9'; }

// A whole number of at most 9 digits, nothing else; -1 when the text is not one.
static int64_t whole_number(const char *text, size_t length) {
    // Nine digits stay below 10^9, so callers can narrow the result to int32_t. Signs, spaces and
    // points all give -1, which callers catch as a negative number.
    if (length == 0 || length > 9) return -1;
    int64_t v = 0;
    for (size_t i = 0; i < length; i++) {
        if (!is_digit(text[i])) return -1;
        v = v * 10 + (text[i] - '0');
    }
    return v;
}

// A time as the time boxes take it ("5", "1:30", "00:01:23.456", "1m30s"); -1 when the text is
// not one.
static int64_t time_value(const char *text) {
    int64_t ms = -1;
    if (!time_text_parse(text, (int32_t)strlen(text), &ms)) return -1;
    return ms;
}

// Shared by the three time options. The value and its flag are written only on success; on failure
// the message names the option and quotes the word.
static int read_time(const char *name, const char *value, int64_t *out, bool *has, mfstr *error) {
    int64_t t = time_value(value);
    if (t < 0) {
        say(error, name, ": \"", value, "\" is not a time (as in the time boxes: 5, 1:30, 00:01:23.456, 1m30s)");
        return 1;
    }
    *out = t;
    *has = true;
    return 0;
}

static int read_start(cli_request *r, const char *v, mfstr *e) {
    return read_time("--start", v, &r->start, &r->has_start, e);
}
static int read_end(cli_request *r, const char *v, mfstr *e) { return read_time("--end", v, &r->end, &r->has_end, e); }
static int read_duration(cli_request *r, const char *v, mfstr *e) {
    if (read_time("--duration", v, &r->duration, &r->has_duration, e) != 0) return 1;
    // A time of 0 is a valid time, so it has to be refused here separately. has_duration is
    // already set by then, but the result 1 makes cli_parse stop.
    if (r->duration > 0) return 0;
    say(e, "--duration must be longer than 0");
    return 1;
}

// Shared by the options that take a plain count. 0 is accepted and has its own meaning for each of
// them, which `what` spells out in the message.
static int read_whole(const char *name, const char *value, int64_t most, int32_t *out, bool *has, const char *what,
                      mfstr *error) {
    int64_t n = whole_number(value, strlen(value));
    if (n < 0 || n > most) {
        say(error, name, ": \"", value, "\" is not ");
        mfstr_add_to_end_cstr(error, what);
        return 1;
    }
    *out = (int32_t)n;
    *has = true;
    return 0;
}

static int read_width(cli_request *r, const char *v, mfstr *e) {
    return read_whole("--width", v, 65535, &r->width, &r->has_width, "a width in pixels up to 65535 (0: no limit)", e);
}
static int read_height(cli_request *r, const char *v, mfstr *e) {
    return read_whole("--height", v, 65535, &r->height, &r->has_height, "a height in pixels up to 65535 (0: no limit)",
                      e);
}
static int read_fps(cli_request *r, const char *v, mfstr *e) {
    return read_whole("--fps", v, 1000, &r->fps, &r->has_fps, "a whole frame rate up to 1000 (0: the clip's own)", e);
}
static int read_loop(cli_request *r, const char *v, mfstr *e) {
    return read_whole("--loop", v, 65535, &r->loop, &r->has_loop, "a count of plays up to 65535 (0: forever)", e);
}

// A percentage as in the speed box ("150", "150%"), or a factor ("1.5x").
static int read_speed(cli_request *r, const char *v, mfstr *e) {
    size_t n = strlen(v);
    // The last character decides the scale: "x" means a factor, "%" or nothing a percentage.
    // digits_end leaves the suffix out of the number.
    bool factor = n > 0 && (v[n - 1] == 'x' || v[n - 1] == 'X');
    size_t digits_end = n > 0 && (factor || v[n - 1] == '%') ? n - 1 : n;
    double value = 0, scale = 1;
    // At most 15 characters are read, so the digits, gathered as one whole number, stay exact in a
    // double.
    bool point = false, any = false, ok = digits_end > 0 && digits_end < 16;
    for (size_t i = 0; ok && i < digits_end; i++) {
        if (is_digit(v[i])) {
            any = true;
            if (point) scale /= 10;
            // The point is ignored while gathering and put back through scale. "1.5x" gives 15 *
            // 0.1 / 1 = 1.5, and "150%" gives 150 * 1 / 100 = 1.5 as well.
            value = value * 10 + (v[i] - '0');
        } else if (v[i] == '.' && !point) point = true;
        else ok = false;
    }
    double speed = any ? value * scale / (factor ? 1.0 : 100.0) : 0;
    if (!ok || !any || !(speed >= 0.01) || speed > 100.0) {
        say(e, "--speed: \"", v, "\" is not a speed from 1% to 10000% (150, 150% or 1.5x)");
        return 1;
    }
    r->speed = speed;
    r->has_speed = true;
    return 0;
}

static int read_crop(cli_request *r, const char *v, mfstr *e) {
    // Parts that are never reached stay -1 and fail the check below: "10,20,300" breaks off at the
    // third part, since no comma follows it.
    int64_t n[4] = {-1, -1, -1, -1};
    const char *p = v;
    for (int i = 0; i < 4; i++) {
        const char *end = strchr(p, ',');
        // The last part takes everything that is left, so a fifth number ends up in it ("4,5") and
        // whole_number refuses it.
        if (i == 3) end = p + strlen(p);
        if (!end) break;
        n[i] = whole_number(p, (size_t)(end - p));
        p = *end ? end + 1 : end;
    }
    // X and Y may be 0, the width and height may not. Whether the rectangle lies inside the frame
    // depends on the clip and is checked in cli_apply_clip.
    if (n[0] < 0 || n[1] < 0 || n[2] <= 0 || n[3] <= 0) {
        say(e, "--crop: \"", v, "\" is not X,Y,W,H (four whole numbers of pixels, the width and height above 0)");
        return 1;
    }
    r->crop = {(int32_t)n[0], (int32_t)n[1], (int32_t)n[2], (int32_t)n[3]};
    r->has_crop = true;
    return 0;
}

static int read_route(cli_request *r, const char *v, mfstr *e) {
    int32_t route = route_from_key(v, (int32_t)strlen(v));
    if (route < 0) {
        say(e, "--route: \"", v, "\" is not a route (");
        // The names come from the route table, so the message follows it when routes are added.
        for (int32_t i = 0; i < ROUTE_COUNT; i++) {
            if (i > 0) mfstr_add_to_end_cstr(e, ", ");
            mfstr_add_to_end_cstr(e, route_info_of(i)->key);
        }
        mfstr_add_to_end_cstr(e, ")");
        return 1;
    }
    r->route = route;
    r->has_route = true;
    return 0;
}

static int read_fit(cli_request *r, const char *v, mfstr *e) {
    // Created on first use, so giving the option twice reuses the same string; cli_request_free
    // releases it.
    if (!r->fit_text.data) r->fit_text = mfstr_new(32);
    // byte_size_read accepts an empty text as 0 bytes, so "--fit-under=" is caught only by the
    // second test.
    if (byte_size_read(v, (int32_t)strlen(v), &r->fit, &r->fit_text) != 0 || r->fit.bytes <= 0) {
        say(e, "--fit-under: \"", v, "\" is not a size (8MB, 500kB, 25MiB; a number alone counts in MB)");
        r->fit = {0, false};
        return 1;
    }
    return 0;
}

static int read_output(cli_request *r, const char *v, mfstr *e) {
    // Reached with "--output=" or an empty word as the value.
    if (!v[0]) {
        say(e, "-o needs a file or a folder");
        return 1;
    }
    // Keeps a pointer into the argument words, as the caption options do, so argv has to outlive
    // the request.
    r->output = v;
    return 0;
}

// ---- Captions, checked as the caption boxes take them ----

static int read_text(const char **slot, const char *v) { return *slot = v, 0; }
// Any text is accepted, even an empty one: the pointer being set marks the option as given, so
// "--top-text=" clears a caption that was already chosen. cli_option_is_verbatim recognises the
// two text options by these reader functions, so they must stay distinct from the other readers.
static int read_top_text(cli_request *r, const char *v, mfstr *) { return read_text(&r->caption_text[CAPTION_TOP], v); }
static int read_bottom_text(cli_request *r, const char *v, mfstr *) {
    return read_text(&r->caption_text[CAPTION_BOTTOM], v);
}

// A whole percentage of the output's height, 1 .. CAPTION_SIZE_MOST ("8" or "8%").
static int read_size(const char *name, int32_t which, cli_request *r, const char *v, mfstr *e) {
    size_t n = strlen(v);
    // Drops one closing "%"; a lone "%" leaves no digits and gives -1.
    int64_t number = whole_number(v, n > 0 && v[n - 1] == '%' ? n - 1 : n);
    if (number < 1 || number > CAPTION_SIZE_MOST) {
        // The 50 is written out here and in the help texts, so it has to change together with
        // CAPTION_SIZE_MOST.
        say(e, name, ": \"", v, "\" is not a size from 1 to 50 (percent of the output's height)");
        return 1;
    }
    r->caption_size[which] = (int32_t)number;
    r->has_caption_size[which] = true;
    return 0;
}
static int read_top_size(cli_request *r, const char *v, mfstr *e) {
    return read_size("--top-size", CAPTION_TOP, r, v, e);
}
static int read_bottom_size(cli_request *r, const char *v, mfstr *e) {
    return read_size("--bottom-size", CAPTION_BOTTOM, r, v, e);
}

static int read_colour(const char *name, const char **slot, const char *v, bool none_allowed, mfstr *e) {
    // "none" is matched exactly and in lower case. It is not a colour name, so the options for the
    // text's own colour refuse it, and an empty value is refused for both kinds.
    bool none = none_allowed && strcmp(v, "none") == 0;
    if (!none && !caption_colour_valid(v, (int32_t)strlen(v))) {
        say(e, name, ": \"", v,
            none_allowed ? "\" is not a colour (white, #ffcc00, 0xffcc00, yellow@0.5) or none"
                         : "\" is not a colour (white, #ffcc00, 0xffcc00, yellow@0.5)");
        return 1;
    }
    *slot = v;
    return 0;
}
static int read_top_colour(cli_request *r, const char *v, mfstr *e) {
    return read_colour("--top-color", &r->caption_colour[CAPTION_TOP], v, false, e);
}
static int read_bottom_colour(cli_request *r, const char *v, mfstr *e) {
    return read_colour("--bottom-color", &r->caption_colour[CAPTION_BOTTOM], v, false, e);
}
static int read_top_outline(cli_request *r, const char *v, mfstr *e) {
    return read_colour("--top-outline", &r->caption_outline[CAPTION_TOP], v, true, e);
}
static int read_bottom_outline(cli_request *r, const char *v, mfstr *e) {
    return read_colour("--bottom-outline", &r->caption_outline[CAPTION_BOTTOM], v, true, e);
}

// The switches ignore their value, which cli_parse passes as null, and return 0 because setting a
// flag cannot fail.
static int set_bounce(cli_request *r, const char *, mfstr *) { return r->bounce = true, 0; }
static int set_reverse(cli_request *r, const char *, mfstr *) { return r->reverse = true, 0; }
static int set_force(cli_request *r, const char *, mfstr *) { return r->force = true, 0; }
static int set_print(cli_request *r, const char *, mfstr *) { return r->print_commands = true, 0; }
static int set_help(cli_request *r, const char *, mfstr *) { return r->help = true, 0; }

// One row drives the parsing, the usage text and the verbatim check. A null value name makes the
// option a switch, and the order of the rows is the order in the usage text. The readers repeat
// their option's name in their own messages, so renaming a row means changing both.
const cli_option CLI_OPTIONS[] = {
    {"-o", "OUTPUT", read_output,
     "the file to write (its extension picks the route when --route is not given), or a folder ending in / "
     "for the clips to go into under their own names"},
    {"--output", "OUTPUT", read_output, "the same as -o"},
    {"--start", "TIME", read_start, "where the stretch starts, as in the Start box (5, 1:30, 00:01:23.456)"},
    {"--end", "TIME", read_end, "where it ends (the clip's end when neither --end nor --duration is given)"},
    {"--duration", "TIME", read_duration, "how long it is, in place of --end"},
    {"--width", "PIXELS", read_width, "the largest width of the output (0: no limit)"},
    {"--height", "PIXELS", read_height, "the largest height of the output (0: no limit)"},
    {"--fps", "N", read_fps, "frames per second of the output (0: the clip's own)"},
    {"--speed", "PERCENT", read_speed,
     "the animation speed as in its box (150 plays one and a half times as fast; "
     "1.5x says the same)"},
    {"--crop", "X,Y,W,H", read_crop, "the part of the frame to keep, in the clip's pixels"},
    {"--route", "NAME", read_route,
     "how the output is made: gif_imagemagick, gif_ffmpeg, gif_gifski, gif_parallel, webp, apng, mp4 or webm"},
    {"--loop", "N", read_loop, "plays of a looping output: 0 forever, 1 once, N times"},
    {"--bounce", nullptr, set_bounce, "the frames play forwards, then backwards"},
    {"--reverse", nullptr, set_reverse, "the frames play backwards"},
    {"--top-text", "TEXT", read_top_text, "the top caption, drawn into every frame (a line break starts a line)"},
    {"--top-size", "PERCENT", read_top_size, "its size, in percent of the output's height (1 to 50)"},
    {"--top-color", "COLOUR", read_top_colour,
     "its colour: a name (white, yellow), #rrggbb, 0xrrggbb, with @0.5 for opacity"},
    {"--top-outline", "COLOUR", read_top_outline, "its outline's colour, or none"},
    {"--bottom-text", "TEXT", read_bottom_text, "the bottom caption, drawn into every frame"},
    {"--bottom-size", "PERCENT", read_bottom_size, "its size, as --top-size"},
    {"--bottom-color", "COLOUR", read_bottom_colour, "its colour, as --top-color"},
    {"--bottom-outline", "COLOUR", read_bottom_outline, "its outline's colour, or none"},
    {"--fit-under", "SIZE", read_fit,
     "the largest output whose size stays under SIZE (8MB, 500kB): a smaller size, then a lower rate (not below "
     "10 fps), then a lower quality; up to three tries"},
    {"--force", nullptr, set_force, "replace an output that exists (without it that is an error)"},
    {"--print-commands", nullptr, set_print, "print the two commands and stop, running neither"},
    {"--help", nullptr, set_help, "print this text"},
};
const int32_t CLI_OPTION_COUNT = (int32_t)(sizeof CLI_OPTIONS / sizeof CLI_OPTIONS[0]);

// Takes a length because the name may be followed by "=value". Only a whole name matches, so
// "--wid" does not stand for "--width".
static const cli_option *option_named(const char *name, size_t length) {
    for (const cli_option &o : CLI_OPTIONS)
        if (strlen(o.name) == length && memcmp(o.name, name, length) == 0) return &o;
    return nullptr;
}

// ---- The words ----

bool cli_option_is_verbatim(const char *word) {
    if (!word || word[0] != '-' || word[1] != '-') return false;
    const char *eq = strchr(word, '=');
    const cli_option *o = option_named(word, eq ? (size_t)(eq - word) : strlen(word));
    // True for "--top-text" and "--bottom-text", with or without "=value"; an unknown word finds
    // no row and gives false.
    return o && (o->read == read_top_text || o->read == read_bottom_text);
}

// Frees only the list and the fit text, since the other texts belong to the argument words.
// Zeroing everything afterwards clears the flags and pointers and lets the request be freed or
// parsed again.
void cli_request_free(cli_request *r) {
    mfarr_free(&r->clips);
    mfstr_free(&r->fit_text);
    memset(r, 0, sizeof *r);
}

bool cli_output_is_folder(const cli_request *r) {
    // Without this test an empty output would make the index n - 1 below wrap around.
    if (!r->output || !r->output[0]) return false;
    size_t n = strlen(r->output);
    // folder_exists says yes to anything that is there.
    return r->output[n - 1] == '/' || (folder_exists(r->output) && !fs_does_file_exist(r->output));
}

int cli_parse(int argc, char **argv, cli_request *r, mfstr *error) {
    // Starts from an empty request by freeing the old one, so the caller must pass one that is
    // zeroed or was filled by an earlier call, not uninitialised memory.
    cli_request_free(r);
    r->clips = _mfarr_new(sizeof(const char *), 8);
    // Zeroing left this at 0, which is itself a valid route index, so "none given" needs -1.
    r->route = -1;
    bool only_clips = false;
    for (int i = 0; i < argc; i++) {
        const char *word = argv[i];
        // A lone "-" counts as a clip, and after "--" so does every word, which lets a clip's name
        // begin with a dash.
        if (only_clips || word[0] != '-' || word[1] == 0) {
            _mfarr_add_to_end(&r->clips, sizeof(const char *), 1, &word);
            continue;
        }
        if (strcmp(word, "--") == 0) {
            only_clips = true;
            continue;
        }
        // Only options with two dashes can carry "=value": "--fps=12" splits into a name of 5
        // characters and "12", while "-o=x" is looked up whole and is not found.
        const char *eq = word[1] == '-' ? strchr(word, '=') : nullptr;
        size_t name_length = eq ? (size_t)(eq - word) : strlen(word);
        const cli_option *o = option_named(word, name_length);
        if (!o) {
            // Copies just the name, without the "=" and the value behind it.
            mfstr_assign(error, (int32_t)name_length, word);
            mfstr_add_to_end_cstr(error, " is no option (vodirudez --help lists them)");
            return 2;
        }
        const char *value = nullptr;
        // The next word becomes the value and is skipped by the loop, unless it begins with two
        // dashes: "--fps --force" reports a missing value. A text that does begin with "--" has to
        // be joined on, as in "--top-text=--hi".
        if (o->value_name) {
            if (eq) value = eq + 1;
            else if (i + 1 < argc && !(argv[i + 1][0] == '-' && argv[i + 1][1] == '-')) value = argv[++i];
            else {
                say(error, o->name, " needs a value: ", o->value_name);
                return 2;
            }
        } else if (eq) {
            say(error, o->name, " takes no value");
            return 2;
        }
        // Options are read in the order given and the first bad one ends the parsing. For a
        // repeated value the later one wins: "--fps 10 --fps 12" leaves 12.
        if (o->read(r, value, error) != 0) return 2;
    }
    // Help skips the checks below, so a result of 0 with help set may come with no clips and a
    // null output; the caller has to look at help first. A wrong word anywhere on the line still
    // gives 2.
    if (r->help) return 0;
    if (r->clips.count == 0) {
        say(error, "--export needs a clip: vodirudez --export CLIP... [options] -o OUTPUT");
        return 2;
    }
    if (!r->output) {
        say(error, "-o OUTPUT is missing: the file to write, or a folder ending in /");
        return 2;
    }
    if (r->has_end && r->has_duration) {
        say(error, "give --end or --duration, not both");
        return 2;
    }
    // Compared only when both are given. "--end 0" alone passes here and is refused by
    // cli_apply_clip, where the start becomes 0.
    if (r->has_start && r->has_end && r->end <= r->start) {
        // The two strings must live until the message has been put together, so they are freed
        // after it.
        mfstr a = mfstr_new(16), b = mfstr_new(16);
        time_text_append(&a, r->end);
        time_text_append(&b, r->start);
        say(error, "--end ", a.data, " is not after --start ", b.data);
        mfstr_free(&a);
        mfstr_free(&b);
        return 2;
    }
    // A file name can serve one clip only; in a folder each clip gets its own name.
    if (r->clips.count > 1 && !cli_output_is_folder(r)) {
        say(error, "-o must name a folder (ending in /) for several clips");
        return 2;
    }
    return 0;
}

void cli_usage_append(mfstr *out) {
    mfstr_add_to_end_cstr(out,
                          "Usage: vodirudez [VIDEO]\n"
                          "       vodirudez --export CLIP... [options] -o OUTPUT\n"
                          "       vodirudez --help | --version\n"
                          "\n"
                          "Turns a stretch of a video into an animated GIF, WebP or APNG, or a short MP4 or WebM,\n"
                          "in one window. VIDEO, when given, is loaded as if it had been dropped on the window.\n"
                          "--export makes the same output without a window, for each CLIP in turn.\n"
                          "\n"
                          "  --help     print this help and exit\n"
                          "  --version  print the version and exit\n"
                          "\n"
                          "Options of --export (the choices not given come from Settings.txt):\n");
    // Each row is built in a string of its own because the padding depends on its length.
    for (const cli_option &o : CLI_OPTIONS) {
        mfstr line = mfstr_new(64);
        mfstr_add_to_end_cstr(&line, "  ");
        mfstr_add_to_end_cstr(&line, o.name);
        if (o.value_name) {
            mfstr_add_to_end_cstr(&line, " ");
            mfstr_add_to_end_cstr(&line, o.value_name);
        }
        while (line.length < 24) mfstr_add_to_end_cstr(&line, " ");
        // The help starts at column 24: "  --fps N" has 9 characters and gets 15 spaces. "
        // --bottom-outline COLOUR" has 25, already past the column, so two spaces separate it from
        // its help.
        if (line.length > 24) mfstr_add_to_end_cstr(&line, "  ");
        mfstr_add_to_end(out, line.length, line.data);
        mfstr_add_to_end_cstr(out, o.help);
        mfstr_add_to_end_cstr(out, "\n");
        mfstr_free(&line);
    }
    mfstr_add_to_end_cstr(out, "\nExit status: 0 done, 1 an export failed (the reason on standard error), 2 the "
                               "command line is wrong.\n");
}

// ---- Into the choices ----

static bool same_extension(const char *a, const char *b) {
    // Ignores the case of ASCII letters on both sides, so ".GIF" equals ".gif".
    size_t n = strlen(a);
    if (n != strlen(b)) return false;
    for (size_t i = 0; i < n; i++) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = (char)(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = (char)(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

// The extension of -o's file name (with its dot) when it is a route's, else null.
static const char *output_route_extension(const cli_request *r) {
    // Looks behind the last slash first, so the dot in "out.d/clip" is not taken for the start of
    // an extension.
    const char *slash = strrchr(r->output, '/');
    const char *name = slash ? slash + 1 : r->output;
    const char *dot = strrchr(name, '.');
    // A name that is nothing but an extension, such as ".gif", counts as having none. The result
    // otherwise points into r->output and is not to be freed.
    if (!dot || dot == name) return nullptr;
    for (int32_t i = 0; i < ROUTE_COUNT; i++)
        if (same_extension(dot, route_info_of(i)->extension)) return dot;
    return nullptr;
}

int cli_apply_choices(const cli_request *r, mfstr *error) {
    // Only what was given overwrites a choice; the others keep the values they had before the
    // call. This happens ahead of the extension check, so a result of 2 leaves the choices already
    // changed.
    if (r->has_width) output_size.w = r->width;
    if (r->has_height) output_size.h = r->height;
    if (r->has_fps) output_fps = r->fps;
    if (r->has_speed) anim_speed_modifier = r->speed;
    if (r->has_loop) output_loop = r->loop;
    // These two can only be switched on from the command line, as there is no option that turns
    // them off.
    if (r->bounce) output_bounce = true;
    if (r->reverse) output_reverse = true;
    if (r->has_route) output_route = r->route;
    for (int32_t i = 0; i < CAPTION_COUNT; i++) {
        caption_choice *c = &captions[i];
        // Tests the pointer, not the text, so a given but empty caption replaces the one chosen
        // before.
        if (r->caption_text[i]) mfstr_assign_cstr(&c->text, r->caption_text[i]);
        if (r->has_caption_size[i]) c->size_percent = r->caption_size[i];
        if (r->caption_colour[i]) mfstr_assign_cstr(&c->colour, r->caption_colour[i]);
        if (r->caption_outline[i]) mfstr_assign_cstr(&c->outline, r->caption_outline[i]);
    }
    const char *extension = cli_output_is_folder(r) ? nullptr : output_route_extension(r);
    // An extension that belongs to no route is no error and leaves the route alone. The route in
    // force also stays when it already has the extension, which matters where several routes share
    // one.
    if (!extension || same_extension(extension, route_info_of(output_route)->extension)) return 0;
    // A route asked for by name is not overruled by the file's extension; the contradiction is
    // reported instead.
    if (r->has_route) {
        say(error, "-o ", r->output, " does not end in ", route_info_of(output_route)->extension);
        mfstr_add_to_end_cstr(error, ", the extension of --route ");
        mfstr_add_to_end_cstr(error, route_info_of(output_route)->key);
        return 2;
    }
    // Takes the first route in table order with this extension, so that order decides between
    // routes that share it.
    for (int32_t i = 0; i < ROUTE_COUNT; i++)
        if (same_extension(extension, route_info_of(i)->extension)) {
            output_route = i;
            break;
        }
    return 0;
}

int cli_apply_clip(const cli_request *r, mfstr *error) {
    // Needs the clip loaded, since its duration and frame size are the limits here, and
    // cli_apply_choices done, since the route decides which extension is cut from the name.
    int64_t length = video.duration;
    int64_t start = r->has_start ? r->start : 0;
    if (start > length) start = length;
    // A duration counts from the start after clamping. In a clip of 10000 ms, a start of 8000 and
    // a duration of 5000 give 13000, cut to 10000 below, so 2000 ms remain.
    int64_t end = r->has_end ? r->end : r->has_duration ? start + r->duration : length;
    if (end > length) end = length;
    // Also catches a start beyond the clip: 12000 in a clip of 10000 becomes 10000 and meets the
    // end there. The result is 1, where a wrong command line gives 2, because another clip may be
    // long enough for the same options.
    if (end <= start) {
        mfstr a = mfstr_new(16), b = mfstr_new(16);
        time_text_append(&a, start);
        time_text_append(&b, length);
        say(error, "the stretch is empty: it starts at ", a.data, " and the clip ends at ", b.data);
        mfstr_free(&a);
        mfstr_free(&b);
        return 1;
    }
    start_time = start;
    end_time = end;
    seek_time = start;
    if (r->has_crop) {
        const crop_rect &c = r->crop;
        // A rectangle that just touches the edge fits: in a frame 1920 wide, x 1800 with width 120
        // is accepted. The stretch has already been stored when this fails.
        if ((int64_t)c.x + c.w > video.width || (int64_t)c.y + c.h > video.height) {
            mfstr_clear(error);
            mfstr_add_to_end_cstr(error, "--crop ");
            int32_t n[4] = {c.x, c.y, c.w, c.h};
            for (int i = 0; i < 4; i++) {
                if (i) mfstr_add_to_end_cstr(error, ",");
                mfstr_add_to_end_int_forced(error, n[i], 0);
            }
            mfstr_add_to_end_cstr(error, " reaches beyond the clip's frame of ");
            mfstr_add_to_end_int_forced(error, video.width, 0);
            mfstr_add_to_end_cstr(error, " x ");
            mfstr_add_to_end_int_forced(error, video.height, 0);
            return 1;
        }
        crop = c;
    }
    if (cli_output_is_folder(r)) {
        mfstr_assign_cstr(&output_path, r->output);
        // The index is valid because cli_output_is_folder is false for an empty output. A folder
        // recognised by its existence alone, such as "out", gets its slash here.
        if (output_path.data[output_path.length - 1] != '/') mfstr_add_to_end_cstr(&output_path, "/");
        // The clip's own name, as the "Video name" button gives it (loading set it).
        return 0;
    }
    const char *slash = strrchr(r->output, '/');
    const char *name = slash ? slash + 1 : r->output;
    // The folder part keeps its slash: "out/a.gif" gives the path "out/" and leaves "a.gif" as the
    // name.
    if (slash) mfstr_assign(&output_path, (int32_t)(name - r->output), r->output);
    else mfstr_assign_cstr(&output_path, "./");
    const char *extension = output_route_extension(r);
    size_t n = strlen(name);
    // Cuts only the extension of the route in force: "a.gif" becomes "a" on a route whose
    // extension is .gif, while "clip.v2" stays whole when .v2 is no route's extension.
    if (extension && same_extension(extension, route_info_of(output_route)->extension)) n -= strlen(extension);
    mfstr_assign(&output_name, (int32_t)n, name);
    return 0;
}
