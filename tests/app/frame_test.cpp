// The frame loop's screen mode on a window record of our own: where input goes in each mode, the
// export as a task started by its button and polled pass by pass (to its end, and cancelled with
// Escape in either step), and a drop made during an export loaded once it is over. Real tools run
// the steps (ffmpeg, ImageMagick, sh, sleep).
#include <signal.h>

#include "app/commands/commands.h"
#include "app/commands/preview.h"
#include "app/commands/probe_parse.h"
#include "app/editor/draw.h"
#include "app/editor/export_screen.h"
#include "app/editor/interact.h"
#include "app/editor/load_video.h"
#include "app/editor/preview.h"
#include "app/editor/readouts.h"
#include "app/frame.h"
#include "app/startup.h"
#include "app/tasks/export.h"
#include "app/tasks/probe.h"
#include "app/tasks/thumb.h"
#include "graphics/font.h"
#include "platform/input.h"
#include "platform/system.h"
#include "state_fixture.h"
#include "window/window.h"

using namespace media_test;

namespace {

platform_window window;

void click(sui_node_id id) {
    sui_node *n = sui_find_node_by_id(&ui, id);
    ASSERT_NE(n, nullptr);
    input_moved(INPUT_MOUSE_POSITION, n->x + n->w / 2, n->y + n->h / 2);
    input_button_pressed(INPUT_MOUSE_LEFT, 1.0f);
    ti_mouse_event(INPUT_MOUSE_LEFT, EVENT_PRESSED);
    input_button_lifted(INPUT_MOUSE_LEFT);
    ti_mouse_event(INPUT_MOUSE_LEFT, EVENT_LIFTED);
}

void key(uint16_t k) {
    input_button_pressed(k, 1.0f);
    ti_keyboard_event(k, EVENT_PRESSED);
    input_button_lifted(k);
    ti_keyboard_event(k, EVENT_LIFTED);
}

// The rest of a pass of the frame loop after its events: advance, draw; then a new input frame.
void pass() {
    frame_advance();
    main_stuff();
    input_update_before_messages();
}

// Passes until the condition holds (the tools decide how long that takes); false after a minute.
template <class F> bool passes_until(F &&condition) {
    double deadline = (double)time_high_res_to_microseconds((uint64_t)time_get_current_high_res_time()) / 1e6 + 60;
    while (!condition()) {
        if ((double)time_high_res_to_microseconds((uint64_t)time_get_current_high_res_time()) / 1e6 > deadline)
            return false;
        pass();
        sleep_for(5);
    }
    return true;
}

bool alive(int32_t pid) { return pid > 0 && kill(pid, 0) == 0; }

struct Frame : testing::Test {
    std::string root, dir, out_dir, frames;
    static void SetUpTestSuite() {
        ASSERT_EQ(font_load(&font, VZ_BUILD_DIR "/fonts/roboto-medium.ttf"), 1);
        ASSERT_EQ(font_load(&font_mono, VZ_BUILD_DIR "/fonts/sourcecodepro-semibold.otf"), 1);
        input_init();
    }
    static void TearDownTestSuite() {
        font_free(&font);
        font_free(&font_mono);
    }
    void SetUp() override {
        root = make_temp_dir();
        dir = root + "prog/";
        out_dir = root + "out/";
        ASSERT_EQ(mkdir(dir.c_str(), 0755), 0);
        ASSERT_EQ(mkdir(out_dir.c_str(), 0755), 0);
        init_state_in(dir);
        reset_choices();
        set_string(&output_path, out_dir);
        frames = frames_path.data;
        win_w = 920, win_h = 740;
        build_screen();
        image_new(&window.frame_buffer, win_w, win_h);
        window.inner_w = win_w, window.inner_h = win_h;
        window.flags = WINDOW_FLAG_OPEN | WINDOW_FLAG_ACTIVE;
        main_window = &window;
        screen_mode_set(SCREEN_EDITOR);
        refresh_ui = true;
        pass();
        click(UI_NODE_ID_SEEKTIME);  // a focus where keys act and that no click below moves
    }
    void TearDown() override {
        export_cancel();
        export_forget();
        screen_mode_set(SCREEN_EDITOR);
        main_window = nullptr;
        image_free(&window.frame_buffer);
        free_screen();
        remove_tree(root);
    }
    std::string frames_command(int count) {
        return "ffmpeg -v error -f lavfi -i testsrc=s=32x24:r=10 -frames:v " + std::to_string(count) + " -y \"" +
               frames + "frame_%04d.png\"";
    }
};

TEST_F(Frame, WhereInputGoesInEachMode) {
    struct Case {
        screen_mode mode;
        bool mouse, key, character, drop;
    } cases[] = {
        {SCREEN_EDITOR, true, true, true, true},
        {SCREEN_HELP, false, true, true, true},
        {SCREEN_DEBUG, true, true, true, true},
        {SCREEN_EXPORT_RUNNING, false, false, false, false},
        {SCREEN_EXPORT_OUTCOME, false, false, false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE((int)c.mode);
        screen_mode_set(c.mode);
        EXPECT_EQ(screen_route_input(SCREEN_INPUT_MOUSE, INPUT_MOUSE_POSITION, EVENT_MOVED), c.mouse);
        EXPECT_EQ(screen_route_input(SCREEN_INPUT_KEY, VK_SHIFT, EVENT_LIFTED), c.key);
        EXPECT_EQ(screen_route_input(SCREEN_INPUT_CHARACTER, 'a', EVENT_PRESSED), c.character);
        EXPECT_EQ(screen_route_input(SCREEN_INPUT_DROP, 0, 0), c.drop);
        EXPECT_EQ(show_tips, c.mode == SCREEN_HELP);
        screen_mode_set(SCREEN_EDITOR);
    }

    // Help and the export return to the screen they came from; "D" on the help screen changes it.
    key(0x44);
    EXPECT_EQ(screen_mode_now(), SCREEN_DEBUG);
    click(UI_NODE_ID_SHOWTIPS);
    EXPECT_EQ(screen_mode_now(), SCREEN_HELP);
    EXPECT_TRUE(debug_mode);
    key(0x44);  // keys still reach the focused node
    EXPECT_FALSE(debug_mode);
    EXPECT_EQ(screen_mode_now(), SCREEN_HELP);
    pass();  // painted
    input_button_pressed(INPUT_MOUSE_LEFT, 1.0f);
    pass();  // a later press closes it
    input_button_lifted(INPUT_MOUSE_LEFT);
    EXPECT_EQ(screen_mode_now(), SCREEN_EDITOR);
    key(0x44);
    screen_mode_set(SCREEN_EXPORT_OUTCOME);
    screen_mode_leave();
    EXPECT_EQ(screen_mode_now(), SCREEN_DEBUG);
}

// Drawing never starts the still: the pass's advance does, after the layout, and only on the
// editor; the previous still stays until the new one is decoded.
TEST_F(Frame, TheLoopNotTheDrawingStartsTheStill) {
    make_clip(root + "clip.mp4", "-f lavfi -i testsrc=s=320x180:r=10:d=1 -c:v mpeg4");
    captured_stdout([&] { ASSERT_EQ(load_video((root + "clip.mp4").c_str()), 0); });
    ASSERT_TRUE(get_new_thumb);
    image_free(&thumb_image);
    image_new(&thumb_image, 7, 7);
    main_stuff();
    EXPECT_FALSE(thumb_pending());
    EXPECT_TRUE(get_new_thumb);

    screen_mode_set(SCREEN_HELP);  // waits for the editor
    pass();
    EXPECT_FALSE(thumb_pending());
    screen_mode_set(SCREEN_EDITOR);

    window_event resize = {};
    window.inner_w = 1000, window.inner_h = 800;
    main_window_event(&window, EVENT_WINDOW_RESIZED, resize);
    update_window = false;
    frame_advance();
    EXPECT_TRUE(thumb_pending());
    EXPECT_FALSE(get_new_thumb);
    EXPECT_FALSE(refresh_ui);  // laid out for the new size before the still was sized
    EXPECT_TRUE(update_window);
    EXPECT_EQ(thumb_image.w, 7);
    main_stuff();
    sui_node *p = sui_find_node_by_id(&ui, UI_NODE_ID_VIDEOPRV);
    // The still being made is marked: a dark badge with three dots in the preview's corner.
    auto mark = [&] {
        int32_t x = (int32_t)(p->x + p->padding[SUI_LEFT]) + 6, y = (int32_t)(p->y + p->padding[SUI_UP]) + 6;
        return window.frame_buffer.pixels[y * window.frame_buffer.w + x] & 0xffffff;
    };
    EXPECT_EQ(mark(), 0xdcdcdcu);
    ASSERT_TRUE(passes_until([] { return !thumb_pending(); }));
    main_stuff();
    EXPECT_NE(mark(), 0xdcdcdcu);
    ASSERT_NE(thumb_image.pixels, nullptr);
    EXPECT_NEAR(p->h, 141.17f, 0.01);  // 800 less the rest of the editor
    EXPECT_EQ(thumb_image.h, (int32_t)(p->h - p->padding[SUI_UP] - p->padding[SUI_DOWN]));
    EXPECT_LE(thumb_image.w, (int32_t)(p->w - p->padding[SUI_LEFT] - p->padding[SUI_RIGHT]));
}

TEST_F(Frame, ExportIsATaskPolledToItsEnd) {
    make_clip(root + "clip.mp4", "-f lavfi -i testsrc=s=64x48:r=10:d=1 -c:v mpeg4");
    captured_stdout([&] { ASSERT_EQ(load_video((root + "clip.mp4").c_str()), 0); });
    start_time = 0, end_time = 500;
    ui_update_output_cmd(1);
    std::string gif = out_dir + "clip.gif";

    click(UI_NODE_ID_BGEN3ALL);  // returns at once with step 1 running
    EXPECT_EQ(screen_mode_now(), SCREEN_EXPORT_RUNNING);
    EXPECT_EQ(export_task_now.phase, EXPORT_STEP1);
    EXPECT_EQ(export_screen_begin(1, 1), 1);  // one export at a time

    // Nothing reaches the editor meanwhile, and each pass draws the status screen.
    click(UI_NODE_ID_BSCALEOR);
    key(VK_RIGHT);
    EXPECT_EQ(output_size.w, 500);
    EXPECT_EQ(seek_time, 0);
    window.frame_buffer.pixels[3 * win_w + 3] = 0xff123456;
    std::string printed =
        captured_stdout([&] { EXPECT_TRUE(passes_until([] { return screen_mode_now() == SCREEN_EXPORT_OUTCOME; })); });
    EXPECT_NE(window.frame_buffer.pixels[3 * win_w + 3], 0xff123456u);
    EXPECT_EQ(printed, "Saved " + gif + " (" + std::to_string(read_file(gif).size()) + " bytes)\n");
    export_summary s = export_last_summary();
    EXPECT_EQ(s.frames_expected, 5);
    EXPECT_EQ(s.frames_written, 5);
    EXPECT_GE(s.step2_seconds, 0.0);
    EXPECT_EQ(std::string(s.outcome).rfind("Saved " + gif + " (", 0), 0u) << s.outcome;

    // The outcome stays until a key; that key and the character of the same pass do nothing else.
    pass();
    EXPECT_EQ(screen_mode_now(), SCREEN_EXPORT_OUTCOME);
    key(VK_RIGHT);
    ti_text_input_event('x');
    EXPECT_EQ(seek_time, 0);
    pass();
    EXPECT_EQ(screen_mode_now(), SCREEN_EDITOR);
    EXPECT_EQ(export_task_now.phase, EXPORT_IDLE);
    key(VK_RIGHT);
    EXPECT_EQ(seek_time, 100);  // the editor has its keys back
}

TEST_F(Frame, EscapeCancelsEitherStep) {
    struct Case {
        const char *what;
        sui_node_id button;
        export_phase phase;
    } cases[] = {{"frames", UI_NODE_ID_BGEN1FRA, EXPORT_STEP1}, {"gif", UI_NODE_ID_BGEN2GIF, EXPORT_STEP2}};
    make_clip(root + "clip.mp4", "-f lavfi -i testsrc=s=64x48:r=10:d=1 -c:v mpeg4");
    captured_stdout([&] { ASSERT_EQ(load_video((root + "clip.mp4").c_str()), 0); });
    std::string gif = out_dir + "cut off.gif";
    // Step 2's tool begins its GIF, then takes its time; the cancel deletes what it began.
    ui_set_text_to_node(UI_NODE_ID_CMDDDDD1, 1, "sleep 30");
    ui_set_text_to_node(UI_NODE_ID_CMDDDDD2, 1,
                        ("sh -c 'printf GIF89a > \"$0\"; exec sleep 30' \"" + gif + "\"").c_str());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        click(c.button);
        ASSERT_EQ(export_task_now.phase, c.phase);
        int32_t pid = (c.phase == EXPORT_STEP1 ? export_task_now.tool1 : export_task_now.tool2).proc.pid;
        EXPECT_TRUE(alive(pid));
        // The tool writes a temporary file beside the GIF, never the GIF itself.
        std::string temporary = export_task_now.temporary.data ? export_task_now.temporary.data : "";
        if (c.phase == EXPORT_STEP2) {
            EXPECT_EQ(temporary.rfind(out_dir + ".vodirudez-part-", 0), 0u) << temporary;
            ASSERT_TRUE(passes_until([&] { return file_exists(temporary); }));
        }
        std::string printed = captured_stdout([] { key(VK_ESCAPE); });
        EXPECT_EQ(printed, "Export cancelled\n");
        EXPECT_EQ(export_task_now.phase, EXPORT_DONE);
        EXPECT_FALSE(alive(pid));
        EXPECT_FALSE(file_exists(gif));
        if (c.phase == EXPORT_STEP2) EXPECT_FALSE(file_exists(temporary));
        EXPECT_STREQ(export_last_summary().outcome,
                     c.phase == EXPORT_STEP1 ? "Cancelled: no frames were kept" : "Cancelled: no output file was made");
        EXPECT_EQ(export_task_now.result, 1);
        pass();
        EXPECT_EQ(screen_mode_now(), SCREEN_EXPORT_OUTCOME);
        click(UI_NODE_ID_SRCHPATH);  // closes the outcome and does nothing else
        pass();
        EXPECT_EQ(screen_mode_now(), SCREEN_EDITOR);
        EXPECT_EQ(ui_node_with_focus, sui_find_node_by_id(&ui, c.button));
    }
}

TEST_F(Frame, DropDuringAnExportIsLoadedAfterIt) {
    make_clip(root + "first.mp4", "-f lavfi -i testsrc=s=64x48:r=10:d=1 -c:v mpeg4");
    make_clip(root + "second.mp4", "-f lavfi -i testsrc=s=48x64:r=10:d=1 -c:v mpeg4");
    captured_stdout([&] { ASSERT_EQ(load_video((root + "first.mp4").c_str()), 0); });
    ui_set_text_to_node(UI_NODE_ID_CMDDDDD1, 1, frames_command(3).c_str());
    click(UI_NODE_ID_BGEN1FRA);
    ASSERT_EQ(screen_mode_now(), SCREEN_EXPORT_RUNNING);
    for (const char *name : {"second.mp4", "first.mp4", "second.mp4"}) {  // the newest drop wins
        window_event drop = {};
        drop.text = mem_alloc_null_string((root + name).c_str());
        drop.count = 1;
        main_window_event(&window, EVENT_FILES_DROPPED, drop);
    }
    EXPECT_EQ(video.width, 64);  // held while the export runs
    std::string printed =
        captured_stdout([] { EXPECT_TRUE(passes_until([] { return screen_mode_now() != SCREEN_EXPORT_RUNNING; })); });
    EXPECT_EQ(printed.rfind("Saved 3 frames in " + frames, 0), 0u) << printed;
    // Then the held drop is loaded as a task of its own.
    captured_stdout([] { EXPECT_TRUE(passes_until([] { return !probe_running(); })); });
    EXPECT_EQ(video.width, 48);
    EXPECT_EQ(text_of(UI_NODE_ID_OUTPNAME), "second");
    EXPECT_TRUE(update_window);
}

}  // namespace
