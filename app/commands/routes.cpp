// Output routes: the route table, step 2's command for each route, the frame rates the commands
// use, gifski's wildcard expansion and the private ImageMagick policy. The ImageMagick GIF command
// itself and the frames command are built in app/commands.cpp; which route is chosen is state
// (app/state.h), shown by the route button (app/interact.cpp).
#include "app/commands/routes.h"

#include <ctype.h>
#include <math.h>
#include <stdio.h>
#include <string.h>

#include "app/commands/commands.h"
#include "app/model/paths.h"
#include "app/model/state.h"
#include "app/model/tool_lines.h"
#include "foundation/cmdline.h"
#include "platform/files.h"
#include "platform/system.h"

static void add_int(mfstr *s, int64_t value) { mfstr_add_to_end_int_forced(s, value, 0); }

// ---- Rates ----

double route_frames_rate(void) {
    // The frames command's own rate: the output rate or the clip's (a variable-rate clip's
    // rounded), with every k-th frame kept when the frames would play faster than a GIF can.
    return gif_frame_rates().frames_fps;
}

double route_playback_rate(void) { return route_frames_rate() * anim_speed_modifier; }

// A rate as a decimal with at most three fraction digits, rounded, without trailing zeros
// (30 -> "30", 22.5 -> "22.5", 30000/1001 -> "29.97"). No value gives "0".
static void add_rate(mfstr *s, double rate) {
    if (!(rate == rate) || rate < 0 || rate > 1e9) rate = 0;
    int64_t thousandths = (int64_t)llround(rate * 1000.0);
    add_int(s, thousandths / 1000);
    int64_t frac = thousandths % 1000;
    if (frac == 0) return;
    char digits[5] = {'.', (char)('0' + frac / 100), (char)('0' + frac / 10 % 10), (char)('0' + frac % 10), 0};
    int n = 4;
    while (digits[n - 1] == '0') n--;
    mfstr_add_to_end(s, n, digits);
}

// ---- Pieces shared by the ffmpeg routes ----

// The frames as ffmpeg's image reader takes a numbered sequence: "frame_%0Nd.png" with the digit
// count the frames command writes, from frame 1 on (a "%" of the folder is doubled, so that it
// reads as itself). Numbers rather than a glob: ffmpeg's Windows builds have no glob.
static void add_frames_pattern(mfstr *out) {
    mfstr pattern = mfstr_new(300);
    for (const char *c = frames_path.data ? frames_path.data : ""; *c; c++) {
        mfstr_add_to_end(&pattern, 1, c);
        if (*c == '%') mfstr_add_to_end(&pattern, 1, "%");
    }
    char name[32];
    snprintf(name, sizeof name, "frame_%%0%dd.png", (int)frame_number_digits());
    mfstr_add_to_end_cstr(&pattern, name);
    cmdline_add_quoted(out, pattern.data, pattern.length);
    mfstr_free(&pattern);
}

static void add_frames_input(mfstr *out, double rate) {
    mfstr_add_to_end_cstr(out, "  -framerate ");
    add_rate(out, rate);
    mfstr_add_to_end_cstr(out, "  -start_number 1  -i ");
    add_frames_pattern(out);
}

// The frame-level filters that follow the input `in` ("[1:v]" or "" at the start of a chain):
// reverse (the frames backwards), then bounce (the frames and then the same backwards without
// repeating the two turning frames, retimed to the rate). Gives false when there is none. (The
// frames never play faster than a GIF can: step 1 keeps every k-th frame then.) ffmpeg's reverse
// holds every frame of the stretch in memory.
static bool add_frame_filters(mfstr *out, const char *in, double rate, bool bounce) {
    if (!bounce && !output_reverse) return false;
    mfstr_add_to_end_cstr(out, in);
    if (output_reverse) mfstr_add_to_end_cstr(out, bounce ? "reverse," : "reverse");
    if (!bounce) return true;
    mfstr_add_to_end_cstr(out,
                          "split[f][r];[r]trim=start_frame=1,reverse,trim=start_frame=1[b];[f][b]concat,setpts=N/(");
    add_rate(out, rate);
    mfstr_add_to_end_cstr(out, "*TB)");
    return true;
}

// The output file (output_path, a "/" when the folder lacks it, output_name, the extension) as
// one quoted argument.
static void add_target_path(mfstr *out, const char *extension) {
    mfstr target = mfstr_new(300);
    output_file_path_append(&target, extension);
    cmdline_add_quoted(out, target.data, target.length);
    mfstr_free(&target);
}

