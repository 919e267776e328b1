// System services on Windows: the performance counter, the alertable sleep, the processor count
// and installed memory, the monitors (EnumDisplayMonitors with each one's current display mode),
// the clipboard as Unicode text with a plain-text copy in the system's ANSI code page, and the
// parent's console for a windowed program run from one.
// The timer arithmetic and the monitor table's checks are portable (platform/system.cpp).
#include <io.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "platform/system.h"
#include "platform/system_backend.h"
#include "platform/win32/win32.h"

static int64_t read_frequency() {
    LARGE_INTEGER f;
    if (!QueryPerformanceFrequency(&f) || f.QuadPart <= 0) return 1000000;
    return f.QuadPart;
}

// Read before anything runs, so that every time conversion has it.
int64_t win_time_frequency = read_frequency();

int64_t time_get_current_high_res_time() {
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return now.QuadPart;
}

void sleep_for(int32_t milliseconds) {
    if (milliseconds <= 0) return;
    SleepEx((DWORD)milliseconds, TRUE);
}

int32_t system_get_processor_count() {
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    return info.dwNumberOfProcessors > 0 ? (int32_t)info.dwNumberOfProcessors : 1;
}

int32_t system_get_memory_kb() {
    ULONGLONG kb = 0;
    if (!GetPhysicallyInstalledSystemMemory(&kb) || kb == 0) {
        MEMORYSTATUSEX status;
        memset(&status, 0, sizeof status);
        status.dwLength = sizeof status;
        if (GlobalMemoryStatusEx(&status)) kb = status.ullTotalPhys / 1024u;
    }
    return (int32_t)(uint32_t)kb;
}

// ---------------------------------------------------------------------------------------------
// Environment (the process's own block, which CreateProcessW hands to every child)

int system_set_environment_variable(const char *name, const char *value) {
    if (!name || !name[0]) return 1;
    wchar_t *n = win32_utf16_new(name), *v = win32_utf16_new(value ? value : "");
    BOOL ok = SetEnvironmentVariableW(n, v);
    mem_free(n);
    mem_free(v);
    return ok ? 0 : 1;
}

// The environment holds UTF-16; the UTF-8 copies handed out are kept here, one per name, each
// replaced when its variable is asked for again.
enum {
    ENVIRONMENT_COPIES = 32
};
static struct {
    char *name;
    char *value;
} environment_copies[ENVIRONMENT_COPIES];

const char *system_get_environment_variable(const char *name) {
    if (!name || !name[0]) return nullptr;
    wchar_t *n = win32_utf16_new(name);
    DWORD size = GetEnvironmentVariableW(n, nullptr, 0);
    char *value = nullptr;
    if (size > 0) {
        wchar_t *w = (wchar_t *)mem_alloc(sizeof(wchar_t) * size);
        DWORD got = GetEnvironmentVariableW(n, w, size);
        if (got < size) value = win32_utf8_new(w, nullptr);
        mem_free(w);
    }
    mem_free(n);
    int slot = -1;
    for (int i = 0; i < ENVIRONMENT_COPIES && slot < 0; i++)
        if (environment_copies[i].name && strcmp(environment_copies[i].name, name) == 0) slot = i;
    for (int i = 0; i < ENVIRONMENT_COPIES && slot < 0; i++)
        if (!environment_copies[i].name) slot = i;
    if (slot < 0) slot = 0;  // more names than copies: the oldest slot goes
    mem_free(environment_copies[slot].value);
    if (!environment_copies[slot].name) environment_copies[slot].name = mem_alloc_null_string(name);
    else if (strcmp(environment_copies[slot].name, name) != 0) {
        mem_free(environment_copies[slot].name);
        environment_copies[slot].name = mem_alloc_null_string(name);
    }
    environment_copies[slot].value = value;
    return value;
}

const char *system_path_list_separator(void) { return ";"; }

// ---------------------------------------------------------------------------------------------
// Console

// A standard handle that leads somewhere: a console, a file or a pipe.
static bool handle_usable(DWORD which) {
    HANDLE h = GetStdHandle(which);
    return h && h != INVALID_HANDLE_VALUE && GetFileType(h) != FILE_TYPE_UNKNOWN;
}

// The console behind a C stream, or null when it leads elsewhere.
static HANDLE console_of(FILE *stream) {
    intptr_t h = _get_osfhandle(_fileno(stream));
    DWORD mode = 0;
    if (h == -1 || h == -2 || !GetConsoleMode((HANDLE)h, &mode)) return nullptr;
    return (HANDLE)h;
}

static UINT console_code_page_before = 0;
static void console_code_page_restore(void) {
    if (console_code_page_before) SetConsoleOutputCP(console_code_page_before);
}

