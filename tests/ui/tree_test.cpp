// Node tree: pre-order storage and counts, ids, insertion, lookup, the node-type table, and the
// style applier with every key's value grammar.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "ui/tree.h"

namespace {

// Checks depth, child_count and descendant_count of the subtree at i against the array's shape;
// returns the index after the subtree.
int check_subtree(sui_tree &t, int i) {
    sui_node &n = *sui_node_at(&t, i);
    int end = i + n.descendant_count + 1;
    EXPECT_LE(end, t.nodes.count) << "subtree of " << i << " runs past the array";
    int children = 0, c = i + 1;
    while (c < end) {
        EXPECT_EQ(sui_node_at(&t, c)->depth, n.depth + 1) << "node " << c;
        c = check_subtree(t, c);
        children++;
    }
    EXPECT_EQ(c, end) << "children of " << i << " overrun its subtree";
    EXPECT_EQ(children, n.child_count) << "node " << i;
    return end;
}

void check_tree(sui_tree &t) {
    ASSERT_GE(t.nodes.count, 1);
    EXPECT_EQ(sui_node_at(&t, 0)->depth, 0);
    EXPECT_EQ(check_subtree(t, 0), t.nodes.count);
}

// Ids in array order.
std::vector<uint64_t> ids(sui_tree &t) {
    std::vector<uint64_t> v;
    for (int i = 0; i < t.nodes.count; i++) v.push_back(sui_node_at(&t, i)->id);
    return v;
}

TEST(Tree, NewTreeAndAppending) {
    sui_tree t = sui_new(920, 740);
    ASSERT_EQ(t.nodes.count, 1);
    EXPECT_GE(t.nodes.capacity, 64);
    EXPECT_EQ(t.next_id, 1u);
    sui_node *root = sui_get_root(&t);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->id, 0u);
    EXPECT_EQ(root->style_w, 920);
    EXPECT_EQ(root->style_h, 740);

    sui_node *n1 = sui_add_node(&t, 0, -1, nullptr);
    ASSERT_NE(n1, nullptr);
    EXPECT_EQ(n1->id, 1u);
    EXPECT_EQ(n1->depth, 1);
    EXPECT_EQ(sui_node_at(&t, 0)->child_count, 1);
    EXPECT_EQ(sui_node_at(&t, 0)->descendant_count, 1);

    sui_add_node(&t, 1, -1, nullptr);  // grandchild 2 under 1
    sui_add_node(&t, 0, -1, nullptr);  // 3: after the whole subtree of 1
    sui_add_node(&t, 2, 99, nullptr);  // 4 under 2: an index past the children appends
    sui_add_node(&t, 1, -1, nullptr);  // 5: second child of 1, after 2's subtree

    struct row {
        uint64_t id;
        int depth, children, descendants;
    } expected[] = {
        {0, 0, 2, 5}, {1, 1, 2, 3}, {2, 2, 1, 1}, {4, 3, 0, 0}, {5, 2, 0, 0}, {3, 1, 0, 0},
    };
    ASSERT_EQ(t.nodes.count, 6);
    for (int i = 0; i < 6; i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(sui_node_at(&t, i)->id, expected[i].id);
        EXPECT_EQ(sui_node_at(&t, i)->depth, expected[i].depth);
        EXPECT_EQ(sui_node_at(&t, i)->child_count, expected[i].children);
        EXPECT_EQ(sui_node_at(&t, i)->descendant_count, expected[i].descendants);
    }
    check_tree(t);
    EXPECT_EQ(t.next_id, 6u);

    sui_resize(&t, 640, 480);
    EXPECT_EQ(sui_get_root(&t)->style_w, 640);
    EXPECT_EQ(sui_get_root(&t)->style_h, 480);
    sui_free(&t);
    EXPECT_EQ(sui_get_root(&t), nullptr);
    sui_resize(&t, 1, 1);  // no root: nothing
}

