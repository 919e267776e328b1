// Text search, prefix tests and UTF-8 stepping over NUL-terminated text.
#include "foundation/strings.h"

#include <string.h>

// Walks NUL-terminated bytes to find, count and split on characters, and converts between UTF-8
// and code points. The searches return byte offsets, not character positions, and use -1 for not
// found. Splitting writes into the caller's text and collects pointers through the growable array,
// while the UTF-8 functions report byte lengths that let a caller step through text.
int32_t strC_index_of_char(const char *text, char ch) {
    for (int32_t i = 0; text[i]; i++)
        if (text[i] == ch) return i;
    return -1;
}

int32_t strC_last_index_of_char(const char *text, char ch) {
    // Keeps overwriting the result until the NUL, so the last match remains, or -1 without one.
    int32_t found = -1;
    for (int32_t i = 0; text[i]; i++)
        if (text[i] == ch) found = i;
    return found;
}

int32_t strC_index_of(const char *text, const char *word) {
    const char *at = strstr(text, word);
    return at ? (int32_t)(at - text) : -1;
}

int32_t strC_count_char(const char *text, char ch) {
    int32_t n = 0;
    for (int32_t i = 0; text[i]; i++)
        if (text[i] == ch) n++;
    return n;
}

int str_is_here(const char *data, const char *prefix) {
    // Stops at the first difference, so a shorter data (ending in its NUL) is never overread.
    for (int32_t i = 0; prefix[i]; i++)
        if (data[i] != prefix[i]) return 0;
    return 1;
}

// Cuts text in place, so it must be writable and outlive the list, whose entries point into it.
// "a,,b" split at ',' appends three pieces, the middle one empty; entries already in list stay.
void strC_find_sects_by_char(mfarr *list, char *text, char ch) {
    char *piece = text;
    for (char *p = text; *p; p++) {
        if (*p == ch) {
            *p = 0;
            _mfarr_add_to_end(list, (int32_t)sizeof(char *), 1, &piece);
            piece = p + 1;
        }
    }
    _mfarr_add_to_end(list, (int32_t)sizeof(char *), 1, &piece);
}

int32_t int_digitCount(int64_t n) {
    int32_t count = n < 0 ? 1 : 0;
    // Negating as unsigned also works for the lowest int64_t. The minus sign is counted: -45 gives
    // 3, and 0 gives 1.
    uint64_t m = n < 0 ? 0u - (uint64_t)n : (uint64_t)n;
    do {
        count++;
        m /= 10u;
    } while (m);
    return count;
}

utf8_char utf8_read_character(const char *text) {
    const unsigned char *t = (const unsigned char *)text;
    utf8_char r;
    unsigned char b0 = t[0];
    int32_t len;
    if (b0 == 0) {
        r.length = 0;
        r.codepoint = 0;
        return r;
    }
    if (b0 < 0x80) {
        r.length = 1;
        r.codepoint = b0;
        return r;
    }
    // A stray continuation byte or a lead of 0xF8 and above yields U+FFFD with length 1, so a
    // stepping caller still advances.
    if ((b0 & 0xC0) == 0x80 || (b0 & 0xF8) == 0xF8) {
        r.length = 1;
        r.codepoint = 0xFFFD;
        return r;
    }
    uint32_t cp;
    if ((b0 & 0xE0) == 0xC0) {
        len = 2;
        cp = b0 & 0x1Fu;
    } else if ((b0 & 0xF0) == 0xE0) {
        len = 3;
        cp = b0 & 0x0Fu;
    } else {
        len = 4;
        cp = b0 & 0x07u;
    }
    for (int32_t i = 1; i < len; i++) {
        if (t[i] == 0) {  // cut short by the end of the text
            r.length = 1;
            r.codepoint = 0xFFFD;
            return r;
        }
        // Each following byte adds 6 bits: E2 82 AC goes 0x2, 0x82, 0x20AC.
        cp = (cp << 6) | (t[i] & 0x3Fu);
    }
    r.length = (uint8_t)len;
    r.codepoint = cp;
    return r;
}

utf8_encoded utf8_encode_character_as_utf8(uint32_t cp) {
    utf8_encoded e;
    memset(&e, 0, sizeof e);
    // Length 0 signals that nothing was encoded; 0x1FFFFF is the most that 21 bits, the four-byte
    // form, can hold.
    if (cp == 0 || cp > 0x1FFFFF) return e;
    if (cp < 0x80) {
        e.length = 1;
        e.bytes[0] = (uint8_t)cp;
    } else if (cp < 0x800) {
        e.length = 2;
        e.bytes[0] = (uint8_t)(0xC0 + (cp >> 6));
        e.bytes[1] = (uint8_t)(0x80 + (cp & 0x3F));
    } else if (cp < 0x10000) {
        e.length = 3;
        e.bytes[0] = (uint8_t)(0xE0 + (cp >> 12));
        e.bytes[1] = (uint8_t)(0x80 + ((cp >> 6) & 0x3F));
        e.bytes[2] = (uint8_t)(0x80 + (cp & 0x3F));
    } else {
        e.length = 4;
        e.bytes[0] = (uint8_t)(0xF0 + (cp >> 18));
        e.bytes[1] = (uint8_t)(0x80 + ((cp >> 12) & 0x3F));
        e.bytes[2] = (uint8_t)(0x80 + ((cp >> 6) & 0x3F));
        e.bytes[3] = (uint8_t)(0x80 + (cp & 0x3F));
    }
    return e;
}

// Judges by the first byte alone and gives -1 where utf8_read_character would give length 1, so
// check the result before stepping by it.
int32_t utf8_character_length(const char *text) {
    unsigned char b0 = (unsigned char)text[0];
    if (b0 == 0) return 0;
    if (b0 < 0x80) return 1;
    if ((b0 & 0xE0) == 0xC0) return 2;
    if ((b0 & 0xF0) == 0xE0) return 3;
    if ((b0 & 0xF8) == 0xF0) return 4;
    return -1;
}
