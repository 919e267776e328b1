// Holds a file open as a picture viewer may, for the Windows export tests: "vzhold_win32 PATH"
// opens PATH for reading, sharing reading only (so nothing can delete or replace it meanwhile),
// prints "held" and keeps it open until its standard input ends.
#include <stdio.h>

#include "platform/win32/win32.h"

int main(int argc, char **argv) {
    if (argc < 2) return 100;
    wchar_t *w = win32_utf16_new(argv[1]);
    HANDLE h = CreateFileW(w, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    mem_free(w);
    if (h == INVALID_HANDLE_VALUE) {
        printf("not held %lu\n", (unsigned long)GetLastError());
        return 1;
    }
    printf("held\n");
    fflush(stdout);
    char buffer[64];
    while (fread(buffer, 1, sizeof buffer, stdin) > 0) {}
    CloseHandle(h);
    return 0;
}
