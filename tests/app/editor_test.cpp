// Interaction and drawing of the editor on a window record of our own: the real listeners fed
// through the real input table, the real tree, layout, fonts and drawing into a frame buffer.
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "app/commands/commands.h"
#include "app/commands/preview.h"
#include "app/commands/routes.h"
#include "app/editor/draw.h"
#include "app/editor/export_screen.h"
#include "app/editor/interact.h"
#include "app/editor/notice.h"
#include "app/editor/preview.h"
#include "app/editor/readouts.h"
#include "app/editor/screen.h"
#include "app/frame.h"
#include "app/model/paths.h"
#include "app/model/route_table.h"
#include "app/model/settings.h"
#include "app/model/state.h"
#include "app/model/time_text.h"
#include "app/startup.h"
#include "app/tasks/export.h"
#include "app/tasks/magick_policy.h"
#include "app/tasks/thumb.h"
#include "graphics/font.h"
#include "graphics/image.h"
#include "platform/files.h"
#include "platform/input.h"
#include "platform/system.h"
#include "screen_nodes.h"
#include "window/window.h"

namespace {

platform_window window;

sui_node *node(sui_node_id id) { return sui_find_node_by_id(&ui, id); }
uint32_t pixel(int x, int y) { return window.frame_buffer.pixels[y * window.frame_buffer.w + x] & 0xffffff; }

// A grey level within one step (blending rounds).
bool grey_near(uint32_t rgb, int level) {
    for (int shift = 0; shift < 24; shift += 8) {
        int c = (int)((rgb >> shift) & 0xff);
        if (c < level - 1 || c > level + 1) return false;
    }
    return true;
}

void pointer(float x, float y) { input_moved(INPUT_MOUSE_POSITION, x, y); }

void press(float x, float y) {
    pointer(x, y);
    input_button_pressed(INPUT_MOUSE_LEFT, 1.0f);
    ti_mouse_event(INPUT_MOUSE_LEFT, EVENT_PRESSED);
}

void release(float x, float y) {
    pointer(x, y);
    input_button_lifted(INPUT_MOUSE_LEFT);
    ti_mouse_event(INPUT_MOUSE_LEFT, EVENT_LIFTED);
}

void click(float x, float y) {
    press(x, y);
    release(x, y);
}

// Clicks the middle of a node.
void click(sui_node_id id) {
    sui_node *n = node(id);
    click(n->x + n->w / 2, n->y + n->h / 2);
}

void hold(uint16_t key) { input_button_pressed(key, 1.0f); }
void let_go(uint16_t key) { input_button_lifted(key); }

void key(uint16_t k, uint8_t action = EVENT_PRESSED) {
    if (action != EVENT_LIFTED) input_button_pressed(k, 1.0f);
    ti_keyboard_event(k, action);
    if (action == EVENT_PRESSED) {
        input_button_lifted(k);
        ti_keyboard_event(k, EVENT_LIFTED);
    }
}

void type(const char *text) {
    for (const char *c = text; *c; c++) ti_text_input_event((uint8_t)*c);
}

// Replaces a text input's text the way a user does: click, Ctrl+A, type.
void set_box(sui_node_id id, const char *text) {
    click(id);
    hold(VK_CONTROL);
    key(VK_A);
    let_go(VK_CONTROL);
    type(text);
}

std::string text_of(sui_node_id id) { return ui_get_text_from_node(id); }

void set_string(mfstr *s, const char *text) { mfstr_assign_cstr(s, text); }

void draw() {
    get_new_thumb = false;  // the still is set by the tests; no extraction here
    main_stuff();
}

class Editor : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ASSERT_EQ(font_load(&font, VZ_BUILD_DIR "/fonts/roboto-medium.ttf"), 1);
        ASSERT_EQ(font_load(&font_mono, VZ_BUILD_DIR "/fonts/sourcecodepro-semibold.otf"), 1);
        input_init();
        folder_create("/tmp/vz-editor-test/");  // a program folder it may write to: output can go there
        program_paths_set("/tmp/vz-editor-test/vodirudez");
        state_init();
    }

    void SetUp() override {
        if (ui.nodes.data) sui_free(&ui);
        win_w = 920;
        win_h = 740;
        ui = sui_new(920, 740);
        ui_init_id_variables();
        ui_init_nodes();
        ui_node_with_focus = nullptr;
        mouse_drag_event = nullptr;
        screen_mode_set(SCREEN_EDITOR);
        arrow_keys_loop = gif_remap_colors = false;
        seek_at_mouse = -1.0;
        video.width = 432;
        video.height = 324;
        video.duration = 20000;
        video.fps = 25.0;
        crop = {0, 0, 432, 324};
        start_time = 0;
        end_time = 20000;
        seek_time = 0;
        output_size = {500, 500};
        image_free(&thumb_image);
        image_new(&thumb_image, 216, 162);
        image_clear_with_color(&thumb_image, 0xff808080);
        if (!window.frame_buffer.pixels) image_new(&window.frame_buffer, 920, 740);
        image_resize(&window.frame_buffer, 920, 740);
        window.inner_w = 920;
        window.inner_h = 740;
        main_window = &window;
        pointer(1, 1);
        notice_clear();
        refresh_ui = true;
        draw();
    }

    void TearDown() override {
        for (uint16_t k : {VK_SHIFT, VK_CONTROL}) let_go(k);
        if (input_list[INPUT_MOUSE_LEFT].value) release(1, 1);
        input_update_before_messages();
    }
};

// ---- Keys and seeking ----

TEST_F(Editor, KeysDoNothingBeforeTheFirstClick) {
    seek_time = 1000;
    key(VK_RIGHT);
    key(0x44);
    key(VK_TAB);
    EXPECT_EQ(seek_time, 1000);
    EXPECT_FALSE(debug_mode);
    EXPECT_EQ(ui_node_with_focus, nullptr);
}