// " -f <format>  -y <target>": the format is named, so the output stays right also when the
// program writes to a temporary name first; the target is the last argument.
static void add_target(mfstr *out, const char *format, const char *extension) {
    mfstr_add_to_end_cstr(out, "  -f ");
    mfstr_add_to_end_cstr(out, format);
    mfstr_add_to_end_cstr(out, "  -y ");
    add_target_path(out, extension);
}

// The loop count as ffmpeg's GIF writer and gifski take it: repeats after the first play, -1 for
// none (plays once), 0 for forever.
static int64_t gif_repeats(void) { return output_loop == 0 ? 0 : output_loop == 1 ? -1 : (int64_t)output_loop - 1; }

// A single-input ffmpeg route up to its encoder: the frames, then the frame filters and `extra`
// (another filter, "" for none) as one filter chain.
static void add_single_input(mfstr *out, const char *extra, bool bounce) {
    double rate = route_playback_rate();
    mfstr_add_to_end_cstr(out, cmd_ffmpeg_path.data);
    add_frames_input(out, rate);
    mfstr chain = mfstr_new(200);
    bool any = add_frame_filters(&chain, "", rate, bounce);
    if (extra[0]) {
        if (any) mfstr_add_to_end_cstr(&chain, ",");
        mfstr_add_to_end_cstr(&chain, extra);
        any = true;
    }
    if (any) {
        mfstr_add_to_end_cstr(out, "  -filter:v ");
        mfstr_add_to_end(out, chain.length, chain.data);
    }
    mfstr_free(&chain);
}

// ---- The routes ----

void build_gif_ffmpeg_command(mfstr *out) {
    mfstr_clear(out);
    double rate = route_playback_rate();
    mfstr_add_to_end_cstr(out, cmd_ffmpeg_path.data);
    // Two readings of the same frames: the palette is made from the first, the second is mapped
    // to it as it streams, so no frame is held for the palette's sake.
    add_frames_input(out, rate);
    add_frames_input(out, rate);
    mfstr_add_to_end_cstr(out, "  -filter_complex [0:v]palettegen=stats_mode=diff[p];");
    if (add_frame_filters(out, "[1:v]", rate, output_bounce)) mfstr_add_to_end_cstr(out, "[v];[v]");
    else mfstr_add_to_end_cstr(out, "[1:v]");
    mfstr_add_to_end_cstr(out, "[p]paletteuse=dither=");
    mfstr_add_to_end_cstr(out, gif_dither_name(gif_dither));
    mfstr_add_to_end_cstr(out, ":diff_mode=rectangle  -loop ");
    add_int(out, gif_repeats());
    add_target(out, "gif", ".gif");
}

int32_t route_gif_parts(void) {
    int64_t parts = machine_processors;
    if (parts > GIF_PARALLEL_PARTS) parts = GIF_PARALLEL_PARTS;
    // Each part gets 256 MB of a quarter of the memory (it takes about 50).
    int64_t room = machine_memory_kb / 4 / (256 * 1024);
    if (machine_memory_kb > 0 && parts > room) parts = room;
    return parts < 1 ? 1 : (int32_t)parts;
}

void build_gif_parallel_command(mfstr *out) {
    mfstr_clear(out);
    cmdline_add_quoted(out, program.path.data ? program.path.data : "vodirudez", -1);
    mfstr_add_to_end_cstr(out, "  --gif-parts ");
    add_int(out, route_gif_parts());
    mfstr_add_to_end_cstr(out, "  --ffmpeg ");
    mfstr_add_to_end_cstr(out, cmd_ffmpeg_path.data);
    mfstr_add_to_end_cstr(out, "  --frames ");
    add_frames_pattern(out);
    mfstr_add_to_end_cstr(out, "  --fps ");
    add_rate(out, route_playback_rate());
    mfstr_add_to_end_cstr(out, "  --dither ");
    mfstr_add_to_end_cstr(out, gif_dither_name(gif_dither));
    mfstr_add_to_end_cstr(out, "  --loop ");
    add_int(out, output_loop);
    if (output_bounce) mfstr_add_to_end_cstr(out, "  --bounce");
    if (output_reverse) mfstr_add_to_end_cstr(out, "  --reverse");
    mfstr_add_to_end_cstr(out, "  -o ");
    add_target_path(out, ".gif");
}

