// One GIF out of several GIFs made apart from stretches of the same frames with the same palette
// (the parallel GIF route's parts), by a walk over their blocks: the first part's header, screen
// descriptor, global colour table and extensions, then every part's frames (each frame's control
// extension, descriptor, colour table and image data) in order, and one trailer. A later part must
// have the first part's screen and global colour table byte for byte, and its first frame must
// cover the whole screen (so nothing of the part before shows through); its application
// extensions (the loop block) are left out. Nothing is decoded. The parts come in pieces of any
// size, so no part is ever held whole; reading and writing the files is the caller's
// (app/tasks/gif_parts.h).
#pragma once

#include <stdint.h>

#include "foundation/memory.h"

struct gif_splice {
    int32_t part;         // the part being read, from 1; 0 before the first
    int32_t frames;       // frames written so far, over every part
    int32_t part_frames;  // frames of the part being read
    // The walk: where it stands, the bytes of a fixed-size piece it gathers, what it still
    // copies or skips, and whether the block it is in goes to the output.
    uint8_t state, next;
    bool emit, image;
    int32_t held_length, held_want;
    int64_t left;
    int64_t offset;  // bytes of the part read so far
    uint8_t held[13 + 768];
    uint8_t first[13 + 768];  // the first part's header, screen descriptor and global colour table
    int32_t first_length;
    char error[200];  // why the splice failed ("" while all is well)
};

// A splice with no part read yet.
void gif_splice_begin(gif_splice *s);
// The next part begins (the first one too).
void gif_splice_next_part(gif_splice *s);
// The next `size` bytes of the part being read: what of them goes into the whole GIF is added to
// `out`. 0 while all is well; 1 when the part cannot be spliced (s->error says why; every later
// call gives 1 too).
int gif_splice_feed(gif_splice *s, const uint8_t *data, int64_t size, mfstr *out);
// The part being read is over: 0 when it was a whole GIF (its trailer read) with a frame; else 1
// with s->error.
int gif_splice_end_part(gif_splice *s);
// After the last part: the trailer onto `out`. 0, or 1 when no part was spliced whole.
int gif_splice_finish(gif_splice *s, mfstr *out);