TEST_F(Editor, ArrowKeySeekSteps) {
    struct {
        bool shift, ctrl;
        uint16_t k;
        int64_t from, to;
    } table[] = {
        {false, true, VK_RIGHT, 12345, 12350}, {true, false, VK_RIGHT, 12345, 12440},
        {true, true, VK_LEFT, 12345, 11340},   {false, false, VK_RIGHT, 12345, 12385},
        {false, false, VK_LEFT, 12345, 12305}, {true, false, VK_LEFT, 50, 0},
        {true, true, VK_RIGHT, 19500, 20000},
    };
    click(UI_NODE_ID_SEEKTIME);  // focus on a node that is no text input
    for (auto &row : table) {
        seek_time = row.from;
        if (row.shift) hold(VK_SHIFT);
        if (row.ctrl) hold(VK_CONTROL);
        key(row.k);
        let_go(VK_SHIFT);
        let_go(VK_CONTROL);
        EXPECT_EQ(seek_time, row.to) << row.from << (row.shift ? " shift" : "") << (row.ctrl ? " ctrl" : "");
    }
    seek_time = 12345;
    key(VK_RIGHT, EVENT_REPEATED);  // holding a key seeks once
    EXPECT_EQ(seek_time, 12345);
    start_time = 3000;
    end_time = 9000;
    key(VK_UP);
    EXPECT_EQ(seek_time, 9000);
    key(VK_DOWN);
    EXPECT_EQ(seek_time, 3000);
    video.fps = 0;  // no known rate: a step of 40 ms
    key(VK_RIGHT);
    EXPECT_EQ(seek_time, 3040);
}

TEST_F(Editor, ArrowKeysLoopWithinTheStretch) {
    click(UI_NODE_ID_ARRKLOOP);
    ASSERT_TRUE(arrow_keys_loop);
    start_time = 1000;
    end_time = 5000;
    struct {
        bool shift;
        uint16_t k;
        int64_t from, to;
    } table[] = {
        {false, VK_RIGHT, 5000, 1000}, {false, VK_LEFT, 1000, 5000}, {true, VK_RIGHT, 4990, 5000},
        {false, VK_LEFT, 1020, 1000},  {true, VK_LEFT, 6000, 5000},
    };
    for (auto &row : table) {
        seek_time = row.from;
        if (row.shift) hold(VK_SHIFT);
        key(row.k);
        let_go(VK_SHIFT);
        EXPECT_EQ(seek_time, row.to) << row.from;
    }
    testing::internal::CaptureStdout();
    seek_time = 5000;
    key(VK_RIGHT);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "offset 40\n");
    click(UI_NODE_ID_ARRKLOOP);
    EXPECT_FALSE(arrow_keys_loop);
}

TEST_F(Editor, DebugKeyTogglesTheDebugScreen) {
    click(UI_NODE_ID_VIDEOPRV);
    release(1, 1);
    key(0x44);
    EXPECT_TRUE(debug_mode);
    draw();
    EXPECT_EQ(pixel(30, 29), 0x1a1a1au);  // no fills on the debug screen
    key(0x44);
    EXPECT_FALSE(debug_mode);
    draw();
    EXPECT_EQ(pixel(30, 29), 0x2d2d2du);

    // A resize while the debug screen shows: back in the editor the preview fills the new height.
    key(0x44);
    draw();
    window.inner_w = 1000;
    window.inner_h = 800;
    main_window_event(&window, EVENT_WINDOW_RESIZED, window_event{});
    draw();
    EXPECT_FALSE(refresh_ui);
    key(0x44);
    draw();
    sui_node *windows = node(sui_text_id("WINDOWSS"));
    EXPECT_FLOAT_EQ(windows->y + windows->h, 800.0f);
    update_window = false;
}

// ---- Focus ----

TEST_F(Editor, ClickFocusesTheInnermostNodeWithACaretAtTheEnd) {
    click(UI_NODE_ID_TIMESTRT);
    sui_node *start = node(UI_NODE_ID_TIMESTRT);
    ASSERT_EQ(ui_node_with_focus, start);
    ASSERT_EQ(start->text.selections.count, 1);
    EXPECT_EQ(textinput_selection_at(&start->text, 0)->anchor, 12);
    EXPECT_EQ(textinput_selection_at(&start->text, 0)->caret, 12);

    // A button's parents are clicked too; the focus ends on the button, where keys seek.
    seek_time = 4321;
    click(UI_NODE_ID_BSETSTRT);
    EXPECT_EQ(ui_node_with_focus, node(UI_NODE_ID_BSETSTRT));
    EXPECT_EQ(start->text.selections.count, 0);  // the caret left with the focus
    EXPECT_EQ(start_time, 4321);
    EXPECT_EQ(text_of(UI_NODE_ID_TIMESTRT), "00:00:04.321");
    hold(VK_CONTROL);
    key(VK_RIGHT);
    let_go(VK_CONTROL);
    EXPECT_EQ(seek_time, 4330);
}

TEST_F(Editor, TabMovesBetweenTextInputsWithoutWrapping) {
    click(UI_NODE_ID_TIMESTRT);
    key(VK_TAB);
    EXPECT_EQ(ui_node_with_focus, node(UI_NODE_ID_TIMEENDD));
    EXPECT_EQ(node(UI_NODE_ID_TIMESTRT)->text.selections.count, 0);
    EXPECT_EQ(node(UI_NODE_ID_TIMEENDD)->text.selections.count, 1);
    hold(VK_SHIFT);
    key(VK_TAB);
    let_go(VK_SHIFT);
    EXPECT_EQ(ui_node_with_focus, node(UI_NODE_ID_TIMESTRT));

    click(UI_NODE_ID_CMDDDDD2);  // the last text input: Tab keeps it
    key(VK_TAB);
    EXPECT_EQ(ui_node_with_focus, node(UI_NODE_ID_CMDDDDD2));
    EXPECT_EQ(node(UI_NODE_ID_CMDDDDD2)->text.selections.count, 1);

    sui_node *source = node_with_text("Source");  // the label before the first text input
    click(source->x + 5, source->y + 5);
    ASSERT_EQ(ui_node_with_focus, source);
    hold(VK_SHIFT);
    key(VK_TAB);
    let_go(VK_SHIFT);
    EXPECT_EQ(ui_node_with_focus, source);
    EXPECT_EQ(source->text.selections.count, 0);  // a label shows no caret
}

// ---- Editing ----

