// The layout file the end-to-end tests find the widgets by: written after the editor's layout
// pass only when VZ_LAYOUT_FILE names it, one line per node with its id and box, replaced whole.
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "app/editor/draw.h"
#include "app/editor/screen.h"
#include "app/model/paths.h"
#include "app/model/route_table.h"
#include "app/model/settings.h"
#include "app/model/state.h"
#include "app/model/time_text.h"
#include "graphics/font.h"
#include "screen_nodes.h"

namespace {

// A file that cannot be opened reads as an empty string, so a missing layout file shows up in the
// tests as zero lines.
std::string read_all(const std::string &path) {
    std::string text;
    if (FILE *f = fopen(path.c_str(), "rb")) {
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
        fclose(f);
    }
    return text;
}

// Only text ended by a newline counts as a line. Whatever follows the last newline is dropped, so
// a file cut off in mid-line comes out one line short.
std::vector<std::string> lines_of(const std::string &text) {
    std::vector<std::string> lines;
    size_t start = 0, end;
    while ((end = text.find('\n', start)) != std::string::npos) {
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

class LayoutFile : public ::testing::Test {
protected:
    std::string dir, path;
    void SetUp() override {
        char pattern[] = "/tmp/vz_layout_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        path = dir + "/layout.txt";
        // The fonts are globals that outlive a single test, so they are loaded once per process
        // and not for each fixture.
        static bool fonts_loaded = false;
        if (!fonts_loaded) {
            ASSERT_EQ(font_load(&font, VZ_BUILD_DIR "/fonts/roboto-medium.ttf"), 1);
            ASSERT_EQ(font_load(&font_mono, VZ_BUILD_DIR "/fonts/sourcecodepro-semibold.otf"), 1);
            fonts_loaded = true;
        }
        // The screen tree is global too. One left by an earlier test is freed before a new one
        // takes its place.
        if (ui.nodes.data) sui_free(&ui);
        ui = sui_new(920, 740);
        ui_init_id_variables();
        ui_init_nodes();
        // Kept equal to the size given to sui_new above; the tests expect these numbers in the
        // header line and in the root's box.
        win_w = 920;
        win_h = 740;
    }
    void TearDown() override {
        // The environment belongs to the whole process, so the variable must not carry over into
        // the next test.
        unsetenv("VZ_LAYOUT_FILE");
        (void)!system(("rm -rf '" + dir + "'").c_str());
    }
};

TEST_F(LayoutFile, EveryNodeWithItsIdBoxAndLabel) {
    setenv("VZ_LAYOUT_FILE", path.c_str(), 1);
    ui_layout_editor();
    std::vector<std::string> lines = lines_of(read_all(path));
    // One header line plus one line per node. It is an ASSERT because the lines are indexed below.
    ASSERT_EQ(lines.size(), (size_t)ui.nodes.count + 1);
    EXPECT_EQ(lines[0].substr(0, 7), "layout ");
    // The search starts at index 7, just past "layout ", and so finds the space after the pass
    // number. In "layout 5 920.00 740.00" that is index 8, which leaves " 920.00 740.00" whatever
    // the pass.
    EXPECT_EQ(lines[0].substr(lines[0].find(' ', 7)), " 920.00 740.00");
    EXPECT_EQ(lines[1], "#0 0 0 0.00 0.00 920.00 740.00");  // the root: numeric id, no type, no text

    // Each node's line, in tree order, says what the node holds after the layout.
    struct {
        sui_node *n;
        // The expected text holds a backslash and an n where a label breaks, since a real newline
        // would split the node's entry in two.
        std::string line;
    } table[] = {
        {node_with_id("SRCHPATH"), "SRCHPATH 3 2 58.00 5.00 752.00 22.75"},  // a text input: no text
        {node_with_id("BSRCBRWS"), "BSRCBRWS 4 2 812.00 5.00 70.00 21.89 Browse..."},
        {node_with_id("VIDEOPRV"), "VIDEOPRV 0 1 0.00 32.75 920.00 81.17"},
        {node_with_id("CROPSIZE"), "CROPSIZE 1 6 522.00 221.72 150.00 26.18 Cropped from\\n- -> -"},
        {node_with_text("Source"), "#2 1 2 8.00 5.00 50.00 21.89 Source"},
    };
    for (auto &row : table) {
        ASSERT_NE(row.n, nullptr) << row.line;
        EXPECT_EQ(lines[index_of(row.n) + 1], row.line);
    }
    EXPECT_EQ(access((path + ".part").c_str(), F_OK), -1) << "the part file is renamed into place";
}

TEST_F(LayoutFile, EachPassReplacesTheFileWhole) {
    setenv("VZ_LAYOUT_FILE", path.c_str(), 1);
    ui_layout_editor();
    std::string first = lines_of(read_all(path))[0];
    sui_resize(&ui, 700, 600);
    win_w = 700;
    win_h = 600;
    ui_layout_editor();
    std::vector<std::string> lines = lines_of(read_all(path));
    // Had the second pass appended to the file, the count would be about double.
    ASSERT_EQ(lines.size(), (size_t)ui.nodes.count + 1);
    EXPECT_EQ(lines[0].substr(lines[0].find(' ', 7)), " 700.00 600.00");
    // strtol stops at the space after the pass number. Only the difference is checked, so layouts
    // run by earlier tests do not matter.
    long pass_before = strtol(first.c_str() + 7, nullptr, 10), pass_now = strtol(lines[0].c_str() + 7, nullptr, 10);
    EXPECT_EQ(pass_now, pass_before + 1);
}

TEST_F(LayoutFile, NothingIsWrittenWithoutTheVariable) {
    unsetenv("VZ_LAYOUT_FILE");
    ui_layout_editor();
    setenv("VZ_LAYOUT_FILE", "", 1);
    ui_layout_editor();
    EXPECT_EQ(access(path.c_str(), F_OK), -1);
    // A file that cannot be written leaves nothing behind and changes nothing else.
    float preview_h = node_with_id("VIDEOPRV")->h;
    // The parent folders do not exist, so opening the file fails even for root, which permission
    // bits would not ensure.
    std::string unwritable = dir + "/no/such/folder/layout.txt";
    setenv("VZ_LAYOUT_FILE", unwritable.c_str(), 1);
    ui_layout_editor();
    EXPECT_EQ(access(unwritable.c_str(), F_OK), -1);
    EXPECT_EQ(node_with_id("VIDEOPRV")->h, preview_h);
}

}  // namespace
