// Fonts and per-size glyph caches over the font rasteriser.
//
// A size's glyphs are kept sorted by code point, with code points 0 to 126 rasterised when the size
// is created so that they sit at their own index. All coverage masks of one size live in one float
// pool; when the pool moves, every glyph's mask pointer is moved with it. Laying out and drawing the
// glyphs is left to text drawing.
#include "graphics/font.h"

#include <stdio.h>
#include <string.h>

namespace {

inline uint32_t read_u16(const unsigned char *p) { return (uint32_t)p[0] << 8 | p[1]; }
inline uint32_t read_u32(const unsigned char *p) {
    return (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | p[3];
}

// The rasteriser reads a font in place without knowing its size; make sure the table directory and
// every table it lists lie inside the file, so a cut or damaged file cannot make it read past it.
bool font_tables_inside_file(const unsigned char *data, int64_t size, int64_t offset) {
    if (offset < 0 || offset + 12 > size) return false;
    int64_t tables = read_u16(data + offset + 4);
    if (offset + 12 + 16 * tables > size) return false;
    for (int64_t i = 0; i < tables; i++) {
        const unsigned char *entry = data + offset + 12 + 16 * i;
        int64_t start = read_u32(entry + 8), length = read_u32(entry + 12);
        if (start + length > size) return false;
    }
    return true;
}

glyph *glyph_at(font_size_cache *s, int32_t index) { return &mfarr_at(&s->glyphs, glyph, index); }

}  // namespace

int font_load(font_face *font, const char *path) {
    file f = fs_read_entire_file(path);
    if (!f.data || f.size <= 0) {
        file_free(&f);
        printf("ERROR: Font file not found! (%s)\n", path);
        return 0;
    }
    const unsigned char *bytes = (const unsigned char *)f.data;
    stbtt_fontinfo info;
    memset(&info, 0, sizeof info);
    int offset = f.size >= 12 ? stbtt_GetFontOffsetForIndex(bytes, 0) : -1;
    if (!font_tables_inside_file(bytes, f.size, offset) || !stbtt_InitFont(&info, bytes, offset)) {
        file_free(&f);
        printf("ERROR: stbtt_InitFont failed! Something wrong with font file? (%s)\n", path);
        return 0;
    }
    font->file = f;
    font->info = info;
    font->sizes = mfarr_new(font_size_cache, 8);
    return 1;
}

void font_free(font_face *font) {
    for (int32_t i = 0; i < font->sizes.count; i++) {
        font_size_cache *s = &mfarr_at(&font->sizes, font_size_cache, i);
        mfarr_free(&s->pool);
        mfarr_free(&s->glyphs);
    }
    mfarr_free(&font->sizes);
    file_free(&font->file);
    memset(&font->info, 0, sizeof font->info);
}

font_size_cache *font_get_size(font_face *font, float size) {
    int32_t at = font->sizes.count;
    for (int32_t i = 0; i < font->sizes.count; i++) {
        float s = mfarr_at(&font->sizes, font_size_cache, i).size;
        if (s == size) return &mfarr_at(&font->sizes, font_size_cache, i);
        if (s > size && at == font->sizes.count) at = i;
    }
    font_size_cache cache;
    cache.font = font;
    cache.size = size;
    cache.line_height = (float)(0.85 * (double)size);
    cache.baseline = (float)(0.65 * (double)size);
    cache.pool = mfarr_new(float, 10000);
    cache.glyphs = mfarr_new(glyph, 128);
    mfarr_add_to(&font->sizes, font_size_cache, at, 1, &cache);
    font_size_cache *s = &mfarr_at(&font->sizes, font_size_cache, at);
    for (uint32_t c = 0; c <= 126; c++) font_size_create_character(s, c);
    return s;
}

glyph *font_size_create_character(font_size_cache *s, uint32_t codepoint) {
    glyph g;
    memset(&g, 0, sizeof g);
    g.codepoint = codepoint;
    // No masks for a font that failed to load (an empty record), nor for sizes below one pixel or
    // beyond any text: the rasteriser would be handed no data or a zero, negative or overflowing scale.
    if (codepoint > 31 && s->font->info.data && s->size >= 1.0f && s->size <= 4096.0f) {
        stbtt_fontinfo *info = &s->font->info;
        float scale = stbtt_ScaleForPixelHeight(info, (float)(int32_t)s->size);
        int w = 0, h = 0, xoff = 0, yoff = 0;
        unsigned char *bitmap = stbtt_GetCodepointBitmap(info, 0.0f, scale, (int)codepoint, &w, &h, &xoff, &yoff);
        g.w = w;
        g.h = h;
        g.x_offset = (int16_t)xoff;
        g.y_offset = (int16_t)yoff;
        if (bitmap) {
            int32_t n = w * h;
            uintptr_t old_base = (uintptr_t)s->pool.data;
            int32_t first = s->pool.count;
            mfarr_add_to_end(&s->pool, float, n, nullptr);
            uintptr_t new_base = (uintptr_t)s->pool.data;
            if (new_base != old_base) {
                for (int32_t i = 0; i < s->glyphs.count; i++) {
                    glyph *other = glyph_at(s, i);
                    if (other->coverage)
                        other->coverage = (float *)(new_base + ((uintptr_t)other->coverage - old_base));
                }
            }
            float *values = &mfarr_at(&s->pool, float, first);
            for (int32_t i = 0; i < n; i++) values[i] = (float)(bitmap[i] / 255.0);
            g.coverage = values;
            stbtt_FreeBitmap(bitmap, info->userdata);
        }
    }
    int32_t at = s->glyphs.count;
    for (int32_t i = 0; i < s->glyphs.count; i++) {
        if (glyph_at(s, i)->codepoint > codepoint) {
            at = i;
            break;
        }
    }
    mfarr_add_to(&s->glyphs, glyph, at, 1, &g);
    return glyph_at(s, at);
}

glyph *font_size_get_character(font_size_cache *s, uint32_t codepoint) {
    if (codepoint <= 126) {
        if ((int32_t)codepoint >= s->glyphs.count) return nullptr;
        glyph *g = glyph_at(s, (int32_t)codepoint);
        return g->coverage ? g : nullptr;
    }
    for (int32_t i = 127; i < s->glyphs.count; i++) {
        glyph *g = glyph_at(s, i);
        if (g->codepoint == codepoint) return g->coverage ? g : nullptr;
        if (g->codepoint > codepoint) break;
    }
    // The new glyph is given as it is, with or without a mask; later lookups of a maskless one give null.
    return font_size_create_character(s, codepoint);
}
