// What ffprobe writes, read: the lenient time-stamp reader, the key=value line parser, and the
// two output scans of a video's probe. Running the probes is app/tasks/probe.h.
#pragma once

#include <stdint.h>

// One key=value line inside a larger text.
struct kv {
    const char *key;    // start of the line, or null
    const char *value;  // first byte after "=", or null when the line has no "="
    int32_t key_len;
    int32_t value_len;
};

// Hours, minutes, seconds and fraction ("00:01:23.45" -> 83450), read leniently.
int64_t read_time_stamp(const char *text, int32_t length);

// Parses the line that starts at text; `remaining` is the bytes left in the whole text.
kv parse_kv(const char *text, int32_t remaining);
int kv_key_is(const kv *k, const char *name);
int kv_value_is(const kv *k, const char *text);

// The two output scans of load_video, on captured text. The first returns the duration of the
// last "  Duration: " line (0 when there is none); the second fills video.width, video.height,
// video.fps, crop.w and crop.h from the first stream that is not motion-JPEG.
int64_t probe_scan_general_output(const char *text, int32_t length);
// The file's first time stamp in microseconds, from the last "  Duration: " line's ", start: "
// (0 when there is none): where ffmpeg's -ss counts from, while ffprobe lists and seeks by the
// time stamps themselves.
int64_t probe_scan_general_start(const char *text, int32_t length);
void probe_scan_stream_output(const char *text, int32_t length);
