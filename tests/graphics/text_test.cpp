// Text layout and drawing with the program's real fonts: measured sizes for wrapping, paragraphs,
// tabs and the size limits, and drawn carets, selection boxes and placeholder boxes compared
// pixel-exactly with a reference built from the same primitives.
#include <gtest/gtest.h>

#include <math.h>
#include <string.h>

#include <limits>
#include <string>
#include <vector>

#include "graphics/font.h"
#include "graphics/image.h"
#include "graphics/text.h"
#include "graphics/textinput.h"

namespace {

// Checks a text layout engine by measuring short strings and by comparing drawings pixel for
// pixel. The fixture loads two fonts into shared globals before the first test, and the helpers
// wrap one string with its selections, or one image, so that both are released at scope exit. Most
// expected positions come from measuring shorter strings with the same engine, so the tests pin
// down wrapping and rounding rules rather than glyph widths. Caret and selection cases draw the
// text twice, once with selections and once without, then add the expected boxes to the second
// image by hand before comparing.
const float S = 15.0f;
const float LH = 0.85f * 15.0f;  // 12.75, exact in a float
// The value every canvas starts with, so any pixel that differs from it counts as ink in changed()
// and ink_in_rows.
const uint32_t BG = 0xff000000u;
const uint32_t FG = 0xffffffffu;

// Filled by SetUpTestSuite, so width_of and measure give meaningful results only inside a test
// body, not in a static initialiser.
font_face g_font;
font_face g_mono;

// Positions lie between characters, counted from 0. Equal values are a bare caret; {1, 4} in "ab
// cd" covers "b c". The anchor may be the larger of the two, which is a backward selection.
struct sel {
    int32_t anchor, caret;
};

// Owns one textinput for the length of a scope. With no selections given, drawing it shows text
// only, which expect_drawn relies on for its reference image.
struct input {
    textinput ti;
    input(const char *text, std::vector<sel> sels = {}) {
        ti = textinput_new(16);
        // The text goes in before the selections, so that their positions refer to characters that
        // already exist.
        mfstr_add_to_end_cstr(&ti.content, text);
        for (sel s : sels) textinput_add_selection(&ti, s.anchor, s.caret);
    }
    ~input() {
        textinput_free(&ti);
        // The content string is released by its own call, after the textinput that holds it.
        mfstr_free(&ti.content);
    }
};

// Lays the text out without drawing or selections. The defaults switch off wrapping and paragraph
// spacing, so a plain call gives the width of an unbroken line. The extent is returned by value
// and outlives the temporary input.
text_extent measure(const char *text, int32_t wrap = 0, float ls = 1.0f, float ps = 0.0f, float size = S,
                    font_face *font = &g_font) {
    input in(text);
    return text_get_textinput_physical_size(font, size, ls, ps, wrap, &in.ti);
}

// Unwrapped width of a text: the pen after its last character.
int32_t width_of(const char *text) { return (int32_t)measure(text).w; }

// An image filled with BG that frees its pixels at scope exit. Pass it by reference: a copy would
// share the pixel pointer and free it a second time.
struct canvas {
    image img;
    canvas(int32_t w = 240, int32_t h = 120) {
        memset(&img, 0, sizeof img);
        image_new(&img, w, h);
        image_clear_with_color(&img, BG);
    }
    ~canvas() { image_free(&img); }
    bool same_as(const canvas &o) const {
        // The sizes are compared first because memcmp reads as many bytes as this image has, which
        // could run past the end of a smaller one.
        return img.w == o.img.w && img.h == o.img.h && memcmp(img.pixels, o.img.pixels, (size_t)img.w * img.h * 4) == 0;
    }
    int32_t changed() const {
        int32_t n = 0;
        for (int32_t i = 0; i < img.w * img.h; i++) n += img.pixels[i] != BG;
        return n;
    }
};

// Pixel (x, y) of an image, for messages.
std::string first_difference(const canvas &a, const canvas &b) {
    // Scans row by row and reports the topmost, then leftmost mismatch. Only the size of a bounds
    // the loops, so b must be at least as large.
    for (int32_t y = 0; y < a.img.h; y++)
        for (int32_t x = 0; x < a.img.w; x++)
            if (a.img.pixels[y * a.img.w + x] != b.img.pixels[y * b.img.w + x])
                return "first difference at (" + std::to_string(x) + ", " + std::to_string(y) + ")";
    return "no difference";
}

class Text : public ::testing::Test {
protected:
    // Runs once for the whole suite. font_load reports success as 1, and the build directory macro
    // must be a string literal because it is joined to the file name at compile time.
    static void SetUpTestSuite() {
        ASSERT_EQ(font_load(&g_font, VZ_BUILD_DIR "/fonts/roboto-medium.ttf"), 1);
        ASSERT_EQ(font_load(&g_mono, VZ_BUILD_DIR "/fonts/sourcecodepro-semibold.otf"), 1);
    }
    static void TearDownTestSuite() {
        font_free(&g_font);
        font_free(&g_mono);
    }
};

// The pen is cut to a whole pixel after every character, so fractions never add up across a line.
// Two maskless characters give 8, where 2 * 4.75 would have given 9.
TEST_F(Text, AdvancesOfSpacesTabsAndMasklessCharacters) {
    int32_t a = width_of("a");
    ASSERT_GT(a, 0);
    EXPECT_EQ(width_of("a "), a + 5);    // space: s / 3
    EXPECT_EQ(width_of("a  "), a + 10);  // truncated after each step
    EXPECT_EQ(width_of("\t"), 30);       // tab stops every 2 * s
    EXPECT_EQ(width_of("a\t"), 30);
    EXPECT_EQ(width_of("\t\t"), 60);
    EXPECT_EQ(width_of("\x01"), 4);                           // no mask: 0.25 * s + 1, truncated
    EXPECT_EQ(width_of("\x01\x01"), 8);                       // 4.75 -> 4, then 8.75 -> 8
    EXPECT_EQ((int32_t)measure("\t", 0, 1, 0, 14.6f).w, 29);  // 2 * s truncated: 29
    EXPECT_EQ((int32_t)measure("\t\t", 0, 1, 0, 0.4f).w, 2);  // below one pixel the stops are 1 apart
}

TEST_F(Text, MeasuredSizes) {
    const float ls = 1.2f, ps = 0.6f;
    // The wrap widths are built from these measurements, so a case sits exactly on the limit or
    // one pixel below it, whatever the font's metrics are.
    int32_t ab_space = width_of("ab ");
    int32_t abcd = width_of("abcd");
    int32_t w_wide = width_of("W");
    struct {
        const char *name;
        const char *text;
        int32_t wrap;
        float w, h;
    } cases[] = {
        {"empty text", "", 0, 0.0f, LH},
        {"one line", "ab cd", 0, (float)width_of("ab cd"), LH},
        {"wrap after the space", "ab cd", ab_space, (float)ab_space, LH + LH * ls},
        {"a space that overflows stays on its line", "ab cd", ab_space - 1, (float)ab_space, LH + LH * ls},
        {"a trailing space that overflows opens an empty line", "ab ", ab_space - 1, (float)ab_space, LH + LH * ls},
        // The width of a line broken inside a word counts the character that moved on.
        {"a long word breaks before the overflowing character", "abcdabcd", abcd, (float)width_of("abcda"),
         LH + LH * ls},
        {"a character wider than the line stays alone", "WW", w_wide - 1, (float)w_wide, LH + 2 * LH * ls},
        {"a lone character wider than the line ends its line", "W", 1, (float)w_wide, LH + LH * ls},
        // The width of a line broken after a slash stops before the slash.
        {"break after a slash", "abcd/ab", width_of("abcd/a"), (float)abcd, LH + LH * ls},
        {"a slash that overflows stays on its line", "ab/c", width_of("ab"), (float)width_of("ab"), LH + LH * ls},
        {"no wrapping at 0", "ab cd ef gh", 0, (float)width_of("ab cd ef gh"), LH},
        {"no wrapping below 0", "ab cd ef gh", -5, (float)width_of("ab cd ef gh"), LH},
        {"a paragraph", "a\nWW", 0, (float)width_of("WW"), LH * (1 + ls + ps)},
        {"the wider line first", "WW\na", 0, (float)width_of("WW"), LH * (1 + ls + ps)},
        {"a trailing newline", "ab\n", 0, (float)width_of("ab"), LH + LH * ps + LH * ls},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.name);
        text_extent e = measure(c.text, c.wrap, ls, ps);
        // Compared with a small tolerance, because the expected sums may add and round their terms
        // in a different order from the layout.
        EXPECT_FLOAT_EQ(e.w, c.w);
        EXPECT_FLOAT_EQ(e.h, c.h);
    }
}

