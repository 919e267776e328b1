// What ffprobe writes, read: the lenient time-stamp reader, the key=value line parser, and the
// scans of the general description (the duration) and of the video streams (size, rates,
// rotation). Running ffprobe is app/tasks/probe.h.
#include "app/commands/probe_parse.h"

#include <stdio.h>
#include <string.h>

#include "app/model/state.h"
#include "foundation/numbers.h"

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

int64_t probe_scan_general_start(const char *t, int32_t len) {
    int64_t start = 0;
    int32_t p = 0;
    while (p < len) {
        int32_t line = p;
        while (p < len && t[p] != 0 && t[p] != '\n') p++;
        int32_t line_end = p;
        if (p < len) p++;
        if (!starts_with(t + line, line_end - line, "  Duration: ")) continue;
        start = 0;
        for (int32_t i = line; i + 9 <= line_end; i++) {
            if (memcmp(t + i, ", start: ", 9) != 0) continue;
            int32_t s = i + 9;
            bool minus = s < line_end && t[s] == '-';
            if (minus) s++;
            int64_t whole = 0, us = 0, scale = 100000;
            while (s < line_end && t[s] >= '0' && t[s] <= '9' && whole < 1000000000)
                whole = whole * 10 + (t[s++] - '0');
            if (s < line_end && t[s] == '.')
                for (s++; s < line_end && t[s] >= '0' && t[s] <= '9'; s++, scale /= 10) us += (t[s] - '0') * scale;
            start = (minus ? -1 : 1) * (whole * 1000000 + us);
            break;
        }
    }
    return start;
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
