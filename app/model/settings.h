// Settings.txt: one key and value a line, read at start-up into the state (app/model/state.h)
// through one table of the keys. The README's settings table and the Windows Settings.txt are made
// from the same table (a test compares them). Pushing the values into the screen is start-up's.
#pragma once

#include <stdint.h>

#include "foundation/memory.h"

enum setting_kind : uint8_t {
    SETTING_NUMBER = 0,  // a whole number in least .. most (an int32_t); outside, clamped and named
    SETTING_FLAG = 1,    // 1 when the number is not 0 (a bool)
    SETTING_NAME = 2,    // the value's bytes (an mfstr); an empty one changes nothing
    SETTING_ROUTE = 3,   // a route's key (route_table.h; an int32_t); another name is named and ignored
    SETTING_DITHER = 4,  // a dithering's name, likewise
};

struct setting_key {
    const char *key;  // as written in Settings.txt
    setting_kind kind;
    int64_t least, most;   // the range of a number
    void *state;           // what it sets
    const char *fallback;  // the default, as Settings.txt writes it
    const char *meaning;   // the README's line
    const char *comment;   // the Windows Settings.txt's line above it; null: the one above covers it
};

// The table, in the order the README and Settings.txt list the keys.
const setting_key *settings_keys(int32_t *count);

// Reads settings_path and applies every recognised key; a missing file changes nothing.
void load_settings(void);

// Applies settings text (the body of Settings.txt) of the given length. A number out of its key's
// range is clamped to it and a name that is none of its key's is ignored; each is named once on
// standard output.
void settings_apply_text(const char *text, int32_t length);
// Every key back to its default.
void settings_apply_defaults(void);

// The README's settings table (header, rule and one row a key, each line ending in a line break).
void settings_readme_table(mfstr *out);
// The Windows Settings.txt: every key with its default, commented out, under a line on its meaning.
void settings_file_text(mfstr *out);
