// Being told to stop on Windows: Ctrl+C, Ctrl+Break or the console closing (a program with a
// console). The handler deletes the temporary output and lets the default handling end the
// process; the pollable runner's children live in job objects that end them when the program's
// handles close, and the synchronous runner's children end with their output pipe.
#include "platform/signals.h"

#include <string.h>

#include "foundation/memory.h"
#include "platform/win32/win32.h"

static wchar_t *temporary_output = nullptr;
static CRITICAL_SECTION temporary_lock;
static bool lock_ready = false;

static BOOL WINAPI on_stop(DWORD kind) {
    (void)kind;
    if (lock_ready) {
        EnterCriticalSection(&temporary_lock);
        if (temporary_output) DeleteFileW(temporary_output);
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
