// The export's status screen on a real window (under its own Xvfb): the editor is dimmed and
// each step's message is drawn in a box of the window width minus 80, at most 800, centred.
#include "state_fixture.h"

#include <algorithm>
#include <vector>

#include "app/editor/export_screen.h"
#include "app/frame.h"
#include "app/startup.h"
#include "app/tasks/export.h"
#include "graphics/font.h"
#include "window/window.h"

using namespace media_test;

namespace {

struct Span {
    int32_t min_x = 1 << 30, max_x = -1;
};

// Columns holding bright (text) pixels in the rows y0 .. y1.
Span bright_columns(const image &img, int32_t y0, int32_t y1) {
    Span s;
    for (int32_t y = y0; y < y1 && y < img.h; y++)
        for (int32_t x = 0; x < img.w; x++) {
            uint32_t g = (img.pixels[y * img.w + x] >> 8) & 0xFF;
            if (g > 120) {
                if (x < s.min_x) s.min_x = x;
                if (x > s.max_x) s.max_x = x;
            }
        }
    return s;
}

TEST(ExportStatus, DimmedScreenWithBothMessages) {
    std::string dir = make_temp_dir();
    init_state_in(dir);
    build_screen();
    ASSERT_EQ(font_load(&font, VZ_BUILD_DIR "/fonts/roboto-medium.ttf"), 1);
    // Step 1 writes one frame, so step 2 runs after it.
    std::string frames_step = std::string("sh -c ': > \"$0\"frame_0001.png' \"") + frames_path.data + "\"";
    ui_set_text_to_node(UI_NODE_ID_CMDDDDD1, 1, frames_step.c_str());
    ui_set_text_to_node(UI_NODE_ID_CMDDDDD2, 1, "true");

    struct Case {
        int32_t w, box_x, box_w;
    } cases[] = {{600, 40, 520}, {1200, 200, 800}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.w);
        win_w = c.w, win_h = 200;
        main_window = window_open(win_w, win_h, "status", 0);
        ASSERT_NE(main_window, nullptr);
        window_init_graphics_software(main_window);
        image &fb = main_window->frame_buffer;
        image_clear_with_color(&fb, 0xFF000000);

        captured_stdout([] { save_video_gif(1, 1); });

        // Away from the text: dark grey at alpha 200 over black.
        uint32_t px = fb.pixels[(win_h - 5) * fb.w + 5];
        for (int shift : {0, 8, 16}) {
            EXPECT_NEAR((int)((px >> shift) & 0xFF), 0x1A * 200 / 255, 1) << std::hex << px;
        }
        Span first = bright_columns(fb, 40, 58), second = bright_columns(fb, 60, 78);
        EXPECT_GE(first.min_x, c.box_x);
        EXPECT_LT(first.min_x, c.box_x + 10);
        EXPECT_GE(second.min_x, c.box_x);
        EXPECT_LT(second.min_x, c.box_x + 10);
        EXPECT_LT(second.max_x, c.box_x + c.box_w);
        EXPECT_EQ(bright_columns(fb, 0, 38).max_x, -1);  // nothing above the first line

        platform_window *w = main_window;
        main_window = nullptr;
        w->flags &= ~WINDOW_FLAG_OPEN;
    }
    win_w = 920, win_h = 740;
    font_free(&font);
    free_screen();
    remove_tree(dir);
}

// A failure whose line wraps: the hint below it starts below its last line, however many lines it
// takes (the hint's rows hold only the hint's dim colour, none of the outcome's white).
TEST(ExportStatus, LongOutcomeWrapsAboveTheHint) {
    std::string dir = make_temp_dir();
    init_state_in(dir);
    build_screen();
    ASSERT_EQ(font_load(&font, VZ_BUILD_DIR "/fonts/roboto-medium.ttf"), 1);
    std::string words;
    for (int i = 0; i < 40; i++) words += "word" + std::to_string(i) + " ";
    ui_set_text_to_node(UI_NODE_ID_CMDDDDD1, 1, "true");
    ui_set_text_to_node(UI_NODE_ID_CMDDDDD2, 1, ("sh -c \"echo " + words + "; exit 3\" '" + dir + "out.gif'").c_str());
    win_w = 600, win_h = 300;
    main_window = window_open(win_w, win_h, "status", 0);
    ASSERT_NE(main_window, nullptr);
    window_init_graphics_software(main_window);
    image &fb = main_window->frame_buffer;
    captured_stdout([] { save_video_gif(0, 1); });
    ASSERT_NE(std::string(export_last_summary().outcome).find("word39"), std::string::npos);
    export_draw_status(&fb);

    auto row_max = [&](int32_t y) {
        uint32_t most = 0;
        for (int32_t x = 0; x < fb.w; x++) most = std::max(most, (fb.pixels[y * fb.w + x] >> 8) & 0xFFu);
        return most;
    };
    // Blocks of rows with text, from the outcome's first line down.
    std::vector<std::pair<int32_t, int32_t>> blocks;
    for (int32_t y = 100; y < fb.h; y++) {
        if (row_max(y) <= 120) continue;
        if (!blocks.empty() && blocks.back().second >= y - 1) blocks.back().second = y;
        else blocks.push_back({y, y});
    }
    ASSERT_GE(blocks.size(), 4u);  // three or more lines of the outcome, then the hint
    auto hint = blocks.back();
    for (int32_t y = hint.first; y <= hint.second; y++) EXPECT_LE(row_max(y), 0x9Au + 2) << y;
    int32_t white_rows = 0;
    for (auto &b : blocks)
        for (int32_t y = b.first; y <= b.second; y++) white_rows += row_max(y) > 0xF0;
    EXPECT_GT(white_rows, 0);

    platform_window *w = main_window;
    main_window = nullptr;
    w->flags &= ~WINDOW_FLAG_OPEN;
    win_w = 920, win_h = 740;
    font_free(&font);
    free_screen();
    remove_tree(dir);
}

}  // namespace

extern "C" const char *__lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }
