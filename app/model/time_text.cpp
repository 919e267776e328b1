// The time text: milliseconds as hh:mm:ss.mmm, and the lenient reading of a typed time.
#include "app/model/time_text.h"

simple_time milliseconds_to_simple_time(int64_t ms) {
    simple_time t;
    t.hours = (int32_t)(ms / 3600000);
    t.minutes = (int32_t)(ms / 60000 - 60 * (ms / 3600000));
    t.seconds = (int32_t)(ms / 1000 - 60 * (ms / 60000));
    t.milliseconds = (int32_t)(ms - 1000 * (ms / 1000));
    return t;
}

void time_text_append(mfstr *s, int64_t milliseconds) {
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

int64_t time_text_read(const char *text, int32_t length) {
    if (!text || length <= 0) return 0;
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