void build_gif_gifski_command(mfstr *out) {
    mfstr_clear(out);
    video_dimensions d = get_final_video_dimensions();
    mfstr_add_to_end_cstr(out, cmd_gifski_path.data);
    // --fast: about three times faster at nearly the same look (measured in the routes benchmark).
    if (gifski_fast) mfstr_add_to_end_cstr(out, "  --fast");
    mfstr_add_to_end_cstr(out, "  --fps ");
    add_rate(out, route_playback_rate());
    mfstr_add_to_end_cstr(out, "  --quality ");
    add_int(out, output_quality);
    // gifski's own size limit (about 800 x 600) is lifted by naming the frames' size.
    mfstr_add_to_end_cstr(out, "  --width ");
    add_int(out, d.w);
    mfstr_add_to_end_cstr(out, "  --height ");
    add_int(out, d.h);
    mfstr_add_to_end_cstr(out, "  --repeat ");
    add_int(out, gif_repeats());
    if (output_reverse || output_bounce) mfstr_add_to_end_cstr(out, "  --no-sort");
    // The frames by name (route_expand_wildcards lists them when the command runs), in the order
    // gifski keeps with --no-sort; the selections are written as zsh writes glob qualifiers.
    // Backwards: in reverse name order, "(On)". A bounce: the same frames again the other way,
    // without the two turning frames ("[2,-2]": the second to the last but one).
    const char *there = output_reverse ? "(On)" : "";
    const char *back = output_reverse ? "([2,-2])" : "(On[2,-2])";
    for (int32_t part = 0; part < (output_bounce ? 2 : 1); part++) {
        mfstr pattern = mfstr_new(300);
        mfstr_add_to_end_cstr(&pattern, frames_path.data ? frames_path.data : "");
        mfstr_add_to_end_cstr(&pattern, "frame_*.png");
        mfstr_add_to_end_cstr(&pattern, part == 0 ? there : back);
        mfstr_add_to_end_cstr(out, "  ");
        cmdline_add_quoted(out, pattern.data, pattern.length);
        mfstr_free(&pattern);
    }
    mfstr_add_to_end_cstr(out, "  --output ");
    add_target_path(out, ".gif");
}

void build_webp_command(mfstr *out) {
    mfstr_clear(out);
    add_single_input(out, "", output_bounce);
    mfstr_add_to_end_cstr(out, "  -c:v libwebp_anim");
    if (webp_lossless) {
        mfstr_add_to_end_cstr(out, "  -lossless 1  -pix_fmt bgra");
    } else {
        mfstr_add_to_end_cstr(out, "  -lossless 0  -quality ");
        add_int(out, output_quality);
    }
    mfstr_add_to_end_cstr(out, "  -loop ");
    add_int(out, output_loop);
    add_target(out, "webp", ".webp");
}

void build_apng_command(mfstr *out) {
    mfstr_clear(out);
    add_single_input(out, "", output_bounce);
    mfstr_add_to_end_cstr(out, "  -plays ");
    add_int(out, output_loop);
    add_target(out, "apng", ".png");
}

void build_mp4_command(mfstr *out) {
    mfstr_clear(out);
    // H.264 in 4:2:0 needs even sides: an odd last row or column is cut off.
    add_single_input(out, "crop=trunc(iw/2)*2:trunc(ih/2)*2", output_bounce);
    mfstr_add_to_end_cstr(out, "  -c:v libx264  -pix_fmt yuv420p  -movflags +faststart");
    add_target(out, "mp4", ".mp4");
}

void build_webm_command(mfstr *out) {
    mfstr_clear(out);
    add_single_input(out, "", output_bounce);
    mfstr_add_to_end_cstr(
        out, "  -c:v libvpx-vp9  -pix_fmt yuv420p  -crf 32  -b:v 0  -deadline good  -cpu-used 4  -row-mt 1");
    add_target(out, "webm", ".webm");
}

void build_route_command(int32_t route, mfstr *out) {
    switch (route) {
        case ROUTE_GIF_FFMPEG: build_gif_ffmpeg_command(out); break;
        case ROUTE_GIF_GIFSKI: build_gif_gifski_command(out); break;
        case ROUTE_WEBP: build_webp_command(out); break;
        case ROUTE_APNG: build_apng_command(out); break;
        case ROUTE_MP4: build_mp4_command(out); break;
        case ROUTE_WEBM: build_webm_command(out); break;
        case ROUTE_GIF_PARALLEL: build_gif_parallel_command(out); break;
        default: build_gif_command(out); break;
    }
}