TEST_F(Editor, EditedBoxesChangeTheModel) {
    crop = {10, 0, 100, 50};
    set_box(UI_NODE_ID_CROPOFFL, "50");
    EXPECT_EQ(crop.x, 50);
    EXPECT_EQ(crop.w, 60);
    EXPECT_EQ(text_of(UI_NODE_ID_CROPPOSX), "50");  // the other boxes show the corrected values

    crop = {0, 20, 432, 100};
    set_box(UI_NODE_ID_CROPPOSY, "-5");
    EXPECT_EQ(crop.y, 0);
    EXPECT_EQ(crop.h, 100);

    struct {
        sui_node_id id;
        const char *text;
        crop_rect before, after;
    } crops[] = {
        {UI_NODE_ID_CROPPOSX, "999", {0, 0, 432, 324}, {432, 0, 0, 324}},
        {UI_NODE_ID_CROPOFFR, "30", {10, 0, 100, 324}, {10, 0, 392, 324}},
        {UI_NODE_ID_CROPSIZH, "9999", {0, 24, 432, 10}, {0, 24, 432, 300}},
        {UI_NODE_ID_CROPOFFD, "24", {0, 0, 432, 324}, {0, 0, 432, 300}},
        {UI_NODE_ID_CROPOFFU, "400", {0, 10, 432, 100}, {0, 324, 432, 0}},
        {UI_NODE_ID_CROPSIZW, "abc", {5, 0, 100, 324}, {5, 0, 0, 324}},
    };
    for (auto &row : crops) {
        click(row.id);  // leaving the previous box applies its text once more
        crop = row.before;
        hold(VK_CONTROL);
        key(VK_A);
        let_go(VK_CONTROL);
        type(row.text);
        EXPECT_EQ(crop.x, row.after.x) << row.text;
        EXPECT_EQ(crop.y, row.after.y) << row.text;
        EXPECT_EQ(crop.w, row.after.w) << row.text;
        EXPECT_EQ(crop.h, row.after.h) << row.text;
    }

    set_box(UI_NODE_ID_GIFFUZZP, "150");
    EXPECT_EQ(gif_alpha_fuzz_amount, 99);
    EXPECT_EQ(text_of(UI_NODE_ID_GIFFUZZP), "150");
    set_box(UI_NODE_ID_ANIMSPED, "150");
    EXPECT_DOUBLE_EQ(anim_speed_modifier, 1.5);
    set_box(UI_NODE_ID_FPSOUTTT, "12");
    EXPECT_EQ(output_fps, 12);
    set_box(UI_NODE_ID_SCALEEEH, "-300");
    EXPECT_EQ(output_size.h, 0);
    set_box(UI_NODE_ID_OUTPNAME, "my gif");
    key(VK_RETURN);
    type("\n\t");  // what the platform delivers for Enter and Tab: nothing goes into the box
    EXPECT_STREQ(output_name.data, "my gif");
    EXPECT_EQ(text_of(UI_NODE_ID_OUTPNAME), "my gif");
    EXPECT_NE(text_of(UI_NODE_ID_CMDDDDD2).find("my gif.gif\""), std::string::npos);

    // Times are clamped to the video; the box being typed in keeps the typed text.
    set_box(UI_NODE_ID_TIMEENDD, "00:01:00.000");
    EXPECT_EQ(end_time, 20000);
    EXPECT_EQ(text_of(UI_NODE_ID_TIMEENDD), "00:01:00.000");
    set_box(UI_NODE_ID_TIMESTRT, "00:00:02.500");
    set_box(UI_NODE_ID_TIMEDURA, "00:00:01.000");
    EXPECT_EQ(end_time, 3500);
    EXPECT_EQ(text_of(UI_NODE_ID_TIMEENDD), "00:00:03.500");

    // Hand edits of a command stay until the next forced rebuild.
    set_box(UI_NODE_ID_CMDDDDD1, "echo by hand");
    click(UI_NODE_ID_SRCHPATH);
    EXPECT_EQ(text_of(UI_NODE_ID_CMDDDDD1), "echo by hand");
}

TEST_F(Editor, ButtonsAndCheckboxes) {
    click(UI_NODE_ID_BSCALEMI);
    EXPECT_EQ(output_size.w, 400);
    output_size = {50, 250};
    click(UI_NODE_ID_BSCALEMI);
    EXPECT_EQ(output_size.w, 0);
    EXPECT_EQ(output_size.h, 150);
    EXPECT_EQ(text_of(UI_NODE_ID_SCALEEEH), "150");
    click(UI_NODE_ID_BSCALEOR);
    EXPECT_EQ(text_of(UI_NODE_ID_SCALEEEW), "0");
    output_size = {0, 0};
    click(UI_NODE_ID_BSCALEPL);
    EXPECT_EQ(output_size.h, 100);

    click(UI_NODE_ID_GIFOPTCL);
    EXPECT_TRUE(gif_remap_colors);
    EXPECT_NE(text_of(UI_NODE_ID_CMDDDDD2).find(GIF_ONE_PALETTE "  "), std::string::npos);
    click(UI_NODE_ID_GIFOPTCL);
    EXPECT_FALSE(gif_remap_colors);
    EXPECT_EQ(text_of(UI_NODE_ID_CMDDDDD2).find("-remap"), std::string::npos);

    mfstr_clear(&video.name);
    mfstr_add_to_end(&video.name, 5, "beach");
    click(UI_NODE_ID_BOUTVNAM);
    EXPECT_EQ(text_of(UI_NODE_ID_OUTPNAME), "beach");
    click(UI_NODE_ID_BOUTOUTP);
    EXPECT_EQ(text_of(UI_NODE_ID_OUTPNAME), "output");
    click(UI_NODE_ID_BOUT2ZEZ);
    EXPECT_EQ(text_of(UI_NODE_ID_OUTPPATH), "/tmp/vz-editor-test/");
    click(UI_NODE_ID_BOUT1DSK);
    EXPECT_EQ(text_of(UI_NODE_ID_OUTPPATH), output_path.data);
    EXPECT_EQ(output_path.data[output_path.length - 1], '/');

    seek_time = 7000;
    click(UI_NODE_ID_BSETENDD);
    EXPECT_EQ(end_time, 7000);
    click(UI_NODE_ID_GOOOSTRT);
    EXPECT_EQ(seek_time, 0);
    click(UI_NODE_ID_GOOOENDD);
    EXPECT_EQ(seek_time, 7000);
}

