// The text input editing model under arbitrary sequences of key events (with Shift and Control
// held or not) and typed characters, including cut, copy and paste through the clipboard (SDL's
// in-memory clipboard of the dummy video driver). After every step the selections must lie
// inside the content and the content must stay NUL-terminated.
// fuzz-sources: PROGRAM
// fuzz-pkg: sdl2
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "graphics/textinput.h"
#include "platform/input.h"
#include "platform/system.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    input_init();
    return 0;
}

static const uint16_t KEYS[] = {VK_LEFT,   VK_RIGHT,  VK_UP,    VK_DOWN,    VK_HOME,  VK_END,   VK_BACK,
                                VK_DELETE, VK_RETURN, VK_TAB,   VK_ESCAPE,  VK_A,     VK_A + 2, VK_A + 21,
                                VK_A + 23, VK_A + 25, VK_SHIFT, VK_CONTROL, VK_SPACE, VK_PRIOR};

// VZ_FUZZ_TRACE=1 prints every step and the state after it (for reading a finding).
static void trace(const char *what, uint8_t op, const textinput *ti) {
    static int on = getenv("VZ_FUZZ_TRACE") ? 1 : 0;
    if (!on) return;
    fprintf(stderr, "%-10s op=%02x shift=%d ctrl=%d len=%d \"", what, op, (op >> 6) & 1, op >> 7, ti->content.length);
    for (int32_t i = 0; i < ti->content.length; i++) {
        unsigned char c = (unsigned char)ti->content.data[i];
        if (c >= 32 && c < 127) fputc(c, stderr);
        else fprintf(stderr, "\\x%02x", c);
    }
    fprintf(stderr, "\" sel:");
    for (int32_t i = 0; i < ti->selections.count; i++) {
        const textinput_selection *s = (const textinput_selection *)ti->selections.data + i;
        fprintf(stderr, " [%d,%d]", s->anchor, s->caret);
    }
    fputc('\n', stderr);
}

static void check(textinput *ti) {
    if (!ti->content.data || ti->content.data[ti->content.length] != 0) abort();
    if (ti->content.capacity < ti->content.length + 1) abort();
    for (int32_t i = 0; i < ti->selections.count; i++) {
        textinput_selection *s = textinput_selection_at(ti, i);
        if (s->anchor < 0 || s->caret < 0 || s->anchor > ti->content.length || s->caret > ti->content.length) abort();
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size > 2048) return 0;
    textinput ti = textinput_new(16);
    textinput_reset_selections_to(&ti, 0, 0);
    size_t i = 0;
    int steps = 0;
    while (i < size && steps++ < 200) {
        uint8_t op = data[i++];
        input_list[VK_SHIFT].value = (op & 0x40) ? 1.0f : 0.0f;
        input_list[VK_CONTROL].value = (op & 0x80) ? 1.0f : 0.0f;
        input_list[VK_ALT].value = 0.0f;
        switch (op & 0x3F) {
            case 0 ... 19: {  // a key, pressed or repeated
                uint8_t action = (op & 1) ? 4 : 2;
                textinput_default_key_input(&ti, KEYS[op & 0x3F], action);
                trace("key", op, &ti);
                break;
            }
            case 20 ... 39: {  // a character: ASCII (control characters included) or a code point
                uint32_t cp = (op & 0x3F) - 20;
                if (i < size) cp = data[i++];
                if (cp >= 0xF0 && i + 2 <= size) {
                    cp = (uint32_t)(data[i] | data[i + 1] << 8 | (cp & 0x0F) << 16) & 0x1FFFFF;
                    i += 2;
                }
                textinput_default_character_input(&ti, cp);
                trace("char", op, &ti);
                break;
            }
            case 40 ... 47: {  // a new or added selection anywhere
                if (i + 2 > size) break;
                int32_t a = (int8_t)data[i], c = (int8_t)data[i + 1];
                i += 2;
                if (op & 1) textinput_add_selection(&ti, a, c);
                else textinput_reset_selections_to(&ti, a, c);
                break;
            }
            case 48 ... 51: {  // insert a short text at every selection
                if (i >= size) break;
                size_t n = data[i++] % 6;
                char bytes[8] = {0};
                for (size_t k = 0; k < n && i < size; k++) bytes[k] = (char)(data[i++] | 1);
                textinput_insert_text_at_all_selections(&ti, (int32_t)strlen(bytes), bytes);
                break;
            }
            case 52: textinput_insert_text_at_all_selections(&ti, 0, nullptr); break;
            case 53: {
                // Merging is quadratic in the selections: keep the count to what a text box holds.
                if (ti.content.length > 1024) break;
                char needle[3] = {(char)(i < size ? data[i++] | 1 : 'a'), 0, 0};
                textinput_select_all_matching_strings(&ti, needle);
                break;
            }
            case 54: textinput_clear_selections(&ti); break;
            case 55: textinput_merge_selection_overlaps(&ti); break;
            case 56:
                (void)textinput_get_nearest_selection_index_at_position(&ti, (int8_t)(i < size ? data[i++] : 0));
                break;
            default: break;
        }
        trace("step", op, &ti);
        if (ti.content.length > 8192 || ti.selections.count > 1024) break;
        check(&ti);
    }
    textinput_free(&ti);
    mfstr_free(&ti.content);
    return 0;
}