// Sizes that are not above 0, sizes beyond 500 and NaN give an empty extent and leave the image
// untouched. NaN needs its own case because every ordered comparison with it is false.
TEST_F(Text, SizeLimits) {
    for (float size : {0.0f, -3.0f, 501.0f, 500.5f, std::numeric_limits<float>::quiet_NaN()}) {
        SCOPED_TRACE(size);
        text_extent e = measure("ab", 0, 1, 0, size);
        EXPECT_EQ(e.w, 0.0f);
        EXPECT_EQ(e.h, 0.0f);
        canvas c;
        // The caret is there so that the test also fails if a rejected size still draws
        // selections.
        input in("ab", {{2, 2}});
        text_draw_with_textinput(&c.img, &g_font, size, 1, 0, 10, 10, 0, FG, &in.ti);
        text_draw_to_image(&c.img, &g_font, size, 1, 10, 10, FG, "ab");
        EXPECT_EQ(c.changed(), 0);
    }
    // 500 itself is accepted. The line is then 425 pixels high, so the canvas has to be much
    // larger than the default one.
    canvas big(400, 500);
    input in("a");
    text_extent e = text_draw_with_textinput(&big.img, &g_mono, 500.0f, 1, 0, 0, 0, 0, FG, &in.ti);
    EXPECT_GT(e.w, 100.0f);
    EXPECT_FLOAT_EQ(e.h, 0.85f * 500.0f);
    EXPECT_GT(big.changed(), 1000);
}

