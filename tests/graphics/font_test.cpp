// The font loader and the per-size glyph caches, over the program's real fonts.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "graphics/font.h"

namespace {

// The trailing slash is part of the value because file names are appended to it directly.
const std::string FONTS = std::string(VZ_BUILD_DIR) + "/fonts/";

// Loads a face for one test and frees it when the scope ends. A failed load is recorded as a test
// failure but does not stop the test, since a constructor can only use the EXPECT form.
struct loaded_font {
    font_face f{};
    explicit loaded_font(const char *name = "roboto-medium.ttf") {
        EXPECT_EQ(font_load(&f, (FONTS + name).c_str()), 1) << name;
    }
    ~loaded_font() { font_free(&f); }
};

// Reads the stored entry by index without a lookup, so it adds nothing and also shows maskless
// entries for which font_size_get_character gives null. The index equals the character code only
// from 0 to 126; later entries shift as others are inserted.
glyph *glyph_at(font_size_cache *s, int i) { return &mfarr_at(&s->glyphs, glyph, i); }

// Copies the mask out of the pool, so the result stays usable after the pool moves. No coverage
// gives an empty vector, which equals what reference_mask returns when there is no bitmap.
std::vector<float> mask_of(const glyph *g) {
    if (!g->coverage) return {};
    return std::vector<float>(g->coverage, g->coverage + g->w * g->h);
}

// The mask the rasteriser gives for a character at a whole pixel height, as floats.
std::vector<float> reference_mask(font_face *f, int pixels, uint32_t c, int *w, int *h, int *xo, int *yo) {
    float scale = stbtt_ScaleForPixelHeight(&f->info, (float)pixels);
    unsigned char *bm = stbtt_GetCodepointBitmap(&f->info, 0, scale, (int)c, w, h, xo, yo);
    std::vector<float> out;
    if (bm) {
        // Divided as a double and then narrowed to float. The tests compare masks for exact
        // equality, so the rounding has to match: byte 51 becomes the float nearest 0.2 and 255
        // becomes exactly 1.
        for (int i = 0; i < *w * *h; i++) out.push_back((float)(bm[i] / 255.0));
        stbtt_FreeBitmap(bm, nullptr);
    }
    return out;
}

struct temp_dir {
    std::filesystem::path path;
    temp_dir() {
        // mkdtemp overwrites the six X characters in place, so this has to be a writable array and
        // not a pointer to a literal.
        char tmpl[] = "/tmp/vz_font_test_XXXXXX";
        path = mkdtemp(tmpl);
    }
    ~temp_dir() { std::filesystem::remove_all(path); }
};

}  // namespace

TEST(FontLoad, BothProgramFontsLoad) {
    for (const char *name : {"roboto-medium.ttf", "sourcecodepro-semibold.otf"}) {
        loaded_font lf(name);
        EXPECT_NE(lf.f.file.data, nullptr);
        // Loading only reserves the list of sizes; the first font_get_size call below builds a
        // cache.
        EXPECT_EQ(lf.f.sizes.count, 0);
        EXPECT_GE(lf.f.sizes.capacity, 8);
        font_size_cache *s = font_get_size(&lf.f, 15.0f);
        EXPECT_NE(font_size_get_character(s, 'g'), nullptr) << name;
    }
}

TEST(FontLoad, FailuresPrintTheirMessageAndLeaveTheRecord) {
    temp_dir dir;
    std::string missing = (dir.path / "nothing.ttf").string();
    std::string junk = (dir.path / "junk.ttf").string();
    std::string empty = (dir.path / "empty.ttf").string();
    std::string cut = (dir.path / "cut.ttf").string();
    // The unnamed stream is destroyed at the end of the statement, which flushes and closes the
    // file before font_load opens it.
    std::ofstream(junk) << "this is not a font file, only some text";
    std::ofstream(empty).close();
    {
        // These are the first 3000 bytes of a real font, so the file begins correctly and, unlike
        // the junk text, has to be refused for what is cut off. The block closes the input stream.
        std::ifstream in(FONTS + "roboto-medium.ttf", std::ios::binary);
        std::vector<char> head(3000);
        in.read(head.data(), (std::streamsize)head.size());
        std::ofstream(cut, std::ios::binary).write(head.data(), (std::streamsize)head.size());
    }
    // An empty file is expected to give the same message as a missing one.
    struct row {
        std::string path, message;
    } rows[] = {
        {missing, "ERROR: Font file not found! (" + missing + ")\n"},
        {empty, "ERROR: Font file not found! (" + empty + ")\n"},
        {junk, "ERROR: stbtt_InitFont failed! Something wrong with font file? (" + junk + ")\n"},
        {cut, "ERROR: stbtt_InitFont failed! Something wrong with font file? (" + cut + ")\n"},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.path);
        font_face f{};
        testing::internal::CaptureStdout();
        EXPECT_EQ(font_load(&f, r.path.c_str()), 0);
        std::string out = testing::internal::GetCapturedStdout();
        // Only the end of the output is compared, so other text may come before the message. This
        // check must come first, because the unsigned subtraction below would wrap if the output
        // were shorter.
        ASSERT_GE(out.size(), r.message.size());
        EXPECT_EQ(out.substr(out.size() - r.message.size()), r.message);
        EXPECT_EQ(f.file.data, nullptr);
        EXPECT_EQ(f.sizes.data, nullptr);
        font_free(&f);  // harmless on an empty record
    }
}

