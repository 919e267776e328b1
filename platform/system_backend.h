// What the portable half of the system services (platform/system.cpp) and a backend give each
// other. Not for callers outside platform/ (tests use it to drive the arithmetic with fixed times).
#pragma once
#include <stdint.h>

#include "platform/system.h"

// ticks * 1,000,000 / frequency without overflowing for large tick counts.
uint64_t time_ticks_to_microseconds(uint64_t ticks, uint64_t frequency);

// The frame timer with an explicit "now" (counter ticks).
frame_timer timer_new_at(double rate, int64_t now);
void timer_update_at(frame_timer *timer, int64_t now);
int32_t timer_get_sleep_time_at(const frame_timer *timer, int64_t now);

// What a backend knows about one display. mode_ok: the current display mode could be read.
struct monitor_report {
    int32_t x, y, w, h;      // the display's rectangle
    int32_t work_w, work_h;  // the part windows may use (0 when the system cannot tell)
    int mode_ok;
    int32_t mode_w, mode_h;   // pixel size from the mode (used when both are positive)
    float mode_refresh_rate;  // hertz from the mode (0 when unknown)
    const char *name;         // copied
    intptr_t native_handle;
    int primary;
};

// Allocates a zeroed table into `monitors` (once) and resets `monitor_primary`.
void monitors_table_reset();
// Checks one report (messages and the 60 Hz fallback) and stores it in the first free record.
// Gives the record, or null when the table is full.
monitor *monitor_store(const monitor_report *report);

// Backend: fills the table (init_monitors calls it after monitors_table_reset).
void system_backend_enumerate_monitors();

// The words of argv copied (the arguments where the system keeps no other form of them).
system_arguments system_arguments_copy(int argc, char **argv);