TEST_F(Editor, SeekBarClicks) {
    sui_node *bar = node(UI_NODE_ID_SEEKBARR);  // 920 wide, padding 10
    float y = bar->y + bar->h / 2;
    click(bar->x + 4, y);
    EXPECT_EQ(seek_time, 0);
    click(bar->x + bar->w - 4, y);
    EXPECT_EQ(seek_time, 20000);
    click(bar->x + 10 + 225, y);  // a quarter of the 900-pixel bar
    EXPECT_EQ(seek_time, 5000);
}

// ---- Crop drag: the still is 216 x 162, half the video, centred in the preview ----

TEST_F(Editor, DraggingOnThePreviewMovesTheNearerEdges) {
    sui_node *p = node(UI_NODE_ID_VIDEOPRV);
    thumb_origin o = get_thumb_origin(p);
    float cx = p->x + o.x + 108, cy = p->y + o.y + 81;  // the crop's centre

    press(cx + 20, cy + 10);
    pointer(cx - 20, cy + 10);
    ti_mouse_event(INPUT_MOUSE_POSITION, EVENT_MOVED);
    EXPECT_EQ(crop.w, 432 - 80);  // right edge, 40 still pixels = 80 video pixels
    EXPECT_EQ(text_of(UI_NODE_ID_CROPOFFR), "80");
    pointer(cx - 300, cy + 30);
    ti_mouse_event(INPUT_MOUSE_POSITION, EVENT_MOVED);
    EXPECT_EQ(crop.w, 0);  // past the left edge: no negative, no flipped rectangle
    EXPECT_EQ(crop.h, 324);
    release(cx - 300, cy + 30);
    EXPECT_EQ(mouse_drag_event, nullptr);
    pointer(cx, cy);
    ti_mouse_event(INPUT_MOUSE_POSITION, EVENT_MOVED);
    EXPECT_EQ(crop.w, 0);  // the drag has ended

    crop = {0, 0, 432, 324};
    press(cx, cy);  // exactly on the centre: the left and top edges
    pointer(cx + 10, cy + 5);
    ti_mouse_event(INPUT_MOUSE_POSITION, EVENT_MOVED);
    release(cx + 10, cy + 5);
    EXPECT_EQ(crop.x, 20);
    EXPECT_EQ(crop.w, 412);
    EXPECT_EQ(crop.y, 10);
    EXPECT_EQ(crop.h, 314);
    EXPECT_EQ(ui_node_with_focus, p);  // keys now seek

    video.width = 0;  // nothing loaded: a drag changes nothing and does not fail
    video.height = 0;
    crop = {0, 0, 0, 0};
    press(cx + 20, cy);
    pointer(cx - 50, cy);
    ti_mouse_event(INPUT_MOUSE_POSITION, EVENT_MOVED);
    release(cx - 50, cy);
    EXPECT_EQ(crop.w, 0);
}

// ---- Window events ----

TEST_F(Editor, ResizeAndDroppedFiles) {
    window.inner_w = 1000;
    window.inner_h = 800;
    window_event e = {};
    main_window_event(&window, EVENT_WINDOW_RESIZED, e);
    EXPECT_EQ(win_w, 1000);
    EXPECT_EQ(window.frame_buffer.w, 1000);
    EXPECT_EQ(window.frame_buffer.h, 800);
    EXPECT_FLOAT_EQ(sui_get_root(&ui)->style_h, 800.0f);
    EXPECT_TRUE(refresh_ui);
    EXPECT_TRUE(get_new_thumb);
    EXPECT_TRUE(update_window);  // drawn for the new size also in the background
    EXPECT_TRUE(frame_wanted(0, false, false));
    draw();
    update_window = false;
    sui_node *windows = node(sui_text_id("WINDOWSS")), *preview = node(UI_NODE_ID_VIDEOPRV);
    EXPECT_FLOAT_EQ(windows->y + windows->h, 800.0f);  // the preview fills the new height
    EXPECT_NEAR(preview->h, 141.17f, 0.01);

    update_window = false;
    window_event drop = {};
    drop.text = mem_alloc_null_string("/no/such/video.mp4");
    drop.count = 1;
    testing::internal::CaptureStdout();
    main_window_event(&window, EVENT_FILES_DROPPED, drop);  // the text is released here
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("Failed to load the video file\n"), std::string::npos);
    EXPECT_TRUE(update_window);

    window.inner_w = 500;  // shorter than the rest of the screen: nothing of the preview shows
    window.inner_h = 300;
    main_window_event(&window, EVENT_WINDOW_RESIZED, e);
    draw();
    EXPECT_LE(node(UI_NODE_ID_VIDEOPRV)->style_h, 0.0f);
}

// A refused drop or export says why over the editor for a few seconds and changes nothing.
TEST_F(Editor, RefusalsAreShownOnScreenForAFewSeconds) {
    set_string(&video.path, "/clips/loaded.mp4");
    ui_update_output_cmd(1);
    std::string cmd1 = text_of(UI_NODE_ID_CMDDDDD1);
    draw();
    image before = {};
    image_new(&before, window.frame_buffer.w, window.frame_buffer.h);
    memcpy(before.pixels, window.frame_buffer.pixels, (size_t)before.w * before.h * 4);
    notice_box box = notice_box_for(window.frame_buffer.w, window.frame_buffer.h);
    auto box_changed = [&] {
        for (int y = box.y; y < box.y + box.h; y++)
            for (int x = box.x; x < box.x + box.w; x++)
                if (window.frame_buffer.pixels[y * window.frame_buffer.w + x] != before.pixels[y * before.w + x])
                    return true;
        return false;
    };

    struct Case {
        const char *dropped, *shown;
    } cases[] = {
        {"/no/such/video.mp4", "That file does not exist"},
        {"/clips/a.mp4\n/clips/b.mp4", "Drop one video at a time"},
    };
    int64_t before_ms = 0, after_ms = 0;  // around the last drop: its notice was shown in between
    for (const Case &c : cases) {
        SCOPED_TRACE(c.dropped);
        notice_clear();
        update_window = false;
        window_event drop = {};
        drop.text = mem_alloc_null_string(c.dropped);
        testing::internal::CaptureStdout();
        before_ms = (int64_t)(time_high_res_to_microseconds((uint64_t)time_get_current_high_res_time()) / 1000);
        main_window_event(&window, EVENT_FILES_DROPPED, drop);
        after_ms = (int64_t)(time_high_res_to_microseconds((uint64_t)time_get_current_high_res_time()) / 1000);
        std::string out = testing::internal::GetCapturedStdout();
        EXPECT_NE(out.find("Failed to load the video file\n"), std::string::npos);
        EXPECT_STREQ(notice_text_at(after_ms), c.shown);
        EXPECT_TRUE(update_window);
        EXPECT_EQ(std::string(video.path.data), "/clips/loaded.mp4");
        EXPECT_EQ(video.duration, 20000);
        EXPECT_EQ(text_of(UI_NODE_ID_CMDDDDD1), cmd1);
        draw();
        EXPECT_TRUE(box_changed());
    }
    // A few seconds later it is gone: one more frame is asked for, and that frame is the editor's.
    EXPECT_STREQ(notice_text_at(after_ms + NOTICE_SHOW_MS + 1), "");
    EXPECT_STRNE(notice_text_at(before_ms + NOTICE_SHOW_MS / 2), "");

    // Exporting with no video runs nothing and asks for one (step 2 alone needs none: it makes its
    // output of the frames that are there).
    set_string(&video.path, "");
    video.duration = 0;
    for (sui_node_id button : {UI_NODE_ID_BGEN1FRA, UI_NODE_ID_BGEN3ALL}) {
        notice_clear();
        testing::internal::CaptureStdout();
        click(button);
        std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(out, "Drop a video first\n");
        EXPECT_STREQ(notice_text(), "Drop a video first");
        EXPECT_FALSE(export_outcome_showing);
    }
    notice_clear();
    image_free(&before);
}

