// Clipboard probe for the Windows clipboard test (driven from the build machine, where xclip is).
// Texts go in and out as hexadecimal UTF-8, so no console code page stands in between:
//   set HEX     clipboard_set_text with the text
//   get         prints clipboard_get_text as HEX, or "none" for no text
//   ansi        prints the plain-text (CF_TEXT) form's bytes as HEX, or "none"
//   clear       empties the clipboard
#include <stdio.h>
#include <string.h>

#include "platform/system.h"
#include "platform/win32/win32.h"

static void print_hex(const unsigned char *p, size_t n) {
    for (size_t i = 0; i < n; i++) printf("%02x", p[i]);
    printf("\n");
}

int main(int argc, char **argv) {
    if (argc < 2) return 100;
    if (strcmp(argv[1], "set") == 0 && argc > 2) {
        size_t n = strlen(argv[2]) / 2;
        char *text = (char *)mem_alloc(n + 1);
        for (size_t i = 0; i < n; i++) {
            unsigned v = 0;
            sscanf(argv[2] + 2 * i, "%2x", &v);
            text[i] = (char)v;
        }
        text[n] = 0;
        clipboard_set_text(text, (int32_t)n);
        mem_free(text);
        return 0;
    }
    if (strcmp(argv[1], "get") == 0) {
        buffer b = clipboard_get_text();
        if (!b.data) printf("none %d\n", b.length);
        else print_hex((const unsigned char *)b.data, (size_t)b.length);
        mem_free(b.data);
        return 0;
    }
    if (strcmp(argv[1], "ansi") == 0) {
        if (!OpenClipboard(nullptr)) return 101;
        HANDLE h = GetClipboardData(CF_TEXT);
        const char *a = h ? (const char *)GlobalLock(h) : nullptr;
        if (a) {
            print_hex((const unsigned char *)a, strlen(a));
            GlobalUnlock(h);
        } else {
            printf("none\n");
        }
        CloseClipboard();
        return 0;
    }
    if (strcmp(argv[1], "clear") == 0) {
        if (!OpenClipboard(nullptr)) return 101;
        EmptyClipboard();
        CloseClipboard();
        return 0;
    }
    return 100;
}
