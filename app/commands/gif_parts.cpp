// The parallel GIF route's command line, its plan of segments and the ffmpeg commands of its
// palette and parts, all as text. The options read like those of the command-line export
// (--loop counts plays, --bounce and --reverse as there).
#include "app/commands/gif_parts.h"

#include <stdio.h>
#include <string.h>

#include "app/model/paths.h"
#include "foundation/cmdline.h"
#include "foundation/numbers.h"

const char *const GIF_PARTS_USAGE =
    "usage: vodirudez --gif-parts N --ffmpeg PROGRAM --frames PATTERN --fps RATE --dither NAME --loop PLAYS "
    "[--bounce] [--reverse] -o OUTPUT.gif";

// The chosen name is written unquoted into the filter text of gif_parts_segment_command, so
// gif_parts_parse accepts only these exact words.
static const char *const DITHERINGS[] = {"sierra2_4a", "bayer", "floyd_steinberg", "sierra2", "heckbert", "none"};

// A whole number of at most 9 digits, else -1.
static int32_t whole(const char *text) {
    size_t n = strlen(text);
    // Nine digits stay below 2^31, so the cast cannot overflow. A minus sign is refused as well,
    // which leaves -1 to mean failure and nothing else.
    if (n == 0 || n > 9) return -1;
    for (size_t i = 0; i < n; i++)
        if (text[i] < '0' || text[i] > '9') return -1;
    return (int32_t)str_to_int(text, (int32_t)n);
}

// A decimal rate above 0 ("30", "29.97"), else -1.
static double decimal(const char *text) {
    double value = 0, scale = 1;
    bool point = false, digits = false;
    for (const char *c = text; *c; c++) {
        if (*c == '.' && !point) {
            point = true;
        } else if (*c >= '0' && *c <= '9') {
            digits = true;
            // The scale shrinks before each use: "29.97" becomes 29, then adds 9 x 0.1 and 7 x
            // 0.01. Whole digits past 1e9 are dropped, which keeps the value finite and still far
            // above the 1000 that gif_parts_parse allows.
            if (point) value += (scale /= 10) * (*c - '0');
            else if (value < 1e9) value = value * 10 + (*c - '0');
        } else {
            return -1;
        }
    }
    return digits && value > 0 ? value : -1;
}

// Puts the option, the reason (its text starts with its own space) and the usage line together,
// and returns 2 so that gif_parts_parse can return the call's result directly.
static int wrong(mfstr *error, const char *option, const char *what) {
    mfstr_assign_cstr(error, option);
    mfstr_add_to_end_cstr(error, what);
    mfstr_add_to_end_cstr(error, "; ");
    mfstr_add_to_end_cstr(error, GIF_PARTS_USAGE);
    return 2;
}

