// The editor's node tree: shape, ids, fonts, first texts, node text access with the focus rule,
// and a layout of the whole editor at 920 x 740 with the real fonts.
#include <gtest/gtest.h>

#include <string>

#include "app/editor/draw.h"
#include "app/editor/screen.h"
#include "app/frame.h"
#include "app/model/paths.h"
#include "app/model/route_table.h"
#include "app/model/settings.h"
#include "app/model/state.h"
#include "app/model/time_text.h"
#include "app/startup.h"
#include "graphics/font.h"
#include "platform/input.h"
#include "screen_nodes.h"
#include "ui/layout.h"
#include "window/window.h"

namespace {

sui_node *node(int i) { return sui_node_at(&ui, i); }

// The group box whose title is `title` (the frame holding the title and the content).
sui_node *group_box(const char *title) { return parent_of(node_with_text(title)); }

// Throws the old tree away and builds a fresh one at 920 x 740. It returns void because the ASSERT
// macros can only leave a void function. A font that fails to load ends the build before the tree
// is touched, and since `fonts_loaded` is then still false, the next call tries again.
void build_screen() {
    static bool fonts_loaded = false;
    if (!fonts_loaded) {
        ASSERT_EQ(font_load(&font, VZ_BUILD_DIR "/fonts/roboto-medium.ttf"), 1);
        ASSERT_EQ(font_load(&font_mono, VZ_BUILD_DIR "/fonts/sourcecodepro-semibold.otf"), 1);
        fonts_loaded = true;
    }
    // The tree is a global that outlives a test, so the one built before is freed here, not at the
    // end of the test that used it.
    if (ui.nodes.data) sui_free(&ui);
    // The focus is a plain pointer into the tree just freed; left as it was, it would dangle and
    // the focus rule would compare against a dead node.
    ui_node_with_focus = nullptr;
    ui = sui_new(920, 740);
    ui_init_id_variables();
    ui_init_nodes();
}

// Gives each test its own fresh tree, so a test may add nodes, change texts or move the focus
// freely. Only the tree and the focus are reset: settings, window size and `refresh_ui` keep what
// an earlier test left, so a test that depends on them sets them itself.
class Screen : public ::testing::Test {
protected:
    void SetUp() override { build_screen(); }
};

// Pins the tree's shape. The count of 162 includes the root, hence 161 descendants. A node added
// to or removed from the editor changes both numbers and the indices in the table below.
TEST_F(Screen, TreeHasAllNodesAndTheGlobalsFindTheirNodes) {
    ASSERT_EQ(ui.nodes.count, 162);
    EXPECT_EQ(sui_get_root(&ui)->descendant_count, 161);
    ASSERT_NE(node_with_id("BGEN2ALL"), nullptr);
    // An id is the eight characters as bytes, the first one lowest, with the top bit set: B is
    // 0x42 and ends up last in the number, while the final L, 0x4C, becomes 0xCC at the front.
    EXPECT_EQ(node_with_id("BGEN2ALL")->id, 0xCC4C41324E454742ull);
    // The variable's name and the node's text differ here: UI_NODE_ID_BGEN3ALL holds the id made
    // from "BGEN2ALL", so looking the node up by text needs the 2.
    EXPECT_EQ(UI_NODE_ID_BGEN3ALL, 0xCC4C41324E454742ull);
    EXPECT_EQ(UI_NODE_ID_SRCHPATH, 0xC854415048435253ull);
    sui_node *windows = node_with_id("WINDOWSS");
    ASSERT_NE(windows, nullptr);
    EXPECT_EQ(parent_of(windows), sui_get_root(&ui));

    // Index is the position in tree order, with the root at 0. A node inserted early in the editor
    // shifts the index of all that follow it, so expect to renumber the rows from that point on.
    struct {
        sui_node_id id;
        int index;
    } table[] = {
        {UI_NODE_ID_SRCHPATH, 3},   {UI_NODE_ID_BSRCBRWS, 4},   {UI_NODE_ID_SHOWTIPS, 5},   {UI_NODE_ID_VIDEOPRV, 6},
        {UI_NODE_ID_SEEKBARR, 8},   {UI_NODE_ID_ARRKLOOP, 11},  {UI_NODE_ID_SEEKTIME, 12},  {UI_NODE_ID_TIMESTRT, 21},
        {UI_NODE_ID_BSETSTRT, 22},  {UI_NODE_ID_TIMEENDD, 25},  {UI_NODE_ID_BSETENDD, 26},  {UI_NODE_ID_TIMEDURA, 29},
        {UI_NODE_ID_GOOOSTRT, 31},  {UI_NODE_ID_GOOOENDD, 32},  {UI_NODE_ID_CROPPOSX, 38},  {UI_NODE_ID_CROPSIZW, 40},
        {UI_NODE_ID_CROPPOSY, 43},  {UI_NODE_ID_CROPSIZH, 45},  {UI_NODE_ID_CROPOFFL, 48},  {UI_NODE_ID_CROPOFFR, 50},
        {UI_NODE_ID_CROPOFFU, 53},  {UI_NODE_ID_CROPOFFD, 55},  {UI_NODE_ID_CROPSIZE, 60},  {UI_NODE_ID_SCALEEEW, 63},
        {UI_NODE_ID_SCALEEEH, 66},  {UI_NODE_ID_BSCALEOR, 68},  {UI_NODE_ID_BSCALEMI, 69},  {UI_NODE_ID_BSCALEPL, 70},
        {UI_NODE_ID_FINLSIZE, 72},  {UI_NODE_ID_FPSOUTTT, 102}, {UI_NODE_ID_FPSINNNN, 103}, {UI_NODE_ID_ANIMSPED, 106},
        {UI_NODE_ID_GIFFUZZP, 110}, {UI_NODE_ID_GIFOPTCL, 114}, {UI_NODE_ID_OUTPPATH, 137}, {UI_NODE_ID_BOUT1DSK, 139},
        {UI_NODE_ID_BOUT2ZEZ, 140}, {UI_NODE_ID_BOUT3BRS, 141}, {UI_NODE_ID_OUTPNAME, 144}, {UI_NODE_ID_BOUTVNAM, 146},
        {UI_NODE_ID_BOUTOUTP, 147}, {UI_NODE_ID_BGEN1FRA, 156}, {UI_NODE_ID_BGEN2GIF, 157}, {UI_NODE_ID_BGEN3ALL, 158},
        {UI_NODE_ID_CMDDDDD1, 160}, {UI_NODE_ID_CMDDDDD2, 161}, {UI_NODE_ID_BPLAYSTR, 13},  {UI_NODE_ID_FITUNDER, 155},
    };
    // Guards the table itself: a row dropped by accident would otherwise just mean one check less.
    EXPECT_EQ(sizeof table / sizeof table[0], 48u);
    for (auto &row : table) EXPECT_EQ(sui_find_node_index_by_id(&ui, row.id), row.index) << row.index;

    // Depths of a few nodes: the group box frame, its title and content, a row, a field.
    sui_node *time_box = group_box("Time  |--|");
    ASSERT_NE(time_box, nullptr);
    sui_node *start = node_with_id("TIMESTRT");
    // Counting down from the root at 0: WINDOWSS is 1, the column 2, this frame 3, its title and
    // content 4, a row in the content 5 and a field in that row 6.
    EXPECT_EQ(time_box->depth, 3);  // in the column beside the Format group
    EXPECT_EQ(node_with_text("Time  |--|")->depth, 4);
    EXPECT_EQ(child_of(time_box, 1)->depth, 4);  // the content
    EXPECT_EQ(parent_of(start)->depth, 5);       // its row
    EXPECT_EQ(start->depth, 6);
    EXPECT_EQ(node_with_id("BOUT1DSK")->depth, 6);
    // The column (Time, Crop, Size, the captions), Format, Output location, the caption, two commands.
    EXPECT_EQ(windows->child_count, 6);
}

TEST_F(Screen, FontsSizesTypesAndFirstTexts) {
    int inputs = 0;
    for (int i = 1; i < ui.nodes.count; i++) {
        sui_node *n = node(i);
        // Nodes without text are the boxes and checkboxes; they must have no font at all, and the
        // text checks below do not apply to them.
        if (!n->text.content.data) {
            EXPECT_EQ(n->font, nullptr) << i;
            continue;
        }
        EXPECT_FLOAT_EQ(n->line_spacing, 1.2f) << i;
        EXPECT_EQ(n->content_size, ui_text_content_size_function) << i;
        EXPECT_EQ(n->text.selections.count, 0) << i;
        if (n->type == SUI_TYPE_TEXTINPUT) {
            inputs++;
            EXPECT_EQ(n->font, &font_mono) << i;
            EXPECT_FLOAT_EQ(n->font_size, 15.0f) << i;
        } else {
            // Together with the input branch above, this proves that no node of another type
            // carries text.
            EXPECT_TRUE(n->type == SUI_TYPE_TEXT || n->type == SUI_TYPE_BUTTON) << i;
            EXPECT_EQ(n->font, &font) << i;
            EXPECT_FLOAT_EQ(n->font_size, 14.0f) << i;
        }
    }
    EXPECT_EQ(inputs, 32);  // 21, the captions' 8, plays, quality and the size to fit under
    // Checkboxes hold no text, so the loop skipped them before looking at their type; it is
    // checked here instead.
    EXPECT_EQ(node_with_id("ARRKLOOP")->type, SUI_TYPE_CHECKBOX);
    EXPECT_EQ(node_with_id("GIFOPTCL")->type, SUI_TYPE_CHECKBOX);

    EXPECT_STREQ(ui_get_text_from_node(UI_NODE_ID_ANIMSPED), "100");
    EXPECT_STREQ(ui_get_text_from_node(UI_NODE_ID_CROPSIZE), "Cropped from\n- -> -");
    EXPECT_STREQ(ui_get_text_from_node(UI_NODE_ID_BOUTOUTP), "\"Output\"");
    // The scale boxes start empty; their numbers arrive only when the settings are pushed into the
    // screen.
    EXPECT_STREQ(ui_get_text_from_node(UI_NODE_ID_SCALEEEW), "");
    // The Format group box: its title, then in its content "File type" and the one file type.
    sui_node *format_box = group_box("Format  .zzz");
    ASSERT_NE(format_box, nullptr);
    EXPECT_STREQ(child_of(format_box, 0)->text.content.data, "Format  .zzz");
    sui_node *format = child_of(format_box, 1);
    EXPECT_STREQ(child_of(format, 0)->text.content.data, "File type");
    EXPECT_STREQ(child_of(format, 1)->text.content.data, "  Animated image (.gif)");
    EXPECT_STREQ(ui_get_text_from_node(UI_NODE_ID_BGEN3ALL), "1+2: Create gif");

    // Styles that the screen's colours come from.
    sui_node *source_row = parent_of(node_with_id("SRCHPATH"));
    sui_node *time_box = group_box("Time  |--|");
    // Two greys are shared: the source row's fill is the fill of a group box's content, and its
    // stroke is the fill of a group box's frame. Changing one of them alone breaks the match.
    EXPECT_EQ(source_row->fill, 0xff2d2d2du);
    EXPECT_EQ(source_row->stroke_fill, 0xff3c3c3cu);
    EXPECT_EQ(node_with_id("VIDEOPRV")->fill, 0xff000000u);
    EXPECT_EQ(time_box->fill, 0xff3c3c3cu);
    EXPECT_EQ(child_of(time_box, 1)->fill, 0xff2d2d2du);
}

// Only button and textinput survive as types of a text node; other types, and an empty style,
// become plain text. The font size follows the resulting type, so "type:checkbox" gets 14 and not
// 15.
TEST_F(Screen, TextNodeTypesAreNormalised) {
    struct {
        const char *style;
        int32_t type;
    } table[] = {
        {"type:checkbox", SUI_TYPE_TEXT}, {"type:image", SUI_TYPE_TEXT},          {"", SUI_TYPE_TEXT},
        {"type:button", SUI_TYPE_BUTTON}, {"type:textinput", SUI_TYPE_TEXTINPUT},
    };
    for (auto &row : table) {
        sui_node *n = ui_new_text_node(0, row.style, "x");
        EXPECT_EQ(n->type, row.type) << row.style;
        EXPECT_FLOAT_EQ(n->font_size, row.type == SUI_TYPE_TEXTINPUT ? 15.0f : 14.0f) << row.style;
    }
    // A group box is three nodes; its result is the content node's id.
    int before = ui.nodes.count;
    // The three nodes are the frame, the title and the content. The caller gets the content's id
    // because that is where further nodes go; the frame has to be reached through the content's
    // parent.
    sui_node_id content = ui_new_group_box(0, "Title");
    EXPECT_EQ(ui.nodes.count, before + 3);
    sui_node *box = parent_of(sui_find_node_by_id(&ui, content));
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(parent_of(box), sui_get_root(&ui));
    EXPECT_EQ(box->child_count, 2);
    EXPECT_STREQ(child_of(box, 0)->text.content.data, "Title");
    EXPECT_EQ(child_of(box, 1), sui_find_node_by_id(&ui, content));
    EXPECT_TRUE(child_of(box, 1)->flags & SUI_FLAG_SOLO);
}

// The second argument of `ui_set_text_to_node` is the force switch. With 0, a node that has the
// focus keeps its text, so an update does not overwrite what the user is typing; with 1, the text
// is replaced regardless.
TEST_F(Screen, SetTextKeepsTheFocusedInputUnlessForced) {
    sui_node *start = sui_find_node_by_id(&ui, UI_NODE_ID_TIMESTRT);
    // One selection with both ends at 3, a bare caret, so that a write that resets the selections
    // would show up below.
    textinput_reset_selections_to(&start->text, 3, 3);
    ui_node_with_focus = start;
    ui_set_text_to_node(UI_NODE_ID_TIMESTRT, 0, "00:00:01.500");
    EXPECT_STREQ(ui_get_text_from_node(UI_NODE_ID_TIMESTRT), "00:00:00.000");
    ui_set_text_to_node(UI_NODE_ID_TIMEENDD, 0, "00:00:02.000");  // not focused: replaced
    EXPECT_STREQ(ui_get_text_from_node(UI_NODE_ID_TIMEENDD), "00:00:02.000");
    // The new text has 47 characters against the 12 of the old one, so the write has to cope with
    // a text that outgrows what was there.
    ui_set_text_to_node(UI_NODE_ID_TIMESTRT, 1, "00:00:01.500 and a much longer text than before");
    EXPECT_STREQ(ui_get_text_from_node(UI_NODE_ID_TIMESTRT), "00:00:01.500 and a much longer text than before");
    ASSERT_EQ(start->text.selections.count, 1);  // selections are not touched
    EXPECT_EQ(textinput_selection_at(&start->text, 0)->caret, 3);
    // An empty text is a real value that clears the node, not a request to leave it alone.
    ui_set_text_to_node(UI_NODE_ID_TIMESTRT, 1, "");
    EXPECT_STREQ(ui_get_text_from_node(UI_NODE_ID_TIMESTRT), "");

    // Boxes and checkboxes have no text and ignore writes.
    ui_set_text_to_node(UI_NODE_ID_GIFOPTCL, 1, "ignored");
    ui_set_text_to_node(UI_NODE_ID_VIDEOPRV, 1, "ignored");
    // The node's own data stays null, yet `ui_get_text_from_node` answers "" for a node without
    // text, so its result can be used as a string in both cases.
    EXPECT_EQ(sui_find_node_by_id(&ui, UI_NODE_ID_GIFOPTCL)->text.content.data, nullptr);
    EXPECT_STREQ(ui_get_text_from_node(UI_NODE_ID_VIDEOPRV), "");
}

// Both the write and the read look for an id that no node has. Each prints one line and carries
// on, and the read still returns an empty string.
TEST_F(Screen, MissingNodeIsReportedAndTheProgramGoesOn) {
    testing::internal::CaptureStdout();
    ui_set_text_to_node(sui_text_id("NOSUCHID"), 1, "x");
    const char *text = ui_get_text_from_node(sui_text_id("NOSUCHID"));
    // The capture ends before the first check, so that only the output of the two calls is
    // compared.
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_STREQ(text, "");
    // The message shows the id as a signed number. The top bit of an id is set, so it comes out
    // negative, and the expected line must be built from the same signed value.
    long long id = (long long)sui_text_id("NOSUCHID");
    std::string line = "Can't find node!! " + std::to_string(id) + "\n";
    EXPECT_LT(id, 0);
    EXPECT_EQ(out, line + line);
}

TEST_F(Screen, SettingsArePushedIntoTheScreen) {
    program_paths_set("/tmp/vz-screen-test/vodirudez");
    state_init();
    // Set after `state_init` and before the push, because the push shows the state as it is at
    // that moment; the checkbox must then be checked.
    gif_remap_colors = true;
    push_settings_into_screen();
    // The tree starts with "Output" in capitals, so the lower-case name proves that the push
    // replaced the text.
    EXPECT_STREQ(ui_get_text_from_node(UI_NODE_ID_BOUTOUTP), "\"output\"");
    EXPECT_STREQ(ui_get_text_from_node(UI_NODE_ID_GIFFUZZP), "2");
    EXPECT_STREQ(ui_get_text_from_node(UI_NODE_ID_SCALEEEW), "500");
    EXPECT_STREQ(ui_get_text_from_node(UI_NODE_ID_SCALEEEH), "500");
    std::string path = ui_get_text_from_node(UI_NODE_ID_OUTPPATH);
    EXPECT_EQ(path, output_path.data);
    // Must stop the test on failure, since `back()` on an empty string is undefined.
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(path.back(), '/');
    EXPECT_TRUE(sui_find_node_by_id(&ui, UI_NODE_ID_GIFOPTCL)->flags & SUI_FLAG_CHECKED);

    // Pushed values are forced: a focused box gets them too.
    build_screen();
    gif_remap_colors = false;
    ui_set_text_to_node(UI_NODE_ID_GIFFUZZP, 1, "typed");
    // The rebuild cleared the focus and replaced the nodes, so the pointer is taken from the new
    // tree.
    ui_node_with_focus = sui_find_node_by_id(&ui, UI_NODE_ID_GIFFUZZP);
    push_settings_into_screen();
    EXPECT_STREQ(ui_get_text_from_node(UI_NODE_ID_GIFFUZZP), "2");
    EXPECT_FALSE(sui_find_node_by_id(&ui, UI_NODE_ID_GIFOPTCL)->flags & SUI_FLAG_CHECKED);
}

// The editor laid out as a frame would be: both passes, the preview sized to the window.
TEST_F(Screen, LayoutOfTheWholeEditorAt920x740) {
    input_init();
    static platform_window window;
    image_new(&window.frame_buffer, 920, 740);
    window.inner_w = 920;
    window.inner_h = 740;
    main_window = &window;
    win_w = 920;
    win_h = 740;
    // Requests a layout from the next `ui_draw`, which clears the flag once it is done. The tree
    // was already made at 920 x 740, so no resize is needed first.
    refresh_ui = true;
    get_new_thumb = false;
    ui_draw();
    EXPECT_FALSE(refresh_ui);

    // Worked out from the styles: one text line of font size s is 0.85 s high (14: 11.9, 15: 12.75);
    // every text here fits on one line at these widths.
    struct {
        const char *what;
        sui_node *n;
        // Positions count from the window's top left corner, not from the parent. The stacked
        // parts therefore add up: 32.75 + 81.17 = 113.92 for the seek bar, + 30 = 143.92 for the
        // loop row, + 24.9 = 168.82 for WINDOWSS, and + 571.18 = 740. In the command boxes, 15.3
        // is a 12.75 line times the 1.2 line spacing.
        float x, y, w, h;
        const char *why;
    } table[] = {
        {"source row", parent_of(node_with_id("SRCHPATH")), 0, 0, 890, 32.75f, "w 100% - 30; 5 + input 22.75 + 5"},
        {"SRCHPATH", node_with_id("SRCHPATH"), 58, 5, 752, 22.75f,
         "after Source (8 + 50); (890 - 16) - 122; 5 + 12.75 + 5"},
        {"BSRCBRWS", node_with_id("BSRCBRWS"), 812, 5, 70, 21.9f, "58 + 752 + right margin 2; 5 + 11.9 + 5"},
        {"SHOWTIPS", node_with_id("SHOWTIPS"), 890, 0, 30, 30, "fits exactly beside the source row"},
        {"VIDEOPRV", node_with_id("VIDEOPRV"), 0, 32.75f, 920, 81.17f, "solo; 740 - (32.75 + 54.9 + 571.18)"},
        {"SEEKBARR", node_with_id("SEEKBARR"), 0, 113.92f, 920, 30, "seek bar at the top of the seek area"},
        {"loop row", parent_of(node_with_id("ARRKLOOP")), 0, 143.92f, 920, 24.9f, "2 + 17.9 + 5"},
        {"WINDOWSS", node_with_id("WINDOWSS"), 0, 168.82f, 920, 571.18f, "ends at the window's bottom edge"},
        {"Time box", group_box("Time  |--|"), 16, 184.82f, 256, 159.05f, "first group box inside padding 16"},
        {"Output location box", group_box("Output location  ../"), 16, 458.8f, 882, 111.6f,
         "second line: 184.82 + the Format group's 257.98 + margin 16"},
        {"caption", node_with_text("Saving will execute the following commands:"), 16, 586.4f, 888, 11.9f,
         "458.8 + 111.6 + margin 16"},
        {"CMDDDDD1", node_with_id("CMDDDDD1"), 16, 603.3f, 888, 59.35f,
         "586.4 + 11.9 + margin 5; three lines: 8 + 12.75 + 2 x 15.3 + 8"},
        {"CMDDDDD2", node_with_id("CMDDDDD2"), 16, 664.65f, 888, 59.35f, "603.3 + 59.35 + margin 2"},
        {"BGEN2ALL", node_with_id("BGEN2ALL"), 631, 531.5f, 254, 25.9f,
         "solo below the two save buttons, as wide as both (125 + 2 + 127); 7 + 11.9 + 7"},
        {"BGEN2GIF", node_with_id("BGEN2GIF"), 758, 509.6f, 127, 21.9f,
         "as wide as its widest label on any route (\"2: Frames to webp\"), whatever it says now"},
        {"OUTPEXTN", node_with_id("OUTPEXTN"), 565, 509.6f, 46, 21.9f, "as wide as the widest extension (.webp)"},
    };
    for (auto &row : table) {
        ASSERT_NE(row.n, nullptr) << row.what;
        // The tolerance absorbs float rounding in the sums; a real change of a margin or padding
        // is far larger.
        EXPECT_NEAR(row.n->x, row.x, 0.01) << row.what << ": " << row.why;
        EXPECT_NEAR(row.n->y, row.y, 0.01) << row.what << ": " << row.why;
        EXPECT_NEAR(row.n->w, row.w, 0.01) << row.what << ": " << row.why;
        EXPECT_NEAR(row.n->h, row.h, 0.01) << row.what << ": " << row.why;
    }

    // Every node lies inside its parent (the nearest earlier node one level up).
    for (int i = 1; i < ui.nodes.count; i++) {
        sui_node *n = node(i);
        sui_node *parent = parent_of(n);
        // Needed only for the failure message, to tell which parent was overrun.
        int p = index_of(parent);
        EXPECT_GE(n->x, parent->x - 0.01) << i;
        EXPECT_GE(n->y, parent->y - 0.01) << i;
        EXPECT_LE(n->x + n->w, parent->x + parent->w + 0.01) << i << " in " << p;
        EXPECT_LE(n->y + n->h, parent->y + parent->h + 0.01) << i << " in " << p;
    }
    image_free(&window.frame_buffer);
    // The window's frame buffer is gone, so the global must not keep pointing at this window when
    // the next test runs.
    main_window = nullptr;
}

// The smallest window: every control inside it, the preview at its smallest height, and the
// controls' lines as in the default window; one step narrower they no longer fit that height.
TEST_F(Screen, MinimumWindowSizeKeepsEveryControlReachable) {
    input_init();
    int32_t w = 0, h = 0;
    ui_minimum_window_size(&w, &h);
    EXPECT_EQ(w, 920);
    // The 658.83 is the sum from the default layout, 32.75 + 54.9 + 571.18; rounded up to 659,
    // plus 80, it gives 739. With the controls at the same height, the preview keeps 80.17.
    EXPECT_EQ(h, 739);  // 658.83 for everything but the preview, rounded up, + 80
    // Measuring has to leave a layout requested. This is checked before the test sets the flag
    // itself below.
    EXPECT_TRUE(refresh_ui);

    static platform_window window;
    image_new(&window.frame_buffer, w, h);
    main_window = &window;
    win_w = w, win_h = h;
    // `build_screen` made the tree 740 high, so it has to be resized to the measured size before
    // the draw.
    sui_resize(&ui, (float)w, (float)h);
    refresh_ui = true;
    get_new_thumb = false;
    ui_draw();
    for (int i = 1; i < ui.nodes.count; i++) {
        sui_node *n = node(i);
        EXPECT_LE(n->x + n->w, (float)w + 0.01f) << i;
        EXPECT_LE(n->y + n->h, (float)h + 0.01f) << i;
        EXPECT_GE(n->x, 0.0f) << i;
    }
    sui_node *preview = sui_find_node_by_id(&ui, UI_NODE_ID_VIDEOPRV);
    EXPECT_GE(preview->h, (float)UI_PREVIEW_SMALLEST);
    // The buttons do not overlap each other.
    for (int i = 1; i < ui.nodes.count; i++)
        for (int j = i + 1; j < ui.nodes.count; j++) {
            sui_node *a = node(i), *b = node(j);
            if (a->type != SUI_TYPE_BUTTON || b->type != SUI_TYPE_BUTTON) continue;
            // Two rectangles are apart when one ends before the other begins on at least one axis.
            // The comparison is <= because touching edges are allowed: in the default window
            // BGEN2GIF ends at 509.6 + 21.9 = 531.5, exactly where BGEN2ALL begins.
            bool apart = a->x + a->w <= b->x || b->x + b->w <= a->x || a->y + a->h <= b->y || b->y + b->h <= a->y;
            EXPECT_TRUE(apart) << i << " and " << j;
        }
    image_free(&window.frame_buffer);
    main_window = nullptr;
}

}  // namespace
