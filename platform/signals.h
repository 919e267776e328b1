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