// The extent returned by drawing must equal the one from measuring exactly, for the same wrap,
// whatever the drawing origin. The text mixes slashes, tabs, newlines and multi-byte UTF-8
// characters to exercise the different break rules together.
TEST_F(Text, DrawingMatchesMeasuring) {
    const char *text = "The quick brown fox/jumps over\tthe lazy dog.\n\tSecond paragraph, indented, wraps "
                       "several times at a narrow width \xc3\xa9\xe2\x82\xac.\nlast";
    for (int32_t wrap : {0, 40, 90, 160}) {
        SCOPED_TRACE(wrap);
        canvas c(300, 300);
        input in(text, {{5, 5}});
        text_extent drawn = text_draw_with_textinput(&c.img, &g_font, S, 1.2f, 0.6f, 3, 4, wrap, FG, &in.ti);
        text_extent measured = text_get_textinput_physical_size(&g_font, S, 1.2f, 0.6f, wrap, &in.ti);
        EXPECT_EQ(drawn.w, measured.w);
        EXPECT_EQ(drawn.h, measured.h);
        // The slack is needed because a line's width may include the space or character that
        // overflowed it, as the table in MeasuredSizes shows.
        if (wrap > 0) { EXPECT_LE(drawn.w, (float)wrap + 30) << "lines stay near the wrap width"; }
    }
}

