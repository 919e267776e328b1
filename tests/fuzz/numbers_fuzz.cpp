// Numbers in text: str_to_int and str_to_float over arbitrary bytes (an exact-size copy, so a
// read past the length is caught), and the two formatters over arbitrary values and widths.
// fuzz-sources: foundation/memory.cpp foundation/numbers.cpp
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "foundation/memory.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size > 4096) return 0;
    char *text = (char *)malloc(size ? size : 1);
    if (size) memcpy(text, data, size);
    int64_t v = str_to_int(text, (int32_t)size);
    (void)str_to_float(text, (int32_t)size);

    // Written back with no width and read again, an integer is unchanged.
    mfstr s = mfstr_new(0);
    mfstr_add_to_end_int_forced(&s, v, 0);
    if (str_to_int(s.data, s.length) != v) abort();

    // Values and widths from the input's first bytes.
    if (size >= 16) {
        int64_t iv;
        double dv;
        memcpy(&iv, text, 8);
        memcpy(&dv, text + 8, 8);
        int32_t width = (int8_t)(size > 16 ? text[16] : 0);
        int32_t frac = (uint8_t)(size > 17 ? text[17] : 0) % 40 - 4;
        mfstr_clear(&s);
        mfstr_add_to_end_int_forced(&s, iv, width);
        if (str_to_int(s.data, s.length) != iv) abort();
        if (s.length < width || s.data[s.length] != 0) abort();
        mfstr_clear(&s);
        mfstr_add_to_end_float_forced(&s, dv, width, frac);
        if (s.data[s.length] != 0) abort();
    }
    mfstr_free(&s);
    free(text);
    return 0;
}
