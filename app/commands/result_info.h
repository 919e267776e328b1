// What a written output holds, read from its own bytes: frames, size and playing time of a GIF,
// an animated WebP or an APNG, and whether a stored PNG frame is plain 8-bit RGB; and for the
// video files the ffprobe command that counts their frames and the reading of what it prints.
// Bytes and text only; running ffprobe is app/tasks/result_probe.h, showing the outcome
// app/editor/outcome.h.
#pragma once

#include <stdint.h>

#include "foundation/memory.h"

struct result_info {
    int32_t frames;   // frames the file shows, once each
    int32_t w, h;     // its picture size
    double total_ms;  // how long one play takes; 0 when the file does not say
};

// From the file's bytes: a GIF (its blocks), a WebP (its VP8X canvas and ANMF frames; a still
// WebP is one frame), a PNG (an APNG's acTL and fcTL chunks; a plain PNG is one frame). False
// for anything else (a video: ask ffprobe).
bool result_info_from_bytes(const uint8_t *data, int64_t size, result_info *out);

// True when a PNG's first `size` bytes show 8-bit RGB, not interlaced, with nothing before its
// first pixel data (IDAT) but IHDR, pHYs, cHRM and gAMA: a picture that reads back as the rgb24 it
// was written from, with no colour properties of its own (no sRGB, ICC or cICP chunk).
bool png_is_plain_rgb8(const uint8_t *head, int64_t size);

// The bytes each frame takes in a GIF (its control extension and image), an animated WebP (its
// ANMF chunk), an APNG (its fcTL chunk and the data chunks up to the next one) or a WebM (its
// block in a cluster; an alt-ref frame travels in the block of the frame after it), in file order,
// into `sizes` (at most `most` of them); the rest of the file is header and trailer. Returns how
// many frames the file has, or -1 when it is none of these or is cut short.
int32_t result_frame_bytes(const uint8_t *data, int64_t size, int64_t *sizes, int32_t most);

// ffprobe counting the packets of the first video stream and giving its size and the file's
// length, one key=value line each.
void build_result_probe_command(mfstr *out, const char *path);
// What that command printed; false when it holds no size or no frame count.
bool result_info_from_probe(const char *text, int32_t length, result_info *out);