// Wrapped text as drawn against its measured height: every line the height counts has ink, and no
// ink lies below it (what is drawn under the text starts there). The status lines' wrap (800 px,
// spacing 1.2 and 0.6) with a long saved name among the cases.
TEST_F(Text, DrawnLinesStayWithinTheMeasuredHeight) {
    const float ls = 1.2f, ps = 0.6f;
    std::string two = "Saved /tmp/vz-e2e-abcdefgh/home/Desktop/", three = two;
    for (int i = 0; i < 4; i++) two += "a rather long output name that wraps the saved line ";
    for (int i = 0; i < 6; i++) three += "a rather long output name that wraps the saved line ";
    two += "x.gif (59 kB)";
    three += "x.gif (59 kB)";
    struct {
        const char *name;
        std::string text;
        int32_t wrap;
        int32_t lines, paragraphs;
    } cases[] = {
        {"one line", "Saved clip.gif (59 kB)", 800, 1, 1},
        {"a long saved name: two lines", two, 800, 2, 1},
        {"a longer one: three lines", three, 800, 3, 1},
        {"words", "ab cd ef gh ij", width_of("ab cd "), 3, 1},
        {"a path breaks after its slashes", "/aa/bb/cc/dd/ee", width_of("/aa/bb/"), 3, 1},
        {"a word longer than the line", "abcdefghij", width_of("abcd"), 3, 1},
        {"paragraphs that wrap", "ab cd\nef gh", width_of("ab "), 4, 2},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.name);
        canvas cv(900, 200);
        input in(c.text.c_str());
        text_extent e = text_draw_with_textinput(&cv.img, &g_font, S, ls, ps, 0, 0, c.wrap, FG, &in.ti);
        // A line starts after either a wrap or a newline, and the two add different heights. With
        // 4 lines in 2 paragraphs there are 2 wraps and 1 break: 12.75 + 30.6 + 22.95 = 66.3.
        int32_t wraps = c.lines - c.paragraphs, breaks = c.paragraphs - 1;
        EXPECT_FLOAT_EQ(e.h, LH + (float)wraps * LH * ls + (float)breaks * LH * (ls + ps));
        // Counts changed pixels in rows [from, to), cut to the image. Text is drawn at (0, 0)
        // here, so a measured height can be used directly as a row number.
        auto ink_in_rows = [&](int32_t from, int32_t to) {
            int32_t n = 0;
            for (int32_t y = from < 0 ? 0 : from; y < to && y < cv.img.h; y++)
                for (int32_t x = 0; x < cv.img.w; x++) n += cv.img.pixels[y * cv.img.w + x] != BG;
            return n;
        };
        EXPECT_EQ(ink_in_rows((int32_t)ceilf(e.h), cv.img.h), 0) << "ink below the measured height";
        // A height of 43.35 makes this band rows 30 to 43, the last line. An extra empty line in
        // the measured height would leave the band blank and fail.
        EXPECT_GT(ink_in_rows((int32_t)(e.h - LH), (int32_t)ceilf(e.h)), 0) << "the last line has ink";
    }
}

// The reference draws the text without selections, then the boxes and carets with draw_sel.
struct box {
    int32_t x, y, w;
};

// Boxes are given relative to the text origin, with y as the offset of their line. The origin is
// kept away from the image edges because draw_sel starts above the y it is given.
void expect_drawn(const char *text, std::vector<sel> sels, int32_t wrap, float ls, float ps, std::vector<box> boxes) {
    const int32_t X = 20, Y = 30;
    canvas got, want;
    input with(text, sels), without(text);
    text_draw_with_textinput(&got.img, &g_font, S, ls, ps, X, Y, wrap, FG, &with.ti);
    text_draw_with_textinput(&want.img, &g_font, S, ls, ps, X, Y, wrap, FG, &without.ti);
    // draw_sel blends, so a box that is missing, doubled or one pixel off changes the result. A
    // caret is a box of width 2, which is narrow enough to get an outline without a fill.
    for (box b : boxes) draw_sel(&want.img, X + b.x, Y + b.y, b.w, LH, FG);
    EXPECT_TRUE(got.same_as(want)) << first_difference(got, want);
}

