// The captions' state and the check of a colour's spelling. Nothing here builds a command.
#include "app/model/captions.h"

#include <string.h>

// Holds the two captions' settings and checks what may be put into them. captions_init has to run
// before the strings are used, and it can run again to restore the start values. The colour check
// splits a spelling at its "@", tests the opacity behind it, then takes the front part as hex
// digits or as a known name. It works by length throughout, so the text needs no closing zero.
caption_choice captions[CAPTION_COUNT];

const char *const CAPTION_COLOUR_NAMES[] = {
    "white",  "black", "red",   "green", "blue", "yellow", "cyan",   "magenta", "orange", "purple", "pink",  "gray",
    "silver", "gold",  "brown", "navy",  "lime", "teal",   "maroon", "olive",   "violet", "indigo", nullptr,
};

void captions_init(void) {
    for (int32_t i = 0; i < CAPTION_COUNT; i++) {
        caption_choice *c = &captions[i];
        // Releases the strings of an earlier call before new ones replace them.
        mfstr_free(&c->text);
        mfstr_free(&c->colour);
        mfstr_free(&c->outline);
        c->text = mfstr_new(100);
        c->colour = mfstr_new(32);
        c->outline = mfstr_new(32);
        c->size_percent = CAPTION_SIZE_DEFAULT;
        mfstr_assign_cstr(&c->colour, "white");
        mfstr_assign_cstr(&c->outline, "black");
    }
}

static bool is_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

static char lower(char c) { return c >= 'A' && c <= 'Z' ? (char)(c - 'A' + 'a') : c; }

static bool name_known(const char *text, int32_t length) {
    for (int32_t i = 0; CAPTION_COLOUR_NAMES[i]; i++) {
        const char *name = CAPTION_COLOUR_NAMES[i];
        // Equal lengths keep the comparison below inside both texts and stop a mere beginning such
        // as "gre" from matching.
        if ((int32_t)strlen(name) != length) continue;
        int32_t k = 0;
        while (k < length && lower(text[k]) == name[k]) k++;
        if (k == length) return true;
    }
    return false;
}

// An opacity: digits with at most one ".", worth 0 to 1.
static bool opacity_valid(const char *text, int32_t length) {
    if (length == 0 || length > 8) return false;
    int32_t dots = 0;
    double value = 0, scale = 1;
    for (int32_t i = 0; i < length; i++) {
        if (text[i] == '.') {
            if (++dots > 1) return false;
        } else if (text[i] >= '0' && text[i] <= '9') {
            // Each digit after the point weighs a tenth of the one before: "0.75" adds 7 * 0.1 and
            // 5 * 0.01.
            if (dots) value += (text[i] - '0') * (scale /= 10);
            else value = value * 10 + (text[i] - '0');
        } else {
            return false;
        }
    }
    // Needs at least one digit besides the point, so "." fails while ".5" and "1." pass.
    return length > dots && value <= 1.0;
}

bool caption_colour_valid(const char *text, int32_t length) {
    if (!text || length <= 0) return false;
    const char *at = (const char *)memchr(text, '@', (size_t)length);
    int32_t base = at ? (int32_t)(at - text) : length;
    if (at && !opacity_valid(at + 1, length - base - 1)) return false;
    int32_t digits_from = text[0] == '#' ? 1 : (base > 2 && text[0] == '0' && lower(text[1]) == 'x') ? 2 : 0;
    if (digits_from > 0) {
        int32_t n = base - digits_from;
        if (n != 6 && n != 8) return false;
        for (int32_t i = digits_from; i < base; i++)
            if (!is_hex(text[i])) return false;
        return true;
    }
    return name_known(text, base);
}

int32_t caption_size_from_number(int64_t number) {
    // Clamping happens on the 64-bit number, before it is narrowed.
    if (number < 1) return 1;
    if (number > CAPTION_SIZE_MOST) return CAPTION_SIZE_MOST;
    return (int32_t)number;
}
