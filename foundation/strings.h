// Finding characters and words in NUL-terminated text, testing a prefix, and stepping through
// UTF-8 text one character at a time (decode to a code point, encode a code point).
// Numbers in text live in memory.h.
#pragma once

#include <stdint.h>

#include "foundation/memory.h"

// One decoded character: length is the bytes it occupies (1 to 4), or 0 at the end of the text.
typedef struct utf8_char {
    uint8_t length;
    uint32_t codepoint;
} utf8_char;

// One encoded code point: length bytes used (0 to 4); unused bytes are 0.
typedef struct utf8_encoded {
    uint8_t length;
    uint8_t bytes[4];
} utf8_encoded;

int32_t strC_index_of_char(const char *text, char ch);       // first index of ch, or -1
int32_t strC_last_index_of_char(const char *text, char ch);  // last index of ch, or -1
int32_t strC_index_of(const char *text, const char *word);   // first index of word, or -1 (an empty word gives 0)
int32_t strC_count_char(const char *text, char ch);          // bytes equal to ch
// 1 when data begins with prefix; data must have as many readable bytes as prefix (or a NUL earlier).
int str_is_here(const char *data, const char *prefix);
// Replaces every ch in text by NUL and appends a pointer (char *) to each resulting piece to list,
// an mfarr of pointers (item size sizeof(char *)). A text without ch gives one piece.
void strC_find_sects_by_char(mfarr *list, char *text, char ch);

int32_t int_digitCount(int64_t n);  // characters of n in decimal, a "-" counted (0 gives 1)

// Decodes the character at text. A stray continuation byte or a 11111xxx byte gives length 1 and
// 0xFFFD; continuation bytes are masked, not validated. A sequence cut short by the text's NUL
// gives length 1 and 0xFFFD (nothing past the NUL is read).
utf8_char utf8_read_character(const char *text);
// Encodes 1..0x1FFFFF (surrogates included) in 1 to 4 bytes; 0 and larger values give length 0.
utf8_encoded utf8_encode_character_as_utf8(uint32_t codepoint);
// Byte length announced by the lead byte: 0 for NUL, 1 below 0x80, 2/3/4 for 110xxxxx/1110xxxx/
// 11110xxx, -1 for a continuation byte or 11111xxx.
int32_t utf8_character_length(const char *text);
