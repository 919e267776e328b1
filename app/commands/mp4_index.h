// The packets of an MP4 or QuickTime (.mov) file's video track read from the file's own index
// (the sample tables of its moov box: sizes, sync samples, decoding and composition times and the
// edit list's shift), as ffprobe lists them, without starting a tool. Only what this reader knows
// to read the way ffmpeg does is taken; anything else (another container, a fragmented file, a
// file cut short, more than one video track, an edit list that does more than shift the track,
// negative composition offsets, open-GOP sample groups) is refused, and the caller asks ffprobe.
#pragma once

#include <stdint.h>

#include "foundation/memory.h"

struct mp4_packet {
    int64_t us;     // presentation time in microseconds, rounded up
    int32_t bytes;  // its size
    bool key;       // a sync sample
};

// From the payload of the moov box (`size` bytes) of a file of `file_size` bytes: the packets of
// the video track (the one there is; `video_index` must be 0), in decoding order, into `out` (an
// mfarr of mp4_packet, emptied first). 0 when read; 1 when refused (`out` is empty then).
int mp4_video_packets(const uint8_t *moov, int64_t size, int64_t file_size, int32_t video_index, mfarr *out);
// The same from the file at `path`: its top-level boxes are walked (the moov may come after the
// media data) and the moov read. 0 when read; 1 when refused or unreadable.
int mp4_read_video_packets(const char *path, int32_t video_index, mfarr *out);
