// Video probing: two ffprobe runs (the general description for the duration, the video streams
// for size and frame rate), the checks, the names, and the reset of the editor for the new
// video. Also the lenient time-stamp reader and the key=value line parser.
#include "app/probe.h"

#include <stdio.h>
#include <string.h>

#include "app/commands.h"
#include "app/screen/screen.h"
#include "app/state.h"
#include "foundation/cmdline.h"
#include "platform/files.h"
#include "platform/process.h"

static bool starts_with(const char *text, int32_t remaining, const char *prefix) {
    int32_t n = (int32_t)strlen(prefix);
    return remaining >= n && memcmp(text, prefix, (size_t)n) == 0;
}

// ---- Parsers ----

static bool is_time_separator(char c) { return c == ',' || c == '.' || c == ':'; }

// Reads one field from *p up to a byte for which `stop` holds (consumed) or the end; digits form
// the number, everything else is skipped. *chars gets the bytes the field spans.
static uint32_t read_field(const char *t, int32_t len, int32_t *p, bool (*stop)(char), int32_t *chars) {
    uint32_t value = 0;
    int32_t start = *p;
    while (*p < len && !stop(t[*p])) {
        char c = t[*p];
        if (c >= '0' && c <= '9') value = value * 10u + (uint32_t)(c - '0');
        (*p)++;
    }
    if (chars) *chars = *p - start;
    if (*p < len) (*p)++;  // the separator
    return value;
}

static bool is_seconds_end(char c) { return c == ',' || c == '.'; }
static bool is_fraction_end(char c) { return c == ','; }

int64_t read_time_stamp(const char *text, int32_t length) {
    int32_t p = 0;
    // The arithmetic wraps in 32 bits; unsigned keeps the wrap defined.
    uint32_t hours = read_field(text, length, &p, is_time_separator, nullptr);
    uint32_t minutes = read_field(text, length, &p, is_time_separator, nullptr);
    uint32_t seconds = read_field(text, length, &p, is_seconds_end, nullptr);
    int32_t chars = 0;
    uint32_t fraction = read_field(text, length, &p, is_fraction_end, &chars);
    for (int32_t c = chars; c < 3; c++) fraction *= 10u;
    uint32_t total = hours * 3600000u + minutes * 60000u + seconds * 1000u + fraction;
    return (int64_t)(int32_t)total;
}

