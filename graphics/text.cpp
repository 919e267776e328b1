// Text layout and drawing. One pass over the text measures it line by line, breaking at spaces and
// slashes (or inside a word that has none) when a line grows wider than the wrap width, and, when
// a destination image is given, draws each finished line with its glyphs, selection boxes and
// carets. Glyph masks come from the font's size cache; a character without a mask is drawn as an
// outlined box. Nothing here allocates (the cache rasterises a character on its first use).
#include "graphics/text.h"

#include "foundation/strings.h"

static const float TEXT_SIZE_MAX = 500.0f;

// Font metrics for one layout; works without a cache (a font that failed to load) by drawing
// every character as a placeholder box.
struct text_metrics {
    font_size_cache *cache;  // null when the font has no glyphs
    float size;
    float line_height;
    float baseline;
    int32_t tab;  // tab stop spacing, at least 1 pixel
    float space;  // advance of a space
};

static text_metrics text_metrics_for(font_face *font, float size, float space) {
    text_metrics m;
    m.cache = (font && font->sizes.data) ? font_get_size(font, size) : nullptr;
    m.size = size;
    m.line_height = m.cache ? m.cache->line_height : (float)(0.85 * size);
    m.baseline = m.cache ? m.cache->baseline : (float)(0.65 * size);
    m.tab = (int32_t)(2.0f * size);
    if (m.tab < 1) m.tab = 1;
    m.space = space;
    return m;
}

// One character at text[i]: its byte count, code point and glyph (null without a mask).
struct text_char {
    int32_t n;
    unsigned char lead;  // the first byte: space, tab and newline are laid out, not drawn
    uint32_t codepoint;
    glyph *g;
};

static inline text_char read_char(const text_metrics *m, const char *text, int32_t i) {
    text_char c;
    unsigned char b = (unsigned char)text[i];
    if (b < 0x80) {
        c.n = 1;
        c.codepoint = b;
    } else {
        utf8_char u = utf8_read_character(text + i);
        c.n = u.length > 0 ? u.length : 1;
        c.codepoint = u.codepoint;
    }
    c.lead = b;
    c.g = nullptr;
    if (b != ' ' && b != '\t' && b != '\n' && m->cache) {
        c.g = font_size_get_character(m->cache, c.codepoint);
        if (c.g && !c.g->coverage) c.g = nullptr;  // just created without a mask
    }
    return c;
}

// Pen after a character that starts at pen.
static inline int32_t advance_pen(const text_metrics *m, const text_char *c, int32_t pen) {
    switch (c->lead) {
        case ' ': return (int32_t)((float)pen + m->space);
        case '\t': return (pen / m->tab + 1) * m->tab;
        case '\n': return pen;
        default:
            if (c->g) return pen + c->g->x_offset + c->g->w;
            return (int32_t)((float)pen + 0.25f * m->size + 1.0f);
    }
}

// Drawing state shared by the lines of one call.
struct text_drawing {
    image *dst;
    const text_metrics *m;
    int32_t x, y;
    uint32_t colour;
    const textinput_selection *selections;
    int32_t selection_count;
    int32_t pending;    // index of the pending selection; selection_count when none is left
    int32_t low, high;  // its ends; -1 when none
    int32_t sel_x;      // pen where the pending selection's box starts on the current line
};

static void next_selection(text_drawing *d) {
    d->pending++;
    if (d->pending < d->selection_count) {
        d->low = textinput_selection_low(&d->selections[d->pending]);
        d->high = textinput_selection_high(&d->selections[d->pending]);
    } else {
        d->pending = d->selection_count;
        d->low = d->high = -1;
    }
}

static void draw_glyph_or_box(text_drawing *d, const text_char *c, int32_t pen, int32_t t) {
    const text_metrics *m = d->m;
    if (c->lead == ' ' || c->lead == '\t' || c->lead == '\n') return;
    if (c->g) {
        alpha_mask mask = {c->g->w, c->g->h, c->g->coverage};
        int32_t gy = (int32_t)((float)(d->y + t + c->g->y_offset) + m->baseline);
        image_draw_alpha_mask(d->dst, &mask, d->x + pen + c->g->x_offset, gy, d->colour);
    } else {
        image_stroke_rect(d->dst, d->x + pen, d->y + t, (int32_t)(0.5f * m->size), (int32_t)m->line_height, d->colour);
    }
}

