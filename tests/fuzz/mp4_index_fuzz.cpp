// The MP4 / MOV index reader over arbitrary bytes: the first four give the file's size (where
// every sample must lie), the rest is taken as the moov box's payload (an exact-size copy). It
// reads nothing outside them, and gives packets only when it reads the index, none when it
// refuses.
// fuzz-sources: PROGRAM
// fuzz-pkg: sdl2
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "app/commands/mp4_index.h"
#include "foundation/memory.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 4 || size > (1u << 20)) return 0;
    int64_t file_size = (int64_t)data[0] << 24 | (int64_t)data[1] << 16 | (int64_t)data[2] << 8 | data[3];
    size_t n = size - 4;
    uint8_t *moov = (uint8_t *)malloc(n ? n : 1);
    if (n) memcpy(moov, data + 4, n);
    mfarr out = mfarr_new(mp4_packet, 4);
    int r = mp4_video_packets(moov, (int64_t)n, file_size, 0, &out);
    if (r != 0 && out.count != 0) abort();
    if (r == 0 && out.count == 0) abort();
    for (int32_t i = 0; i < out.count; i++)
        if (((const mp4_packet *)out.data)[i].bytes < 0 || ((const mp4_packet *)out.data)[i].bytes > file_size) abort();
    mfarr_free(&out);
    free(moov);
    return 0;
}
