// Sizes in bytes as people type and read them: "8 MB", "500kB", "7.5", "25 MiB" read into bytes,
// and a size written back in the same unit system ("5.8 MB", "420 kB"). Decimal units are
// powers of 1000 (as file managers show sizes), the "i" units powers of 1024.
#pragma once

#include <stdint.h>

#include "foundation/memory.h"

struct byte_size {
    int64_t bytes;  // 0: none given (an empty text)
    bool binary;    // given in KiB, MiB or GiB
};

// Reads a size: a number (a "," may stand for the decimal point) and an optional unit, in any
// case, with or without a space: B, kB (or K), MB (or M), GB (or G), KiB, MiB, GiB. A number
// without a unit counts in MB. Spaces around it are skipped; an empty text is 0 bytes. 0 when
// read; 1 when the text is no size (or not more than 0 bytes, or beyond 1 TB); `out` is then 0 B.
// `shown` (may be null) gets the size as it reads: the number as typed, a space, the unit ("8 MB").
int byte_size_read(const char *text, int32_t length, byte_size *out, mfstr *shown);

// Appends `bytes` in the unit system of `like`: one decimal for MB and GB (MiB, GiB), whole kB and
// bytes; rounded down, or up when `up` (so a size just under a limit never reads as the limit
// and one just over never reads as under it).
void byte_size_append(mfstr *s, int64_t bytes, bool binary, bool up);
