// The Windows headers for the Win32 backends, and the text conversions every Win32 call needs:
// UTF-8 on the program's side, UTF-16 on the system's side, paths handed back with "/" only.
// Backend files include <windows.h> through this header only: the system headers define the
// virtual-key names as macros, while platform/input.h names the same codes in an enum, so the
// macros are dropped here and the enum is what every backend file sees.
#pragma once
#ifndef UNICODE
#define UNICODE
#endif
#ifndef _UNICODE
#define _UNICODE
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#undef VK_BACK
#undef VK_TAB
#undef VK_RETURN
#undef VK_SHIFT
#undef VK_CONTROL
#undef VK_MENU
#undef VK_PAUSE
#undef VK_CAPITAL
#undef VK_ESCAPE
#undef VK_SPACE
#undef VK_PRIOR
#undef VK_NEXT
#undef VK_END
#undef VK_HOME
#undef VK_LEFT
#undef VK_UP
#undef VK_RIGHT
#undef VK_DOWN
#undef VK_SNAPSHOT
#undef VK_INSERT
#undef VK_DELETE
#undef VK_LWIN
#undef VK_RWIN
#undef VK_APPS
#undef VK_NUMPAD0
#undef VK_MULTIPLY
#undef VK_ADD
#undef VK_SUBTRACT
#undef VK_DECIMAL
#undef VK_DIVIDE
#undef VK_F1
#undef VK_F10
#undef VK_F12
#undef VK_F24
#undef VK_NUMLOCK
#undef VK_SCROLL
#undef VK_OEM_1
#undef VK_OEM_PLUS
#undef VK_OEM_COMMA
#undef VK_OEM_MINUS
#undef VK_OEM_PERIOD
#undef VK_OEM_2
#undef VK_OEM_3
#undef VK_OEM_4
#undef VK_OEM_5
#undef VK_OEM_6
#undef VK_OEM_7
#undef VK_OEM_102

#include "foundation/memory.h"
#include "platform/input.h"

// New NUL-terminated UTF-16 copy of the UTF-8 text (null gives null). Release with mem_free.
wchar_t *win32_utf16_new(const char *utf8);
// The same for the first `length` bytes (no NUL needed among them).
wchar_t *win32_utf16_new_n(const char *utf8, int32_t length);
// New NUL-terminated UTF-8 copy of the UTF-16 text up to its NUL (null gives null); *length (may
// be null) gets its byte count. Release with mem_free.
char *win32_utf8_new(const wchar_t *utf16, int32_t *length);
// As win32_utf8_new, with every backslash turned into "/": the form of every path handed back.
char *win32_path_utf8_new(const wchar_t *utf16, int32_t *length);
// Appends the UTF-16 text (up to its NUL) to s as UTF-8.
void win32_utf8_append(mfstr *s, const wchar_t *utf16);

// For the tests of starts the system refuses, which cannot be brought about at will: the next
// `count` program starts of the runners on this thread fail with `error` as though CreateProcessW
// had given it (count 0: none).
void process_win32_refuse_starts(int count, DWORD error);
