// Reading a finished output's frames, size and time from its own bytes, and from ffprobe's
// answer for the video files.
#include "app/commands/result_info.h"

#include <stdlib.h>
#include <string.h>

#include "app/commands/gif_timing.h"
#include "app/commands/probe_parse.h"
#include "app/model/state.h"
#include "foundation/cmdline.h"

// Reads frame counts, picture size and play time out of a finished file, and the bytes each frame
// takes. result_info_from_bytes and result_frame_bytes both pick a walker by the file's signature,
// and the walkers step from block to block, checking each stated length against the end of the
// data. They differ on a file cut short: the WebP and PNG summaries stop there and keep what they
// have, while the frame-size walkers answer -1. Video files can instead go through ffprobe, with
// build_result_probe_command asking and result_info_from_probe reading the key=value answer.
static uint32_t le24(const uint8_t *p) { return (uint32_t)p[0] | ((uint32_t)p[1] << 8) | ((uint32_t)p[2] << 16); }
static uint32_t le32(const uint8_t *p) { return le24(p) | ((uint32_t)p[3] << 24); }
static uint32_t be32(const uint8_t *p) {
    return ((uint32_t)p[0] << 24) | ((uint32_t)p[1] << 16) | ((uint32_t)p[2] << 8) | p[3];
}
static uint32_t be16(const uint8_t *p) { return ((uint32_t)p[0] << 8) | p[1]; }

static bool webp_info(const uint8_t *d, int64_t n, result_info *out) {
    if (n < 12 || memcmp(d, "RIFF", 4) != 0 || memcmp(d + 8, "WEBP", 4) != 0) return false;
    *out = result_info{};
    int64_t p = 12;
    while (p + 8 <= n) {
        uint32_t size = le32(d + p + 4);
        const uint8_t *c = d + p + 8;
        // The length is widened to 64 bits before adding, so a huge one cannot wrap around and
        // pass the test.
        if (p + 8 + (int64_t)size > n) break;
        if (memcmp(d + p, "VP8X", 4) == 0 && size >= 10) {
            // The canvas sides are stored less one in 24 bits: the bytes 7F 02 00 read as 639 and
            // mean 640.
            out->w = (int32_t)le24(c + 4) + 1;
            out->h = (int32_t)le24(c + 7) + 1;
        } else if (memcmp(d + p, "ANMF", 4) == 0 && size >= 16) {
            out->frames++;
            out->total_ms += (double)le24(c + 12);
        } else if ((memcmp(d + p, "VP8 ", 4) == 0 || memcmp(d + p, "VP8L", 4) == 0) && out->frames == 0) {
            out->frames = 1;  // a still picture
        }
        // Chunks are padded to an even length, and the pad byte is not in the stated size: a body
        // of 5 bytes takes 8 + 5 + 1 = 14.
        p += 8 + size + (size & 1);
    }
    return out->frames > 0 && out->w > 0;
}

static bool png_info(const uint8_t *d, int64_t n, result_info *out) {
    // 33 bytes are the 8 of the signature and the 25 of a whole IHDR chunk.
    if (n < 33 || memcmp(d, "\x89PNG\r\n\x1a\n", 8) != 0) return false;
    *out = result_info{};
    int64_t p = 8;
    int32_t frame_chunks = 0, declared = 0;
    while (p + 12 <= n) {
        uint32_t size = be32(d + p);
        const uint8_t *c = d + p + 8;
        if (p + 12 + (int64_t)size > n) break;
        if (memcmp(d + p + 4, "IHDR", 4) == 0 && size >= 8) {
            out->w = (int32_t)be32(c);
            out->h = (int32_t)be32(c + 4);
        } else if (memcmp(d + p + 4, "acTL", 4) == 0 && size >= 8) {
            declared = (int32_t)be32(c);
        } else if (memcmp(d + p + 4, "fcTL", 4) == 0 && size >= 26) {
            frame_chunks++;
            uint32_t num = be16(c + 20), den = be16(c + 22);
            // The delay is a fraction of a second, and a denominator of 0 stands for 100: 3/0 adds
            // 30 ms.
            out->total_ms += 1000.0 * (double)num / (double)(den ? den : 100);
        }
        p += 12 + size;
    }
    // Frame control chunks actually met win over the count acTL declares; a PNG with neither is
    // one still picture.
    out->frames = frame_chunks > 0 ? frame_chunks : declared > 0 ? declared : 1;
    return out->w > 0;
}