// ---- Drawing ----

TEST_F(Editor, HelpScreenIsPaintedOnceAndClosedByALaterClick) {
    struct {
        int w, left, width;
    } table[] = {{1000, 100, 800}, {500, 40, 420}, {920, 60, 800}};
    for (auto &row : table) {
        window.inner_w = row.w;
        window.inner_h = 600;
        window_event e = {};
        main_window_event(&window, EVENT_WINDOW_RESIZED, e);
        screen_mode_set(SCREEN_HELP);
        draw();
        int lo = row.w, hi = -1;
        for (int y = 0; y < 600; y++)
            for (int x = 0; x < row.w; x++)
                if (pixel(x, y) != 0x1a1a1a) {
                    if (x < lo) lo = x;
                    if (x > hi) hi = x;
                }
        EXPECT_GE(lo, row.left) << row.w;
        EXPECT_LE(lo, row.left + 2) << row.w;
        EXPECT_LE(hi, row.left + row.width) << row.w;
        EXPECT_GT(hi, row.left + row.width - 60) << row.w;

        window.frame_buffer.pixels[5] = 0xff123456;  // painted once: later frames leave the buffer
        input_update_before_messages();
        draw();
        EXPECT_EQ(window.frame_buffer.pixels[5], 0xff123456u);
        click(5, 5);  // ignored by the mouse handler while the help is shown
        EXPECT_EQ(ui_node_with_focus, nullptr);
        draw();
        EXPECT_FALSE(show_tips);
        EXPECT_TRUE(refresh_ui);
        input_update_before_messages();
    }
    // A press in the very frame that opens the screen does not close it.
    screen_mode_set(SCREEN_HELP);
    input_button_pressed(INPUT_MOUSE_LEFT, 1.0f);
    draw();
    EXPECT_TRUE(show_tips);
    input_button_lifted(INPUT_MOUSE_LEFT);
    input_update_before_messages();
    input_button_pressed(INPUT_MOUSE_LEFT, 1.0f);
    draw();
    EXPECT_FALSE(show_tips);
    input_button_lifted(INPUT_MOUSE_LEFT);
    EXPECT_EQ(std::string(TIPS_TEXT).substr(0, 6), "KEYS\n\t");
    // The fifteen lines of the help, the now-false ones brought up to date, and two paragraphs for
    // what came since: playing and cancelling (after the keys), the size estimate (after the steps).
    int lines = 0;
    for (const char *c = TIPS_TEXT; *c; c++) lines += *c == '\n';
    EXPECT_EQ(lines, 20);
}

TEST_F(Editor, WidgetLooks) {
    sui_node *box = node(UI_NODE_ID_GIFOPTCL), *button = node(UI_NODE_ID_BSCALEOR);
    box->flags |= SUI_FLAG_CHECKED;
    int bx = (int)box->x, by = (int)box->y;
    pointer(1, 1);
    draw();
    EXPECT_EQ(pixel(bx + 4, by + 4), 0xdcdcdcu);
    EXPECT_EQ(pixel(bx + 11, by + 11), 0xdcdcdcu);
    EXPECT_EQ(pixel(bx + 12, by + 12), 0x3c3c3cu);  // 8 x 8 inside the 16 x 16 box
    EXPECT_EQ(pixel(bx, by), 0xafafafu);

    int x = (int)button->x, y = (int)button->y;
    EXPECT_EQ(pixel(x, y + 3), 0xafafafu);
    pointer(button->x + 3, button->y + 3);
    draw();
    EXPECT_EQ(pixel(x, y + 3), 0xdcdcdcu);
    pointer(button->x, button->y + 3);  // exactly on the left edge: not hovered
    draw();
    EXPECT_EQ(pixel(x, y + 3), 0xafafafu);

    sui_node *input = node(UI_NODE_ID_SCALEEEW);
    EXPECT_EQ(pixel((int)input->x, (int)input->y + 3), 0x5a5a5au);
    pointer(input->x + 3, input->y + 3);
    draw();
    EXPECT_EQ(pixel((int)input->x, (int)input->y + 3), 0x969696u);
}