void system_use_parent_console(void) {
    bool out = handle_usable(STD_OUTPUT_HANDLE), err = handle_usable(STD_ERROR_HANDLE);
    // A windowed program run from a console has neither; one whose streams are redirected keeps them.
    if ((!out || !err) && AttachConsole(ATTACH_PARENT_PROCESS)) {
        if (!out && freopen("CONOUT$", "w", stdout)) setvbuf(stdout, nullptr, _IOLBF, 4096);
        if (!err && freopen("CONOUT$", "w", stderr)) setvbuf(stderr, nullptr, _IONBF, 0);
    }
    // Names are UTF-8; the console shows them as such while the program runs.
    if ((console_of(stdout) || console_of(stderr)) && !console_code_page_before) {
        console_code_page_before = GetConsoleOutputCP();
        if (console_code_page_before != CP_UTF8 && SetConsoleOutputCP(CP_UTF8)) atexit(console_code_page_restore);
        else console_code_page_before = 0;
    }
}

int system_stderr_is_terminal(void) { return console_of(stderr) ? 1 : 0; }

int32_t system_terminal_columns(void) {
    HANDLE h = console_of(stderr);
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (h && GetConsoleScreenBufferInfo(h, &info)) {
        int32_t w = info.srWindow.Right - info.srWindow.Left + 1;
        if (w > 0) return w;
    }
    return 80;
}

// ---------------------------------------------------------------------------------------------
// Monitors

static BOOL CALLBACK display_enum_callback(HMONITOR handle, HDC, LPRECT rect, LPARAM) {
    MONITORINFOEXW info;
    memset(&info, 0, sizeof info);
    info.cbSize = sizeof info;
    monitor_report r;
    memset(&r, 0, sizeof r);
    r.x = rect->left;
    r.y = rect->top;
    r.w = rect->right - rect->left;
    r.h = rect->bottom - rect->top;
    r.native_handle = (intptr_t)handle;
    char *name = nullptr;
    if (GetMonitorInfoW(handle, &info)) {
        r.primary = (info.dwFlags & MONITORINFOF_PRIMARY) != 0;
        r.work_w = info.rcWork.right - info.rcWork.left;
        r.work_h = info.rcWork.bottom - info.rcWork.top;
        name = win32_utf8_new(info.szDevice, nullptr);
        DEVMODEW mode;
        memset(&mode, 0, sizeof mode);
        mode.dmSize = sizeof mode;
        if (EnumDisplaySettingsW(info.szDevice, ENUM_CURRENT_SETTINGS, &mode)) {
            r.mode_ok = 1;
            r.mode_refresh_rate = (float)mode.dmDisplayFrequency;
            r.mode_w = (int32_t)mode.dmPelsWidth;
            r.mode_h = (int32_t)mode.dmPelsHeight;
        }
    }
    r.name = name ? name : "";
    // A monitor beyond a full table is not stored, but it is still checked (and reported).
    monitor_store(&r);
    mem_free(name);
    return TRUE;
}

void system_backend_enumerate_monitors() { EnumDisplayMonitors(nullptr, nullptr, display_enum_callback, 0); }

// ---------------------------------------------------------------------------------------------
// Clipboard

// The clipboard is shared with every other program: one that holds it open makes an open fail
// for a moment, so an open is tried a few times before it counts as busy.
static bool open_clipboard() {
    for (int attempt = 0; attempt < 10; attempt++) {
        if (OpenClipboard(nullptr)) return true;
        Sleep(5);
    }
    return false;
}

// A movable global block holding the `size` bytes at `data`.
static HGLOBAL global_copy(const void *data, size_t size) {
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, size);
    if (!block) return nullptr;
    void *p = GlobalLock(block);
    if (!p) {
        GlobalFree(block);
        return nullptr;
    }
    memcpy(p, data, size);
    GlobalUnlock(block);
    return block;
}

// Text on the Windows clipboard ends its lines with CR LF; the program's texts end them with LF.
static wchar_t *lines_to_crlf(const wchar_t *w) {
    size_t n = 0, extra = 0;
    for (; w[n]; n++)
        if (w[n] == L'\n' && (n == 0 || w[n - 1] != L'\r')) extra++;
    wchar_t *out = (wchar_t *)mem_alloc(sizeof(wchar_t) * (n + extra + 1));
    size_t j = 0;
    for (size_t i = 0; i < n; i++) {
        if (w[i] == L'\n' && (i == 0 || w[i - 1] != L'\r')) out[j++] = L'\r';
        out[j++] = w[i];
    }
    out[j] = 0;
    return out;
}

static void lines_to_lf(wchar_t *w) {
    size_t j = 0;
    for (size_t i = 0; w[i]; i++)
        if (!(w[i] == L'\r' && w[i + 1] == L'\n')) w[j++] = w[i];
    w[j] = 0;
}

