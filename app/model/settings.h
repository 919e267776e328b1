// Settings.txt: one key and value a line, read at start-up into the state (app/model/state.h).
// Pushing the values into the screen is start-up's.
#pragma once

#include <stdint.h>

// Reads settings_path and applies every recognised key; a missing file
// changes nothing.
void load_settings(void);

// Applies settings text (the body of Settings.txt) of the given length.
void settings_apply_text(const char *text, int32_t length);