TEST_F(Editor, PreviewAndSeekBar) {
    window.inner_w = 920;  // tall enough for the 216 x 162 still with room above and below it
    window.inner_h = 900;
    main_window_event(&window, EVENT_WINDOW_RESIZED, window_event{});
    draw();
    sui_node *p = node(UI_NODE_ID_VIDEOPRV);
    thumb_origin o = get_thumb_origin(p);
    int tx = (int)(p->x + o.x), ty = (int)(p->y + o.y);
    pointer(1, 1);
    draw();
    // Whole-frame crop: no shading, the frame one pixel outside the still.
    EXPECT_EQ(pixel(tx + 5, ty + 5), 0x808080u);
    EXPECT_EQ(pixel(tx - 1, ty + 5), 0xffffffu);
    EXPECT_EQ(pixel(tx + 216, ty + 5), 0xffffffu);
    EXPECT_EQ(pixel(tx + 5, ty - 1), 0xffffffu);

    crop = {216, 0, 216, 324};  // the right half: the left half of the still is shaded
    draw();
    EXPECT_TRUE(grey_near(pixel(tx + 5, ty + 5), 78));  // 128 under black at alpha 100
    EXPECT_EQ(pixel(tx + 113, ty + 5), 0x808080u);
    // Guide lines 0x3cffffff run through the crop's edges across the whole (black) preview.
    ASSERT_GT(ty, (int)p->y + 1);
    EXPECT_TRUE(grey_near(pixel(tx + 107, (int)p->y + 1), 60));  // left edge's column, above the still
    EXPECT_TRUE(grey_near(pixel(tx + 216, (int)p->y + 1), 60));  // right edge's column
    EXPECT_TRUE(grey_near(pixel((int)p->x + 2, ty + 162), 60));  // bottom edge's row, left of the still
    EXPECT_EQ(pixel(tx + 100, (int)p->y + 1), 0u);

    // Hovered while the button is up: a ring marks the corner a drag would move.
    float cx = tx + 108 + 54, cy = ty + 81;
    pointer(cx + 30, cy + 30);  // bottom right
    draw();
    int ring = 0;
    for (int yy = ty + 162 - 6; yy <= ty + 162 + 6; yy++)
        for (int xx = tx + 216 - 6; xx <= tx + 216 + 6; xx++) ring += pixel(xx, yy) == 0xffffffu;
    EXPECT_GT(ring, 4);
    EXPECT_TRUE(grey_near(pixel((int)cx, ty + 40), 168));  // centre line 0x50ffffff over the still
    input_button_pressed(INPUT_MOUSE_LEFT, 1.0f);
    draw();
    int ring_held = 0;
    for (int yy = ty + 162 - 6; yy <= ty + 162 + 6; yy++)
        for (int xx = tx + 216 - 6; xx <= tx + 216 + 6; xx++) ring_held += pixel(xx, yy) == 0xffffffu;
    EXPECT_LT(ring_held, ring);
    EXPECT_TRUE(grey_near(pixel((int)cx, ty + 40), 168));  // the centre lines stay
    input_button_lifted(INPUT_MOUSE_LEFT);

    // Seek bar: start = end gives a two-pixel mark; the pointer's time appears and goes once.
    sui_node *bar = node(UI_NODE_ID_SEEKBARR);
    start_time = end_time = 5000;
    pointer(1, 1);
    draw();
    int l = (int)(bar->x + 10), mark = (int)(bar->x + 10 + 0.25f * 900);
    int row = (int)(bar->y + 6);
    EXPECT_EQ(pixel(mark - 1, row), 0xccccccu);
    EXPECT_EQ(pixel(mark, row), 0xccccccu);
    EXPECT_NE(pixel(mark + 1, row), 0xccccccu);
    EXPECT_EQ(pixel(l, (int)(bar->y + 15)), 0x666666u);
    EXPECT_NE(pixel(l + 100, (int)(bar->y + 15)), 0x999999u);
    seek_time = 10000;  // the part already passed: half the bar
    draw();
    EXPECT_EQ(pixel(l + 100, (int)(bar->y + 15)), 0x999999u);
    EXPECT_EQ(pixel(l + 449, (int)(bar->y + 15)), 0x999999u);
    EXPECT_NE(pixel(l + 451, (int)(bar->y + 15)), 0x999999u);
    seek_time = 0;
    pointer(bar->x + 10 + 450, bar->y + 15);
    draw();
    EXPECT_DOUBLE_EQ(seek_at_mouse, 0.5);
    EXPECT_NE(text_of(UI_NODE_ID_SEEKTIME).find("(00:00:10.000)"), std::string::npos);
    EXPECT_EQ(pixel(l + 450, (int)bar->y + 2), 0xffffffu);
    pointer(1, 1);
    draw();
    EXPECT_DOUBLE_EQ(seek_at_mouse, -1.0);
    EXPECT_EQ(text_of(UI_NODE_ID_SEEKTIME).find("("), std::string::npos);
}

TEST_F(Editor, DebugScreenShowsTheLayoutBoxes) {
    // The source path box (58, 5) 752 x 22.75 with padding 5: its content box's top row is y 10.
    pointer(1, 1);
    image_clear_with_color(&window.frame_buffer, 0xff1a1a1a);
    ui_draw_debug(false);
    uint32_t content = pixel(300, 10);
    EXPECT_NE(content, 0x1a1a1au);
    EXPECT_LT(content >> 16, (content >> 8) & 0xff);  // cyan: green above red
    image_clear_with_color(&window.frame_buffer, 0xff1a1a1a);
    ui_draw_debug(true);  // only the nodes under the pointer show their inner boxes
    EXPECT_EQ(pixel(300, 10), 0x1a1a1au);
    pointer(300, 15);
    image_clear_with_color(&window.frame_buffer, 0xff1a1a1a);
    ui_draw_debug(true);
    EXPECT_EQ(pixel(300, 10), content);
    int lit = 0;  // the root's label "(5/117)" at its top-left corner
    for (int y = 0; y < 14; y++)
        for (int x = 0; x < 40; x++) lit += (pixel(x, y) & 0xff) > 0x80;
    EXPECT_GT(lit, 10);
}

}  // namespace

namespace {

// The frame loop draws only when something can have changed.
TEST(FrameLoop, FrameWanted) {
    struct {
        int events;
        bool active, was_active, update, refresh, thumb, want;
    } table[] = {
        {0, true, true, false, false, false, false}, {3, true, true, false, false, false, true},
        {0, true, false, false, false, false, true}, {0, true, true, false, true, false, true},
        {0, true, true, false, false, true, true},   {5, false, true, false, false, false, false},
        {0, false, false, true, false, false, true}, {0, false, false, false, true, true, false},
    };
    for (auto &row : table) {
        update_window = row.update;
        refresh_ui = row.refresh;
        get_new_thumb = row.thumb;
        EXPECT_EQ(frame_wanted(row.events, row.active, row.was_active), row.want)
            << row.events << row.active << row.was_active << row.update << row.refresh << row.thumb;
    }
    update_window = refresh_ui = get_new_thumb = false;
}

}  // namespace

