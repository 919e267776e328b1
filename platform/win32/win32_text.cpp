// UTF-8 <-> UTF-16 conversions for the Win32 backends (see win32.h).
#include "platform/win32/win32.h"

// The first call, with a null buffer, gives the UTF-16 count. With an explicit length the system
// writes no terminator, hence the extra unit and the `w[n] = 0`. A length of 0 or less skips both
// calls and gives an empty string, not null; -1 must not reach the system, which would read up to
// a NUL.
wchar_t *win32_utf16_new_n(const char *utf8, int32_t length) {
    if (!utf8) return nullptr;
    int n = length > 0 ? MultiByteToWideChar(CP_UTF8, 0, utf8, length, nullptr, 0) : 0;
    wchar_t *w = (wchar_t *)mem_alloc(sizeof(wchar_t) * (size_t)(n + 1));
    if (n > 0) MultiByteToWideChar(CP_UTF8, 0, utf8, length, w, n);
    w[n] = 0;
    return w;
}

wchar_t *win32_utf16_new(const char *utf8) {
    if (!utf8) return nullptr;
    int32_t length = 0;
    while (utf8[length]) length++;
    return win32_utf16_new_n(utf8, length);
}

char *win32_utf8_new(const wchar_t *utf16, int32_t *length) {
    if (length) *length = 0;
    if (!utf16) return nullptr;
    // The -1 makes the count include the NUL: "é" gives n = 3 and a *length of 2. A failed count
    // becomes n = 1, an empty string.
    int n = WideCharToMultiByte(CP_UTF8, 0, utf16, -1, nullptr, 0, nullptr, nullptr);
    if (n <= 0) n = 1;
    char *s = (char *)mem_alloc((size_t)n);
    s[0] = 0;
    WideCharToMultiByte(CP_UTF8, 0, utf16, -1, s, n, nullptr, nullptr);
    s[n - 1] = 0;
    if (length) *length = n - 1;
    return s;
}

char *win32_path_utf8_new(const wchar_t *utf16, int32_t *length) {
    char *s = win32_utf8_new(utf16, length);
    if (s)
        for (char *p = s; *p; p++)
            if (*p == '\\') *p = '/';
    return s;
}

void win32_utf8_append(mfstr *s, const wchar_t *utf16) {
    int32_t n = 0;
    char *text = win32_utf8_new(utf16, &n);
    if (text) mfstr_add_to_end(s, n, text);
    mem_free(text);
}
