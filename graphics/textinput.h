// Text input editing model: an editable UTF-8 text with a list of selections (anchor and caret,
// byte offsets). Typing, pasting and deleting act at every selection at once. The model knows no
// pixels; drawing the text, its selections and carets is left to graphics/text.h, routing the
// focused input's events to the two default handlers is left to the application. The editing
// operations take the modifier keys and the pasted text from their caller; only the two default
// handlers read the input table and the clipboard.
#pragma once
#include "foundation/memory.h"
#include <stdint.h>

struct textinput_selection {
    int32_t anchor;  // the fixed end, a byte offset into content
    int32_t caret;   // the moving end, a byte offset; the caret is drawn here
};

struct textinput {
    mfarr selections;  // textinput_selection items, in the order they were added (merges aside)
    mfstr content;     // the text, UTF-8, NUL-terminated; null data when never created
};

// Low and high end of a selection (the covered bytes are low included to high excluded).
inline int32_t textinput_selection_low(const textinput_selection *s) {
    return s->anchor < s->caret ? s->anchor : s->caret;
}
inline int32_t textinput_selection_high(const textinput_selection *s) {
    return s->anchor > s->caret ? s->anchor : s->caret;
}
// The selection at an index of the list (no bounds check).
inline textinput_selection *textinput_selection_at(textinput *ti, int32_t index) {
    return (textinput_selection *)ti->selections.data + index;
}

// Allocates: content with room for at least `capacity` bytes, a selection list with room for 16.
textinput textinput_new(int32_t capacity);
// Releases the selection list only; the owner releases content with mfstr_free.
void textinput_free(textinput *ti);

// Merges overlapping or touching selections (both ends included); merged ones run forward.
void textinput_merge_selection_overlaps(textinput *ti);
// Clamps every selection end into 0..content length, then merges.
void textinput_fix_selections(textinput *ti);
// Index of the first selection whose low..high (inclusive) holds pos; 0 when there is none or
// pos lies before the first one; else the last index.
int32_t textinput_get_nearest_selection_index_at_position(textinput *ti, int32_t pos);
// Selects every occurrence of the needle (overlapping ones too), then merges; gives the count.
int32_t textinput_select_all_matching_strings(textinput *ti, const char *needle);
// Appends one clamped selection without merging.
void textinput_add_selection(textinput *ti, int32_t anchor, int32_t caret);
// The list becomes exactly one clamped selection.
void textinput_reset_selections_to(textinput *ti, int32_t anchor, int32_t caret);
void textinput_clear_selections(textinput *ti);
// Replaces every selection by text (null: pure deletion), moving the carets by `advance` bytes.
// Gives the total change of the content length.
int32_t textinput_insert_text_at_all_selections(textinput *ti, int32_t advance, const char *text);

// The modifier keys held during one event.
struct textinput_modifiers {
    bool shift;
    bool control;
    bool alt;
};

// One key event (virtual-key code, event action) with the modifiers held: movement, deletion,
// Escape and Control+A. Lifted keys and an input without selections are ignored. Always gives 0.
int32_t textinput_key_input(textinput *ti, uint16_t key, uint8_t action, textinput_modifiers mods);
// True when the character with these modifiers is a paste (Control+V without Alt): the caller
// fetches the text to paste only then.
bool textinput_character_pastes(uint32_t codepoint, textinput_modifiers mods);
// One typed character with the modifiers held. Control (without Alt) with 3 or 24 copies or cuts:
// the selected bytes, low to high, in list order, are appended to `copied` (when given) and their
// count is the result; with 22 the NUL-terminated `pasted` text (null or empty: nothing) replaces
// every selection. Anything else is encoded as UTF-8 and replaces every selection. Gives the
// number of bytes copied (0 for everything but a copy or cut of a non-empty selection).
int32_t textinput_character_input(textinput *ti, uint32_t codepoint, textinput_modifiers mods, const char *pasted,
                                  mfstr *copied);

// The handlers the application routes the focused input's events to: the same operations with the
// modifiers read from the input table (platform/input.h), copies put on the clipboard and pastes
// taken from it (platform/system.h).
int32_t textinput_default_key_input(textinput *ti, uint16_t key, uint8_t action);
void textinput_default_character_input(textinput *ti, uint32_t codepoint);