TEST(FontSizes, ExactKeysSortedAndTruncatedPixelHeight) {
    loaded_font lf;
    font_face *f = &lf.f;
    font_size_cache *a = font_get_size(f, 14.0f);
    EXPECT_EQ(font_get_size(f, 14.0f), a);  // the same size twice: the same cache
    EXPECT_EQ(f->sizes.count, 1);
    EXPECT_EQ(a->font, f);
    // For size 14 these are 11.9 and 9.1, computed as doubles and narrowed once, because the
    // comparison is exact.
    EXPECT_EQ(a->line_height, (float)(0.85 * 14.0));
    EXPECT_EQ(a->baseline, (float)(0.65 * 14.0));
    EXPECT_GE(a->pool.capacity, 10000);

    // The caches sit in one array sorted by size, so adding 9 moves 14 from index 0 to index 1.
    // The pointer a must not be used for size 14 from here on.
    font_get_size(f, 15.0f);
    font_get_size(f, 9.0f);
    font_size_cache *half = font_get_size(f, 14.5f);  // a key of its own
    ASSERT_EQ(f->sizes.count, 4);
    const float order[] = {9.0f, 14.0f, 14.5f, 15.0f};
    for (int i = 0; i < 4; i++) EXPECT_EQ(mfarr_at(&f->sizes, font_size_cache, i).size, order[i]);
    EXPECT_EQ(half, &mfarr_at(&f->sizes, font_size_cache, 2));
    EXPECT_EQ(half->line_height, (float)(0.85 * 14.5));

    // 14.5 is rasterised at 14 pixels: every ASCII mask equals the rasteriser's at height 14.
    font_size_cache *fourteen = font_get_size(f, 14.0f);
    // Asking for 14 again added no entry, so half still points at its own cache throughout this
    // loop.
    for (uint32_t c = 32; c <= 126; c++) {
        SCOPED_TRACE(c);
        glyph *g = glyph_at(half, (int)c);
        int w = 0, h = 0, xo = 0, yo = 0;
        std::vector<float> ref = reference_mask(f, 14, c, &w, &h, &xo, &yo);
        EXPECT_EQ(g->w, w);
        EXPECT_EQ(g->h, h);
        EXPECT_EQ(g->x_offset, xo);
        EXPECT_EQ(g->y_offset, yo);
        EXPECT_EQ(mask_of(g), ref);
        EXPECT_EQ(mask_of(glyph_at(fourteen, (int)c)), ref);
    }
    // And 15 is not.
    int w = 0, h = 0, xo = 0, yo = 0;
    EXPECT_NE(mask_of(glyph_at(font_get_size(f, 15.0f), 'W')), reference_mask(f, 14, 'W', &w, &h, &xo, &yo));
}

TEST(FontGlyphs, AsciiByIndexAndLaterCharactersInserted) {
    loaded_font lf;
    font_size_cache *s = font_get_size(&lf.f, 14.0f);
    // A new cache already holds codes 0 to 126, which is what lets ASCII be found by index.
    ASSERT_EQ(s->glyphs.count, 127);
    for (int c = 0; c < 127; c++) ASSERT_EQ(glyph_at(s, c)->codepoint, (uint32_t)c);
    for (int c = 0; c <= 32; c++) {
        EXPECT_EQ(glyph_at(s, c)->coverage, nullptr) << c;  // control characters and the space
        EXPECT_EQ(font_size_get_character(s, (uint32_t)c), nullptr) << c;
    }
    glyph *A = font_size_get_character(s, 'A');
    ASSERT_EQ(A, glyph_at(s, 65));
    ASSERT_NE(A->coverage, nullptr);
    EXPECT_GT(A->w, 0);
    EXPECT_LT(A->y_offset, 0);  // above the baseline
    // Coverage is the rasteriser's bytes over 255: fully covered pixels are exactly 1.
    bool full = false;
    for (float v : mask_of(A)) {
        ASSERT_GE(v, 0.0f);
        ASSERT_LE(v, 1.0f);
        full = full || v == 1.0f;
    }
    EXPECT_TRUE(full);

    // The first character above 126 goes to index 127 and is found again without rasterising.
    int32_t pool_before = s->pool.count;
    glyph *e = font_size_get_character(s, 233);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e, glyph_at(s, 127));
    EXPECT_EQ(e->codepoint, 233u);
    int32_t pool_after = s->pool.count;
    // The pool holds one float per mask pixel, so it grows by exactly width times height. The
    // unchanged count after the second lookup shows that nothing was rasterised again.
    EXPECT_EQ(pool_after - pool_before, e->w * e->h);
    EXPECT_EQ(font_size_get_character(s, 233), e);
    EXPECT_EQ(s->glyphs.count, 128);
    EXPECT_EQ(s->pool.count, pool_after);

    // Later characters keep the list sorted; a character without an outline (no-break space)
    // is stored once: its first lookup gives the new maskless glyph, every later one null.
    ASSERT_NE(font_size_get_character(s, 0x416), nullptr);  // Cyrillic capital zhe
    // 0xe8 sorts before 233 and takes index 127, pushing 233 to 128; 0xa0 then takes 127 and
    // leaves 233 at 129. The earlier pointer e no longer stands for 233.
    ASSERT_NE(font_size_get_character(s, 0xe9 - 1), nullptr);
    glyph *nbsp = font_size_get_character(s, 0xa0);
    ASSERT_NE(nbsp, nullptr);
    EXPECT_EQ(nbsp, glyph_at(s, 127));
    EXPECT_EQ(nbsp->codepoint, 0xa0u);
    EXPECT_EQ(nbsp->coverage, nullptr);
    EXPECT_EQ(font_size_get_character(s, 0xa0), nullptr);
    ASSERT_EQ(s->glyphs.count, 131);
    const uint32_t later[] = {0xa0, 0xe8, 0xe9, 0x416};
    for (int i = 0; i < 4; i++) EXPECT_EQ(glyph_at(s, 127 + i)->codepoint, later[i]);
}