int gif_parts_parse(int argc, char **argv, gif_parts_request *r, mfstr *error) {
    // Null texts and the two -1 counts mark what has not been given, for the check after the loop.
    // Loop needs -1 because 0 is a valid choice (forever). An option given twice keeps its last
    // value.
    memset(r, 0, sizeof *r);
    r->parts = -1;
    r->loop = -1;
    for (int i = 0; i < argc; i++) {
        const char *word = argv[i];
        if (strcmp(word, "--bounce") == 0) {
            r->bounce = true;
            continue;
        }
        if (strcmp(word, "--reverse") == 0) {
            r->reverse = true;
            continue;
        }
        // Each name here needs its own branch below: the last else takes whatever is left as the
        // output, which is right only for "-o".
        static const char *const WITH_VALUE[] = {"--gif-parts", "--ffmpeg", "--frames", "--fps",
                                                 "--dither",    "--loop",   "-o"};
        bool known = false;
        for (const char *name : WITH_VALUE) known = known || strcmp(word, name) == 0;
        if (!known) return wrong(error, word, " is no option here");
        if (i + 1 >= argc) return wrong(error, word, " needs a value");
        // The next word is the value whatever it looks like: "--dither --bounce" reads "--bounce"
        // as the dithering name and is refused there.
        const char *value = argv[++i];
        if (strcmp(word, "--gif-parts") == 0) {
            r->parts = whole(value);
            if (r->parts < 1 || r->parts > GIF_PARTS_MOST) return wrong(error, word, " takes a count from 1 to 64");
        } else if (strcmp(word, "--ffmpeg") == 0) {
            r->ffmpeg = value;
        } else if (strcmp(word, "--frames") == 0) {
            r->frames = value;
        } else if (strcmp(word, "--fps") == 0) {
            r->fps = value;
            // Both forms are kept: the text goes into the commands as typed, the number serves to
            // work out the time span of backwards segments.
            r->rate = decimal(value);
            if (r->rate <= 0 || r->rate > 1000) return wrong(error, word, " takes a rate above 0, up to 1000");
        } else if (strcmp(word, "--dither") == 0) {
            r->dither = value;
            bool named = false;
            for (const char *d : DITHERINGS) named = named || strcmp(d, value) == 0;
            if (!named)
                return wrong(error, word, " takes sierra2_4a, bayer, floyd_steinberg, sierra2, heckbert or none");
        } else if (strcmp(word, "--loop") == 0) {
            r->loop = whole(value);
            if (r->loop < 0 || r->loop > 65535)
                return wrong(error, word, " takes a count of plays up to 65535 (0: forever)");
        } else {
            r->output = value;
        }
    }
    const char *missing = r->parts < 0  ? "--gif-parts"
                          : !r->ffmpeg  ? "--ffmpeg"
                          : !r->frames  ? "--frames"
                          : !r->fps     ? "--fps"
                          : !r->dither  ? "--dither"
                          : r->loop < 0 ? "--loop"
                          : !r->output  ? "-o"
                                        : nullptr;
    if (missing) return wrong(error, missing, " is missing");
    mfstr probe = mfstr_new(64);
    // A trial with frame 1 finds a bad pattern here, before any command is built from it.
    int bad = gif_parts_frame_name(r->frames, 1, &probe);
    mfstr_free(&probe);
    if (bad) return wrong(error, "--frames", " takes a pattern with one number in it (frame_%05d.png)");
    return 0;
}

// Four frames with bounce play 1 2 3 4 3 2, which is 6. One or two frames have nothing between the
// turning frames, so bounce adds none. gif_parts_plan tests the same condition for its second run,
// and the two must agree.
int64_t gif_parts_output_frames(int64_t frames, bool bounce) { return bounce && frames > 2 ? 2 * frames - 2 : frames; }

// ---- The plan ----

struct frame_run {
    // File numbers counted from 1, both ends included. Backwards changes only the order of play;
    // first stays the lower number.
    int32_t first, last;
    bool backwards;
};

mfarr gif_parts_plan(int32_t frames, bool bounce, bool reverse, int32_t parts, int64_t frame_bytes) {
    mfarr plan = _mfarr_new(sizeof(gif_segment), 16);
    if (frames < 1) return plan;
    if (parts < 1) parts = 1;
    // The second run leaves out both turning frames and plays the opposite way. Ten frames give 1
    // to 10, then 9 down to 2; with reverse, 10 down to 1, then 2 to 9.
    frame_run runs[2] = {{1, frames, reverse}, {2, frames - 1, !reverse}};
    int32_t run_count = bounce && frames > 2 ? 2 : 1;
    int64_t total = gif_parts_output_frames(frames, bounce);
    // Rounded up, so that the pieces do not outnumber the parts by a remainder. 100 frames with
    // bounce and 4 parts make 198 output frames and a longest piece of 50: two pieces for each
    // run.
    int64_t longest = (total + parts - 1) / parts;
    if (longest < GIF_PARTS_SHORTEST) longest = GIF_PARTS_SHORTEST;
    // Frames of 8,294,400 bytes allow 6 in a backwards piece. An unknown size (0) falls back to
    // one frame, the most cautious choice.
    int64_t held = frame_bytes > 0 ? GIF_PARTS_BACKWARDS_BYTES / frame_bytes : 1;
    if (held < 1) held = 1;
    int64_t pieces[2] = {0, 0};
    for (int32_t k = 0; k < run_count; k++) {
        int64_t length = runs[k].last - runs[k].first + 1;
        // Only a backwards piece is bound by memory; a forwards one streams its frames. Each run
        // holds at least one frame, so pieces[k] is at least 1 and the division further down is
        // sound.
        int64_t most = runs[k].backwards && held < longest ? held : longest;
        pieces[k] = (length + most - 1) / most;
    }
    // Too many pieces: the backwards run (the one that can have many) gets fewer, longer ones.
    if (pieces[0] + pieces[1] > GIF_PARTS_MOST_SEGMENTS) {
        // With reverse the first run is the backwards one, otherwise the second. If the forwards
        // run has 4 pieces, the backwards run gets 508. The count limit wins over the memory limit
        // here.
        int32_t b = runs[0].backwards ? 0 : 1;
        int64_t other = pieces[1 - b];
        pieces[b] = GIF_PARTS_MOST_SEGMENTS - other;
        if (pieces[b] < 1) pieces[b] = 1;
    }
    for (int32_t k = 0; k < run_count; k++) {
        const frame_run &run = runs[k];
        int64_t length = run.last - run.first + 1;
        // The first `extra` pieces take one frame more: 98 frames in 4 pieces become 25, 25, 24
        // and 24.
        int64_t base = length / pieces[k], extra = length % pieces[k], done = 0;
        for (int64_t j = 0; j < pieces[k]; j++) {
            int32_t size = (int32_t)(base + (j < extra ? 1 : 0));
            gif_segment g;
            g.count = size;
            g.backwards = run.backwards;
            // Backwards pieces are cut from the end of the run, because the plan is in playing
            // order. Frames 2 to 9 in two pieces give 6 to 9 first, then 2 to 5.
            g.first = run.backwards ? (int32_t)(run.last - done - size + 1) : (int32_t)(run.first + done);
            done += size;
            _mfarr_add_to_end(&plan, sizeof(gif_segment), 1, &g);
        }
    }
    return plan;
}

