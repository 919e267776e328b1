// Starts a program with the pollable runner at a moment the system refuses every program start,
// for the Windows test of a refusal the runner has no words of its own for:
// "vzrefused_win32 COMMAND" marks itself one of the system's own processes (Wine's information
// class for it, which hands back the event of the server's shutdown), waits until its server,
// with no other program left, begins to shut down, then starts COMMAND and prints
// "refused: REASON" (process_start_error_text) or "started". Prints "not under Wine" (exit 2)
// where there is no such class, "no shutdown" (exit 3) when none began within a minute.
#include <stdio.h>

#include "platform/process.h"
#include "platform/win32/win32.h"

typedef LONG(WINAPI *set_process_information)(HANDLE, ULONG, void *, ULONG);

enum {
    WINE_MAKE_PROCESS_SYSTEM = 1000
};

int main(int argc, char **argv) {
    if (argc < 2) return 100;
    set_process_information set =
        (set_process_information)(void *)GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtSetInformationProcess");
    HANDLE shutdown = nullptr;
    if (!set || set(GetCurrentProcess(), WINE_MAKE_PROCESS_SYSTEM, &shutdown, sizeof shutdown) != 0 || !shutdown) {
        printf("not under Wine\n");
        return 2;
    }
    if (WaitForSingleObject(shutdown, 60000) != WAIT_OBJECT_0) {
        printf("no shutdown\n");
        return 3;
    }
    // The server ends what is left of its programs two seconds into its shutdown: at once.
    process_captured p;
    if (process_start_captured(&p, argv[1]) == 0) {
        process_kill(&p);
        printf("started\n");
    } else {
        printf("refused: %s\n", process_start_error_text());
    }
    fflush(stdout);
    return 0;
}