TEST_F(Text, CaretsAndSelectionBoxes) {
    const float ls = 1.2f, ps = 0.6f;
    // Offsets are truncated to whole rows: 15.3 gives 15 here, and 22.95 gives 22 for p2.
    const int32_t t2 = (int32_t)(LH * ls);            // second line of a wrapped paragraph
    const int32_t p2 = (int32_t)(LH * ls + LH * ps);  // first line after a newline
    int32_t a = width_of("a"), ab = width_of("ab"), ab_space = width_of("ab "), c = width_of("c");
    {
        SCOPED_TRACE("empty text with a caret");
        expect_drawn("", {{0, 0}}, 0, ls, ps, {{0, 0, 2}});
    }
    {
        SCOPED_TRACE("caret at the end");
        expect_drawn("ab", {{2, 2}}, 0, ls, ps, {{ab, 0, 2}});
    }
    {
        SCOPED_TRACE("caret inside");
        expect_drawn("ab", {{1, 1}}, 0, ls, ps, {{a, 0, 2}});
    }
    {
        SCOPED_TRACE("caret at the start of a wrapped line");
        expect_drawn("ab cd", {{3, 3}}, ab_space, ls, ps, {{0, t2, 2}});
    }
    {
        SCOPED_TRACE("caret after a trailing space that wraps starts the next line");
        expect_drawn("ab ", {{3, 3}}, ab_space - 1, ls, ps, {{0, t2, 2}});
    }
    {
        SCOPED_TRACE("selection across a wrap");
        // The selection ends before "d", inside a line, so it gets one box per line and no caret.
        // The first box includes the space before the wrap.
        expect_drawn("ab cd", {{1, 4}}, ab_space, ls, ps, {{a, 0, ab_space - a}, {0, t2, c}});
    }
    {
        // The caret box appears at position 5, the end of the range, although the selection's
        // caret field is 1. Drawing follows the ordered range, not its direction.
        SCOPED_TRACE("backward selection to the end");
        // A selection that ends where a line ends leaves its caret there.
        expect_drawn("ab cd", {{5, 1}}, ab_space, ls, ps,
                     {{a, 0, ab_space - a}, {0, t2, width_of("cd")}, {width_of("cd"), t2, 2}});
    }
    {
        SCOPED_TRACE("select all shows the caret at the end");
        expect_drawn("ab", {{0, 2}}, 0, ls, ps, {{0, 0, ab}, {ab, 0, 2}});
    }
    {
        SCOPED_TRACE("selection ending at the wrap puts its caret at the next line's start");
        expect_drawn("ab cd", {{0, 3}}, ab_space, ls, ps, {{0, 0, ab_space}, {0, t2, 2}});
    }
    {
        SCOPED_TRACE("selection ending at a newline: caret at its line's end, later carets still drawn");
        expect_drawn("ab\ncd", {{0, 2}, {4, 4}}, 0, ls, ps, {{0, 0, ab}, {ab, 0, 2}, {c, p2, 2}});
    }
    {
        SCOPED_TRACE("two selections, the second after a wrap");
        expect_drawn("ab cd", {{0, 1}, {4, 4}}, ab_space, ls, ps, {{0, 0, a}, {c, t2, 2}});
    }
    {
        SCOPED_TRACE("caret on a newline is drawn at the end of its line");
        expect_drawn("ab\ncd", {{2, 2}}, 0, ls, ps, {{ab, 0, 2}});
    }
    {
        SCOPED_TRACE("caret after a trailing newline");
        expect_drawn("ab\n", {{3, 3}}, 0, ls, ps, {{0, p2, 2}});
    }
    {
        SCOPED_TRACE("selection across a newline");
        expect_drawn("ab\ncd", {{1, 4}}, 0, ls, ps, {{a, 0, ab - a}, {0, p2, c}});
    }
    {
        // Position 2 is the newline itself, so nothing is selected on the first line and no box is
        // expected there. The second entry checks that a following caret is still drawn.
        SCOPED_TRACE("selection from a newline on");
        expect_drawn("ab\ncd", {{2, 4}, {5, 5}}, 0, ls, ps, {{0, p2, c}, {width_of("cd"), p2, 2}});
    }
    {
        SCOPED_TRACE("indented paragraph: continuation lines start at the tab stop");
        // "\tab cd": the tab takes the pen to 30; wrapping after "ab " puts "cd" at 30 on line 2.
        int32_t line1 = 30 + ab_space;
        expect_drawn("\tab cd", {{4, 4}}, line1, ls, ps, {{30, t2, 2}});
        expect_drawn("\tab cd", {{2, 5}}, line1, ls, ps, {{30 + a, 0, line1 - 30 - a}, {30, t2, c}});
    }
    {
        SCOPED_TRACE("a selection leaving an indented paragraph continues at 0");
        expect_drawn("\tab\ncd", {{2, 5}}, 0, ls, ps, {{30 + a, 0, ab - a}, {0, p2, c}});
    }
}