// Draws the bytes start..end (end excluded) as one line at line top t, the pen starting at pen0.
// next_pen0 is the pen at which the following line starts; at_newline tells whether the line ends
// at a newline character (whose index is end) rather than at a wrap.
static void draw_line(text_drawing *d, const char *text, int32_t start, int32_t end, int32_t pen0, int32_t t,
                      int32_t next_pen0, int at_newline) {
    const text_metrics *m = d->m;
    float unit = m->line_height;
    int32_t pen = pen0;
    int32_t j = start;
    while (j < end) {
        if (j == d->low) {
            d->sel_x = pen;
            if (d->high == j) {
                draw_sel(d->dst, d->x + pen, d->y + t, 2, unit, d->colour);
                next_selection(d);
            }
        }
        if (j == d->high) {
            draw_sel(d->dst, d->x + d->sel_x, d->y + t, pen - d->sel_x, unit, d->colour);
            next_selection(d);
        }
        text_char c = read_char(m, text, j);
        draw_glyph_or_box(d, &c, pen, t);
        pen = advance_pen(m, &c, pen);
        j += c.n;
    }
    if (d->low >= 0 && d->low < end && end <= d->high) {
        // A selection that reaches the end of the line: its part on this line. The rest begins at
        // the end index and continues from the next line's start. One that ends right here is left
        // as a caret at the end index: drawn at the next line's start after a wrap, after the last
        // character at the end of the text, and at this line's end before a newline (below).
        draw_sel(d->dst, d->x + d->sel_x, d->y + t, pen - d->sel_x, unit, d->colour);
        d->low = end;
        d->sel_x = next_pen0;
    }
    if (at_newline && d->low == end) {
        if (d->high == end) {
            // A caret on the newline character: at the end of its line.
            draw_sel(d->dst, d->x + pen, d->y + t, 2, unit, d->colour);
            next_selection(d);
        } else {
            // A selection that begins with the newline continues from the next line's start.
            d->sel_x = next_pen0;
        }
    }
}

// The one layout walk behind drawing, measuring and locating. When `located` is given, it
// receives where the character at byte `offset` starts (the end of the text for an offset at or
// past it): the last position the walk gives that offset, since a wrap measures the characters
// after the break again on the next line.
static text_extent text_layout(image *dst, font_face *font, float size, float line_spacing, float paragraph_spacing,
                               int32_t x, int32_t y, int32_t wrap_width, uint32_t colour, textinput *ti, int32_t offset,
                               text_point *located) {
    text_extent result = {0.0f, 0.0f};
    if (!(size > 0.0f && size <= TEXT_SIZE_MAX)) return result;
    if (!ti || !ti->content.data) return result;
    text_metrics m = text_metrics_for(font, size, size / 3.0f);
    const char *text = ti->content.data;
    const float lh = m.line_height;

    text_drawing d;
    d.dst = dst;
    d.m = &m;
    d.x = x;
    d.y = y;
    d.colour = colour;
    d.selections = (const textinput_selection *)ti->selections.data;
    d.selection_count = ti->selections.data ? ti->selections.count : 0;
    d.pending = -1;
    d.sel_x = 0;
    next_selection(&d);

    int32_t i = 0, pen = 0, t = 0;
    int32_t line_start = 0, line_pen0 = 0, indent = 0;
    int32_t candidate = 0, candidate_pen = 0;
    float height = lh, widest = 0.0f;

    while (text[i] != 0) {
        unsigned char b = (unsigned char)text[i];
        if (located && i == offset) {
            located->x = pen;
            located->top = t;
        }
        if (b == '\n') {
            if ((float)pen > widest) widest = (float)pen;
            height += lh * paragraph_spacing + lh * line_spacing;
            if (dst) draw_line(&d, text, line_start, i, line_pen0, t, 0, 1);
            line_start = i + 1;
            pen = 0;
            line_pen0 = 0;
            indent = 0;
            candidate = line_start;
            candidate_pen = 0;
            t = (int32_t)((float)t + lh * line_spacing + lh * paragraph_spacing);
            i++;
            continue;
        }
        text_char c = read_char(&m, text, i);
        int32_t p = advance_pen(&m, &c, pen);
        if (b == ' ') {
            candidate = i + 1;
            candidate_pen = p;
        } else if (b == '\t') {
            if (pen == 0) indent = p;
        } else if (b == '/') {
            candidate = i + 1;  // the slash stays on its line but does not count toward its width
            candidate_pen = pen;
        }
        if (wrap_width > 0 && p > wrap_width) {
            if (candidate == line_start) {
                if (i == line_start) {
                    candidate = i + c.n;  // a character wider than the line stays alone on it, as wide as itself
                    candidate_pen = p;
                } else {
                    candidate = i;  // break before the overflowing character; the width still counts it
                    candidate_pen = p;
                }
            }
            height += lh * line_spacing;
            if ((float)candidate_pen > widest) widest = (float)candidate_pen;
            if (dst) draw_line(&d, text, line_start, candidate, line_pen0, t, indent, 0);
            line_start = candidate;
            line_pen0 = indent;
            pen = indent;
            t = (int32_t)((float)t + lh * line_spacing);
            i = candidate;
            candidate_pen = pen;
            continue;
        }
        pen = p;
        i += c.n;
    }
    if (line_start != i) {
        if ((float)pen > widest) widest = (float)pen;
        if (dst) draw_line(&d, text, line_start, i, line_pen0, t, 0, 0);
    }
    if (dst && d.low == i && d.high == i) draw_sel(dst, x + pen, y + t, 2, lh, colour);
    if (located && offset >= i) {
        located->x = pen;
        located->top = t;
    }
    result.w = widest;
    result.h = height;
    return result;
}

