// The time text: milliseconds as hh:mm:ss.mmm, and the lenient reading of a typed time.
#include "app/model/time_text.h"

#include <stdint.h>
#include <string.h>

simple_time milliseconds_to_simple_time(int64_t ms) {
    simple_time t;
    t.hours = (int32_t)(ms / 3600000);
    t.minutes = (int32_t)(ms / 60000 - 60 * (ms / 3600000));
    t.seconds = (int32_t)(ms / 1000 - 60 * (ms / 60000));
    t.milliseconds = (int32_t)(ms - 1000 * (ms / 1000));
    return t;
}

void time_text_append(mfstr *s, int64_t milliseconds) {
    // A negative time (an end before the start gives a negative duration) reads as one: a minus
    // sign in front of the time it falls short by.
    if (milliseconds < 0) {
        mfstr_add_to_end(s, 1, "-");
        milliseconds = milliseconds == INT64_MIN ? INT64_MAX : -milliseconds;
    }
    simple_time t = milliseconds_to_simple_time(milliseconds);
    mfstr_add_to_end_int_forced(s, t.hours, 2);
    mfstr_add_to_end(s, 1, ":");
    mfstr_add_to_end_int_forced(s, t.minutes, 2);
    mfstr_add_to_end(s, 1, ":");
    mfstr_add_to_end_int_forced(s, t.seconds, 2);
    mfstr_add_to_end(s, 1, ".");
    mfstr_add_to_end_int_forced(s, t.milliseconds, 3);
}

// Digits of t[from, to) as a number (other bytes skipped); stops growing past 12 digits.
static int64_t field_number(const char *t, int32_t from, int32_t to) {
    int64_t v = 0;
    int32_t digits = 0;
    for (int32_t i = from; i < to; i++)
        if (t[i] >= '0' && t[i] <= '9' && digits < 12) {
            v = v * 10 + (t[i] - '0');
            digits++;
        }
    return v;
}

// ---- Strict reading ----

static bool is_digit(char c) { return c >= '0' && c <= '9'; }
static bool is_space(char c) { return c == ' ' || c == '\t'; }
static char lower(char c) { return c >= 'A' && c <= 'Z' ? (char)(c - 'A' + 'a') : c; }

// A number at t[*i]: digits, optionally a "." or "," and more digits, as thousandths (1.5 ->
// 1500). False when no digit is there or it has more than 12 digits before the point.
static bool read_number(const char *t, int32_t end, int32_t *i, int64_t *thousandths) {
    int64_t whole = 0, frac = 0;
    int32_t digits = 0, scale = 100;
    while (*i < end && is_digit(t[*i])) {
        if (++digits > 12) return false;
        whole = whole * 10 + (t[*i] - '0');
        (*i)++;
    }
    bool any = digits > 0;
    if (*i < end && (t[*i] == '.' || t[*i] == ',')) {
        (*i)++;
        while (*i < end && is_digit(t[*i])) {
            frac += (t[*i] - '0') * scale;  // further digits are cut
            scale /= 10;
            any = true;
            (*i)++;
        }
    }
    *thousandths = whole * 1000 + frac;
    return any;
}

// "1h2m", "1h 30m 5.5s", "90s", "2m30" (a last number without a unit counts in the unit below
// the one before it), "250ms"; each unit once, larger ones first.
static bool parse_with_units(const char *t, int32_t from, int32_t end, int64_t *ms) {
    static const struct {
        const char *name;
        int64_t ms;
    } UNITS[] = {{"h", 3600000}, {"min", 60000}, {"m", 60000}, {"s", 1000}, {"ms", 1}};
    int64_t total = 0;
    int64_t last_unit = INT64_MAX;  // the unit of the number before, in ms
    int32_t i = from;
    while (i < end) {
        while (i < end && is_space(t[i])) i++;
        if (i >= end) break;
        int64_t value = 0;
        if (!read_number(t, end, &i, &value)) return false;
        while (i < end && is_space(t[i])) i++;
        int32_t word = i;
        while (i < end && lower(t[i]) >= 'a' && lower(t[i]) <= 'z') i++;
        int64_t unit = 0;
        if (i == word) {
            // A bare number only at the end, in the unit below the last one.
            if (i < end || last_unit == INT64_MAX || last_unit == 1) return false;
            unit = last_unit == 3600000 ? 60000 : last_unit == 60000 ? 1000 : 1;
        } else {
            for (const auto &u : UNITS) {
                int32_t n = (int32_t)strlen(u.name);
                bool same = n == i - word;
                for (int32_t k = 0; same && k < n; k++) same = lower(t[word + k]) == u.name[k];
                if (same) unit = u.ms;
            }
            if (unit == 0) return false;
        }
        if (unit >= last_unit) return false;
        last_unit = unit;
        total += value / 1000 * unit + value % 1000 * unit / 1000;
        if (total > (int64_t)1e17) return false;
    }
    if (last_unit == INT64_MAX) return false;
    *ms = total;
    return true;
}

