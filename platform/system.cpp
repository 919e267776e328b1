// Frame timer arithmetic, the monitor table and the parts of the system services that do not
// depend on the backend. Clocks, sleeping, the clipboard and display enumeration are the backend's
// (platform/<backend>/system_*.cpp); the copy of the program's words is shared by both.
#include <stdio.h>
#include <string.h>

#include "platform/system.h"
#include "platform/system_backend.h"

// Null until monitors_table_reset first runs; the block then stays at the same address, since
// later resets clear it in place.
monitor *monitors;
monitor *monitor_primary;

// Whole seconds and the remainder are scaled apart, because ticks * 1000000 could overflow 64 bits
// on a large counter. At 10,000,000 ticks per second, 25,000,000 ticks give 2 * 1000000 + 500000 =
// 2500000.
uint64_t time_ticks_to_microseconds(uint64_t ticks, uint64_t frequency) {
    if (frequency == 0) return 0;
    return ticks / frequency * 1000000u + ticks % frequency * 1000000u / frequency;
}

uint64_t time_high_res_to_microseconds(uint64_t ticks) {
    return time_ticks_to_microseconds(ticks, (uint64_t)win_time_frequency);
}

// Subtracts the smaller reading from the larger, so the unsigned conversion never gets a wrapped
// difference; the sign is put back afterwards.
static int64_t timer_elapsed_us(int64_t from, int64_t to) {
    if (to >= from) return (int64_t)time_ticks_to_microseconds((uint64_t)(to - from), (uint64_t)win_time_frequency);
    return -(int64_t)time_ticks_to_microseconds((uint64_t)(from - to), (uint64_t)win_time_frequency);
}

frame_timer timer_new_at(double rate, int64_t now) {
    frame_timer t;
    memset(&t, 0, sizeof t);
    t.last_counter = now;
    t.counter = now;
    // A rate that is not positive would give no period at all; pace such a timer at 60 Hz.
    if (!(rate > 0)) rate = 60.0;
    double period = 1000000.0 / rate;
    // The cap keeps the cast within int32_t for tiny rates. A rate of 60 gives 16666, the fraction
    // dropped.
    t.frame_us = period >= 2147483647.0 ? 2147483647 : (int32_t)period;
    return t;
}

void timer_update_at(frame_timer *timer, int64_t now) {
    timer->last_counter = timer->counter;
    timer->counter = now;
    timer->delta_us = (int32_t)timer_elapsed_us(timer->last_counter, timer->counter);
    timer->prev_total_us = timer->total_us;
    timer->total_us += timer->delta_us;
    // delta_ms is the difference of two truncated totals, so fractions carry over instead of being
    // lost each frame: three updates of 16666 us total 16, 33 and 49 ms, giving deltas of 16, 17
    // and 16.
    timer->prev_total_ms = timer->total_ms;
    timer->total_ms = timer->total_us / 1000;
    timer->delta_ms = (int32_t)(timer->total_ms - timer->prev_total_ms);
}

int32_t timer_get_sleep_time_at(const frame_timer *timer, int64_t now) {
    int32_t elapsed = (int32_t)timer_elapsed_us(timer->counter, now);
    // The cast truncates toward zero: with a 16666 us period, 4000 us elapsed gives 12 ms, and
    // 20000 us gives -3.
    return (int32_t)(((double)timer->frame_us - (double)elapsed) / 1000.0);
}

frame_timer timer_new(double rate) { return timer_new_at(rate, time_get_current_high_res_time()); }
void timer_update(frame_timer *timer) { timer_update_at(timer, time_get_current_high_res_time()); }
int32_t timer_get_sleep_time(frame_timer *timer) {
    return timer_get_sleep_time_at(timer, time_get_current_high_res_time());
}

void monitors_table_reset() {
    if (!monitors) {
        monitors = (monitor *)mem_alloc_zeroed(sizeof(monitor) * MONITOR_COUNT);
    } else {
        // The names are heap copies owned by the table, so they must be freed before the memset
        // wipes their pointers.
        for (int i = 0; i < MONITOR_COUNT; i++) {
            if (monitors[i].name) mem_free(monitors[i].name);
        }
        memset(monitors, 0, sizeof(monitor) * MONITOR_COUNT);
    }
    // It points into the table, whose records are now blank.
    monitor_primary = nullptr;
}

monitor *monitor_store(const monitor_report *r) {
    if (!monitors) monitors_table_reset();
    monitor *slot = nullptr;
    for (int i = 0; i < MONITOR_COUNT; i++) {
        if (monitors[i].flags == 0) {
            slot = &monitors[i];
            break;
        }
    }
    int32_t w = r->w, h = r->h;
    float rate = 0;
    if (r->mode_ok) {
        rate = r->mode_refresh_rate;
        // Width and height are replaced together or not at all, so the size never mixes mode and
        // bounds.
        if (r->mode_w > 0 && r->mode_h > 0) {
            w = r->mode_w;
            h = r->mode_h;
        }
    }
    if (w <= 0 || h <= 0) printf("ERROR: Failed to get monitor size.\n");
    // Written as a negation so that NaN also falls back to 60, as does the 0 left when no mode was
    // read.
    if (!(rate > 1)) {
        printf("ERROR: Failed to get monitor refresh rate. Defaulting to 60.\n");
        rate = 60.0f;
    }
    if (!slot) return nullptr;
    // The in-use bit makes flags nonzero even for a secondary display, which is what stops the
    // next call from picking this record again.
    slot->flags = MONITOR_FLAG_IN_USE | (r->primary ? MONITOR_FLAG_PRIMARY : 0);
    slot->x = r->x;
    slot->y = r->y;
    slot->w = w;
    slot->h = h;
    // A work area larger than the screen (or none) is the whole screen.
    slot->work_w = r->work_w > 0 && r->work_w < w ? r->work_w : w;
    slot->work_h = r->work_h > 0 && r->work_h < h ? r->work_h : h;
    slot->refresh_rate = rate;
    slot->name = mem_alloc_null_string(r->name ? r->name : "");
    slot->native_handle = r->native_handle;
    if (r->primary) monitor_primary = slot;
    return slot;
}

void init_monitors() {
    monitors_table_reset();
    system_backend_enumerate_monitors();
}

system_arguments system_arguments_copy(int argc, char **argv) {
    system_arguments a = {0, nullptr};
    if (argc <= 0 || !argv) return a;
    a.words = (char **)mem_alloc(sizeof(char *) * (size_t)argc);
    // A null word becomes an empty text, so later words keep their positions.
    for (int i = 0; i < argc; i++) a.words[a.count++] = mem_alloc_null_string(argv[i] ? argv[i] : "");
    return a;
}

void system_arguments_free(system_arguments *a) {
    for (int32_t i = 0; i < a->count; i++) mem_free(a->words[i]);
    mem_free(a->words);
    a->words = nullptr;
    a->count = 0;
}