// ---- Names ----

int gif_parts_frame_name(const char *pattern, int64_t number, mfstr *out) {
    mfstr_clear(out);
    int numbers = 0;
    for (const char *c = pattern; *c; c++) {
        if (*c != '%') {
            mfstr_add_to_end(out, 1, c);
            continue;
        }
        if (c[1] == '%') {
            mfstr_add_to_end(out, 1, "%");
            c++;
            continue;
        }
        const char *d = c + 1;
        int32_t width = 0;
        // "%05d" gives width 5 and "%d" gives 0. The loop stops once the width reaches 100, so a
        // longer row of digits fails the test for "d" instead of overflowing.
        if (*d == '0') d++;
        while (*d >= '0' && *d <= '9' && width < 100) width = width * 10 + (*d++ - '0');
        if (*d != 'd') return 1;
        mfstr_add_to_end_int_forced(out, number, width);
        numbers++;
        // Stands on the "d"; the loop's own step moves past it.
        c = d;
    }
    if (!out->data) mfstr_add_to_end_cstr(out, "");
    // Two numbers are refused as well as none. On failure `out` may hold part of a name.
    return numbers == 1 ? 0 : 1;
}

void gif_parts_file(const char *output, int64_t pid, int32_t k, mfstr *out) {
    mfstr_clear(out);
    // Keeps the output's folder with its slash; a bare file name gives a bare part name, in the
    // current folder.
    const char *slash = strrchr(output, '/');
    if (slash) mfstr_add_to_end(out, (int32_t)(slash + 1 - output), output);
    mfstr_add_to_end_cstr(out, TEMP_PART_PREFIX);
    mfstr_add_to_end_int_forced(out, pid, 0);
    // Number 0 is taken by the palette, so segments have to be numbered from 1.
    if (k == 0) {
        mfstr_add_to_end_cstr(out, "-palette.png");
        return;
    }
    mfstr_add_to_end_cstr(out, "-p");
    mfstr_add_to_end_int_forced(out, k, 0);
    mfstr_add_to_end_cstr(out, ".gif");
}

// ---- Commands ----

static void add_word(mfstr *out, const char *text) {
    mfstr_add_to_end_cstr(out, "  ");
    cmdline_add_quoted(out, text, -1);
}

static void add_frames_input(mfstr *out, const gif_parts_request *r, int32_t first) {
    // ffmpeg applies these options to the next input, so they must come before its "-i". The
    // caller writes that itself, which leaves room for a "-t" in between.
    mfstr_add_to_end_cstr(out, "  -framerate ");
    mfstr_add_to_end_cstr(out, r->fps);
    mfstr_add_to_end_cstr(out, "  -start_number ");
    mfstr_add_to_end_int_forced(out, first, 0);
}

