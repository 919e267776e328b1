// The GIF splice as a walk that takes a part's bytes in pieces of any size: it gathers the fixed
// pieces (header and screen descriptor with the global colour table, an image descriptor) and
// copies or skips the rest (colour tables, sub-blocks) as it comes, so memory stays that of the
// fixed pieces whatever the size of a part.
#include "app/commands/gif_splice.h"

#include <stdio.h>
#include <string.h>

enum : uint8_t {
    WALK_SCREEN,     // gathering the header and screen descriptor, then the global colour table
    WALK_BLOCK,      // the first byte of a block: extension, image or trailer
    WALK_LABEL,      // an extension's label
    WALK_IMAGE,      // gathering an image descriptor
    WALK_TABLE,      // copying a local colour table
    WALK_CODE_SIZE,  // an image's LZW minimum code size
    WALK_SUB_SIZE,   // the size byte of a sub-block (0 ends the block)
    WALK_SUB_DATA,   // a sub-block's bytes
    WALK_DONE,       // the trailer was read; the rest is ignored, as readers do
    WALK_FAILED,
};

static int16_t le16(const uint8_t *p) { return (int16_t)(p[0] | (p[1] << 8)); }

static int fail(gif_splice *s, const char *what) {
    if (s->state != WALK_FAILED) snprintf(s->error, sizeof s->error, "part %d %s", (int)s->part, what);
    s->state = WALK_FAILED;
    return 1;
}

void gif_splice_begin(gif_splice *s) { memset(s, 0, sizeof *s); }

void gif_splice_next_part(gif_splice *s) {
    if (s->state == WALK_FAILED) return;
    s->part++;
    s->part_frames = 0;
    s->state = WALK_SCREEN;
    s->held_length = 0;
    s->held_want = 13;
    s->offset = 0;
    s->emit = true;
    s->image = false;
}

static void put(mfstr *out, const void *data, int64_t n) { mfstr_add_to_end(out, (int32_t)n, data); }

// The header, screen descriptor and global colour table are all here: the first part's go out,
// a later part's must be the same.
static int screen_done(gif_splice *s, mfstr *out) {
    if (s->part == 1) {
        memcpy(s->first, s->held, (size_t)s->held_length);
        s->first_length = s->held_length;
        put(out, s->held, s->held_length);
    } else if (s->held_length != s->first_length || memcmp(s->held, s->first, 10) != 0) {
        return fail(s, "has another picture size or colour table size than the first part");
    } else if (memcmp(s->held, s->first, (size_t)s->held_length) != 0) {
        return fail(s, "has another global colour table than the first part");
    }
    s->state = WALK_BLOCK;
    return 0;
}

// An image descriptor is all here.
static int image_done(gif_splice *s, mfstr *out) {
    const uint8_t *d = s->held;
    if (s->part > 1 && s->part_frames == 0) {
        int32_t w = le16(s->first + 6) & 0xffff, h = le16(s->first + 8) & 0xffff;
        if (le16(d + 1) != 0 || le16(d + 3) != 0 || (le16(d + 5) & 0xffff) != w || (le16(d + 7) & 0xffff) != h)
            return fail(s, "begins with a frame that does not cover the whole picture");
    }
    put(out, d, 10);
    s->image = true;
    s->emit = true;
    uint8_t packed = d[9];
    if (packed & 0x80) {
        s->left = 3 * ((int64_t)1 << ((packed & 7) + 1));
        s->state = WALK_TABLE;
    } else {
        s->state = WALK_CODE_SIZE;
    }
    return 0;
}

int gif_splice_feed(gif_splice *s, const uint8_t *data, int64_t size, mfstr *out) {
    int64_t i = 0;
    while (i < size) {
        switch (s->state) {
            case WALK_FAILED: return 1;
            case WALK_DONE: s->offset += size; return 0;
            case WALK_SCREEN:
            case WALK_IMAGE: {
                int64_t take = s->held_want - s->held_length;
                if (take > size - i) take = size - i;
                memcpy(s->held + s->held_length, data + i, (size_t)take);
                s->held_length += (int32_t)take;
                i += take;
                if (s->held_length < s->held_want) break;
                if (s->state == WALK_IMAGE) {
                    if (image_done(s, out)) return 1;
                    break;
                }
                if (s->held_want == 13) {
                    if (memcmp(s->held, "GIF87a", 6) != 0 && memcmp(s->held, "GIF89a", 6) != 0)
                        return fail(s, "is not a GIF");
                    if (s->held[10] & 0x80) {
                        s->held_want = 13 + 3 * (1 << ((s->held[10] & 7) + 1));
                        break;
                    }
                }
                if (screen_done(s, out)) return 1;
                break;
            }
            case WALK_BLOCK: {
                uint8_t kind = data[i++];
                if (kind == 0x3B) {
                    s->state = WALK_DONE;
                } else if (kind == 0x21) {
                    s->state = WALK_LABEL;
                } else if (kind == 0x2C) {
                    s->held[0] = kind;
                    s->held_length = 1;
                    s->held_want = 10;
                    s->state = WALK_IMAGE;
                } else {
                    char what[80];
                    snprintf(what, sizeof what, "holds a byte no GIF block begins with (0x%02X at byte %lld)", kind,
                             (long long)(s->offset + i - 1));
                    return fail(s, what);
                }
                break;
            }
            case WALK_LABEL: {
                uint8_t label = data[i++];
                // A later part's application extensions (the loop count) are the first part's.
                s->emit = !(s->part > 1 && label == 0xFF);
                s->image = false;
                if (s->emit) {
                    uint8_t head[2] = {0x21, label};
                    put(out, head, 2);
                }
                s->state = WALK_SUB_SIZE;
                break;
            }
            case WALK_TABLE: {
                int64_t take = s->left < size - i ? s->left : size - i;
                put(out, data + i, take);
                i += take;
                s->left -= take;
                if (s->left == 0) s->state = WALK_CODE_SIZE;
                break;
            }
            case WALK_CODE_SIZE:
                put(out, data + i, 1);
                i++;
                s->state = WALK_SUB_SIZE;
                break;
            case WALK_SUB_SIZE: {
                uint8_t n = data[i++];
                if (s->emit) put(out, &n, 1);
                if (n == 0) {
                    if (s->image) {
                        s->frames++;
                        s->part_frames++;
                        s->image = false;
                    }
                    s->state = WALK_BLOCK;
                } else {
                    s->left = n;
                    s->state = WALK_SUB_DATA;
                }
                break;
            }
            case WALK_SUB_DATA: {
                int64_t take = s->left < size - i ? s->left : size - i;
                if (s->emit) put(out, data + i, take);
                i += take;
                s->left -= take;
                if (s->left == 0) s->state = WALK_SUB_SIZE;
                break;
            }
        }
    }
    s->offset += size;
    return s->state == WALK_FAILED ? 1 : 0;
}

int gif_splice_end_part(gif_splice *s) {
    if (s->state == WALK_FAILED) return 1;
    if (s->state != WALK_DONE) {
        char what[80];
        snprintf(what, sizeof what, "is cut short (%lld bytes, no trailer)", (long long)s->offset);
        return fail(s, what);
    }
    if (s->part_frames == 0) return fail(s, "holds no frame");
    return 0;
}

int gif_splice_finish(gif_splice *s, mfstr *out) {
    if (s->state != WALK_DONE || s->part == 0) {
        if (s->state != WALK_FAILED) snprintf(s->error, sizeof s->error, "no part was spliced whole");
        return 1;
    }
    uint8_t trailer = 0x3B;
    put(out, &trailer, 1);
    return 0;
}