// Characters without a glyph mask are drawn as outlined boxes. Both drawing functions use a width
// of 7, but the box is 12 high at the line top in a textinput and 15 high, starting above the
// given y, in plain text.
TEST_F(Text, PlaceholderBoxes) {
    canvas got, want;
    input in("\x01");
    text_draw_with_textinput(&got.img, &g_font, S, 1, 0, 10, 20, 0, FG, &in.ti);
    image_stroke_rect(&want.img, 10, 20, 7, 12, FG);
    EXPECT_TRUE(got.same_as(want)) << first_difference(got, want);

    canvas got2, want2;
    text_draw_to_image(&got2.img, &g_font, S, 1, 10.9f, 40.5f, FG, "\x01");
    // The top is 40.5 - 11.25 = 29.25, cut to 29, and x = 10.9 is cut to 10.
    image_stroke_rect(&want2.img, 10, 29, 7, 15, FG);  // 0.75 * s above the line top, s high
    EXPECT_TRUE(got2.same_as(want2)) << first_difference(got2, want2);

    // A font that failed to load lays out every character as a placeholder.
    font_face none;
    // A zeroed record stands for a face with no data. Its characters advance like "\x01": 4.75 is
    // cut to 4, then 8.75 to 8.
    memset(&none, 0, sizeof none);
    text_extent e = measure("ab", 0, 1, 0, S, &none);
    EXPECT_FLOAT_EQ(e.w, 8.0f);
    EXPECT_FLOAT_EQ(e.h, LH);
    canvas got3, want3;
    text_draw_to_image(&got3.img, &none, S, 1, 0, 20, FG, "a");
    image_stroke_rect(&want3.img, 0, 8, 7, 15, FG);
    EXPECT_TRUE(got3.same_as(want3)) << first_difference(got3, want3);
}

TEST_F(Text, PlainTextLinesAndSpaces) {
    // Each line of plain text starts at the same pen; the second is s * line spacing lower.
    canvas one, two;
    text_draw_to_image(&one.img, &g_font, S, 1.5f, 30, 10, FG, "Ag");
    // The line step is 15 * 1.5 = 22.5, and the second line lands 22 rows lower after truncation.
    text_draw_to_image(&one.img, &g_font, S, 1.5f, 30, 10 + 22, FG, "Ag");
    text_draw_to_image(&two.img, &g_font, S, 1.5f, 30, 10, FG, "Ag\nAg");
    EXPECT_TRUE(one.same_as(two)) << first_difference(one, two);

    // A space advances by 0.25 * s (3 pixels at 15, truncated).
    canvas three, four;
    int32_t a = width_of("A");
    text_draw_to_image(&three.img, &g_font, S, 1, 30, 10, FG, "A A");
    text_draw_to_image(&four.img, &g_font, S, 1, 30, 10, FG, "A");
    // Places the second "A" by hand where the space should leave the pen. The 3 differs from the 5
    // pixels a space takes in a textinput, so width_of("A ") would give the wrong position.
    text_draw_to_image(&four.img, &g_font, S, 1, (float)(30 + a + 3), 10, FG, "A");
    EXPECT_TRUE(three.same_as(four)) << first_difference(three, four);
    // Guards against a comparison that passes only because both images are blank.
    EXPECT_GT(three.changed(), 20);
}

}  // namespace