void clipboard_set_text(const char *text, int32_t length) {
    if (!text || length < 0) return;
    int32_t n = (int32_t)strnlen(text, (size_t)length);
    wchar_t *lf = win32_utf16_new_n(text, n);
    wchar_t *wide = lines_to_crlf(lf);
    mem_free(lf);
    size_t wide_chars = wcslen(wide);
    // The plain-text form is text in the system's ANSI code page, as every reader of it expects;
    // a character that page lacks becomes "?" there (the Unicode form keeps it).
    int ansi_size = WideCharToMultiByte(CP_ACP, 0, wide, -1, nullptr, 0, nullptr, nullptr);
    if (ansi_size <= 0) ansi_size = 1;
    char *ansi = (char *)mem_alloc((size_t)ansi_size);
    ansi[0] = 0;
    WideCharToMultiByte(CP_ACP, 0, wide, -1, ansi, ansi_size, nullptr, nullptr);
    ansi[ansi_size - 1] = 0;

    HGLOBAL unicode_block = global_copy(wide, (wide_chars + 1) * sizeof(wchar_t));
    HGLOBAL ansi_block = global_copy(ansi, (size_t)ansi_size);
    mem_free(wide);
    mem_free(ansi);
    if (!unicode_block || !ansi_block) {
        printf("* ERROR:%s:%i * GlobalAlloc failed\n", __func__, __LINE__);
        if (unicode_block) GlobalFree(unicode_block);
        if (ansi_block) GlobalFree(ansi_block);
        return;
    }
    if (!open_clipboard()) {
        printf("* ERROR:%s:%i * Can't open clipbeard\n", __func__, __LINE__);
        GlobalFree(unicode_block);
        GlobalFree(ansi_block);
        return;
    }
    EmptyClipboard();
    // A placed block belongs to the clipboard from then on; one that was not placed is still ours.
    if (!SetClipboardData(CF_UNICODETEXT, unicode_block)) GlobalFree(unicode_block);
    if (!SetClipboardData(CF_TEXT, ansi_block)) GlobalFree(ansi_block);
    CloseClipboard();
}

buffer clipboard_get_text() {
    buffer result = {0, nullptr};
    if (!open_clipboard()) {
        printf("Can't open clipbeard\n");
        return result;
    }
    if (HANDLE block = GetClipboardData(CF_UNICODETEXT)) {
        const wchar_t *w = (const wchar_t *)GlobalLock(block);
        if (w) {
            // Up to the text's NUL, and never past the block's end.
            size_t chars = GlobalSize(block) / sizeof(wchar_t);
            size_t n = 0;
            while (n < chars && w[n]) n++;
            wchar_t *copy = (wchar_t *)mem_alloc(sizeof(wchar_t) * (n + 1));
            memcpy(copy, w, sizeof(wchar_t) * n);
            copy[n] = 0;
            GlobalUnlock(block);
            lines_to_lf(copy);
            int32_t length = 0;
            char *text = win32_utf8_new(copy, &length);
            mem_free(copy);
            if (length > 0) {
                result.data = text;
                result.length = length;
            } else {
                mem_free(text);
            }
        }
    } else if (HANDLE block = GetClipboardData(CF_TEXT)) {
        const char *a = (const char *)GlobalLock(block);
        if (a) {
            size_t size = GlobalSize(block);
            size_t n = 0;
            while (n < size && a[n]) n++;
            if (n > 0 && n < (size_t)INT32_MAX) {
                int wide_chars = MultiByteToWideChar(CP_ACP, 0, a, (int)n, nullptr, 0);
                wchar_t *wide = (wchar_t *)mem_alloc(sizeof(wchar_t) * (size_t)(wide_chars + 1));
                MultiByteToWideChar(CP_ACP, 0, a, (int)n, wide, wide_chars);
                wide[wide_chars > 0 ? wide_chars : 0] = 0;
                lines_to_lf(wide);
                int32_t length = 0;
                char *text = win32_utf8_new(wide, &length);
                mem_free(wide);
                if (length > 0) {
                    result.data = text;
                    result.length = length;
                } else {
                    mem_free(text);
                }
            }
            GlobalUnlock(block);
        }
    }
    CloseClipboard();
    return result;
}

// ---------------------------------------------------------------------------------------------
// Command line

system_arguments system_get_arguments(int argc, char **argv) {
    system_arguments a = {0, nullptr};
    int n = 0;
    wchar_t **words = CommandLineToArgvW(GetCommandLineW(), &n);
    if (words && n > 0) {
        a.words = (char **)mem_alloc(sizeof(char *) * (size_t)n);
        for (int i = 0; i < n; i++) {
            char *word = win32_utf8_new(words[i], nullptr);
            a.words[a.count++] = word ? word : mem_alloc_null_string("");
        }
        LocalFree(words);
        return a;
    }
    if (words) LocalFree(words);
    return system_arguments_copy(argc, argv);
}
