// Being told to stop from outside: an interrupt (Ctrl+C), a termination request, a quit (Ctrl+\)
// or a hang-up (the terminal closed). Once installed, any of them stops every command child that the
// runners of process.h started and that has not ended yet (with its process group, so that
// what it started stops too), deletes the temporary output file named here, and ends the
// program the way that signal would have ended it. Nothing else is saved.
#pragma once

// Installs the handling; once, at start-up.
void signals_stop_cleanly(void);
// The file to delete on such a stop (a copy is kept), or null for none.
void signals_set_temporary_output(const char *path);

// Further files of the program's own making to delete on such a stop (parts of an output being
// made): up to SIGNALS_MOST_FILES at once, each a copy. 0 when noted; 1 when the list is full or
// the name is too long. A file the program deletes itself is taken off the list first.
enum {
    SIGNALS_MOST_FILES = 64
};
int signals_add_temporary_file(const char *path);
void signals_remove_temporary_file(const char *path);

// For a program that ends its own work when asked (the command-line export): from now on the
// first interrupt (Ctrl+C, on Windows also Ctrl+Break) only marks a request, which the program
// reads with signals_stop_requested and answers by stopping its tools, removing what it made and
// calling signals_end_as_requested. A second interrupt, and every other stop signal, stops at
// once as above. Needs signals_stop_cleanly first.
void signals_stop_on_request(void);
// The interrupt asked for (its signal number on POSIX, the console event + 1 on Windows), or 0.
int signals_stop_requested(void);
// Ends the program the way the requested interrupt would have ended it (the shell sees an
// interrupted program); returns only when none was requested.
void signals_end_as_requested(void);
