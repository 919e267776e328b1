// Text input editing model: selections over a UTF-8 text, merging and clamping them, replacing
// every selection at once, and the key and character handlers, which are given the modifier keys
// and the pasted text. The two default handlers at the end are the only code here that reads the
// input table and the clipboard. Nothing here knows pixels.
#include "graphics/textinput.h"

#include <string.h>

#include "foundation/strings.h"
#include "platform/input.h"
#include "platform/system.h"

static const int32_t SELECTION_SIZE = (int32_t)sizeof(textinput_selection);

static int32_t min_i32(int32_t a, int32_t b) { return a < b ? a : b; }
static int32_t max_i32(int32_t a, int32_t b) { return a > b ? a : b; }
static int32_t clamp_i32(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : (v > hi ? hi : v); }

static int is_word_stop(char c) {
    return c == '\t' || c == '\n' || c == ' ' || c == ',' || c == '.' || c == '/' || c == ':';
}

// One UTF-8 character back from pos: one byte, then over continuation bytes, never below 0.
static int32_t step_back(const char *text, int32_t pos) {
    if (pos <= 0) return 0;
    pos--;
    while (pos > 0 && ((unsigned char)text[pos] & 0xC0) == 0x80) pos--;
    return pos;
}

// One UTF-8 character forward from pos (pos below length), never beyond length.
static int32_t step_forward(const char *text, int32_t pos, int32_t length) {
    int32_t n = utf8_read_character(text + pos).length;
    if (n < 1) n = 1;
    return min_i32(pos + n, length);
}

textinput textinput_new(int32_t capacity) {
    textinput ti;
    ti.selections = _mfarr_new(SELECTION_SIZE, 16);
    ti.content = mfstr_new(capacity);
    return ti;
}

void textinput_free(textinput *ti) { mfarr_free(&ti->selections); }

// One pass merges every selection with the ones it overlaps, in list order. A selection that grows
// can come to overlap an entry the pass had already looked at, so passes repeat until one merges
// nothing; a list that one pass settles is left exactly as that pass leaves it.
void textinput_merge_selection_overlaps(textinput *ti) {
    int merged = 1;
    while (merged) {
        merged = 0;
        textinput_selection *sel = (textinput_selection *)ti->selections.data;
        for (int32_t a = 0; a < ti->selections.count; a++) {
            int32_t i = 0;
            while (i < ti->selections.count) {
                if (i != a) {
                    int32_t la = textinput_selection_low(&sel[a]), ha = textinput_selection_high(&sel[a]);
                    int32_t li = textinput_selection_low(&sel[i]), hi = textinput_selection_high(&sel[i]);
                    if (la <= hi && li <= ha) {
                        sel[a].anchor = min_i32(la, li);
                        sel[a].caret = max_i32(ha, hi);
                        _mfarr_remove_from(&ti->selections, SELECTION_SIZE, i, 1);
                        if (i < a) a--;
                        merged = 1;
                        continue;
                    }
                }
                i++;
            }
        }
    }
}

void textinput_fix_selections(textinput *ti) {
    if (ti->selections.count == 0) return;
    int32_t length = ti->content.length;
    textinput_selection *sel = (textinput_selection *)ti->selections.data;
    for (int32_t i = 0; i < ti->selections.count; i++) {
        sel[i].anchor = clamp_i32(sel[i].anchor, 0, length);
        sel[i].caret = clamp_i32(sel[i].caret, 0, length);
    }
    textinput_merge_selection_overlaps(ti);
}

int32_t textinput_get_nearest_selection_index_at_position(textinput *ti, int32_t pos) {
    int32_t count = ti->selections.count;
    if (count == 0) return 0;
    textinput_selection *sel = (textinput_selection *)ti->selections.data;
    if (pos < textinput_selection_low(&sel[0])) return 0;
    for (int32_t i = 0; i < count; i++) {
        if (textinput_selection_low(&sel[i]) <= pos && pos <= textinput_selection_high(&sel[i])) return i;
    }
    return count - 1;
}

int32_t textinput_select_all_matching_strings(textinput *ti, const char *needle) {
    if (!needle || !needle[0] || !ti->content.data) return 0;
    int32_t needle_length = (int32_t)strlen(needle);
    int32_t length = ti->content.length;
    const char *text = ti->content.data;
    int32_t found = 0;
    for (int32_t start = 0; start + needle_length <= length; start++) {
        if (text[start] == needle[0] && memcmp(text + start, needle, (size_t)needle_length) == 0) {
            textinput_selection s = {start, start + needle_length};
            _mfarr_add_to_end(&ti->selections, SELECTION_SIZE, 1, &s);
            found++;
        }
    }
    textinput_merge_selection_overlaps(ti);
    return found;
}