// "5", "1:30", "1:02:03.5", "00:01:23.456", ":5", "1:": up to three fields of digits, the last
// one with an optional fraction.
static bool parse_with_colons(const char *t, int32_t from, int32_t end, int64_t *ms) {
    int64_t fields[3] = {0, 0, 0};
    int32_t count = 0, i = from;
    bool any = false;
    for (;;) {
        if (count == 3) return false;
        int64_t value = 0;
        int32_t start = i;
        if (i < end && (is_digit(t[i]) || t[i] == '.' || t[i] == ',')) {
            if (!read_number(t, end, &i, &value)) return false;
            any = true;
        }
        bool fraction = false;
        for (int32_t k = start; k < i; k++) fraction = fraction || t[k] == '.' || t[k] == ',';
        fields[count++] = value;
        if (i >= end) break;
        if (t[i] != ':' || fraction) return false;  // a fraction only in the last field
        i++;
    }
    if (!any) return false;
    // The fields count from the right: seconds (thousandths), minutes, hours.
    int64_t seconds = fields[count - 1];
    int64_t minutes = count >= 2 ? fields[count - 2] / 1000 : 0;
    int64_t hours = count >= 3 ? fields[0] / 1000 : 0;
    *ms = hours * 3600000 + minutes * 60000 + seconds;
    return true;
}

bool time_text_parse(const char *text, int32_t length, int64_t *ms) {
    if (!text || length <= 0) return false;
    int32_t from = 0, end = length;
    while (from < end && is_space(text[from])) from++;
    while (end > from && is_space(text[end - 1])) end--;
    if (from >= end) return false;
    bool letters = false;
    for (int32_t i = from; i < end; i++) letters = letters || (lower(text[i]) >= 'a' && lower(text[i]) <= 'z');
    int64_t v = 0;
    if (!(letters ? parse_with_units(text, from, end, &v) : parse_with_colons(text, from, end, &v))) return false;
    *ms = v;
    return true;
}

// ---- Lenient reading ----

int64_t time_text_read(const char *text, int32_t length) {
    if (!text || length <= 0) return 0;
    int64_t parsed = 0;
    if (time_text_parse(text, length, &parsed)) return parsed;
    // Fields are taken from the right: seconds (with a fraction after "." or ","), then minutes,
    // then hours; fields further left are not read.
    int32_t end = length;
    int32_t colon = end - 1;
    while (colon >= 0 && text[colon] != ':') colon--;
    int32_t sec_from = colon + 1;
    int32_t frac = sec_from;
    while (frac < end && text[frac] != '.' && text[frac] != ',') frac++;
    int64_t seconds = field_number(text, sec_from, frac);
    int64_t ms = 0;
    int32_t scale = 100;
    for (int32_t i = frac + 1; i < end && scale > 0; i++)
        if (text[i] >= '0' && text[i] <= '9') {
            ms += (text[i] - '0') * scale;
            scale /= 10;
        }
    int64_t minutes = 0, hours = 0;
    if (colon >= 0) {
        int32_t m_end = colon, m_from = colon - 1;
        while (m_from >= 0 && text[m_from] != ':') m_from--;
        minutes = field_number(text, m_from + 1, m_end);
        if (m_from >= 0) {
            int32_t h_end = m_from, h_from = m_from - 1;
            while (h_from >= 0 && text[h_from] != ':') h_from--;
            hours = field_number(text, h_from + 1, h_end);
        }
    }
    return hours * 3600000 + minutes * 60000 + seconds * 1000 + ms;
}