TEST(Tree, InsertAtChildIndexKeepsPreOrder) {
    // Root children a(1) [a1(2), a2(3)], b(4), c(5); b has child b1(6).
    sui_tree t = sui_new(100, 100);
    sui_add_node(&t, 0, -1, nullptr);
    sui_add_node(&t, 1, -1, nullptr);
    sui_add_node(&t, 1, -1, nullptr);
    sui_add_node(&t, 0, -1, nullptr);
    sui_add_node(&t, 0, -1, nullptr);
    sui_add_node(&t, 4, -1, nullptr);
    ASSERT_EQ(ids(t), (std::vector<uint64_t>{0, 1, 2, 3, 4, 6, 5}));
    EXPECT_EQ(sui_find_absolute_offset_to_child(&t, 0, 0), 1);
    EXPECT_EQ(sui_find_absolute_offset_to_child(&t, 0, 1), 4);
    EXPECT_EQ(sui_find_absolute_offset_to_child(&t, 0, 2), 6);
    EXPECT_EQ(sui_find_absolute_offset_to_child(&t, 0, 3), -1);
    EXPECT_EQ(sui_find_absolute_offset_to_child(&t, 0, -1), -1);
    EXPECT_EQ(sui_find_absolute_offset_to_child(&t, 3, 0), -1);

    struct row {
        uint64_t parent;
        int child_index;
        std::vector<uint64_t> order;
    } rows[] = {
        // Becomes the root's second child: in front of b, after a's whole subtree.
        {0, 1, {0, 1, 2, 3, 7, 4, 6, 5}},
        // First child of the root.
        {0, 0, {0, 8, 1, 2, 3, 7, 4, 6, 5}},
        // Between a1 and a2.
        {1, 1, {0, 8, 1, 2, 9, 3, 7, 4, 6, 5}},
        // Index equal to the child count appends after a2.
        {1, 3, {0, 8, 1, 2, 9, 3, 10, 7, 4, 6, 5}},
        // First child of a childless node with index 0: appended.
        {5, 0, {0, 8, 1, 2, 9, 3, 10, 7, 4, 6, 5, 11}},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.order.back());
        sui_node *n = sui_add_node(&t, r.parent, r.child_index, "w:7");
        ASSERT_NE(n, nullptr);
        EXPECT_EQ(n->style_w, 7);  // the returned pointer is the inserted node
        EXPECT_EQ(ids(t), r.order);
        check_tree(t);
    }
    EXPECT_EQ(sui_node_at(&t, 0)->child_count, 5);
    EXPECT_EQ(sui_find_node_by_id(&t, 1)->child_count, 4);
    sui_free(&t);
}

TEST(Tree, IdsAndLookup) {
    constexpr sui_node_id SRCHPATH = 0xC854415048435253ull;
    static_assert(sui_text_id("SRCHPATH") == SRCHPATH);
    static_assert(sui_text_id("BGEN2ALL") == 0xCC4C41324E454742ull);

    sui_tree t = sui_new(100, 100);
    sui_add_node(&t, 0, -1, nullptr);  // id 1
    sui_node *n = sui_add_node(&t, 0, -1, "id:SRCHPATH");
    EXPECT_EQ(n->id, SRCHPATH);
    n = sui_add_node(&t, 0, -1, nullptr);
    EXPECT_EQ(n->id, 3u);  // creation still advanced next_id

    EXPECT_EQ(sui_find_node_index_by_id(&t, SRCHPATH), 2);
    EXPECT_EQ(sui_find_node_by_id(&t, SRCHPATH), sui_node_at(&t, 2));
    EXPECT_EQ(sui_find_node_by_id(&t, 2), nullptr);  // its numeric id is gone
    EXPECT_EQ(sui_find_node_index_by_id(&t, 2), -1);
    EXPECT_EQ(sui_find_node_by_id(&t, 77), nullptr);

    // A child under a textual id, and duplicates: the first in array order wins.
    sui_add_node(&t, SRCHPATH, -1, "id:SRCHPATH");
    EXPECT_EQ(sui_find_node_index_by_id(&t, SRCHPATH), 2);
    EXPECT_EQ(sui_node_at(&t, 2)->child_count, 1);

    struct row {
        const char *style;
        sui_node_id id;
    } rows[] = {
        {"id:BGEN2ALL", 0xCC4C41324E454742ull},
        {"id:ABCDEFGHIJ", sui_text_id("ABCDEFGH")},  // only the first eight bytes count
        {"id:AB", 0x8000000000004241ull},            // shorter: upper bytes zero
        {"id", 8},                                   // no value: the numeric id stays
    };
    for (const row &r : rows) {
        sui_node *m = sui_add_node(&t, 0, -1, r.style);
        EXPECT_EQ(m->id, r.id) << r.style;
    }
    sui_free(&t);
}

TEST(Tree, MissingParentChangesNothing) {
    sui_tree t = sui_new(100, 100);
    sui_add_node(&t, 0, -1, nullptr);
    testing::internal::CaptureStdout();
    sui_node *n = sui_add_node(&t, sui_text_id("SRCHPATH"), -1, "w:5");
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(n, nullptr);
    EXPECT_EQ(t.nodes.count, 2);
    EXPECT_EQ(t.next_id, 2u);
    EXPECT_EQ(sui_node_at(&t, 0)->descendant_count, 1);
    const std::string head = "* ERROR:sui_add_node:";
    ASSERT_EQ(out.compare(0, head.size(), head), 0) << out;
    size_t stars = out.find(" * ");
    ASSERT_NE(stars, std::string::npos);
    EXPECT_GT(stars, head.size());  // a line number
    EXPECT_EQ(out.substr(stars), " * Could not find parent node -4011509555014708653 for new node!\n");
    sui_free(&t);
}