// 1 when `s` starts with the lower-case `start`, in either case.
static bool starts_with_nocase(const char *s, const char *start) {
    for (; *start; s++, start++)
        if (tolower((unsigned char)*s) != *start) return false;
    return true;
}

const char *route_missing_tool_line(int32_t route) {
    if (route == ROUTE_GIF_GIFSKI && !gifski_found) {
        // The Debian package leaves gifski out (its licence asks for a source the package cannot
        // carry): the line also says where it comes from.
        static char line[600];
        snprintf(line, sizeof line, "%s; get it from https://gif.ski", tool_not_found_line("gifski"));
        return line;
    }
    if (route == ROUTE_GIF_GIFSKI && gifski_missing_library.length > 0) {
        static char line[600];
        const char *dll = gifski_missing_library.data;
        bool runtime = starts_with_nocase(dll, "vcruntime") || starts_with_nocase(dll, "msvcp");
        snprintf(line, sizeof line,
                 "gifski needs %s, which this computer does not have: %s, or choose another File type", dll,
                 runtime ? "install Microsoft's Visual C++ runtime" : "put it beside gifski");
        return line;
    }
    return nullptr;
}

// ---- Wildcards for gifski ----

// The name part (after the last "/") of a path.
static const char *name_part(const char *path) {
    const char *slash = strrchr(path, '/');
    return slash ? slash + 1 : path;
}

static bool is_gifski(const char *program) {
    const char *name = name_part(program);
    return strcmp(name, "gifski") == 0 || strcmp(name, "gifski.exe") == 0;
}

// "*" matches any run of bytes, "?" one byte; everything else itself.
static bool wildcard_match(const char *pattern, const char *name) {
    if (*pattern == 0) return *name == 0;
    if (*pattern == '*') {
        for (const char *n = name;; n++) {
            if (wildcard_match(pattern + 1, n)) return true;
            if (*n == 0) return false;
        }
    }
    if (*name == 0) return false;
    if (*pattern != '?' && *pattern != *name) return false;
    return wildcard_match(pattern + 1, name + 1);
}

// A pattern's selection written after it as zsh writes glob qualifiers: "(On)" for reverse name
// order, "[a,b]" for the a-th to the b-th of the matches in that order (counted from 1; a
// negative number counts from the end, -1 the last), or both: "(On[2,-2])". No selection: all
// in name order.
struct wildcard_selection {
    int32_t pattern_length;  // of the name part without the selection
    bool reverse;
    bool ranged;
    int32_t from, to;
};

// Reads a number at *c with an optional "-" and moves past it; false when there is none.
static bool read_index(const char **c, int32_t *value) {
    bool negative = **c == '-';
    if (negative) (*c)++;
    if (**c < '0' || **c > '9') return false;
    int64_t v = 0;
    while (**c >= '0' && **c <= '9') {
        if (v < 100000000) v = v * 10 + (**c - '0');
        (*c)++;
    }
    *value = (int32_t)(negative ? -v : v);
    return true;
}

static wildcard_selection selection_of(const char *name) {
    int32_t n = (int32_t)strlen(name);
    wildcard_selection none = {n, false, false, 0, 0};
    if (n < 3 || name[n - 1] != ')') return none;
    const char *open = strrchr(name, '(');
    if (!open || open == name) return none;
    wildcard_selection s = {(int32_t)(open - name), false, false, 0, 0};
    const char *c = open + 1;
    if (c[0] == 'O' && c[1] == 'n') s.reverse = true, c += 2;
    if (*c == '[') {
        c++;
        if (!read_index(&c, &s.from) || *c++ != ',' || !read_index(&c, &s.to) || *c++ != ']') return none;
        s.ranged = true;
    }
    if (c != name + n - 1 || c == open + 1) return none;
    return s;
}

struct wildcard_matches {
    const char *pattern;  // the name part of the word, without its selection
    const char *folder;   // the word up to and including its last "/", or ""
    int32_t folder_length;
    mfstr pieces;  // each match as "  " and its quoted path, one after another
    mfarr starts;  // where each piece begins in pieces (int32_t)
};

static void add_match(const char *name, bool is_folder, void *user) {
    wildcard_matches *m = (wildcard_matches *)user;
    if (is_folder || !wildcard_match(m->pattern, name)) return;
    mfstr path = mfstr_new(300);
    mfstr_add_to_end(&path, m->folder_length, m->folder);
    mfstr_add_to_end_cstr(&path, name);
    mfarr_add_to_end(&m->starts, int32_t, 1, &m->pieces.length);
    mfstr_add_to_end_cstr(&m->pieces, "  ");
    cmdline_add_quoted(&m->pieces, path.data, path.length);
    mfstr_free(&path);
}

