// Being told to stop on Windows: Ctrl+C, Ctrl+Break or the console closing (a program with a
// console). The handler deletes the temporary output and lets the default handling end the
// process (in request mode the first Ctrl+C only marks the request); the pollable runner's children live in job objects that end them when the program's
// handles close, and the synchronous runner's children end with their output pipe.
#include "platform/signals.h"

#include <string.h>

#include "foundation/memory.h"
#include "platform/win32/win32.h"

static wchar_t *temporary_output = nullptr;
static wchar_t *temporary_files[SIGNALS_MOST_FILES];
static char *temporary_file_names[SIGNALS_MOST_FILES];  // the same in UTF-8, to find them by
static CRITICAL_SECTION temporary_lock;
static bool lock_ready = false;
static volatile LONG stop_on_request = 0;  // the first Ctrl+C or Ctrl+Break only marks a request
static volatile LONG stop_requested = 0;   // that event + 1

static BOOL WINAPI on_stop(DWORD kind) {
    // The handler runs on a thread of its own; the program's loop reads the request.
    bool interrupt = kind == CTRL_C_EVENT || kind == CTRL_BREAK_EVENT;
    if (interrupt && stop_on_request && InterlockedCompareExchange(&stop_requested, (LONG)kind + 1, 0) == 0)
        return TRUE;
    if (lock_ready) {
        EnterCriticalSection(&temporary_lock);
        if (temporary_output) DeleteFileW(temporary_output);
        for (int i = 0; i < SIGNALS_MOST_FILES; i++)
            if (temporary_files[i]) DeleteFileW(temporary_files[i]);
        LeaveCriticalSection(&temporary_lock);
    }
    return FALSE;  // the default handling ends the process
}

void signals_stop_cleanly(void) {
    if (!lock_ready) {
        InitializeCriticalSection(&temporary_lock);
        lock_ready = true;
    }
    SetConsoleCtrlHandler(on_stop, TRUE);
}

void signals_stop_on_request(void) { InterlockedExchange(&stop_on_request, 1); }

int signals_stop_requested(void) { return (int)stop_requested; }

void signals_end_as_requested(void) {
    if (!stop_requested) return;
    ExitProcess(STATUS_CONTROL_C_EXIT);  // what the default handling of Ctrl+C ends a program with
}

void signals_set_temporary_output(const char *path) {
    if (!lock_ready) {
        InitializeCriticalSection(&temporary_lock);
        lock_ready = true;
    }
    EnterCriticalSection(&temporary_lock);
    mem_free(temporary_output);
    temporary_output = path ? win32_utf16_new(path) : nullptr;
    LeaveCriticalSection(&temporary_lock);
}

int signals_add_temporary_file(const char *path) {
    if (!path) return 1;
    if (!lock_ready) {
        InitializeCriticalSection(&temporary_lock);
        lock_ready = true;
    }
    EnterCriticalSection(&temporary_lock);
    int result = 1;
    for (int i = 0; i < SIGNALS_MOST_FILES && result != 0; i++) {
        if (temporary_files[i]) continue;
        temporary_files[i] = win32_utf16_new(path);
        temporary_file_names[i] = mem_alloc_null_string(path);
        result = 0;
    }
    LeaveCriticalSection(&temporary_lock);
    return result;
}

void signals_remove_temporary_file(const char *path) {
    if (!path || !lock_ready) return;
    EnterCriticalSection(&temporary_lock);
    for (int i = 0; i < SIGNALS_MOST_FILES; i++) {
        if (!temporary_files[i] || strcmp(temporary_file_names[i], path) != 0) continue;
        mem_free(temporary_files[i]);
        mem_free(temporary_file_names[i]);
        temporary_files[i] = nullptr;
        temporary_file_names[i] = nullptr;
    }
    LeaveCriticalSection(&temporary_lock);
}
