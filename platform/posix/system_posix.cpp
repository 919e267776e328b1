// The monotonic high-resolution counter, sleeping, the machine's processor count and memory, and
// the terminal behind standard error, from the POSIX and Linux system calls.
#include <errno.h>
#include <sched.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <time.h>
#include <unistd.h>

#include "platform/system.h"
#include "platform/system_backend.h"

// The counter counts nanoseconds of the monotonic clock.
int64_t win_time_frequency = 1000000000;

int64_t time_get_current_high_res_time() {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (int64_t)ts.tv_sec * 1000000000 + ts.tv_nsec;
}

void sleep_for(int32_t milliseconds) {
    if (milliseconds <= 0) return;
    struct timespec ts;
    ts.tv_sec = milliseconds / 1000;
    ts.tv_nsec = (long)(milliseconds % 1000) * 1000000L;
    // A signal ends the sleep early, as an alert would.
    nanosleep(&ts, nullptr);
}

int32_t system_get_processor_count() {
#ifdef __linux__
    // The processors this program may run on (taskset, a container's share), not the machine's.
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) return (int32_t)CPU_COUNT(&set);
#endif
    long n = sysconf(_SC_NPROCESSORS_ONLN);
    return n > 0 ? (int32_t)n : 1;
}

int32_t system_get_memory_kb() {
    long pages = sysconf(_SC_PHYS_PAGES);
    long page_size = sysconf(_SC_PAGE_SIZE);
    if (pages <= 0 || page_size <= 0) return 0;
    uint64_t kb = (uint64_t)pages * (uint64_t)page_size / 1024u;
    return (int32_t)(uint32_t)kb;
}

int system_set_environment_variable(const char *name, const char *value) { return setenv(name, value, 1) == 0 ? 0 : 1; }

const char *system_get_environment_variable(const char *name) { return getenv(name); }

const char *system_path_list_separator(void) { return ":"; }

system_arguments system_get_arguments(int argc, char **argv) { return system_arguments_copy(argc, argv); }

void system_use_parent_console(void) {}

int system_stderr_is_terminal(void) { return isatty(2) ? 1 : 0; }

int32_t system_terminal_columns(void) {
    struct winsize ws;
    if (ioctl(2, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0) return (int32_t)ws.ws_col;
    return 80;
}