static bool is_alnum(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

kv parse_kv(const char *text, int32_t remaining) {
    kv r = {nullptr, nullptr, 0, 0};
    if (remaining < 1 || !is_alnum(text[0])) return r;
    r.key = text;
    int32_t i = 0;
    for (; i < remaining; i++) {
        char c = text[i];
        if (c == '=') break;
        if (c == '\r' || c == '\n') {
            r.key_len = i;
            return r;
        }
    }
    if (i >= remaining) return r;  // neither "=" nor a line end before the end: no key
    r.key_len = i;
    r.value = text + i + 1;
    for (int32_t j = i + 1; j < remaining; j++) {
        if (text[j] == '\r' || text[j] == '\n') {
            r.value_len = j - (i + 1);
            return r;
        }
    }
    r.value_len = 0;  // a value running into the end of the text counts as empty
    return r;
}

static int bytes_are(const char *bytes, int32_t n, const char *name) {
    size_t len = strlen(name);
    return bytes && (size_t)n == len && memcmp(bytes, name, len) == 0;
}

int kv_key_is(const kv *k, const char *name) { return bytes_are(k->key, k->key_len, name); }
int kv_value_is(const kv *k, const char *text) { return bytes_are(k->value, k->value_len, text); }

// ---- Output scans ----

int64_t probe_scan_general_output(const char *t, int32_t len) {
    int64_t duration = 0;
    int32_t p = 0;
    while (p < len) {
        int32_t line = p;
        while (p < len && t[p] != '\n') p++;
        int32_t line_end = p;
        if (p < len) p++;
        if (starts_with(t + line, line_end - line, "  Duration: ")) {
            int32_t s = line + 12, e = s;
            while (e < len && t[e] != 0 && t[e] != '\n' && t[e] != ',') e++;
            duration = read_time_stamp(t + s, e - s);
        }
    }
    return duration;
}

// What the stream probe says beyond the size and the average rate: the nominal rate and the
// display rotation, kept while the stream block is read.
struct stream_extras {
    double nominal_fps;
    int64_t rotation;
};

static void clear_stream_values(stream_extras *extras) {
    video.width = video.height = 0;
    video.fps = 0.0;
    crop.w = crop.h = 0;
    extras->nominal_fps = 0.0;
    extras->rotation = 0;
}

// numerator "/" denominator; no "/" gives an empty numerator, 0/0 gives 0 (no value).
static double read_rate(const kv *k) {
    int32_t slash = 0;
    while (slash < k->value_len && k->value[slash] != '/') slash++;
    int64_t num = 0, den = 0;
    if (slash < k->value_len) {
        num = str_to_int(k->value, slash);
        den = str_to_int(k->value + slash + 1, k->value_len - slash - 1);
    } else {
        den = str_to_int(k->value, k->value_len);
    }
    return den != 0 ? (double)num / (double)den : 0.0;
}

// The accepted stream is complete: ffmpeg turns the frames of a clip shown rotated by a quarter
// turn before any filter, so its sides are swapped; a nominal rate far from the average one marks
// a variable frame rate.
static void finish_stream(const stream_extras *extras, int32_t index) {
    video.stream_index = index < 0 ? 0 : index;
    int64_t r = extras->rotation % 360;
    if (r == 90 || r == -90 || r == 270 || r == -270) {
        int32_t w = video.width;
        video.width = crop.w = video.height;
        video.height = crop.h = w;
    }
    double a = video.fps, n = extras->nominal_fps;
    video.variable_rate = a > 0 && n > 0 && (n - a > a * 0.01 || a - n > a * 0.01);
}

void probe_scan_stream_output(const char *t, int32_t len) {
    bool skipping = false;
    stream_extras extras = {0.0, 0};
    int32_t streams = 0;
    video.stream_index = 0;
    video.variable_rate = 0;
    int32_t p = 0;
    while (p < len) {
        int32_t line = p;
        while (p < len && t[p] != '\n') p++;
        if (p < len) p++;
        int32_t left = len - line;
        kv k = parse_kv(t + line, left);
        if (starts_with(t + line, left, "[STREAM]")) {
            if (skipping) clear_stream_values(&extras);
            skipping = false;
            streams++;
        } else if (starts_with(t + line, left, "[/STREAM]")) {
            if (!skipping) {
                finish_stream(&extras, streams - 1);
                return;
            }
            clear_stream_values(&extras);
        } else if (skipping) {
        } else if (kv_key_is(&k, "codec_name")) {
            if (k.value_len >= 5 && memcmp(k.value, "mjpeg", 5) == 0) skipping = true;
        } else if (kv_key_is(&k, "width")) {
            video.width = crop.w = (int32_t)str_to_int(k.value, k.value_len);
        } else if (kv_key_is(&k, "height")) {
            video.height = crop.h = (int32_t)str_to_int(k.value, k.value_len);
        } else if (kv_key_is(&k, "avg_frame_rate")) {
            video.fps = read_rate(&k);
        } else if (kv_key_is(&k, "r_frame_rate")) {
            extras.nominal_fps = read_rate(&k);
        } else if (kv_key_is(&k, "rotation")) {
            int32_t whole = 0;  // the degrees before any fraction
            while (whole < k.value_len && k.value[whole] != '.') whole++;
            extras.rotation = str_to_int(k.value, whole);
        }
    }
    if (skipping) clear_stream_values(&extras);  // cut short inside a skipped stream
    else finish_stream(&extras, streams - 1);
}

// ---- Loading ----

static void reset_numbers(void) {
    video.width = video.height = 0;
    video.duration = 0;
    video.fps = 0.0;
    video.stream_index = 0;
    video.variable_rate = 0;
    crop = {0, 0, 0, 0};
    start_time = end_time = seek_time = 0;
}

// Runs one probe; 0 when ffprobe ran, with its text in `out`.
static int run_probe(mfstr *out) {
    out->length = 0;
    out->data[0] = 0;
    if (console_execute_command_with_output_silently(cmd.data, out) != 0) {
        printf("Failed to ffprobe! (%s)\n", cmd.data);
        return 1;
    }
    return 0;
}

// What load_video changes before it knows whether the file is a video; put back when it is not,
// so that a refused file leaves the loaded clip, its stretch and its crop as they were.
struct loaded_clip {
    video_info numbers;  // path and name not included: their texts are kept in `path`
    crop_rect crop;
    int64_t start_time, end_time, seek_time;
    mfstr path;
};

static loaded_clip loaded_clip_save(void) {
    loaded_clip c;
    c.numbers = video;
    c.numbers.path = mfstr{};
    c.numbers.name = mfstr{};
    c.crop = crop;
    c.start_time = start_time;
    c.end_time = end_time;
    c.seek_time = seek_time;
    c.path = mfstr_new(video.path.length + 1);
    if (video.path.data) mfstr_add_to_end(&c.path, video.path.length, video.path.data);
    return c;
}

static void loaded_clip_restore_and_free(loaded_clip *c) {
    mfstr path = video.path, name = video.name;
    video = c->numbers;
    video.path = path;
    video.name = name;
    mfstr_assign(&video.path, c->path.length, c->path.data);
    crop = c->crop;
    start_time = c->start_time;
    end_time = c->end_time;
    seek_time = c->seek_time;
    mfstr_free(&c->path);
}

static const char *last_refusal = "";

const char *load_video_refusal(void) { return last_refusal; }

int load_video(const char *path) {
    last_refusal = "";
    if (strchr(path, '\n')) {
        printf("Drop one video at a time\n");
        last_refusal = "Drop one video at a time";
        return 1;
    }
    if (!fs_does_file_exist(path)) {
        printf("File doesn't exist! (%s)\n", path);
        last_refusal = "That file does not exist";
        return 1;
    }
    loaded_clip before = loaded_clip_save();
    mfstr_assign_cstr(&video.path, path);
    reset_numbers();
    bool failed = false;
    mfstr out = mfstr_new(1000);

    cmd.length = 0;
    mfstr_add_to_end_cstr(&cmd, cmd_ffprobe_path.data);
    mfstr_add_to_end_cstr(&cmd, " -hide_banner");
    mfstr_add_to_end_cstr(&cmd, " -i ");
    cmdline_add_quoted(&cmd, video.path.data, video.path.length);
    if (run_probe(&out) != 0) failed = true;
    else video.duration = probe_scan_general_output(out.data, out.length);

    cmd.length = 0;
    mfstr_add_to_end_cstr(&cmd, cmd_ffprobe_path.data);
    mfstr_add_to_end_cstr(&cmd, " -hide_banner");
    mfstr_add_to_end_cstr(&cmd, " -v quiet");
    mfstr_add_to_end_cstr(&cmd, " -select_streams v");
    mfstr_add_to_end_cstr(&cmd, " -show_streams");
    mfstr_add_to_end_cstr(&cmd, " -i ");
    cmdline_add_quoted(&cmd, video.path.data, video.path.length);
    if (run_probe(&out) != 0) failed = true;
    else probe_scan_stream_output(out.data, out.length);
    mfstr_free(&out);

    if (video.width < 1 || video.height < 1) {
        printf("ERROR: Didn't get video size from the file info\n");
        failed = true;
    }
    if (!(video.fps > 0)) {
        printf("ERROR: Didn't find FPS information (avg_frame_rate)\n");
        failed = true;
    }
    if (video.duration < 1) failed = true;
    if (failed) {
        printf("!!! Failed to get the required info for file\n");
        loaded_clip_restore_and_free(&before);
        last_refusal = "That file is not a video this tool can read (no duration, size or frame rate)";
        return 1;
    }
    mfstr_free(&before.path);

    // Names: the file name without its extension; a name that is only an extension is
    // "Unnamed", and a file name without any "." is used whole.
    const char *p = video.path.data;
    int32_t len = video.path.length;
    int32_t name_start = 0;
    for (int32_t i = len - 1; i >= 0; i--)
        if (p[i] == '/') {
            name_start = i + 1;
            break;
        }
    int32_t name_end = len;
    for (int32_t i = len - 1; i >= name_start; i--)
        if (p[i] == '.') {
            name_end = i;
            break;
        }
    if (name_end == name_start) {
        mfstr_assign(&video.name, 7, "Unnamed");
        mfstr_assign(&output_name, 6, "Output");
    } else {
        mfstr_assign(&video.name, name_end - name_start, p + name_start);
        mfstr_assign(&output_name, video.name.length, video.name.data);
    }

    get_new_thumb = 1;
    end_time = video.duration;

    ui_set_text_to_node(UI_NODE_ID_SRCHPATH, 1, video.path.data);
    temptext.length = 0;
    mfstr_add_to_end_int_forced(&temptext, output_fps, 0);
    ui_set_text_to_node(UI_NODE_ID_FPSOUTTT, 1, temptext.data);
    temptext.length = 0;
    mfstr_add_to_end_cstr(&temptext, "(");
    mfstr_add_to_end_float_forced(&temptext, video.fps, 0, 5);
    mfstr_add_to_end_cstr(&temptext, ")");
    ui_set_text_to_node(UI_NODE_ID_FPSINNNN, 1, temptext.data);
    ui_set_text_to_node(UI_NODE_ID_OUTPNAME, 1, output_name.data);

    ui_update_seek_text(1);
    ui_update_time_inputs(1);
    ui_update_crop_inputs(1);
    ui_update_scale_descriptions();
    ui_update_output_cmd(1);
    return 0;
}