void textinput_add_selection(textinput *ti, int32_t anchor, int32_t caret) {
    int32_t length = ti->content.length;
    textinput_selection s = {clamp_i32(anchor, 0, length), clamp_i32(caret, 0, length)};
    _mfarr_add_to_end(&ti->selections, SELECTION_SIZE, 1, &s);
}

void textinput_reset_selections_to(textinput *ti, int32_t anchor, int32_t caret) {
    ti->selections.count = 0;
    textinput_add_selection(ti, anchor, caret);
}

void textinput_clear_selections(textinput *ti) { ti->selections.count = 0; }

int32_t textinput_insert_text_at_all_selections(textinput *ti, int32_t advance, const char *text) {
    textinput_merge_selection_overlaps(ti);
    int32_t text_length = text ? (int32_t)strlen(text) : 0;
    int32_t total = 0;
    for (int32_t k = 0; k < ti->selections.count; k++) {
        textinput_selection *sel = (textinput_selection *)ti->selections.data;
        textinput_selection *s = &sel[k];
        int32_t low = textinput_selection_low(s);
        int32_t change = 0;
        if (s->anchor != s->caret) {
            int32_t before = ti->content.length;
            mfstr_remove_from(&ti->content, low, textinput_selection_high(s) - low);
            s->anchor = s->caret = low;
            change -= before - ti->content.length;
        }
        if (text) {
            mfstr_add_to(&ti->content, s->anchor, text_length, text);
            s->anchor += advance;
            s->caret += advance;
            change += advance;
        }
        // Every other selection that lies after the edited place moves with the text behind it.
        // The edited place is the selection's low end before the insertion, so a selection right
        // behind it moves too, whatever the length of the inserted text.
        for (int32_t j = 0; j < ti->selections.count; j++) {
            if (j != k && sel[j].anchor > low) {
                sel[j].anchor += change;
                sel[j].caret += change;
            }
        }
        total += change;
    }
    return total;
}

static void move_left(textinput *ti, int shift, int control) {
    const char *text = ti->content.data;
    int32_t length = ti->content.length;
    textinput_selection *sel = (textinput_selection *)ti->selections.data;
    for (int32_t i = 0; i < ti->selections.count; i++) {
        textinput_selection *s = &sel[i];
        s->anchor = clamp_i32(s->anchor, 0, length);
        int32_t caret = step_back(text, clamp_i32(s->caret, 0, length));
        if (control) {
            while (caret > 0 && !is_word_stop(text[caret])) caret = step_back(text, caret);
        }
        s->caret = caret;
        if (!shift) s->anchor = s->caret = min_i32(s->anchor, s->caret);
    }
}

static void move_right(textinput *ti, int shift, int control) {
    const char *text = ti->content.data;
    int32_t length = ti->content.length;
    textinput_selection *sel = (textinput_selection *)ti->selections.data;
    for (int32_t i = 0; i < ti->selections.count; i++) {
        textinput_selection *s = &sel[i];
        s->anchor = clamp_i32(s->anchor, 0, length);
        int32_t caret = clamp_i32(s->caret, 0, length);
        if (caret < length) {
            caret = step_forward(text, caret, length);
            if (control) {
                while (caret < length && !is_word_stop(text[caret])) caret = step_forward(text, caret, length);
            }
        }
        s->caret = caret;
        if (!shift) s->anchor = s->caret = max_i32(s->anchor, s->caret);
    }
}

static void delete_at_selections(textinput *ti, int backwards) {
    const char *text = ti->content.data;
    int32_t length = ti->content.length;
    textinput_selection *sel = (textinput_selection *)ti->selections.data;
    int any_range = 0;
    for (int32_t i = 0; i < ti->selections.count; i++) {
        if (sel[i].anchor != sel[i].caret) any_range = 1;
    }
    if (!any_range) {
        for (int32_t i = 0; i < ti->selections.count; i++) {
            textinput_selection *s = &sel[i];
            s->anchor = s->caret = clamp_i32(s->caret, 0, length);
            if (backwards) {
                s->anchor = step_back(text, s->anchor);
            } else if (s->caret < length) {
                s->caret = step_forward(text, s->caret, length);
            }
        }
    }
    textinput_insert_text_at_all_selections(ti, 0, nullptr);
}