TEST(FontGlyphs, PoolGrowthKeepsEveryEarlierMask) {
    loaded_font lf;
    font_size_cache *s = font_get_size(&lf.f, 16.0f);
    ASSERT_LT(s->pool.count, s->pool.capacity);
    // Kept only to compare addresses; it must not be read through once the pool has moved.
    const void *first_block = s->pool.data;
    int32_t first_capacity = s->pool.capacity;
    std::vector<std::vector<float>> before;
    for (int i = 0; i < s->glyphs.count; i++) before.push_back(mask_of(glyph_at(s, i)));

    // Add Latin and Cyrillic letters until the pool has moved past its first block.
    uint32_t c = 0xc0;
    while (s->pool.count <= first_capacity && c < 0x500) font_size_get_character(s, c++);
    // The loop can also end by running out of characters at 0x500, so these checks make sure that
    // the pool really outgrew its first block.
    ASSERT_GT(s->pool.count, 10000);
    ASSERT_GT(s->pool.capacity, first_capacity);
    ASSERT_NE(s->pool.data, first_block) << "the pool was expected to move";

    // A coverage pointer left aimed at the old block would fall outside this range. The upper
    // bound is inclusive because a mask may end exactly where the used part of the pool ends.
    const float *lo = (const float *)s->pool.data;
    const float *hi = lo + s->pool.count;
    for (int i = 0; i < s->glyphs.count; i++) {
        glyph *g = glyph_at(s, i);
        // The added characters all sort after 126, so the first 127 entries keep their indexes and
        // line up with the saved copies.
        if (i < (int)before.size()) { ASSERT_EQ(mask_of(g), before[i]) << "glyph " << i; }
        if (g->coverage) {
            ASSERT_GE(g->coverage, lo) << i;
            ASSERT_LE(g->coverage + g->w * g->h, hi) << i;
        }
    }
    // Every mask, old or new, is still the rasteriser's.
    for (uint32_t k : {65u, 0xc0u, c - 1}) {
        // c was advanced after its last lookup, so c - 1 is the character that took the pool past
        // its first capacity. The other two are an ASCII glyph and the first one added.
        glyph *g = font_size_get_character(s, k);
        ASSERT_NE(g, nullptr) << k;
        int w = 0, h = 0, xo = 0, yo = 0;
        EXPECT_EQ(mask_of(g), reference_mask(&lf.f, 16, k, &w, &h, &xo, &yo)) << k;
    }
}

TEST(FontGlyphs, FontThatFailedToLoadGivesNoMasks) {
    font_face f{};
    testing::internal::CaptureStdout();
    EXPECT_EQ(font_load(&f, "/nonexistent/vz/font.ttf"), 0);
    testing::internal::GetCapturedStdout();
    for (float size : {14.0f, 0.0f, -3.0f, 0.5f}) {
        // A failed load leaves the list of sizes without storage, so the first pass also covers
        // creating it.
        font_size_cache *s = font_get_size(&f, size);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->glyphs.count, 127);
        EXPECT_EQ(font_size_get_character(s, 'A'), nullptr);
        glyph *first = font_size_get_character(s, 233);  // created now, without a mask
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(first->coverage, nullptr);
        EXPECT_EQ(font_size_get_character(s, 233), nullptr);
        EXPECT_EQ(s->pool.count, 0);
    }
    // Freed by hand because loaded_font expects its load to succeed.
    font_free(&f);

    // The same for sizes no text can use, on a loaded font.
    loaded_font lf;
    // 0.5 truncates to a height of zero pixels, while 1.0 below is the smallest size here that
    // still gives a mask.
    for (float size : {0.0f, -3.0f, 0.5f, 1e9f})
        EXPECT_EQ(font_size_get_character(font_get_size(&lf.f, size), 'A'), nullptr);
    EXPECT_NE(font_size_get_character(font_get_size(&lf.f, 1.0f), 'A'), nullptr);
}