// `head` may be just the start of a file, as long as it reaches the type of the first IDAT chunk.
// A chunk before that which is not in PASSED, such as tRNS, makes the answer false, and so does
// running out of bytes first.
bool png_is_plain_rgb8(const uint8_t *head, int64_t size) {
    if (!head || size < 33 || memcmp(head, "\x89PNG\r\n\x1a\n", 8) != 0 || memcmp(head + 12, "IHDR", 4) != 0)
        return false;
    if (head[24] != 8 || head[25] != 2 || head[28] != 0) return false;  // depth, RGB, not interlaced
    static const char *const PASSED[] = {"IHDR", "pHYs", "cHRM", "gAMA"};
    for (int64_t at = 8; at + 8 <= size;) {
        const char *type = (const char *)head + at + 4;
        if (memcmp(type, "IDAT", 4) == 0) return true;
        bool known = false;
        for (const char *p : PASSED) known = known || memcmp(type, p, 4) == 0;
        if (!known) return false;
        at += 12 + (int64_t)be32(head + at);
    }
    return false;
}

bool result_info_from_bytes(const uint8_t *data, int64_t size, result_info *out) {
    if (!data || size <= 0) return false;
    // Ten bytes cover the width and height, stored low byte first at offsets 6 and 8.
    if (size >= 10 && memcmp(data, "GIF", 3) == 0) {
        gif_summary g = {};
        if (gif_summarize(data, size, &g) != 0 || g.frames <= 0) return false;
        *out = result_info{};
        out->frames = (int32_t)g.frames;
        out->w = data[6] | (data[7] << 8);
        out->h = data[8] | (data[9] << 8);
        // GIF delays are in hundredths of a second, hence the factor of 10.
        out->total_ms = (double)g.total_delay_cs * 10.0;
        return true;
    }
    return webp_info(data, size, out) || png_info(data, size, out);
}

// One frame's bytes more; the count goes on past `most`.
static void add_frame(int64_t *sizes, int32_t most, int32_t *frames, int64_t bytes) {
    // Sizes beyond the array are dropped but still counted, so the returned count may exceed
    // `most`, and a caller must not index `sizes` by it unchecked.
    if (*frames < most) sizes[*frames] = bytes;
    (*frames)++;
}

// Steps over a chain of sub-blocks, each a length byte and that many bytes, up to the one of
// length 0. Returns the position just after it, or -1 when the data ends first: 02 AA BB 00 at p
// gives p + 4.
static int64_t gif_sub_blocks_end(const uint8_t *d, int64_t n, int64_t p) {
    while (p < n) {
        uint8_t len = d[p];
        p += 1 + len;
        if (len == 0) return p <= n ? p : -1;
    }
    return -1;
}

static int32_t gif_frame_bytes(const uint8_t *d, int64_t n, int64_t *sizes, int32_t most) {
    if (n < 13 || memcmp(d, "GIF", 3) != 0) return -1;
    int64_t p = 13;
    // The low three bits give the colour table's size: 7 means 2^8 = 256 colours of 3 bytes, so
    // 768 bytes are skipped.
    if (d[10] & 0x80) p += 3 * ((int64_t)1 << ((d[10] & 7) + 1));
    int32_t frames = 0;
    int64_t control = -1;  // where the control extension of the coming image starts
    while (p < n) {
        if (d[p] == 0x3B) return frames;
        int64_t at = p;
        if (d[p] == 0x21) {
            if (p + 2 > n) return -1;
            if (d[p + 1] == 0xF9) control = at;
            p = gif_sub_blocks_end(d, n, p + 2);
        } else if (d[p] == 0x2C) {
            if (p + 11 > n) return -1;
            uint8_t packed = d[p + 9];
            p += 10;
            if (packed & 0x80) p += 3 * ((int64_t)1 << ((packed & 7) + 1));
            // The one byte skipped here, the LZW code size, stands between the colour table and
            // the image's sub-blocks.
            p = p + 1 <= n ? gif_sub_blocks_end(d, n, p + 1) : -1;
            if (p < 0) return -1;
            // A frame is counted from its control extension when it has one, so other extensions
            // lying between that and the image are included. `control` is then reset, so that the
            // next image cannot claim it again.
            add_frame(sizes, most, &frames, p - (control >= 0 ? control : at));
            control = -1;
        } else {
            return -1;
        }
        if (p < 0) return -1;
    }
    return -1;  // no trailer
}