// Frames not written yet: the folder that will hold them and how many there will be.
struct wildcard_plan {
    const char *folder;
    int64_t frames;
    int32_t digits;
};

// The names of `folder` to `add`: the planned frames "frame_0001.png" and on when the folder is
// the plan's, else the folder's files as they are (in byte order of their names).
static void list_folder(const char *folder, const wildcard_plan *plan, wildcard_matches *m) {
    if (plan && strcmp(folder, plan->folder) == 0) {
        for (int64_t k = 1; k <= plan->frames; k++) {
            char name[48];
            snprintf(name, sizeof name, "frame_%0*lld.png", (int)plan->digits, (long long)k);
            add_match(name, false, m);
        }
        return;
    }
    fs_read_folder_contents_with(folder[0] ? folder : "./", add_match, m);
}

static void expand(const char *command, const wildcard_plan *plan, mfstr *out) {
    mfstr_clear(out);
    mfarr args = cmdline_split_new(command, -1);
    mfstr *words = (mfstr *)args.data;
    if (!words || args.count == 0 || !is_gifski(words[0].data)) {
        mfstr_add_to_end_cstr(out, command);
        if (!out->data) *out = mfstr_new(8);
        cmdline_args_free(&args);
        return;
    }
    int64_t files = 0;                     // files the patterns gave, over all words
    int32_t last_at = 0, last_length = 0;  // the last one's piece in out
    for (int32_t i = 0; i < args.count; i++) {
        const char *word = words[i].data;
        const char *name = name_part(word);
        // The output (the last word, or the one after -o or --output) is never expanded.
        bool output = i == args.count - 1 ||
                      (i > 0 && (strcmp(words[i - 1].data, "-o") == 0 || strcmp(words[i - 1].data, "--output") == 0));
        wildcard_selection s = selection_of(name);
        mfstr pattern = mfstr_new_from(s.pattern_length, name);
        if (i > 0 && !output && (strchr(pattern.data, '*') || strchr(pattern.data, '?'))) {
            mfstr folder = mfstr_new_from((int32_t)(name - word), word);
            wildcard_matches m = {pattern.data, word, (int32_t)(name - word), mfstr_new(1000), mfarr_new(int32_t, 64)};
            list_folder(folder.data, plan, &m);
            mfstr_free(&folder);
            int32_t count = m.starts.count;
            const int32_t *starts = (const int32_t *)m.starts.data;
            // The selection as places in the ordered matches, from 0.
            int32_t from = 0, to = count - 1;
            if (s.ranged) {
                from = s.from < 0 ? count + s.from : s.from - 1;
                to = s.to < 0 ? count + s.to : s.to - 1;
                if (from < 0) from = 0;
                if (to > count - 1) to = count - 1;
            }
            for (int32_t k = from; k <= to; k++) {
                int32_t at = s.reverse ? count - 1 - k : k;
                int32_t begin = starts[at], end = at + 1 < count ? starts[at + 1] : m.pieces.length;
                last_at = out->length;
                last_length = end - begin;
                mfstr_add_to_end(out, end - begin, m.pieces.data + begin);
                files++;
            }
            mfarr_free(&m.starts);
            mfstr_free(&m.pieces);
            mfstr_free(&pattern);
            // A pattern that matched files gives the files it selects, maybe none; one that
            // matched nothing stays as it is, and gifski says what it could not find.
            if (count > 0) continue;
        } else {
            mfstr_free(&pattern);
        }
        if (i > 0) mfstr_add_to_end_cstr(out, "  ");
        cmdline_add_quoted(out, word, words[i].length);
    }
    // gifski makes no animation of one frame: a lone frame is given twice (it makes a GIF of that
    // one picture).
    if (files == 1) {
        mfstr again = mfstr_new_from(last_length, out->data + last_at);
        mfstr_add_to(out, last_at + last_length, again.length, again.data);
        mfstr_free(&again);
    }
    if (!out->data) *out = mfstr_new(8);
    cmdline_args_free(&args);
}

void route_expand_wildcards(const char *command, mfstr *out) { expand(command, nullptr, out); }

void route_expand_wildcards_planned(const char *command, const char *frames_folder, int64_t frames, int32_t digits,
                                    mfstr *out) {
    wildcard_plan plan = {frames_folder ? frames_folder : "", frames, digits};
    expand(command, &plan, out);
}
