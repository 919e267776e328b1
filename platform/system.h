// Small system services: the clipboard (UTF-8 text), the high-resolution counter, the frame timer
// that paces the frame loop, sleeping, the monitor table filled once at start-up, and the processor
// count and installed memory. The window itself is window/window.h.
#pragma once
#include <stdint.h>

#include "foundation/memory.h"

// ---- Time ----

extern int64_t win_time_frequency;  // ticks per second of the high-resolution counter

int64_t time_get_current_high_res_time();                // the counter's current value in ticks
uint64_t time_high_res_to_microseconds(uint64_t ticks);  // ticks * 1,000,000 / frequency

struct frame_timer {
    int64_t last_counter;   // counter at the previous update
    int64_t counter;        // counter at the latest update (at creation: the creation time)
    int64_t prev_total_us;  // total_us before the latest update
    int64_t total_us;       // microseconds summed over all updates
    int32_t delta_us;       // microseconds between the last two updates
    int64_t prev_total_ms;  // total_ms before the latest update
    int64_t total_ms;       // total_us / 1000
    int32_t delta_ms;       // total_ms - prev_total_ms
    int32_t frame_us;       // target frame period in microseconds
};

frame_timer timer_new(double rate);                // a timer for `rate` frames per second
void timer_update(frame_timer *timer);             // advance to now; once per pass of the frame loop
int32_t timer_get_sleep_time(frame_timer *timer);  // ms left of the period since the last update; may be <= 0
void sleep_for(int32_t milliseconds);              // nothing for 0 or less

// ---- Monitors ----

enum {
    MONITOR_FLAG_IN_USE = 0x01,   // set on every filled record
    MONITOR_FLAG_PRIMARY = 0x02,  // the primary monitor
    MONITOR_COUNT = 8,            // records in the table
};

struct monitor {
    uint32_t flags;          // all zero: a free record
    int32_t x, y;            // top-left corner in virtual-screen coordinates
    int32_t w, h;            // size in pixels
    int32_t work_w, work_h;  // what windows may use (the size less panels and taskbars); w, h when unknown
    float refresh_rate;      // hertz (60 when the system cannot tell)
    char *name;              // heap copy of the device name, UTF-8
    intptr_t native_handle;  // the backend's id of the display
};

extern monitor *monitors;         // MONITOR_COUNT records, from init_monitors
extern monitor *monitor_primary;  // the primary's record; null only when no display could be read
void init_monitors();             // allocates the table and fills it from the connected displays

// ---- Clipboard ----

// Puts the first `length` bytes of the UTF-8 `text` on the clipboard (stopping early at a NUL).
void clipboard_set_text(const char *text, int32_t length);
// The clipboard's text as UTF-8, owned by the caller (mem_free). No text: length 0, data null.
buffer clipboard_get_text();
// Lines end in LF on both sides of these calls (the Windows clipboard itself holds CR LF).

// ---- Machine ----

int32_t system_get_processor_count();  // logical processors the program may run on
int32_t system_get_memory_kb();        // installed physical memory in kilobytes, truncated to 32 bits

// ---- Environment ----

// Sets a variable of this process's environment, which every child started afterwards inherits.
// 0 when set, 1 when not.
int system_set_environment_variable(const char *name, const char *value);
// What separates the folders of a search-path list (PATH, MAGICK_CONFIGURE_PATH): ":" on POSIX,
// ";" on Windows, whose paths hold ":" after the drive letter.
const char *system_path_list_separator(void);
// The variable's value (owned by the environment; valid until it changes, on Windows until it is
// asked for again), or null.
const char *system_get_environment_variable(const char *name);

// ---- Command line ----

// The program's command-line words as UTF-8, argv[0] first.
struct system_arguments {
    int32_t count;
    char **words;  // count texts, each newly allocated
};
// On POSIX a copy of argc/argv. On Windows the words are read anew from the system's UTF-16
// command line (the argv that main gets is in the ANSI code page, which cannot hold every name),
// split by the shell's rules (CommandLineToArgvW); argc/argv only when that fails. Release with
// system_arguments_free.
system_arguments system_get_arguments(int argc, char **argv);
void system_arguments_free(system_arguments *arguments);

// ---- Console ----

// For a program run from a terminal (the command-line export): standard output and error reach
// that terminal. A windowed Windows program starts without them; it takes its parent's console
// when there is one and writes UTF-8 to it. Streams already redirected to a file or a pipe stay
// as they are. Elsewhere nothing needs doing.
void system_use_parent_console(void);
// 1 when standard error is a terminal that shows a line rewritten after a carriage return.
int system_stderr_is_terminal(void);
// The terminal's width in columns; 80 when it cannot be told.
int32_t system_terminal_columns(void);
