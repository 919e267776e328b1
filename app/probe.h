// Video probing: load_video asks ffprobe about a file (general probe for the duration, stream
// probe for size and frame rate), resets the editor for it and refreshes the screen texts and
// commands (app/commands.h). Also the lenient time-stamp reader used for the time boxes and the
// key=value line parser used on ffprobe's output.
#pragma once

#include <stdint.h>

// One key=value line inside a larger text.
struct kv {
    const char *key;    // start of the line, or null
    const char *value;  // first byte after "=", or null when the line has no "="
    int32_t key_len;
    int32_t value_len;
};

// Loads a video: 0 when loaded; 1 when the text names several files (a drop of more than one),
// the file does not exist or the probes did not give the required information (messages on
// standard output). A refused file changes nothing: the loaded clip, its stretch, crop and the
// screen's texts stay as they were.
int load_video(const char *path);
// Why the last load_video refused its file, as one line for the screen; "" after a load.
const char *load_video_refusal(void);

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
void probe_scan_stream_output(const char *text, int32_t length);