namespace {

// ---- Layout that follows the texts ----

struct box {
    float x, y, w, h;
};

std::vector<box> boxes() {
    std::vector<box> all;
    for (int i = 0; i < ui.nodes.count; i++)
        all.push_back({sui_node_at(&ui, i)->x, sui_node_at(&ui, i)->y, sui_node_at(&ui, i)->w, sui_node_at(&ui, i)->h});
    return all;
}

void expect_same_boxes(const std::vector<box> &a, const std::vector<box> &b, const char *when) {
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); i++) {
        EXPECT_FLOAT_EQ(a[i].x, b[i].x) << when << ": node " << i;
        EXPECT_FLOAT_EQ(a[i].y, b[i].y) << when << ": node " << i;
        EXPECT_FLOAT_EQ(a[i].w, b[i].w) << when << ": node " << i;
        EXPECT_FLOAT_EQ(a[i].h, b[i].h) << when << ": node " << i;
    }
}

TEST_F(Editor, OneLineBoxesKeepTheirBoxAndFollowTheCaret) {
    set_box(UI_NODE_ID_OUTPNAME, "Output");
    click(UI_NODE_ID_SRCHPATH);
    refresh_ui = true;
    draw();
    std::vector<box> before = boxes();
    sui_node *name = node(UI_NODE_ID_OUTPNAME);

    std::string long_name;
    for (int i = 0; i < 300; i++) long_name += (char)('a' + i % 26);
    set_box(UI_NODE_ID_OUTPNAME, long_name.c_str());
    EXPECT_EQ(std::string(output_name.data), long_name);
    draw();
    EXPECT_FALSE(refresh_ui);
    // The name box keeps its one line, and so does everything else (the GIF command that holds
    // the name scrolls inside its box).
    expect_same_boxes(before, boxes(), "300 characters");

    // The end of the name, where the caret is, shows; nothing is drawn beyond the box.
    float inner = name->w - name->padding[SUI_LEFT] - name->padding[SUI_RIGHT];
    EXPECT_GT(name->scroll_x, 1000.0f);
    EXPECT_EQ(pixel((int)(name->x + name->w + 3), (int)(name->y + name->h / 2)), 0x2d2d2du);
    int lit = 0;
    for (int x = (int)(name->x + 2); x < (int)(name->x + name->w - 2); x++)
        for (int y = (int)name->y + 2; y < (int)(name->y + name->h - 2); y++)
            if (grey_near(pixel(x, y), 255)) lit++;
    EXPECT_GT(lit, 50);
    key(VK_HOME);  // not a key of the editing model: the caret stays at the end
    hold(VK_CONTROL);
    key(VK_LEFT);  // a word back: the whole name is one word, the caret goes to 0
    let_go(VK_CONTROL);
    draw();
    EXPECT_FLOAT_EQ(name->scroll_x, 0.0f);
    (void)inner;

    // Shorter again, and no longer focused: the same boxes, the text from its beginning.
    set_box(UI_NODE_ID_OUTPNAME, "Output");
    click(UI_NODE_ID_SRCHPATH);
    draw();
    expect_same_boxes(before, boxes(), "short name again");
    EXPECT_FLOAT_EQ(name->scroll_x, 0.0f);

    // A pasted line break cannot split a one-line box's text.
    ui_set_text_to_node(UI_NODE_ID_OUTPNAME, 1, "");
    click(UI_NODE_ID_OUTPNAME);
    type("a");
    ti_text_input_event('\n');  // dropped like Enter
    name->text.content.data[0] = 'a';
    textinput_insert_text_at_all_selections(&name->text, 3, "b\nc");  // what a paste does to the text
    ti_text_input_event('d');
    EXPECT_EQ(text_of(UI_NODE_ID_OUTPNAME), "ab cd");
    EXPECT_STREQ(output_name.data, "ab cd");
}

TEST_F(Editor, CommandBoxesKeepThreeLinesAndScrollInside) {
    refresh_ui = true;
    draw();
    std::vector<box> before = boxes();
    sui_node *c1 = node(UI_NODE_ID_CMDDDDD1);
    float lh = 0.85f * 15.0f;
    EXPECT_NEAR(c1->h, 16 + lh + 2 * lh * 1.2f, 0.01);

    std::string big;
    while (big.size() < 100000) big += "ffmpeg -i \"some video.mp4\" -vf scale=320:-1 ";
    ui_set_text_to_node(UI_NODE_ID_CMDDDDD1, 1, big.c_str());
    draw();
    expect_same_boxes(before, boxes(), "100 kB command");
    // Nothing of the text below the box: the window's background under it stays.
    EXPECT_TRUE(grey_near(pixel(400, (int)(c1->y + c1->h + 1)), 0x1a));
    EXPECT_FLOAT_EQ(c1->scroll_y, 0.0f);  // not being edited: its first lines show

    // Focused with the caret at the end, the box shows the text's last lines; typing there
    // keeps them in view.
    click(UI_NODE_ID_CMDDDDD1);
    draw();
    float scrolled = c1->scroll_y;
    EXPECT_GT(scrolled, 1000.0f);
    type(" and more words typed at the end of the long command line, enough for a new line");
    draw();
    EXPECT_GT(c1->scroll_y, scrolled);
    expect_same_boxes(before, boxes(), "typed into the long command");

    click(UI_NODE_ID_SRCHPATH);
    draw();
    EXPECT_FLOAT_EQ(c1->scroll_y, 0.0f);
    ui_set_text_to_node(UI_NODE_ID_CMDDDDD1, 1, "ffmpeg");
    draw();
    expect_same_boxes(before, boxes(), "short command again");
}

// The size estimate's line fits the room of the Size group: nothing else moves.
TEST_F(Editor, EstimateLineMovesNothing) {
    refresh_ui = true;
    draw();
    std::vector<box> before = boxes();
    ui_set_text_to_node(UI_NODE_ID_FINLSIZE, 1, "Final size: 500 x 281\nPlays at 12.5 fps\n\xE2\x89\x88 12.3 MB");
    draw();
    std::vector<box> after = boxes();
    // Every node stays where it was.
    for (size_t i = 0; i < before.size(); i++) EXPECT_FLOAT_EQ(before[i].y, after[i].y) << i;
    for (sui_node_id id : {UI_NODE_ID_VIDEOPRV, sui_text_id("WINDOWSS"), UI_NODE_ID_OUTPPATH, UI_NODE_ID_BGEN3ALL}) {
        int i = sui_find_node_index_by_id(&ui, id);
        EXPECT_FLOAT_EQ(before[i].h, after[i].h) << i;
    }
    // The label has the room of its third line beforehand.
    EXPECT_FLOAT_EQ(node(UI_NODE_ID_FINLSIZE)->h, before[sui_find_node_index_by_id(&ui, UI_NODE_ID_FINLSIZE)].h);
}