static int32_t webp_frame_bytes(const uint8_t *d, int64_t n, int64_t *sizes, int32_t most) {
    if (n < 12 || memcmp(d, "RIFF", 4) != 0 || memcmp(d + 8, "WEBP", 4) != 0) return -1;
    int32_t frames = 0;
    for (int64_t p = 12; p < n;) {
        if (p + 8 > n) return -1;
        int64_t whole = 8 + (int64_t)le32(d + p + 4);
        whole += whole & 1;
        if (p + whole > n + 1) return -1;  // the last chunk's pad byte may be missing
        // Only animation frames are counted, so a still WebP ends with -1.
        if (memcmp(d + p, "ANMF", 4) == 0) add_frame(sizes, most, &frames, whole);
        p += whole;
    }
    return frames > 0 ? frames : -1;
}

// A frame opens at its fcTL chunk, grows by the IDAT or fdAT chunks after it, and is stored when
// the next fcTL or IEND arrives. An fcTL of 38 bytes and an IDAT of 1012 make 1050. Image data
// before the first fcTL belongs to no frame, and a PNG without fcTL gives -1.
static int32_t png_frame_bytes(const uint8_t *d, int64_t n, int64_t *sizes, int32_t most) {
    if (n < 8 || memcmp(d, "\x89PNG\r\n\x1a\n", 8) != 0) return -1;
    int32_t frames = 0;
    int64_t frame = -1;  // bytes of the frame being read, -1 before the first fcTL
    for (int64_t p = 8; p < n;) {
        if (p + 12 > n) return -1;
        int64_t whole = 12 + (int64_t)be32(d + p);
        if (p + whole > n) return -1;
        const uint8_t *type = d + p + 4;
        bool ends = memcmp(type, "fcTL", 4) == 0 || memcmp(type, "IEND", 4) == 0;
        // This must come before `frame` is set anew below, or the finished frame's size would be
        // lost.
        if (ends && frame >= 0) add_frame(sizes, most, &frames, frame);
        if (memcmp(type, "fcTL", 4) == 0) frame = whole;
        else if (frame >= 0 && (memcmp(type, "IDAT", 4) == 0 || memcmp(type, "fdAT", 4) == 0)) frame += whole;
        if (memcmp(type, "IEND", 4) == 0) return frames > 0 ? frames : -1;
        p += whole;
    }
    return -1;
}

// An EBML element's head at d[p..]: its id (with its length marker), the size of its body and
// where the body starts. False when cut short, malformed or of unknown size.
static bool ebml_head(const uint8_t *d, int64_t n, int64_t p, uint64_t *id, int64_t *body, int64_t *body_at) {
    uint64_t v[2] = {0, 0};
    int64_t q = p;
    // The first pass reads the id, the second the size. Both are numbers whose leading zero bits
    // in the first byte tell their length, up to 8 bytes.
    for (int32_t k = 0; k < 2; k++) {
        if (q >= n || d[q] == 0) return false;
        int32_t len = 1;
        while (len <= 8 && !(d[q] & (0x80 >> (len - 1)))) len++;
        if (len > 8 || q + len > n) return false;
        // The id keeps its length marker, the size loses it: 40 02 is two bytes long and, as a
        // size, means 2.
        uint64_t x = k == 0 ? d[q] : (uint64_t)(d[q] & (0xFF >> len));
        bool ones = (d[q] & (0xFF >> len)) == (0xFF >> len);
        for (int32_t i = 1; i < len; i++) {
            x = (x << 8) | d[q + i];
            ones = ones && d[q + i] == 0xFF;
        }
        if (k == 1 && ones) return false;  // unknown size
        v[k] = x;
        q += len;
    }
    // The body must fit in the bytes left, so callers can use body_at + body as an end within the
    // data.
    if (v[1] > (uint64_t)(n - q)) return false;
    *id = v[0];
    *body = (int64_t)v[1];
    *body_at = q;
    return true;
}

