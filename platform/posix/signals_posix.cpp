// SIGINT, SIGTERM, SIGHUP and SIGQUIT on POSIX: the handler does only what is safe inside a signal handler
// (kill, waitpid, nanosleep, unlink), then ends the program with the same signal at its default
// action; in request mode the first SIGINT only sets a flag. Stopping the children is
// process_posix.cpp's (it knows which are alive).
#include "platform/signals.h"

#include <signal.h>
#include <string.h>
#include <unistd.h>

#include "platform/posix/spawn_posix.h"

static const int STOP_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
static char temporary_output[4096];
static volatile sig_atomic_t have_temporary_output = 0;
static char temporary_files[SIGNALS_MOST_FILES][4096];
static volatile sig_atomic_t have_temporary_file[SIGNALS_MOST_FILES];
static volatile sig_atomic_t stop_on_request = 0;  // the first SIGINT only marks a request
static volatile sig_atomic_t stop_requested = 0;   // that request's signal
static struct sigaction default_action;            // SIG_DFL, zeroed outside the handler

static void on_stop(int sig) {
    if (sig == SIGINT && stop_on_request && !stop_requested) {
        stop_requested = sig;  // the handler stays: a second one stops at once
        return;
    }
    sigaction(sig, &default_action, nullptr);
    posix_stop_children_from_signal();
    if (have_temporary_output) unlink(temporary_output);
    for (int i = 0; i < SIGNALS_MOST_FILES; i++)
        if (have_temporary_file[i]) unlink(temporary_files[i]);
    // The handler was reset to the default when it was entered (SA_RESETHAND) and the signal is
    // not blocked (SA_NODEFER): raising it again ends the program as it would have without us.
    raise(sig);
}

void signals_stop_cleanly(void) {
    memset(&default_action, 0, sizeof default_action);
    default_action.sa_handler = SIG_DFL;
    struct sigaction sa;
    memset(&sa, 0, sizeof sa);
    sa.sa_handler = on_stop;
    sa.sa_flags = SA_RESETHAND | SA_NODEFER;
    sigemptyset(&sa.sa_mask);
    for (int sig : STOP_SIGNALS) sigaction(sig, &sa, nullptr);
}

void signals_stop_on_request(void) {
    // Without SA_RESETHAND: the handler itself puts the default back when it stops the program.
    struct sigaction sa;
    memset(&sa, 0, sizeof sa);
    sa.sa_handler = on_stop;
    sa.sa_flags = SA_NODEFER;
    sigemptyset(&sa.sa_mask);
    stop_on_request = 1;
    sigaction(SIGINT, &sa, nullptr);
}

int signals_stop_requested(void) { return stop_requested; }

void signals_end_as_requested(void) {
    int sig = stop_requested;
    if (!sig) return;
    sigaction(sig, &default_action, nullptr);
    raise(sig);
}

// The stop signals blocked (the handler must never see half a name); `before` keeps the mask.
static void block_stops(sigset_t *before) {
    sigset_t stops;
    sigemptyset(&stops);
    for (int sig : STOP_SIGNALS) sigaddset(&stops, sig);
    sigprocmask(SIG_BLOCK, &stops, before);
}

int signals_add_temporary_file(const char *path) {
    if (!path || strlen(path) >= sizeof temporary_files[0]) return 1;
    sigset_t before;
    block_stops(&before);
    int result = 1;
    for (int i = 0; i < SIGNALS_MOST_FILES && result != 0; i++) {
        if (have_temporary_file[i]) continue;
        strcpy(temporary_files[i], path);
        have_temporary_file[i] = 1;
        result = 0;
    }
    sigprocmask(SIG_SETMASK, &before, nullptr);
    return result;
}

void signals_remove_temporary_file(const char *path) {
    if (!path) return;
    sigset_t before;
    block_stops(&before);
    for (int i = 0; i < SIGNALS_MOST_FILES; i++)
        if (have_temporary_file[i] && strcmp(temporary_files[i], path) == 0) have_temporary_file[i] = 0;
    sigprocmask(SIG_SETMASK, &before, nullptr);
}

void signals_set_temporary_output(const char *path) {
    sigset_t before;
    block_stops(&before);
    have_temporary_output = 0;
    if (path && strlen(path) < sizeof temporary_output) {
        strcpy(temporary_output, path);
        have_temporary_output = 1;
    }
    sigprocmask(SIG_SETMASK, &before, nullptr);
}