// Labels sized by their text follow it both ways.
TEST_F(Editor, LabelsFollowTheirTexts) {
    refresh_ui = true;
    draw();
    sui_node *sizes = node(UI_NODE_ID_CROPSIZE);
    float two_lines = sizes->h;
    ui_set_text_to_node(UI_NODE_ID_CROPSIZE, 1, "Cropped from\n1920x1080 -> 1920x1080\nand a third line");
    EXPECT_TRUE(refresh_ui);
    draw();
    EXPECT_GT(sizes->h, two_lines);
    ui_set_text_to_node(UI_NODE_ID_CROPSIZE, 1, "Cropped from\n- -> -");
    EXPECT_TRUE(refresh_ui);
    draw();
    EXPECT_FLOAT_EQ(sizes->h, two_lines);
    ui_set_text_to_node(UI_NODE_ID_CROPSIZE, 1, "Cropped from\n- -> -");  // the same text: no layout
    EXPECT_FALSE(refresh_ui);
}

TEST_F(Editor, TimeBoxesShowTheFullFormOnceApplied) {
    struct Case {
        sui_node_id box;
        const char *typed;
        bool by_enter;
        int64_t start, end;
        const char *shown;
    } cases[] = {
        {UI_NODE_ID_TIMEENDD, "5", true, 0, 5000, "00:00:05.000"},
        {UI_NODE_ID_TIMESTRT, "1.5", false, 1500, 5000, "00:00:01.500"},
        {UI_NODE_ID_TIMEDURA, "0:2", true, 1500, 3500, "00:00:02.000"},
        {UI_NODE_ID_TIMEENDD, "1:30", false, 1500, 20000, "00:00:20.000"},  // clamped to the video
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed);
        set_box(c.box, c.typed);
        EXPECT_EQ(text_of(c.box), c.typed);  // while typing, the box keeps what was typed
        EXPECT_EQ(start_time, c.start);
        EXPECT_EQ(end_time, c.end);
        if (c.by_enter) key(VK_RETURN);
        else click(UI_NODE_ID_SRCHPATH);
        EXPECT_EQ(text_of(c.box), c.shown);
        if (c.by_enter) {
            sui_node *n = node(c.box);
            ASSERT_EQ(n->text.selections.count, 1);
            EXPECT_EQ(textinput_selection_at(&n->text, 0)->caret, 12);
        }
    }
}

TEST_F(Editor, RouteButtonStepsThroughTheRoutesAndRewritesTheSecondBox) {
    set_string(&video.path, "/tmp/clips/v.mp4");
    set_string(&output_name, "clip");
    output_route = ROUTE_GIF_MAGICK;
    ui_update_output_cmd(1);
    draw();
    EXPECT_EQ(text_of(UI_NODE_ID_OUTROUTE), "  Animated image (.gif)");
    EXPECT_EQ(text_of(UI_NODE_ID_OUTPEXTN), ".gif");
    EXPECT_EQ(node(UI_NODE_ID_OUTROUTE)->type, SUI_TYPE_BUTTON);
    mfstr expected = mfstr_new(1000);
    for (int32_t r = 1; r <= ROUTE_COUNT; r++) {
        int32_t want = r % ROUTE_COUNT;
        click(UI_NODE_ID_OUTROUTE);
        draw();
        EXPECT_EQ(output_route, want);
        build_route_command(want, &expected);
        EXPECT_EQ(text_of(UI_NODE_ID_CMDDDDD2), expected.data) << want;
        EXPECT_EQ(text_of(UI_NODE_ID_OUTROUTE), route_info_of(want)->label);
        EXPECT_EQ(text_of(UI_NODE_ID_OUTPEXTN).substr(0, strlen(route_info_of(want)->extension)),
                  route_info_of(want)->extension);
        // The label stays on one line of the button.
        sui_node *b = node(UI_NODE_ID_OUTROUTE);
        EXPECT_LT(b->h, 40.0f) << route_info_of(want)->label;
    }
    // Shift steps backwards: from the first route to the last.
    hold(VK_SHIFT);
    click(UI_NODE_ID_OUTROUTE);
    let_go(VK_SHIFT);
    EXPECT_EQ(output_route, ROUTE_WEBM);
    EXPECT_EQ(text_of(UI_NODE_ID_OUTPEXTN), ".webm");
    // A hand edit of the second box stays until a parameter changes; then the route's command returns.
    ui_set_text_to_node(UI_NODE_ID_CMDDDDD2, 1, "ffmpeg  -i  x  y.webm");
    click(UI_NODE_ID_BSCALEPL);
    build_route_command(ROUTE_WEBM, &expected);
    EXPECT_EQ(text_of(UI_NODE_ID_CMDDDDD2), expected.data);
    mfstr_free(&expected);
    output_route = ROUTE_GIF_MAGICK;
}

// "Orig" lifts the size limit (0: none), so every clip keeps its own size; "Final size" says what
// that is, also for a larger clip loaded next.
TEST_F(Editor, OrigLiftsTheLimit) {
    click(UI_NODE_ID_BSCALEOR);
    EXPECT_EQ(text_of(UI_NODE_ID_SCALEEEW), "0");
    EXPECT_EQ(text_of(UI_NODE_ID_SCALEEEH), "0");
    video_dimensions d = get_final_video_dimensions();
    EXPECT_EQ(d.w, 432);  // nothing is scaled down
    EXPECT_EQ(d.h, 324);
    EXPECT_EQ(text_of(UI_NODE_ID_FINLSIZE).substr(0, 22), "Final size: 432 x 324\n");
    video.width = 1280, video.height = 720, crop = {0, 0, 1280, 720};  // a larger clip next
    ui_update_scale_descriptions();
    d = get_final_video_dimensions();
    EXPECT_EQ(d.w, 1280);
    EXPECT_EQ(d.h, 720);
}

}  // namespace
