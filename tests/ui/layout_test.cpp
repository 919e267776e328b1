// Layout pass: the flow of children in lines, gap collapsing, pushes of later lines, stretch rows,
// automatic and explicit sizes, and the content-size callbacks (text measured with a real font).
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "graphics/font.h"
#include "graphics/text.h"
#include "ui/layout.h"

namespace {

struct box {
    float x, y, w, h;
    bool operator==(const box &) const = default;
};
std::ostream &operator<<(std::ostream &os, const box &b) {
    return os << "(" << b.x << ", " << b.y << ") " << b.w << " x " << b.h;
}

struct fixture {
    sui_tree t = sui_new(1000, 1000);
    ~fixture() { sui_free(&t); }
    // Adds a node and gives back its id (numeric ids follow creation order: 1, 2, ...).
    sui_node_id add(sui_node_id parent, const char *style) {
        sui_node *n = sui_add_node(&t, parent, -1, style);
        EXPECT_NE(n, nullptr) << style;
        return n ? n->id : 0;
    }
    sui_node &node(sui_node_id id) { return *sui_find_node_by_id(&t, id); }
    box b(sui_node_id id) {
        sui_node &n = node(id);
        return {n.x, n.y, n.w, n.h};
    }
};

TEST(Layout, WorkedExample) {
    fixture f;
    auto P = f.add(0, "w:300, padding:udlr 10");
    auto A = f.add(P, "w:100, h:20, margin:r 6");
    auto B = f.add(P, "w:120, h:30, margin:l 10 d 4");
    auto C = f.add(P, "w:150, h:25, margin:u 12");
    for (int pass = 0; pass < 2; pass++) {  // a second pass gives the same boxes
        SCOPED_TRACE(pass);
        sui_refresh(&f.t);
        EXPECT_EQ(f.b(0), (box{0, 0, 1000, 1000}));
        EXPECT_EQ(f.b(P), (box{0, 0, 300, 87}));
        EXPECT_EQ(f.b(A), (box{10, 10, 100, 20}));
        EXPECT_EQ(f.b(B), (box{120, 10, 120, 30}));
        EXPECT_EQ(f.b(C), (box{10, 52, 150, 25}));
    }
    // The same node laid out on its own at another position and available size.
    sui_refresh_node(&f.t, 1, sui_point{5, 7}, sui_size{400, 400});
    EXPECT_EQ(f.b(P), (box{5, 7, 300, 87}));
    EXPECT_EQ(f.b(C), (box{15, 59, 150, 25}));
}

TEST(Layout, ChildlessAndOverwideNodes) {
    fixture f;
    auto row = f.add(0, "w:200, padding:udlr 0");
    auto empty = f.add(row, "padding:u 1 d 2 l 3 r 4");  // padding sums
    auto wide = f.add(0, "w:100, padding:lr 10, solo");
    auto child = f.add(wide, "w:150, h:5");  // first of its line: stays, overflows
    auto after = f.add(wide, "w:10, h:5");
    sui_refresh(&f.t);
    EXPECT_EQ(f.b(empty), (box{0, 0, 7, 3}));
    EXPECT_EQ(f.b(row), (box{0, 0, 200, 3}));
    EXPECT_EQ(f.b(wide), (box{0, 3, 100, 10}));
    EXPECT_EQ(f.b(child), (box{10, 3, 150, 5}));
    EXPECT_EQ(f.b(after), (box{10, 8, 10, 5}));
}

TEST(Layout, SoloRuns) {
    fixture f;
    auto P = f.add(0, "w:500");
    auto s1 = f.add(P, "w:50, h:10, solo");  // solo first on a line: no empty line before it
    auto s2 = f.add(P, "w:50, h:10, solo");
    auto a = f.add(P, "w:50, h:10");  // after a solo: a new line
    auto b = f.add(P, "w:50, h:10");  // shares a's line
    auto s3 = f.add(P, "w:50, h:10, solo");
    auto c = f.add(P, "w:50, h:10");
    sui_refresh(&f.t);
    EXPECT_EQ(f.b(s1), (box{0, 0, 50, 10}));
    EXPECT_EQ(f.b(s2), (box{0, 10, 50, 10}));
    EXPECT_EQ(f.b(a), (box{0, 20, 50, 10}));
    EXPECT_EQ(f.b(b), (box{50, 20, 50, 10}));
    EXPECT_EQ(f.b(s3), (box{0, 30, 50, 10}));
    EXPECT_EQ(f.b(c), (box{0, 40, 50, 10}));
    EXPECT_EQ(f.b(P), (box{0, 0, 500, 50}));
}

TEST(Layout, StretchRowsOnEveryLine) {
    fixture f;
    auto P = f.add(0, "w:100");
    auto a = f.add(P, "w:40, h:20, stretch:r");
    auto b = f.add(P, "w:40, h:30");
    auto c = f.add(P, "w:40, h:20, margin:d 15");  // wraps by width
    auto d = f.add(P, "w:40, h:30, stretch:r");
    auto e = f.add(P, "w:40, h:20, margin:u 3");  // no stretch on the last line
    auto g = f.add(P, "w:40, h:10, stretch:xwyh");
    auto hh = f.add(P, "w:40, h:20, solo");      // a stretched last line
    auto i = f.add(P, "w:10, h:30, stretch:r");  // solo-seen: own line
    sui_refresh(&f.t);
    EXPECT_EQ(f.b(a), (box{0, 0, 40, 30}));
    EXPECT_EQ(f.b(b), (box{40, 0, 40, 30}));
    // Line 2 starts at 30; stretch raises its extent to c's bottom margin + 30 = 45.
    EXPECT_EQ(f.b(c), (box{0, 30, 40, 30}));
    EXPECT_EQ(f.b(d), (box{40, 30, 40, 30}));
    // B of line 2 is 45 - 30 = 15, so e's top margin 3 pushes nothing.
    EXPECT_EQ(f.b(e), (box{0, 75, 40, 20}));
    EXPECT_EQ(f.b(g), (box{40, 75, 40, 10}));
    EXPECT_EQ(f.b(hh), (box{0, 95, 40, 20}));
    EXPECT_EQ(f.b(i), (box{0, 115, 10, 30}));
    EXPECT_EQ(f.b(P).h, 145);
}

TEST(Layout, WrappedAndPushedLinesCarryTheirSubtrees) {
    fixture f;
    auto P = f.add(0, "w:100, padding:l 5");
    auto first = f.add(P, "w:80, h:10");
    auto box1 = f.add(P, "padding:udlr 2, margin:u 6");  // wraps (auto width 44 + 80 > 95)
    auto leaf1 = f.add(box1, "w:40, h:6");
    auto deep = f.add(box1, "padding:l 1, solo");
    auto leaf2 = f.add(deep, "w:3, h:3");
    sui_refresh(&f.t);
    EXPECT_EQ(f.b(first), (box{5, 0, 80, 10}));
    // box1 moved to (5, 10) on wrap, then its line pushed by 6 - 0.
    EXPECT_EQ(f.b(box1), (box{5, 16, 44, 13}));
    EXPECT_EQ(f.b(leaf1), (box{7, 18, 40, 6}));
    EXPECT_EQ(f.b(deep), (box{7, 24, 4, 3}));
    EXPECT_EQ(f.b(leaf2), (box{8, 24, 3, 3}));
    EXPECT_EQ(f.b(P).h, 29);
}

TEST(Layout, GapsCollapse) {
    fixture f;
    auto P = f.add(0, "w:500");
    auto a = f.add(P, "w:10, h:10");
    auto b = f.add(P, "w:10, h:10, margin:l 4");
    auto c = f.add(P, "w:10, h:10, margin:l 1");
    auto y = f.add(P, "w:10, h:10, margin:u 8, solo");
    auto z = f.add(P, "w:10, h:10, margin:u 5");
    auto zz = f.add(P, "w:10, h:10, margin:u 9 d 30, solo");
    f.node(b).margin[SUI_RIGHT] = 2.9f;  // right margins count as whole numbers
    sui_refresh(&f.t);
    EXPECT_EQ(f.b(a).x, 0);
    EXPECT_EQ(f.b(b).x, 14);  // max(0, 4)
    EXPECT_EQ(f.b(c).x, 26);  // max(2, 1)
    // Line 2 pushed by 8 - 0; its B then holds the push, which absorbs z's top margin 5;
    // line 3 has no push, so line 4 is pushed by its whole top margin 9.
    EXPECT_EQ(f.b(y).y, 18);
    EXPECT_EQ(f.b(z).y, 28);
    EXPECT_EQ(f.b(zz).y, 47);
    EXPECT_EQ(f.b(P).h, 57);  // the last line's bottom margin does not count
}

TEST(Layout, AutomaticWidthCapAndPercentages) {
    fixture f;
    auto P = f.add(0, "w:200, h:50%");
    auto capped = f.add(P, "padding:lr 10");
    f.add(capped, "w:500, h:5");
    auto pct = f.add(P, "w:100% - 122, h:10%, solo");
    auto half = f.add(P, "w:50%-10, h:4, solo");
    auto outer = f.add(0, "w:800, solo");
    auto wide = f.add(outer, "w:100% - 122");
    sui_refresh(&f.t);
    EXPECT_EQ(f.b(P), (box{0, 0, 200, 500}));
    EXPECT_EQ(f.b(capped), (box{0, 0, 200, 5}));  // 10 + 500 + 10 capped at 10 + 10 + 180
    EXPECT_EQ(f.b(pct), (box{0, 5, 78, 50}));
    EXPECT_EQ(f.b(half), (box{0, 55, 90, 4}));
    EXPECT_EQ(f.b(wide).w, 678);
}

TEST(Layout, NegativeExplicitWidth) {
    fixture f;
    auto P = f.add(0, "w:400");
    auto neg = f.add(P, "w:100% - 500, padding:lr 10, h:20");
    auto a = f.add(neg, "w:150, h:5");
    auto b = f.add(neg, "w:150, h:5");
    auto c = f.add(neg, "w:150, h:5");
    sui_refresh(&f.t);
    EXPECT_EQ(f.b(neg), (box{0, 0, -100, 20}));  // stored as computed
    // Children flow in the available 400 less the padding: two fit, the third wraps.
    EXPECT_EQ(f.b(a), (box{10, 0, 150, 5}));
    EXPECT_EQ(f.b(b), (box{160, 0, 150, 5}));
    EXPECT_EQ(f.b(c), (box{10, 5, 150, 5}));
}

sui_point seen_origin;
sui_size seen_available;
int calls;
sui_size fixed_content(sui_node *, sui_point origin, sui_size available) {
    seen_origin = origin;
    seen_available = available;
    calls++;
    return sui_size{33, 44};
}

TEST(Layout, ContentSizeCallback) {
    fixture f;
    auto P = f.add(0, "w:300, padding:udlr 7");
    f.add(P, "w:40, h:1");
    auto leaf = f.add(P, "padding:u 1 d 2 l 3 r 4");
    auto img = f.add(P, "w:20, h:20");
    f.node(leaf).content_size = fixed_content;
    f.node(img).content_size = ui_image_content_size_function;
    f.node(P).content_size = fixed_content;  // a node with children is measured by its children
    calls = 0;
    sui_refresh(&f.t);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(f.b(leaf), (box{47, 7, 40, 47}));
    EXPECT_EQ(seen_origin.x, 50);
    EXPECT_EQ(seen_origin.y, 8);
    EXPECT_EQ(seen_available.w, 286);  // the parent's inner width: 3 + 4 + 279
    EXPECT_EQ(seen_available.h, 986);
    EXPECT_EQ(f.b(img), (box{87, 7, 20, 20}));
}

TEST(Layout, TextContentSizeWithRealFont) {
    font_face roboto;
    memset(&roboto, 0, sizeof(roboto));
    ASSERT_EQ(font_load(&roboto, VZ_BUILD_DIR "/fonts/roboto-medium.ttf"), 1);

    fixture f;
    auto P = f.add(0, "w:80.9");  // "80.9" reads as the terms 80 and 9: 89 pixels
    auto label = f.add(P, "padding:ud 5 lr 10");
    auto bare = f.add(P, "padding:udlr 3, solo");  // no text buffer: (0, 0)
    const char *words = "Hello world again";
    sui_node &n = f.node(label);
    n.font = &roboto;
    n.font_size = 14;
    n.line_spacing = 1.2f;
    n.text = textinput_new((int32_t)strlen(words));
    mfstr_add_to_end_cstr(&n.text.content, words);
    n.content_size = ui_text_content_size_function;
    f.node(bare).content_size = ui_text_content_size_function;
    f.node(bare).font = &roboto;
    sui_refresh(&f.t);

    sui_node &m = f.node(label);
    text_extent wrapped = text_get_textinput_physical_size(&roboto, 14, 1.2f, 0, 89, &m.text);
    text_extent single = text_get_textinput_physical_size(&roboto, 14, 1.2f, 0, 0, &m.text);
    ASSERT_GT(single.w, 89);  // the text needs wrapping at this width
    EXPECT_GT(wrapped.h, single.h);
    EXPECT_EQ(m.w, wrapped.w + 20 < 89 ? wrapped.w + 20 : 89);
    EXPECT_EQ(m.h, wrapped.h + 10);
    EXPECT_EQ(f.b(bare), (box{0, m.h, 6, 6}));
    font_free(&roboto);
}

}  // namespace
