// Numbers in text: the two parsers and the two formatters whose exact output (leading zeros,
// the sign, fraction digits cut rather than rounded) appears verbatim in command lines and labels.
// Growing the strings is left to foundation/memory.
#include "foundation/numbers.h"

#include <math.h>
#include <stdio.h>
#include <string.h>

int64_t str_to_int(const char *text, int32_t length) {
    if (!text || length <= 0) return 0;
    int32_t i = 0;
    bool negative = text[0] == '-';
    if (negative) i = 1;
    uint64_t value = 0;  // unsigned, so that overflow wraps by definition
    for (; i < length; i++) {
        unsigned char c = (unsigned char)text[i];
        if (c >= '0' && c <= '9') value = value * 10u + (uint64_t)(c - '0');
    }
    if (negative) value = 0u - value;
    return (int64_t)value;
}

double str_to_float(const char *text, int32_t length) {
    if (!text || length <= 0) return 0.0;
    int32_t i = 0;
    bool negative = text[0] == '-';
    if (negative) i = 1;
    uint32_t whole = 0;  // the 32-bit accumulator, wrapping by definition
    for (; i < length && text[i] != '.'; i++) {
        unsigned char c = (unsigned char)text[i];
        if (c >= '0' && c <= '9') whole = whole * 10u + (uint32_t)(c - '0');
    }
    double fraction = 0.0, scale = 0.1;
    for (i++; i < length; i++) {
        unsigned char c = (unsigned char)text[i];
        if (c >= '0' && c <= '9') {
            fraction += (c - '0') * scale;
            scale /= 10.0;
        }
    }
    double result = (double)(int32_t)whole + fraction;
    return negative ? -result : result;
}

static void add_zeros(mfstr *s, int64_t count) {
    if (count <= 0) return;  // never above INT32_MAX: the widths come in 32 bits
    int32_t start = s->length;
    mfstr_add_to_end(s, (int32_t)count, 0);
    memset(s->data + start, '0', (size_t)count);
}

// Digits of v, most significant first, into out (at least 21 bytes); gives the count (0 for 0).
static int32_t unsigned_digits(uint64_t v, char *out) {
    char rev[24];
    int32_t n = 0;
    while (v) {
        rev[n++] = (char)('0' + v % 10u);
        v /= 10u;
    }
    for (int32_t i = 0; i < n; i++) out[i] = rev[n - 1 - i];
    return n;
}

void mfstr_add_to_end_int_forced(mfstr *s, int64_t value, int32_t min_digits) {
    int64_t width = min_digits;
    uint64_t magnitude = (uint64_t)value;
    if (value < 0) {
        mfstr_add_to_end(s, 1, "-");
        magnitude = 0u - magnitude;
        width -= 1;
    }
    if (width <= 0) width = 1;
    char digits[24];
    int32_t n = unsigned_digits(magnitude, digits);
    add_zeros(s, width - n);
    mfstr_add_to_end(s, n, digits);
}

void mfstr_add_to_end_float_forced(mfstr *s, double x, int32_t min_digits, int32_t frac_digits) {
    if (isnan(x)) {
        mfstr_add_to_end(s, 3, "nan");
        return;
    }
    int64_t width = min_digits;
    if (x < 0) {
        mfstr_add_to_end(s, 1, "-");
        x = -x;
        width -= 1;
    }
    if (isinf(x)) {
        mfstr_add_to_end(s, 3, "inf");
        return;
    }
    if (width <= 0) width = 1;
    if (frac_digits <= 0) frac_digits = 1;

    // Integer part, exact for every finite double.
    char digits[400];
    int32_t n = 0;
    if (x >= 1.0) {
        double whole = trunc(x);
        if (whole < 18446744073709551616.0) n = unsigned_digits((uint64_t)whole, digits);
        else n = (int32_t)snprintf(digits, sizeof digits, "%.0f", whole);
    }
    add_zeros(s, width - n);
    mfstr_add_to_end(s, n, digits);
    mfstr_add_to_end(s, 1, ".");

    // Fraction digits: cut, not rounded. fmod keeps the digit exact whatever x's size.
    int32_t start = s->length;
    mfstr_add_to_end(s, frac_digits, 0);
    for (int32_t i = 0; i < frac_digits; i++) {
        x *= 10.0;
        int digit = isfinite(x) ? (int)fmod(x, 10.0) : 0;
        s->data[start + i] = (char)('0' + digit);
    }
}
