// GIF block walk and frame-delay rewrite. The walk follows the file's own structure: header,
// screen descriptor with its optional colour table, then extensions (0x21) and images (0x2C),
// each made of length-prefixed sub-blocks, up to the trailer (0x3B). Only the two delay bytes of
// each graphic control extension are ever changed; the file keeps its size and every other byte.
#include "app/commands/gif_timing.h"

#include <math.h>
#include <stdio.h>
#include <string.h>

#include "foundation/memory.h"
#include "platform/files.h"

// Called for every frame with the offset of its delay field (-1 when it has none).
typedef void (*gif_frame_fn)(int64_t delay_at, const uint8_t *data, void *user);

static int64_t skip_sub_blocks(const uint8_t *d, int64_t size, int64_t p) {
    while (p < size) {
        uint8_t n = d[p];
        p += 1;
        if (n == 0) return p;
        p += n;
    }
    return -1;  // cut short
}

static int32_t delay_at(const uint8_t *d, int64_t at) { return (int32_t)d[at] | ((int32_t)d[at + 1] << 8); }

// Walks the blocks; 0 when complete, 1 otherwise. `fn` may be null.
static int gif_walk(const uint8_t *d, int64_t size, gif_summary *s, gif_frame_fn fn, void *user) {
    memset(s, 0, sizeof *s);
    if (size < 13 || memcmp(d, "GIF", 3) != 0 || (memcmp(d + 3, "87a", 3) != 0 && memcmp(d + 3, "89a", 3) != 0))
        return 1;
    int64_t p = 13;
    if (d[10] & 0x80) {
        s->global_color_table = true;
        p += 3 * ((int64_t)1 << ((d[10] & 7) + 1));
    }
    int64_t pending_delay = -1;  // the delay field of a control extension waiting for its image
    while (p < size) {
        uint8_t kind = d[p];
        if (kind == 0x3B) {
            s->complete = true;  // bytes after the trailer are ignored, as readers do
            return 0;
        }
        if (kind == 0x21) {
            if (p + 2 > size) return 1;
            uint8_t label = d[p + 1];
            if (label == 0xF9) {
                if (p + 8 > size || d[p + 2] != 4) return 1;
                pending_delay = p + 4;
            }
            p = skip_sub_blocks(d, size, p + 2);
            if (p < 0) return 1;
        } else if (kind == 0x2C) {
            if (p + 10 > size) return 1;
            uint8_t packed = d[p + 9];
            p += 10;
            if (packed & 0x80) {
                s->local_color_tables++;
                p += 3 * ((int64_t)1 << ((packed & 7) + 1));
            }
            p += 1;  // the LZW minimum code size
            if (p > size) return 1;
            p = skip_sub_blocks(d, size, p);
            if (p < 0) return 1;
            s->frames++;
            if (pending_delay >= 0) {
                int32_t delay = delay_at(d, pending_delay);
                if (s->frames_with_delay == 0 || delay < s->min_delay_cs) s->min_delay_cs = delay;
                if (delay > s->max_delay_cs) s->max_delay_cs = delay;
                s->frames_with_delay++;
                s->total_delay_cs += delay;
            }
            if (fn) fn(pending_delay, d, user);
            pending_delay = -1;
        } else {
            return 1;
        }
    }
    return 1;  // no trailer
}

int gif_summarize(const uint8_t *data, int64_t size, gif_summary *out) {
    if (!data) {
        memset(out, 0, sizeof *out);
        return 1;
    }
    return gif_walk(data, size, out, nullptr, nullptr);
}

int gif_summarize_file(const char *path, gif_summary *out) {
    memset(out, 0, sizeof *out);
    if (!fs_does_file_exist(path)) return 1;
    file f = fs_read_entire_file(path);
    if (!f.data) return 1;
    int r = gif_summarize((const uint8_t *)f.data, f.size, out);
    file_free(&f);
    return r;
}

struct retime_pass {
    double hundredths_per_frame;
    int32_t unit;           // the shortest delay now written: one frame's worth
    int64_t frames_so_far;  // frames (counting merged ones) that have ended
    int64_t written_cs;     // sum of the new delays so far
    uint8_t *out;
};

static void retime_frame(int64_t at, const uint8_t *d, void *user) {
    retime_pass *r = (retime_pass *)user;
    int32_t old = delay_at(d, at);
    int64_t stands_for = 1;
    // Only a clear multiple counts: 3 after 2 is a spread hundredth, not two frames.
    if (r->unit > 0 && old > r->unit) stands_for = (int64_t)floor((double)old / r->unit + 0.25);
    r->frames_so_far += stands_for;
    int64_t end = (int64_t)floor((double)r->frames_so_far * r->hundredths_per_frame + 0.5);
    int64_t delay = end - r->written_cs;
    if (delay < GIF_MIN_DELAY_CS) delay = GIF_MIN_DELAY_CS;
    if (delay > GIF_MAX_DELAY_CS) delay = GIF_MAX_DELAY_CS;
    r->written_cs += delay;
    r->out[at] = (uint8_t)(delay & 0xFF);
    r->out[at + 1] = (uint8_t)(delay >> 8);
}

int gif_retime(uint8_t *data, int64_t size, double hundredths_per_frame) {
    if (!data || !(hundredths_per_frame > 0) || !(hundredths_per_frame < 1e9)) return 1;
    gif_summary s;
    if (gif_walk(data, size, &s, nullptr, nullptr) != 0 || s.frames == 0 || s.frames_with_delay != s.frames) return 1;
    retime_pass r = {hundredths_per_frame, s.min_delay_cs, 0, 0, data};
    gif_walk(data, size, &s, retime_frame, &r);
    return 0;
}

int gif_retime_file(const char *path, double hundredths_per_frame) {
    if (!fs_does_file_exist(path)) return 1;
    file f = fs_read_entire_file(path);
    if (!f.data) return 1;
    int r = gif_retime((uint8_t *)f.data, f.size, hundredths_per_frame);
    if (r == 0) {
        mfstr temp = mfstr_new(300);
        mfstr_add_to_end_cstr(&temp, path);
        mfstr_add_to_end_cstr(&temp, ".retime-part");
        r = fs_write_entire_file(temp.data, f.data, f.size);
        if (r == 0) r = fs_rename_file(temp.data, path);
        if (r != 0 && fs_does_file_exist(temp.data)) fs_delete_file(temp.data);
        mfstr_free(&temp);
    }
    file_free(&f);
    return r;
}