int32_t textinput_key_input(textinput *ti, uint16_t key, uint8_t action, textinput_modifiers mods) {
    if (action == EVENT_LIFTED) return 0;
    if (ti->selections.count == 0 || !ti->content.data) return 0;
    if (key >= VK_SHIFT && key <= VK_ALT) return 0;
    int shift = mods.shift;
    int control = mods.control;
    switch (key) {
        case VK_LEFT: move_left(ti, shift, control); break;
        case VK_RIGHT: move_right(ti, shift, control); break;
        case VK_BACK: delete_at_selections(ti, 1); break;
        case VK_DELETE: delete_at_selections(ti, 0); break;
        case VK_ESCAPE:
            if (ti->selections.count > 1) ti->selections.count = 1;
            break;
        case VK_A:
            if (control) {
                ti->selections.count = 0;
                if (!shift) textinput_add_selection(ti, 0, ti->content.length);
            }
            break;
        default: break;
    }
    textinput_fix_selections(ti);
    return 0;
}

// The bytes of every selection, low to high, concatenated in list order, appended to `out` (when
// given). Gives their count.
static int32_t copy_selections(textinput *ti, mfstr *out) {
    int32_t length = ti->content.length;
    textinput_selection *sel = (textinput_selection *)ti->selections.data;
    int32_t total = 0;
    for (int32_t i = 0; i < ti->selections.count; i++) {
        int32_t low = clamp_i32(textinput_selection_low(&sel[i]), 0, length);
        int32_t high = clamp_i32(textinput_selection_high(&sel[i]), 0, length);
        if (out) mfstr_add_to_end(out, high - low, ti->content.data + low);
        total += high - low;
    }
    return total;
}

bool textinput_character_pastes(uint32_t codepoint, textinput_modifiers mods) {
    return mods.control && !mods.alt && codepoint == 22;
}

int32_t textinput_character_input(textinput *ti, uint32_t codepoint, textinput_modifiers mods, const char *pasted,
                                  mfstr *copied) {
    if (ti->selections.count == 0 || !ti->content.data) return 0;
    if (mods.control && !mods.alt) {
        int32_t n = 0;
        if (codepoint == 3) {
            n = copy_selections(ti, copied);
        } else if (codepoint == 24) {
            n = copy_selections(ti, copied);
            textinput_insert_text_at_all_selections(ti, 0, nullptr);
        } else if (codepoint == 22 && pasted && pasted[0]) {
            // The carets advance by the bytes inserted (the text up to its NUL).
            textinput_insert_text_at_all_selections(ti, (int32_t)strlen(pasted), pasted);
        }
        return n;
    }
    utf8_encoded encoded = utf8_encode_character_as_utf8(codepoint);
    if (encoded.length == 0) return 0;  // no bytes to type: leave the selected text alone
    char bytes[5] = {0, 0, 0, 0, 0};
    memcpy(bytes, encoded.bytes, encoded.length);
    textinput_insert_text_at_all_selections(ti, encoded.length, bytes);
    return 0;
}

// ---------------------------------------------------------------------------------------------
// The default handlers: the modifiers from the input table, copy and paste through the clipboard.

static textinput_modifiers modifiers_held(void) {
    return {input_is_held(VK_SHIFT), input_is_held(VK_CONTROL), input_is_held(VK_ALT)};
}

int32_t textinput_default_key_input(textinput *ti, uint16_t key, uint8_t action) {
    return textinput_key_input(ti, key, action, modifiers_held());
}

void textinput_default_character_input(textinput *ti, uint32_t codepoint) {
    if (ti->selections.count == 0 || !ti->content.data) return;
    textinput_modifiers mods = modifiers_held();
    buffer pasted = {0, nullptr};
    if (textinput_character_pastes(codepoint, mods)) pasted = clipboard_get_text();
    mfstr copied = {};
    int32_t n = textinput_character_input(ti, codepoint, mods, pasted.length != 0 ? pasted.data : nullptr, &copied);
    if (n > 0) clipboard_set_text(copied.data, copied.length + 1);
    mfstr_free(&copied);
    if (pasted.data) mem_free(pasted.data);
}