text_extent text_draw_with_textinput(image *dst, font_face *font, float size, float line_spacing,
                                     float paragraph_spacing, int32_t x, int32_t y, int32_t wrap_width, uint32_t colour,
                                     textinput *ti) {
    return text_layout(dst, font, size, line_spacing, paragraph_spacing, x, y, wrap_width, colour, ti, -1, nullptr);
}

text_point text_locate_offset(font_face *font, float size, float line_spacing, float paragraph_spacing,
                              int32_t wrap_width, textinput *ti, int32_t offset) {
    text_point p = {0, 0};
    text_layout(nullptr, font, size, line_spacing, paragraph_spacing, 0, 0, wrap_width, 0xff000000u, ti, offset, &p);
    return p;
}

float text_line_height(font_face *font, float size) {
    if (!(size > 0.0f && size <= TEXT_SIZE_MAX)) return 0.0f;
    return text_metrics_for(font, size, size / 3.0f).line_height;
}

text_extent text_get_textinput_physical_size(font_face *font, float size, float line_spacing, float paragraph_spacing,
                                             int32_t wrap_width, textinput *ti) {
    return text_draw_with_textinput(nullptr, font, size, line_spacing, paragraph_spacing, 0, 0, wrap_width, 0xff000000u,
                                    ti);
}

void text_draw_to_image(image *dst, font_face *font, float size, float line_spacing, float x, float y, uint32_t colour,
                        const char *text) {
    if (!(size > 0.0f && size <= TEXT_SIZE_MAX) || !dst || !text) return;
    text_metrics m = text_metrics_for(font, size, 0.25f * size);
    int32_t pen = 0, t = 0;
    int32_t i = 0;
    while (text[i] != 0) {
        if (text[i] == '\n') {
            pen = 0;
            t = (int32_t)((float)t + size * line_spacing);
            i++;
            continue;
        }
        text_char c = read_char(&m, text, i);
        if (c.lead != ' ' && c.lead != '\t') {
            if (c.g) {
                alpha_mask mask = {c.g->w, c.g->h, c.g->coverage};
                image_draw_alpha_mask(dst, &mask, (int32_t)(x + (float)(pen + c.g->x_offset)),
                                      (int32_t)((float)(t + c.g->y_offset) + m.baseline + y), colour);
            } else {
                image_stroke_rect(dst, (int32_t)(x + (float)pen), (int32_t)((float)t - 0.75f * size + y),
                                  (int32_t)(0.5f * size), (int32_t)size, colour);
            }
        }
        pen = advance_pen(&m, &c, pen);
        i += c.n;
    }
}
