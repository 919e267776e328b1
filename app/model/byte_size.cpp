// Sizes in bytes read from and written as text: a number with a decimal or binary unit.
#include "app/model/byte_size.h"

#include <string.h>

// Turns typed sizes into byte counts and byte counts back into text. Reading trims the text,
// gathers the number and the unit apart, looks the unit up in one table and multiplies; every
// refusal leaves the result at 0 B, because it is written only after the last check. Writing picks
// its unit by magnitude and works in whole tenths, so the direction of rounding stays exact.
struct size_unit {
    const char *name;  // lower case, as typed
    const char *shown;
    int64_t bytes;
    bool binary;
};

// The empty name is the row for a bare number, which therefore counts in MB. Names are compared
// after lowering the typed letters, so a new row needs a lower-case name of at most three letters.
static const size_unit UNITS[] = {
    {"", "MB", 1000000, false},      {"b", "B", 1, false},
    {"k", "kB", 1000, false},        {"kb", "kB", 1000, false},
    {"m", "MB", 1000000, false},     {"mb", "MB", 1000000, false},
    {"g", "GB", 1000000000, false},  {"gb", "GB", 1000000000, false},
    {"ki", "KiB", 1024, true},       {"kib", "KiB", 1024, true},
    {"mi", "MiB", 1048576, true},    {"mib", "MiB", 1048576, true},
    {"gi", "GiB", 1073741824, true}, {"gib", "GiB", 1073741824, true},
};

static bool is_space(char c) { return c == ' ' || c == '\t'; }
static bool is_digit(char c) { return c >= '0' && c <= '9'; }

int byte_size_read(const char *text, int32_t length, byte_size *out, mfstr *shown) {
    *out = {0, false};
    if (shown) mfstr_clear(shown);
    int32_t i = 0, end = length;
    while (i < end && is_space(text[i])) i++;
    while (end > i && is_space(text[end - 1])) end--;
    if (i == end) return 0;
    // The number: digits, then perhaps a decimal point and more digits.
    char number[32];
    int32_t n = 0, digits = 0, fraction_digits = -1;
    int64_t mantissa = 0;
    // The stop at 30 characters leaves room in number for the closing zero; text still left over
    // then is refused below.
    for (; i < end && n < 30; i++) {
        char c = text[i];
        if (is_digit(c)) {
            // Keeps the mantissa below 10^15, well inside int64. Once it is full, further fraction
            // digits are still shown but no longer counted, in the value or in fraction_digits.
            if (mantissa < 100000000000000LL) {
                mantissa = mantissa * 10 + (c - '0');
                if (fraction_digits >= 0) fraction_digits++;
            } else if (fraction_digits < 0) return 1;  // more than a terabyte anyway
            digits++;
        } else if ((c == '.' || c == ',') && fraction_digits < 0) {
            fraction_digits = 0;
            c = '.';
        } else break;
        number[n++] = c;
    }
    number[n] = 0;
    if (digits == 0 || (i < end && n >= 30)) return 1;
    while (i < end && is_space(text[i])) i++;
    char unit[4];
    int32_t u = 0;
    for (; i < end; i++) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z') c = (char)(c - 'A' + 'a');
        if (c < 'a' || c > 'z' || u >= 3) return 1;
        unit[u++] = c;
    }
    unit[u] = 0;
    const size_unit *found = nullptr;
    for (const size_unit &candidate : UNITS)
        if (strcmp(candidate.name, unit) == 0) found = &candidate;
    if (!found) return 1;
    double value = (double)mantissa;
    for (int32_t f = 0; f < fraction_digits; f++) value /= 10.0;
    value *= (double)found->bytes;
    // The negated comparison refuses anything that would round to 0: 0.4 B fails, while 0.5 B
    // becomes 1 byte.
    if (!(value >= 0.5) || value > 1e12) return 1;
    out->bytes = (int64_t)(value + 0.5);
    out->binary = found->binary;
    if (shown) {
        // A trailing decimal point says nothing.
        if (n > 0 && number[n - 1] == '.') number[--n] = 0;
        mfstr_add_to_end_cstr(shown, number);
        mfstr_add_to_end_cstr(shown, " ");
        mfstr_add_to_end_cstr(shown, found->shown);
    }
    return 0;
}

// bytes / unit in tenths (or whole units), rounded down or up.
static int64_t in_units(int64_t bytes, int64_t unit, int64_t parts, bool up) {
    // Splitting off the remainder avoids multiplying the whole byte count by parts. 5849999 bytes
    // in MB give 5 * 10 + 8 = 58, shown as 5.8; rounding up finds 58000000 below 58499990 and
    // makes it 59.
    int64_t scaled = bytes / unit * parts + (bytes % unit) * parts / unit;
    if (up && scaled * unit < bytes * parts) scaled++;
    return scaled;
}

void byte_size_append(mfstr *s, int64_t bytes, bool binary, bool up) {
    if (bytes < 0) bytes = 0;
    int64_t k = binary ? 1024 : 1000;
    int64_t m = k * k, g = m * k;
    const char *unit;
    int64_t scale;
    int64_t parts = 10;
    if (bytes >= g) unit = binary ? " GiB" : " GB", scale = g;
    else if (bytes >= m) unit = binary ? " MiB" : " MB", scale = m;
    else if (bytes >= k) unit = binary ? " KiB" : " kB", scale = k, parts = 1;
    else unit = " B", scale = 1, parts = 1;
    int64_t v = in_units(bytes, scale, parts, up);
    mfstr_add_to_end_int_forced(s, v / parts, 0);
    if (parts == 10) {
        mfstr_add_to_end_cstr(s, ".");
        mfstr_add_to_end_int_forced(s, v % 10, 0);
    }
    mfstr_add_to_end_cstr(s, unit);
}
