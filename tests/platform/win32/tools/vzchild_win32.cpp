// A child program for the Windows runner tests. Modes:
//   args A B ...    prints each argument as [A] on a line of its own (UTF-8, as the system split them)
//   words A B ...   the same through system_get_arguments, from the C runtime's own argc/argv
//   mixed N         N numbered lines, alternately on standard output and standard error
//   stdin           reads standard input to its end, then prints how many bytes came
//   exit N          ends with exit code N
//   tree FILE       starts a copy of itself that sleeps (it inherits the standard handles), writes
//                   that copy's process id into FILE, then sleeps itself
//   sleep MS        sleeps MS milliseconds
//   bytes N         writes N bytes ('a' to 'z' over and over) to standard output in one write
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "platform/system.h"
#include "platform/win32/win32.h"

#include <shellapi.h>

static void write_to(HANDLE h, const char *text) {
    DWORD n = 0;
    WriteFile(h, text, (DWORD)strlen(text), &n, nullptr);
}

int main(int crt_argc, char **crt_argv) {
    int argc = 0;
    wchar_t **argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (argc < 2) return 100;
    HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE), err = GetStdHandle(STD_ERROR_HANDLE);
    const wchar_t *mode = argv[1];
    char line[4096];
    if (wcscmp(mode, L"args") == 0) {
        for (int i = 2; i < argc; i++) {
            char *arg = win32_utf8_new(argv[i], nullptr);
            snprintf(line, sizeof line, "[%s]\n", arg);
            mem_free(arg);
            write_to(out, line);
        }
        return 0;
    }
    if (wcscmp(mode, L"words") == 0) {
        system_arguments words = system_get_arguments(crt_argc, crt_argv);
        for (int32_t i = 2; i < words.count; i++) {
            snprintf(line, sizeof line, "[%s]\n", words.words[i]);
            write_to(out, line);
        }
        system_arguments_free(&words);
        return 0;
    }
    if (wcscmp(mode, L"mixed") == 0 && argc > 2) {
        int n = _wtoi(argv[2]);
        for (int i = 0; i < n; i++) {
            snprintf(line, sizeof line, "%s line %05d\n", i % 2 ? "err" : "out", i);
            write_to(i % 2 ? err : out, line);
        }
        return 0;
    }
    if (wcscmp(mode, L"stdin") == 0) {
        HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
        long total = 0;
        char chunk[512];
        DWORD n = 0;
        while (ReadFile(in, chunk, sizeof chunk, &n, nullptr) && n > 0) total += (long)n;
        snprintf(line, sizeof line, "stdin ended after %ld bytes\n", total);
        write_to(out, line);
        return 0;
    }
    if (wcscmp(mode, L"exit") == 0 && argc > 2) return (int)wcstoul(argv[2], nullptr, 10);
    if (wcscmp(mode, L"sleep") == 0 && argc > 2) {
        Sleep((DWORD)_wtoi(argv[2]));
        return 0;
    }
    if (wcscmp(mode, L"bytes") == 0 && argc > 2) {
        DWORD n = (DWORD)_wtoi(argv[2]), written = 0;
        char *bytes = (char *)malloc(n ? n : 1);
        for (DWORD i = 0; i < n; i++) bytes[i] = (char)('a' + i % 26);
        BOOL ok = WriteFile(out, bytes, n, &written, nullptr);
        free(bytes);
        return ok && written == n ? 0 : 103;
    }
    if (wcscmp(mode, L"tree") == 0 && argc > 2) {
        wchar_t self[MAX_PATH * 4];
        GetModuleFileNameW(nullptr, self, MAX_PATH * 4);
        wchar_t command[MAX_PATH * 5];
        swprintf(command, MAX_PATH * 5, L"\"%ls\" sleep 600000", self);
        STARTUPINFOW si;
        memset(&si, 0, sizeof si);
        si.cb = sizeof si;
        si.dwFlags = STARTF_USESTDHANDLES;
        si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
        si.hStdOutput = out;
        si.hStdError = err;
        PROCESS_INFORMATION pi;
        if (!CreateProcessW(nullptr, command, nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi)) return 101;
        FILE *f = _wfopen(argv[2], L"wb");
        if (!f) return 102;
        fprintf(f, "%lu\n", (unsigned long)pi.dwProcessId);
        fclose(f);
        write_to(out, "tree started\n");
        Sleep(600000);
        return 0;
    }
    return 100;
}