TEST(Tree, NodeTypes) {
    struct row {
        const char *name;
        int code;
    } rows[] = {
        {"text", SUI_TYPE_TEXT},
        {"image", SUI_TYPE_IMAGE},
        {"textinput", SUI_TYPE_TEXTINPUT},
        {"button", SUI_TYPE_BUTTON},
        {"checkbox", SUI_TYPE_CHECKBOX},
        {"dropdownlist", SUI_TYPE_DROPDOWNLIST},
        {"Text", 0},
        {"tex", 0},
        {"texts", 0},
        {"slider", 0},
        {"", 0},
    };
    for (const row &r : rows) EXPECT_EQ(sui_get_node_type_by_name(r.name, (int)strlen(r.name)), r.code) << r.name;
    // The length decides, not a NUL: "textinput" cut to four bytes is "text".
    EXPECT_EQ(sui_get_node_type_by_name("textinput", 4), SUI_TYPE_TEXT);

    sui_register_node_type(42, "slider");
    sui_register_node_type(43, "text");    // shadowed by the built-in name
    sui_register_node_type(44, "slider");  // shadowed by the earlier registration
    EXPECT_EQ(sui_node_types.count, 3);
    EXPECT_GE(sui_node_types.capacity, 16);
    EXPECT_EQ(sui_get_node_type_by_name("slider", 6), 42);
    EXPECT_EQ(sui_get_node_type_by_name("text", 4), SUI_TYPE_TEXT);

    sui_node node = {};
    sui_set_node_style(&node, "type:slider");
    EXPECT_EQ(node.type, 42);
    sui_set_node_style(&node, "type:textinput");
    EXPECT_EQ(node.type, SUI_TYPE_TEXTINPUT);
    sui_set_node_style(&node, "type:nosuchtype");
    EXPECT_EQ(node.type, 0);
    sui_free_node_types();
    EXPECT_EQ(sui_get_node_type_by_name("slider", 6), 0);
}

// One style string applied to a new node, then one property compared.
struct style_row {
    const char *style;
    std::function<double(const sui_node &)> get;
    double expected;
};