int32_t gif_parts_palette_step(int32_t frames) {
    // The division rounds down: 499 frames give step 1, 500 give 2 and 1000 give 4.
    int32_t step = frames / GIF_PALETTE_SAMPLE_FRAMES;
    return step > 1 ? step : 1;
}

void gif_parts_palette_command(const gif_parts_request *r, int32_t frames, const char *palette, mfstr *out) {
    mfstr_clear(out);
    cmdline_add_quoted(out, r->ffmpeg, -1);
    // The debug level is needed for the log to name each frame file as it is opened; at ffmpeg's
    // usual level those lines are absent and the progress would be lost.
    mfstr_add_to_end_cstr(out, "  -hide_banner  -nostats  -loglevel level+debug");
    add_frames_input(out, r, 1);
    mfstr_add_to_end_cstr(out, "  -i");
    add_word(out, r->frames);
    mfstr_add_to_end_cstr(out, "  -vf ");
    // The palette's counting is most of its time; over a long stretch every step-th frame gives
    // the same colours (measured: the same SSIM with a quarter of 1000 grainy frames).
    int32_t step = gif_parts_palette_step(frames);
    if (step > 1) {
        mfstr_add_to_end_cstr(out, "framestep=");
        mfstr_add_to_end_int_forced(out, step, 0);
        mfstr_add_to_end_cstr(out, ",");
    }
    mfstr_add_to_end_cstr(out, "palettegen=stats_mode=diff  -y");
    add_word(out, palette);
}

void gif_parts_segment_command(const gif_parts_request *r, const gif_segment *g, const char *palette, const char *part,
                               mfstr *out) {
    mfstr_clear(out);
    cmdline_add_quoted(out, r->ffmpeg, -1);
    // One thread each: the parts themselves are what runs side by side.
    mfstr_add_to_end_cstr(out, "  -hide_banner  -threads 1");
    add_frames_input(out, r, g->first);
    if (g->backwards) {
        // The segment's frames alone are read (reverse holds them all): half a frame's time less
        // than their span, so that the last one is in and the next one is not.
        char span[40];
        // 25 frames at 30 per second give 24.5 / 30 = 0.816667 s: the last frame starts at 0.8 s
        // and the next at 0.833 s.
        snprintf(span, sizeof span, "%.6f", ((double)g->count - 0.5) / r->rate);
        // Placed before "-i" it limits what is read. After the inputs it would limit the output
        // only, and reverse would take in every frame up to the end of the sequence.
        mfstr_add_to_end_cstr(out, "  -t ");
        mfstr_add_to_end_cstr(out, span);
    }
    mfstr_add_to_end_cstr(out, "  -i");
    add_word(out, r->frames);
    // The thread count applies per input, so the palette needs its own. The order of the inputs
    // matters too: the filter below takes the frames as 0 and the palette as 1.
    mfstr_add_to_end_cstr(out, "  -threads 1  -i");
    add_word(out, palette);
    mfstr_add_to_end_cstr(out, "  -filter_complex_threads 1  -filter_complex ");
    mfstr_add_to_end_cstr(out, g->backwards ? "[0:v]reverse[f];[f][1:v]" : "[0:v][1:v]");
    mfstr_add_to_end_cstr(out, "paletteuse=dither=");
    mfstr_add_to_end_cstr(out, r->dither);
    mfstr_add_to_end_cstr(out, ":diff_mode=rectangle  -frames:v ");
    // This is what ends a forwards segment, whose input has no time limit and would otherwise run
    // on into the next segment's frames.
    mfstr_add_to_end_int_forced(out, g->count, 0);
    // ffmpeg counts repeats after the first play (-1: none).
    mfstr_add_to_end_cstr(out, "  -loop ");
    // 0 stays 0 (forever), 1 play becomes -1, and 3 plays become 2 repeats.
    mfstr_add_to_end_int_forced(out, r->loop == 0 ? 0 : r->loop == 1 ? -1 : r->loop - 1, 0);
    mfstr_add_to_end_cstr(out, "  -f gif  -y");
    add_word(out, part);
}