// A WebM (Matroska) file's frames: the blocks of its clusters (a SimpleBlock, or a BlockGroup
// with its block), whole, in file order.
static int32_t webm_frame_bytes(const uint8_t *d, int64_t n, int64_t *sizes, int32_t most) {
    uint64_t id = 0;
    int64_t body = 0, at = 0;
    if (!ebml_head(d, n, 0, &id, &body, &at) || id != 0x1A45DFA3) return -1;
    int64_t p = at + body;
    // The segment must follow the header directly. One of unknown size fails in ebml_head, and so
    // does such a cluster further on; either makes the whole answer -1.
    if (!ebml_head(d, n, p, &id, &body, &at) || id != 0x18538067) return -1;
    int32_t frames = 0;
    for (int64_t q = at, seg_end = at + body; q < seg_end;) {
        if (!ebml_head(d, n, q, &id, &body, &at)) return -1;
        if (id == 0x1F43B675) {
            for (int64_t c = at, cluster_end = at + body; c < cluster_end;) {
                uint64_t cid = 0;
                int64_t cbody = 0, cat = 0;
                if (!ebml_head(d, n, c, &cid, &cbody, &cat)) return -1;
                // Measured from `c`, so the block's id and size bytes count as part of the frame.
                if (cid == 0xA3 || cid == 0xA0) add_frame(sizes, most, &frames, cat + cbody - c);
                c = cat + cbody;
            }
        }
        q = at + body;
    }
    return frames > 0 ? frames : -1;
}

int32_t result_frame_bytes(const uint8_t *data, int64_t size, int64_t *sizes, int32_t most) {
    if (!data || size <= 0) return -1;
    if (size >= 4 && memcmp(data, "\x1A\x45\xDF\xA3", 4) == 0) return webm_frame_bytes(data, size, sizes, most);
    if (size >= 3 && memcmp(data, "GIF", 3) == 0) return gif_frame_bytes(data, size, sizes, most);
    if (size >= 4 && memcmp(data, "RIFF", 4) == 0) return webp_frame_bytes(data, size, sizes, most);
    // Anything unrecognised lands here too and gets -1 from the PNG signature test.
    return png_frame_bytes(data, size, sizes, most);
}

void build_result_probe_command(mfstr *out, const char *path) {
    mfstr_clear(out);
    mfstr_add_to_end_cstr(out, cmd_ffprobe_path.data ? cmd_ffprobe_path.data : "ffprobe");
    // Packets are counted rather than frames, which spares decoding the video. The keys are left
    // in the output because result_info_from_probe tells the values apart by them.
    mfstr_add_to_end_cstr(out, " -v error -select_streams v:0 -count_packets -show_entries "
                               "stream=width,height,nb_read_packets:format=duration -of default=noprint_wrappers=1 ");
    cmdline_add_quoted(out, path, -1);
}

bool result_info_from_probe(const char *text, int32_t length, result_info *out) {
    *out = result_info{};
    for (int32_t i = 0; text && i < length;) {
        kv line = parse_kv(text + i, length - i);
        if (line.value) {
            // atoi and atof stop at the line's end by themselves, so value_len is not needed here.
            if (kv_key_is(&line, "width")) out->w = (int32_t)atoi(line.value);
            else if (kv_key_is(&line, "height")) out->h = (int32_t)atoi(line.value);
            else if (kv_key_is(&line, "nb_read_packets")) out->frames = (int32_t)atoi(line.value);
            else if (kv_key_is(&line, "duration")) out->total_ms = atof(line.value) * 1000.0;
        }
        while (i < length && text[i] != '\n') i++;
        i++;
    }
    // Written as a negation so that a NaN becomes 0 as well. A missing duration does not make the
    // result fail; only the size and the frame count are required.
    if (!(out->total_ms > 0)) out->total_ms = 0;
    return out->w > 0 && out->h > 0 && out->frames > 0;
}