TEST(Tree, StyleKeys) {
    auto W = [](const sui_node &n) { return n.style_w; };
    auto WF = [](const sui_node &n) { return n.style_w_frac; };
    auto H = [](const sui_node &n) { return n.style_h; };
    auto HF = [](const sui_node &n) { return n.style_h_frac; };
    auto X = [](const sui_node &n) { return n.style_x; };
    auto XF = [](const sui_node &n) { return n.style_x_frac; };
    auto Y = [](const sui_node &n) { return n.style_y; };
    auto P = [](int s) { return [s](const sui_node &n) { return (double)n.padding[s]; }; };
    auto M = [](int s) { return [s](const sui_node &n) { return (double)n.margin[s]; }; };
    auto FILL = [](const sui_node &n) { return (double)n.fill; };
    auto STROKEFILL = [](const sui_node &n) { return (double)n.stroke_fill; };
    auto STROKE = [](const sui_node &n) { return (double)n.stroke_size; };
    auto FLAGS = [](const sui_node &n) { return (double)n.flags; };

    style_row rows[] = {
        // Size expressions.
        {"w:100% - 122", WF, 1.0},
        {"w:100% - 122", W, -122},
        {"w:150", W, 150},
        {"w:150", WF, 0},
        {"w:100% - 500", W, -500},
        {"h:50%-10", HF, 0.5},
        {"h:50%-10", H, -10},
        {"x:10px + 5", X, 15},
        {"x:10px + 5", XF, 0},
        {"y:-5", Y, -5},
        {"y:1.5", Y, 6},   // whole numbers only: the terms 1 and 5
        {"w:1 2", W, 12},  // spaces inside a number are skipped
        {"w:20 %", WF, 0.2f},
        {"w:5p", W, 5},  // "p" without "x" is skipped
        {"w:--3", W, -3},
        {"w:-+3", W, 3},
        {"w:100%, w:150", WF, 1.0},
        {"w:100%, w:150", W, 150},  // all digits keeps the fraction
        {"w:50%, w:25%", WF, 0.75},
        {"w:10, w:+5", W, 15},       // terms add to what is there
        {"w", W, 0},                 // no value: nothing
        {"w:100, w:\"\"", W, 0},     // an empty value has no byte that is not a digit: 0 pixels
        {"w:50%, w:\"\"", WF, 0.5},  // ... and the fraction stays
        // Side lists.
        {"padding:udlr 16", P(SUI_UP), 16},
        {"padding:udlr 16", P(SUI_RIGHT), 16},
        {"padding:16", P(SUI_DOWN), 16},
        {"padding:16", P(SUI_LEFT), 16},
        {"padding:ud 5 lr 10", P(SUI_UP), 5},
        {"padding:ud 5 lr 10", P(SUI_DOWN), 5},
        {"padding:ud 5 lr 10", P(SUI_LEFT), 10},
        {"padding:ud 5 lr 10", P(SUI_RIGHT), 10},
        {"padding:u 2 d 5 lr 10", P(SUI_UP), 2},
        {"padding:u 2 d 5 lr 10", P(SUI_DOWN), 5},
        {"padding:u 2 d 5 lr 10", P(SUI_LEFT), 10},
        {"margin:l 10 r 2", M(SUI_LEFT), 10},
        {"margin:l 10 r 2", M(SUI_RIGHT), 2},
        {"margin:l 10 r 2", M(SUI_UP), 0},
        {"margin:r 2", M(SUI_RIGHT), 2},
        {"margin:r 2", M(SUI_UP), 0},
        {"margin:r 2", M(SUI_DOWN), 0},
        {"margin:r 2", M(SUI_LEFT), 0},
        {"margin:udlr 3, margin:lr 5", M(SUI_UP), 3},
        {"margin:udlr 3, margin:lr 5", M(SUI_LEFT), 5},
        {"margin:d 4 + 6", M(SUI_DOWN), 6},  // the selection stays for the next number
        {"margin:l -4", M(SUI_LEFT), -4},
        {"margin:-3", M(SUI_RIGHT), -3},
        {"padding:l 1 2", P(SUI_LEFT), 12},
        // Colours; black is distinct from no fill.
        {"w:1", FILL, 0},
        {"fill:rgb 45 45 45", FILL, 0xFF2D2D2D},
        {"fill:rgb 0 0 0", FILL, 0xFF000000},
        {"strokefill:rgb 60 60 60", STROKEFILL, 0xFF3C3C3C},
        {"strokefill:rgb 60 60 60", FILL, 0},
        {"fill:rgb 255 128 1", FILL, 0xFFFF8001},
        {"fill:rgb 45", FILL, 0xFF2D0000},        // missing numbers are 0
        {"fill:rgb 300 -2 7", FILL, 0xFFFF0007},  // components stay within 0..255: always opaque
        {"fill:xgb 10 20", FILL, 0xFF000A14},     // red not named: takes no number
        {"fill", FILL, 0},
        // Integers and flags.
        {"strokesize:1", STROKE, 1},
        {"strokesize:-2", STROKE, -2},
        {"strokesize:1 0px", STROKE, 10},
        {"solo", FLAGS, SUI_FLAG_SOLO},
        {"solo:yes", FLAGS, SUI_FLAG_SOLO},
        {"stretch:r", FLAGS, SUI_FLAG_STRETCH_ROW},
        {"stretch:wr", FLAGS, SUI_FLAG_STRETCH_ROW},
        {"stretch:xwyh", FLAGS, 0},
        {"stretch", FLAGS, 0},
        {"solo, stretch:r", FLAGS, SUI_FLAG_SOLO | SUI_FLAG_STRETCH_ROW},
        // Unknown keys are ignored; keys are case-sensitive; a syntax error stops the string.
        {"colour:red, w:5", W, 5},
        {"W:5", W, 0},
        {"w:10, h:5:6, solo", W, 10},
        {"w:10, h:5:6, solo", H, 0},
        {"w:10, h:5:6, solo", FLAGS, 0},
    };
    for (const style_row &r : rows) {
        sui_node node = {};
        testing::internal::CaptureStdout();
        sui_set_node_style(&node, r.style);
        testing::internal::GetCapturedStdout();
        EXPECT_DOUBLE_EQ(r.get(node), r.expected) << r.style;
    }
}

TEST(Tree, SoloTouchesNothingElse) {
    sui_node node, expected;
    memset(&node, 0, sizeof(node));
    memset(&expected, 0, sizeof(expected));
    sui_set_node_style(&node, "solo");
    expected.flags = SUI_FLAG_SOLO;
    EXPECT_EQ(memcmp(&node, &expected, sizeof(node)), 0);
}

TEST(Tree, StyleErrorIsReportedAndEarlierEntriesStay) {
    sui_tree t = sui_new(100, 100);
    testing::internal::CaptureStdout();
    sui_node *n = sui_add_node(&t, 0, -1, "id:SRCHPATH, w:40, fill:rgb 1 2 3:4, solo");
    std::string out = testing::internal::GetCapturedStdout();
    ASSERT_NE(n, nullptr);  // created all the same
    EXPECT_EQ(n->id, sui_text_id("SRCHPATH"));
    EXPECT_EQ(n->style_w, 40);
    EXPECT_EQ(n->fill, 0u);
    EXPECT_EQ(n->flags, 0);
    EXPECT_NE(out.find("Wss PARSE ERROR: expected end of value marker"), std::string::npos) << out;
    sui_free(&t);
}

}  // namespace
