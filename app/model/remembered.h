// Remembered choices: what the user chose last (the route, the output folder, the size limit, the
// rate, the speed, the output options and the captions' style; never the clip, its times or its
// crop) written on exit to the user's state folder and applied over Settings.txt's values at the
// next start. The file is written whole to a temporary name and renamed into place, so it is
// either the old one or the new one. A file that is not ours or is damaged is ignored whole,
// with one line on standard output. Settings.txt's key remember_choices 0 turns it off.
#pragma once

#include <stdint.h>

#include "foundation/memory.h"

extern bool remember_choices;  // 1; Settings.txt key remember_choices

// The file: $XDG_STATE_HOME/vodirudez/last-choices.txt (else ~/.local/state/...; on Windows
// %LOCALAPPDATA%/vodirudez/last-choices.txt). Empty when no home folder is known.
void remembered_choices_path(mfstr *out);

// The file's text for the choices of now: a first line naming it, one "key value" line a
// choice, and a last line "# end".
void remembered_choices_text(mfstr *out);

// Applies a file's text when all of it is right: the first line, every key known, every value
// within its range, the last line. Otherwise nothing changes and `why` (when given) says what was
// wrong. 0 when applied.
int remembered_choices_apply_text(const char *text, int32_t length, const char **why);

// At start-up, after Settings.txt: reads and applies the file when remember_choices is on; a
// missing file changes nothing; a wrong one prints "Remembered choices ignored (<path>): <why>".
void remembered_choices_load(void);

// On exit, when remember_choices is on: writes the file (creating its folder). 0 when written.
int remembered_choices_save(void);
