// UTF-8 stepping over arbitrary NUL-terminated bytes: decoding never reads past the NUL, always
// advances, and every well-formed character encodes back to its own bytes.
// fuzz-sources: foundation/memory.cpp foundation/strings.cpp
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "foundation/strings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size > 4096) return 0;
    char *text = (char *)malloc(size + 1);
    memcpy(text, data, size);
    text[size] = 0;
    size_t at = 0;
    for (;;) {
        utf8_char c = utf8_read_character(text + at);
        if (c.length == 0) {
            if (text[at] != 0) abort();
            break;
        }
        if (c.length > 4 || at + c.length > size) abort();
        int32_t announced = utf8_character_length(text + at);
        if (c.codepoint == 0xFFFD && c.length == 1) {
            // stray or cut-short byte
        } else {
            if (announced != c.length) abort();
            utf8_encoded e = utf8_encode_character_as_utf8(c.codepoint);
            // Over-long forms decode but encode shorter; a proper form gives its bytes back.
            if (e.length == c.length) {
                unsigned char lead = (unsigned char)text[at];
                if (e.bytes[0] != lead) abort();
                for (int i = 1; i < c.length; i++)
                    if ((e.bytes[i] & 0x3F) != ((unsigned char)text[at + i] & 0x3F)) abort();
            } else if (e.length > c.length && c.codepoint != 0) {
                abort();
            }
        }
        at += c.length;
    }
    // Searches over the same text must stay inside it.
    (void)strC_count_char(text, '/');
    (void)strC_last_index_of_char(text, '/');
    if (size > 2) (void)strC_index_of(text, text + size - 2);
    free(text);
    return 0;
}
