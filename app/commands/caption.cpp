// The captions turned into drawtext filters, with the escaping ffmpeg's filter syntax needs.
// drawtext's own expansion of "%{...}" is turned off (expansion=none), so a caption's "%" is
// drawn as it is and only the two levels of the filter syntax remain.
#include "app/commands/caption.h"

#include <math.h>
#include <string.h>

#include "app/model/captions.h"
#include "app/model/paths.h"

static void add_int(mfstr *s, int64_t value) { mfstr_add_to_end_int_forced(s, value, 0); }

// Puts a backslash before each byte found in special. The test for a nonzero byte matters because
// strchr also finds the set's own terminator, so a NUL would count as special.
static void escape_with(mfstr *out, const char *text, int32_t length, const char *special) {
    for (int32_t i = 0; i < length; i++) {
        if (text[i] && strchr(special, text[i])) mfstr_add_to_end(out, 1, "\\");
        mfstr_add_to_end(out, 1, text + i);
    }
}

void filter_value_escape_append(mfstr *out, const char *text, int32_t length) {
    if (!text) return;
    if (length < 0) length = (int32_t)strlen(text);
    // Twice the length covers a text whose every byte gets a backslash.
    mfstr option = mfstr_new(length * 2 + 8);
    escape_with(&option, text, length, "\\':");
    // Works on the result of the first pass, so the backslashes added there are escaped in turn:
    // a:b becomes a\:b and then a\\:b, and a lone ' ends as \\\'. Swapping the passes would break
    // this.
    escape_with(out, option.data, option.length, "\\'[],;");
    mfstr_free(&option);
}

void caption_font_path(mfstr *out) {
    // The file name is joined without a separator, so fonts_folder has to end with one.
    mfstr_assign_cstr(out, fonts_folder.data ? fonts_folder.data : "");
    mfstr_add_to_end_cstr(out, "roboto-medium.ttf");
}

// A line as it is drawn: a tab as a space, no other control characters.
static void clean_line(mfstr *out, const char *text, int32_t length) {
    mfstr_clear(out);
    for (int32_t i = 0; i < length; i++) {
        // Unsigned, so that UTF-8 bytes from 0x80 up do not compare as negative and get dropped.
        unsigned char c = (unsigned char)text[i];
        if (c == '\t') mfstr_add_to_end(out, 1, " ");
        else if (c >= 0x20 && c != 0x7f) mfstr_add_to_end(out, 1, text + i);
    }
}

static bool blank(const mfstr *line) {
    for (int32_t i = 0; i < line->length; i++)
        if (line->data[i] != ' ') return false;
    return true;
}

// The lines of a text (LF, CR LF or CR end one), at most `most` of them.
struct line_span {
    const char *start;
    int32_t length;
};
// The spans point into the text itself and hold only while it is unchanged. The loop runs one past
// the last byte so that a final line without a break is stored too.
static int32_t split_lines(const mfstr *text, line_span *spans, int32_t most) {
    int32_t n = 0;
    const char *t = text->data ? text->data : "";
    int32_t len = text->data ? text->length : 0, from = 0;
    for (int32_t i = 0; i <= len && n < most; i++) {
        if (i == len || t[i] == '\n' || t[i] == '\r') {
            spans[n++] = {t + from, i - from};
            // Skips the LF of a CR LF, which would otherwise add an empty line after each one.
            if (i < len && t[i] == '\r' && i + 1 < len && t[i + 1] == '\n') i++;
            from = i + 1;
        }
    }
    // Trailing empty lines draw nothing and take no room.
    while (n > 0 && spans[n - 1].length == 0) n--;
    return n;
}

enum {
    CAPTION_MOST_LINES = 16
};

// Splits and cleans as add_caption_filters does, so it is true exactly when that adds a filter;
// add_frames_filter_argument quotes the chain on this answer.
bool captions_present(void) {
    mfstr line = mfstr_new(64);
    bool any = false;
    for (int32_t c = 0; c < CAPTION_COUNT && !any; c++) {
        line_span spans[CAPTION_MOST_LINES];
        int32_t n = split_lines(&captions[c].text, spans, CAPTION_MOST_LINES);
        for (int32_t i = 0; i < n && !any; i++) {
            clean_line(&line, spans[i].start, spans[i].length);
            any = !blank(&line);
        }
    }
    mfstr_free(&line);
    return any;
}

static void add_colour(mfstr *out, const mfstr *colour, const char *fallback) {
    if (colour->data && caption_colour_valid(colour->data, colour->length))
        filter_value_escape_append(out, colour->data, colour->length);
    else mfstr_add_to_end_cstr(out, fallback);
}

static bool outline_off(const mfstr *outline) {
    if (!outline->data || outline->length == 0) return true;
    const char *t = outline->data;
    // Setting bit 32 lowers ASCII capitals, so None and NONE match too.
    return outline->length == 4 && (t[0] | 32) == 'n' && (t[1] | 32) == 'o' && (t[2] | 32) == 'n' && (t[3] | 32) == 'e';
}

void add_caption_filters(mfstr *out, int32_t out_w, int32_t out_h) {
    (void)out_w;
    if (out_h < 1) out_h = 1;
    mfstr font = mfstr_new(300), line = mfstr_new(128);
    caption_font_path(&font);
    // The room kept free above the top caption and below the bottom one.
    int32_t margin = (int32_t)lround(out_h * 0.04);
    for (int32_t c = 0; c < CAPTION_COUNT; c++) {
        const caption_choice *cap = &captions[c];
        line_span spans[CAPTION_MOST_LINES];
        int32_t n = split_lines(&cap->text, spans, CAPTION_MOST_LINES);
        // With a size of 10 and frames 720 high, px is 72, advance 86, border 5 and margin 29.
        int32_t px = (int32_t)lround(out_h * caption_size_from_number(cap->size_percent) / 100.0);
        if (px < 1) px = 1;
        int32_t advance = (int32_t)lround(px * 1.2);
        int32_t border = (int32_t)lround(px / 14.0);
        if (border < 1) border = 1;
        for (int32_t i = 0; i < n; i++) {
            clean_line(&line, spans[i].start, spans[i].length);
            // A blank line gets no filter but still counts in i and n, so it keeps its height
            // between the others.
            if (blank(&line)) continue;
            // With the numbers above, two bottom lines start at 519 and 605, and their block ends
            // at 691, the margin above the edge.
            int32_t y = c == CAPTION_TOP ? margin + i * advance : out_h - margin - (n - i) * advance;
            // The leading comma needs a filter before it in the chain; add_frames_filters has just
            // written scale.
            mfstr_add_to_end_cstr(out, ",drawtext=fontfile=");
            filter_value_escape_append(out, font.data, font.length);
            mfstr_add_to_end_cstr(out, ":expansion=none:text=");
            filter_value_escape_append(out, line.data, line.length);
            mfstr_add_to_end_cstr(out, ":fontsize=");
            add_int(out, px);
            mfstr_add_to_end_cstr(out, ":fontcolor=");
            add_colour(out, &cap->colour, "white");
            if (!outline_off(&cap->outline)) {
                mfstr_add_to_end_cstr(out, ":borderw=");
                add_int(out, border);
                mfstr_add_to_end_cstr(out, ":bordercolor=");
                add_colour(out, &cap->outline, "black");
            }
            // drawtext works out the centring from its own measured text width, which is why out_w
            // is not needed.
            mfstr_add_to_end_cstr(out, ":x=(w-text_w)/2:y=");
            add_int(out, y);
        }
    }
    mfstr_free(&font);
    mfstr_free(&line);
}
