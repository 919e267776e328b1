// The time text: milliseconds written as hh:mm:ss.mmm and read back leniently as people type it.
#pragma once

#include <stdint.h>

#include "foundation/memory.h"

struct simple_time {
    int32_t hours;
    int32_t minutes;
    int32_t seconds;
    int32_t milliseconds;
};

simple_time milliseconds_to_simple_time(int64_t milliseconds);

// Appends the one time text form: hours with at least 2 digits, ":", minutes 2, ":", seconds 2,
// ".", milliseconds 3 (83456 -> 00:01:23.456). A negative time gets a "-" in front (-1500 ->
// -00:00:01.500).
void time_text_append(mfstr *s, int64_t milliseconds);

// Reads a time as people type it into a time box. With colons, fields from the right: "5" is 5 s,
// "1:30" is 1 min 30 s, "1:02:03.5" 1 h 2 min 3.5 s, and the full form above reads as it is
// written. With units: "1h2m" is 1 h 2 min, "1m30s" or "1m30" 90 s, "2.5s", "250ms" (h, min or
// m, s, ms; each once, larger first). A fraction counts to the millisecond (further digits are
// cut). Spaces around it are allowed. False, and *ms unchanged, for anything else ("abc", "-3",
// "1:2:3:4", "").
bool time_text_parse(const char *text, int32_t length, int64_t *ms);

// The same, leniently: a text time_text_parse takes gives its time; otherwise fields from the
// right with their other bytes skipped ("-3" is 3 s, "abc" 0); fields left of the hours are not
// read. Never negative.
int64_t time_text_read(const char *text, int32_t length);
