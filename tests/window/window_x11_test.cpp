// The window on a real X server (the test runs under its own Xvfb): presentation read back from
// the screen, keys and clicks sent with xdotool, the clipboard against xclip, a two-file drop from
// an XDND sender, moving, resizing and closing.
#include <SDL.h>
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/input.h"
#include "platform/system.h"
#include "window/window.h"

namespace {

// The input listeners append here in the order they are called, so a test can compare whole
// sequences. open_window and focus empty it, and tests empty it again before a command whose lines
// they compare.
std::vector<std::string> log_lines;

void note(const std::string &s) { log_lines.push_back(s); }

// Writes down what the input table holds at the moment of the call, not just the arguments, so the
// log shows whether the table was updated before the listener ran. Positions are cut to whole
// pixels, and codes other than the left button and the wheel leave no line.
int on_mouse(uint16_t code, uint8_t action) {
    if (code == INPUT_MOUSE_LEFT) {
        const input_entry &e = input_list[code];
        note("M left " + std::to_string(action) + " at " + std::to_string((int)e.pos.x) + "," +
             std::to_string((int)e.pos.y) + " value " + std::to_string((int)e.value));
    } else if (code == INPUT_MOUSE_WHEEL) {
        note("M wheel " + std::to_string((int)input_list[code].pos.y));
    }
    return 0;
}
// Lines read "K key action value". In the expectations below action 2 goes with a press, 3 with a
// release and 4 with a repeat: Return gives "K 13 2 value 1", then "K 13 3 value 0".
int on_key(uint16_t key, uint8_t action) {
    note("K " + std::to_string(key) + " " + std::to_string(action) + " value " +
         std::to_string((int)input_list[key].value));
    return 0;
}
// Logs the code point in decimal, so U+20AC appears as "T 8364".
int on_text(uint32_t c) {
    note("T " + std::to_string(c));
    return 0;
}

// A window event kept for later checks. For a drop, text is the record's own copy of the paths;
// the pointer inside e has been freed by then and must not be read.
struct window_event_record {
    uint8_t kind;
    window_event e;
    std::string text;
};
std::vector<window_event_record> window_events;

// The callback owns the text of a drop event, so it copies the text first and then frees it.
// Leaving out the mem_free would leak on every drop.
void on_window(platform_window *, uint8_t kind, window_event e) {
    window_event_record r{kind, e, ""};
    if (kind == EVENT_FILES_DROPPED) {
        r.text = e.text;
        mem_free(e.text);
    }
    window_events.push_back(r);
}

// Every open_window call comes through here; the static flag keeps the initialisation and the
// listener registrations to one run per process.
void setup_input() {
    static bool done = false;
    if (done) return;
    done = true;
    input_init();
    input_add_mouse_event(on_mouse);
    input_add_keyboard_event(on_key);
    input_add_text_input_event(on_text);
}

// Handles events for a fixed time, for cases with no condition to wait for, such as proving that
// nothing more arrives. It makes ms / 5 rounds: 30 gives 6, and anything under 5 gives none.
void pump_for(int ms) {
    for (int i = 0; i < ms / 5; i++) {
        window_handle_events();
        usleep(5000);
    }
}

// Pumps until done() holds. The time is a guard against a hang only (a loaded machine may take
// many seconds for what takes milliseconds on a quiet one): it ends as soon as done() holds.
template <typename F> bool pump_until(F done, int timeout_ms = 120000) {
    // Only the sleeps are counted, not the time spent in window_handle_events or done(), so the
    // real limit can be longer. The default of 120000 allows 24000 rounds.
    for (int waited = 0; waited < timeout_ms; waited += 5) {
        window_handle_events();
        if (done()) return true;
        usleep(5000);
    }
    // One last look after the limit, so the result says whether the condition holds and callers
    // can assert on it.
    return done();
}

struct command_result {
    int status;
    std::string out;
};

// Runs a shell command to its end and collects its output, with stderr merged in so that failure
// messages can show it. It blocks the calling thread and handles no window events meanwhile; a
// command that needs answers from this process must go through run_pumping.
command_result run(const std::string &cmd) {
    command_result r{-1, ""};
    FILE *p = popen((cmd + " 2>&1").c_str(), "r");
    if (!p) return r;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
    // This is the raw wait status from pclose, not the exit code, so compare it with 0 only. It
    // stays -1 if the command could not be started.
    r.status = pclose(p);
    return r;
}

// Runs a command that needs this process to answer X requests meanwhile (selections, drops).
command_result run_pumping(const std::string &cmd, int timeout_ms = 120000) {
    // The worker sets this only after r is written. The main thread keeps handling events until it
    // sees the flag and reads r after the join, so r needs no lock.
    std::atomic<bool> finished{false};
    command_result r;
    std::thread t([&] {
        r = run(cmd);
        finished = true;
    });
    pump_until([&] { return finished.load(); }, timeout_ms);
    // The join waits for the command even when pump_until gave up at its limit, because the thread
    // writes to locals of this function.
    t.join();
    window_handle_events();
    return r;
}

// The X window id, found by the window's (unique) title.
std::string x11_id(platform_window *w) {
    // The title goes into a regular expression inside single quotes, so test titles must be unique
    // and free of quotes and pattern characters.
    std::string title = SDL_GetWindowTitle((SDL_Window *)w->native_handle);
    FILE *p = popen(("xdotool search --name '^" + title + "$' 2>/dev/null").c_str(), "r");
    char line[64] = "";
    if (p) {
        // If no window matches there is no line to read, and the id comes back as an empty string.
        // If several match, the first is taken.
        if (!fgets(line, sizeof line, p)) line[0] = 0;
        pclose(p);
    }
    return std::string(line, strcspn(line, "\n"));
}

std::string xid(platform_window *w) { return x11_id(w); }

// Opens a window that is ready for a test: listeners registered, on_window attached, software
// drawing set up. The events of opening are handled for 100 ms and then dropped from both logs, so
// a test starts with empty ones. Returns null if the window could not be opened, which callers
// must check.
platform_window *open_window(const char *title, int w = 200, int h = 150) {
    setup_input();
    platform_window *win = window_open(w, h, title, 0);
    if (!win) return nullptr;
    win->event_callback = on_window;
    window_init_graphics_software(win);
    pump_for(100);
    log_lines.clear();
    window_events.clear();
    return win;
}

// Closes through an X request from outside, so the close takes the event path, and waits until the
// record is no longer marked open. A null or already closed window is left alone, so tests may
// call it at their end in either case.
void close_window(platform_window *win) {
    if (win && (win->flags & WINDOW_FLAG_OPEN)) {
        run("/usr/bin/python3 " VZ_SOURCE_DIR "/tests/platform/tools/x11_close_window.py " + xid(win));
        pump_until([&] { return !(win->flags & WINDOW_FLAG_OPEN); });
    }
}

// Focus the window and put the pointer in it, so that keys sent with xdotool reach it.
void focus(platform_window *win) {
    run("xdotool mousemove --window " + xid(win) + " 5 5 windowfocus --sync " + xid(win));
    // Waits until the table shows the pointer at 5,5. That proves the motion was handled and gives
    // the mouse test a known starting point for its travel sums.
    pump_until(
        [] { return input_list[INPUT_MOUSE_POSITION].pos.x == 5 && input_list[INPUT_MOUSE_POSITION].pos.y == 5; });
    pump_for(50);
    log_lines.clear();
}

// The capture holds three bytes per pixel, rows from the top with no padding. For width 200, pixel
// (150, 10) starts at byte (10 * 200 + 150) * 3 = 6450. The result is 0x00RRGGBB.
uint32_t read_screen_pixel(const std::vector<unsigned char> &rgb, int w, int x, int y) {
    size_t i = ((size_t)y * w + x) * 3;
    return (uint32_t)rgb[i] << 16 | (uint32_t)rgb[i + 1] << 8 | rgb[i + 2];
}

TEST(WindowX11, OpensAndPresentsTheBufferTopRowFirstWithoutAlpha) {
    platform_window *win = open_window("vz-present");
    ASSERT_NE(win, nullptr);
    EXPECT_EQ(win->flags & (WINDOW_FLAG_OPEN | WINDOW_FLAG_ACTIVE), (uint32_t)(WINDOW_FLAG_OPEN | WINDOW_FLAG_ACTIVE));
    EXPECT_EQ(win->inner_w, 200);
    EXPECT_EQ(win->inner_h, 150);
    ASSERT_EQ(win->frame_buffer.w, 200);
    ASSERT_EQ(win->frame_buffer.h, 150);
    image *fb = &win->frame_buffer;
    for (int y = 0; y < fb->h; y++)
        for (int x = 0; x < fb->w; x++) {
            // A red band across the top 50 rows, then green on the left and blue on the right, so
            // a flipped or mirrored picture would fail the samples below. The three areas use
            // alpha 00, ff and 80.
            uint32_t c = y < 50 ? 0x00ff0000 : (x < 100 ? 0xff00ff00 : 0x800000ff);  // alpha must not matter
            fb->pixels[y * fb->w + x] = c;
        }
    // A single odd pixel in the corner pins the picture's origin exactly; a shift by one pixel
    // would lose it.
    fb->pixels[0] = 0xff123456;
    window_display_image(win, fb);
    pump_for(50);
    std::string file = "/tmp/vz_present_" + std::to_string(getpid()) + ".rgb";
    // Captures the root window, cropped to the client area, so the check sees what is really on
    // the screen and not what the window believes it drew.
    command_result r = run("import -window root -crop 200x150+" + std::to_string(win->inner_x) + "+" +
                           std::to_string(win->inner_y) + " +repage -depth 8 rgb:" + file);
    ASSERT_EQ(r.status, 0) << r.out;
    std::ifstream in(file, std::ios::binary);
    std::vector<unsigned char> rgb((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    unlink(file.c_str());
    ASSERT_EQ(rgb.size(), 200u * 150 * 3);
    EXPECT_EQ(read_screen_pixel(rgb, 200, 0, 0), 0x123456u);
    EXPECT_EQ(read_screen_pixel(rgb, 200, 150, 10), 0xff0000u);
    EXPECT_EQ(read_screen_pixel(rgb, 200, 10, 100), 0x00ff00u);
    EXPECT_EQ(read_screen_pixel(rgb, 200, 199, 149), 0x0000ffu);
    // Covered by another window and uncovered again, it shows the same frame without a new one.
    platform_window *cover = window_open(300, 300, "vz-cover", WINDOW_FLAG_NO_FRAME);
    ASSERT_NE(cover, nullptr);
    // The cover is 300x300 and starts 20 pixels up and left, so it reaches from -20 to 280 in both
    // directions and hides the whole 200x150 window.
    window_move_to(cover, (int16_t)win->inner_x - 20, (int16_t)win->inner_y - 20);
    pump_for(100);
    // Nothing is presented after this. The picture in the second capture must come from the frame
    // the window kept.
    close_window(cover);
    pump_for(100);
    r = run("import -window root -crop 200x150+" + std::to_string(win->inner_x) + "+" + std::to_string(win->inner_y) +
            " +repage -depth 8 rgb:" + file);
    ASSERT_EQ(r.status, 0) << r.out;
    std::ifstream again(file, std::ios::binary);
    std::vector<unsigned char> rgb2((std::istreambuf_iterator<char>(again)), std::istreambuf_iterator<char>());
    unlink(file.c_str());
    EXPECT_EQ(rgb2, rgb);
    // A buffer larger than the window is cut to the client area; a null one is ignored.
    image big;
    image_new(&big, 400, 300);
    for (int i = 0; i < 400 * 300; i++) big.pixels[i] = 0xff336699;
    // Nothing is read back for these three calls; they only have to return with an oversized, a
    // null and a windowless request.
    window_display_image(win, &big);
    window_display_image(win, nullptr);
    window_display_image(nullptr, &big);
    image_free(&big);
    close_window(win);
}

TEST(WindowX11, KeysReachTheTableBeforeTheListenersWithTheirCharacters) {
    platform_window *win = open_window("vz-keys");
    ASSERT_NE(win, nullptr);
    focus(win);
    // keys is passed to xdotool as it stands; want is the complete log expected for it, in order.
    struct {
        const char *keys;
        std::vector<std::string> want;
    } cases[] = {
        {"Return", {"K 13 2 value 1", "T 10", "K 13 3 value 0"}},
        {"Tab", {"K 9 2 value 1", "T 9", "K 9 3 value 0"}},
        {"ctrl+c", {"K 17 2 value 1", "K 67 2 value 1", "T 3", "K 17 3 value 0", "K 67 3 value 0"}},
        {"ctrl+x ctrl+v",
         {"K 17 2 value 1", "K 88 2 value 1", "T 24", "K 17 3 value 0", "K 88 3 value 0", "K 17 2 value 1",
          "K 86 2 value 1", "T 22", "K 17 3 value 0", "K 86 3 value 0"}},
        {"BackSpace Escape", {"K 8 2 value 1", "K 8 3 value 0", "K 27 2 value 1", "K 27 3 value 0"}},
        {"shift+a", {"K 16 2 value 1", "K 65 2 value 1", "T 65", "K 16 3 value 0", "K 65 3 value 0"}},
        {"Left Delete Home End Prior Next F5",
         {"K 37 2 value 1", "K 37 3 value 0", "K 46 2 value 1", "K 46 3 value 0", "K 36 2 value 1", "K 36 3 value 0",
          "K 35 2 value 1", "K 35 3 value 0", "K 33 2 value 1", "K 33 3 value 0", "K 34 2 value 1", "K 34 3 value 0",
          "K 116 2 value 1", "K 116 3 value 0"}},
        {"alt", {"K 18 2 value 1", "K 18 3 value 0"}},
        // A key pressed with Alt is a system key: only Alt reaches the table and the listeners,
        // and no text is typed; the key's release after Alt's is an ordinary one.
        {"alt+x", {"K 18 2 value 1", "K 18 3 value 0", "K 88 3 value 0"}},
    };
    // Key lines carry the key, not the character: A is 65 with or without Shift. Ctrl with a
    // letter types a control character numbered by its place in the alphabet, so Ctrl+C gives "T
    // 3", Ctrl+V "T 22" and Ctrl+X "T 24".
    for (auto &c : cases) {
        log_lines.clear();
        run(std::string("xdotool key --delay 20 ") + c.keys);
        pump_until([&] { return log_lines.size() >= c.want.size(); });
        // The wait above ends at the expected number of lines. These 30 ms let a surplus line
        // arrive, which then fails the comparison.
        pump_for(30);
        EXPECT_EQ(log_lines, c.want) << c.keys;
    }
    // A key that went down before Alt comes up in the table even though Alt is held then.
    log_lines.clear();
    run("xdotool keydown x sleep 0.05 keydown alt sleep 0.05 keyup x sleep 0.05 keyup alt");
    pump_until([&] { return log_lines.size() >= 5; });
    pump_for(30);
    EXPECT_EQ(log_lines, (std::vector<std::string>{"K 88 2 value 1", "T 120", "K 18 2 value 1", "K 88 3 value 0",
                                                   "K 18 3 value 0"}));
    // If the release under Alt did not reach the table, X would stay down there after the key was
    // let go.
    EXPECT_EQ(input_list['X'].value, 0);
    // Typed text arrives as whole code points, also beyond 16 bits.
    run("/usr/bin/python3 " VZ_SOURCE_DIR "/tests/platform/tools/x11_bind_keys.py adiaeresis U20AC U1F600");
    // Events caused by the new key bindings are handled before the keys are sent, and the log is
    // emptied after that.
    pump_for(50);
    log_lines.clear();
    run("xdotool key --delay 20 a adiaeresis U20AC U1F600");
    std::vector<std::string> chars;
    pump_until([&] {
        // The list is rebuilt from the whole log on every poll; without this clear, earlier
        // characters would be counted again.
        chars.clear();
        for (auto &l : log_lines)
            if (l[0] == 'T') chars.push_back(l);
        return chars.size() >= 4;
    });
    // The last one, U+1F600, is 128512 and does not fit in 16 bits. It must arrive as one value,
    // not as two halves.
    EXPECT_EQ(chars, (std::vector<std::string>{"T 97", "T 228", "T 8364", "T 128512"}));
    close_window(win);
}

TEST(WindowX11, SystemKeysAndEventsForUnknownWindowsAreReported) {
    platform_window *win = open_window("vz-reports");
    ASSERT_NE(win, nullptr);
    focus(win);
    pump_for(30);
    log_lines.clear();
    testing::internal::CaptureStdout();
    run("xdotool key --delay 20 alt+x F10");
    // alt+x alone accounts for three listener lines, so this wait can end before F10 is through.
    // The pump after it leaves time for F10's output.
    pump_until([] { return log_lines.size() >= 3; });
    pump_for(50);
    // The release of X has no line here because it comes after Alt is up and counts as an ordinary
    // release. F10 is reported as a system key without Alt.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "SYS DN 18\nSYS DN 88\nSYS UP 18\nSYS DN 121\nSYS UP 121\n");
    // Window events naming no window of the table: the error prefix and the message of each kind.
    struct {
        uint8_t event;
        const char *message;
    } cases[] = {
        {SDL_WINDOWEVENT_MOVED, "Window not found at WM_MOVE."},
        {SDL_WINDOWEVENT_SIZE_CHANGED, "Window not found at WM_SIZE."},
        {SDL_WINDOWEVENT_MINIMIZED, "Window not found at WM_SIZE."},
        {SDL_WINDOWEVENT_FOCUS_LOST, "Window not found at WM_ACTIVATEAPP (focus change)."},
        {SDL_WINDOWEVENT_CLOSE, "Window not found for this event."},
    };
    for (auto &c : cases) {
        SDL_Event ev = {};
        ev.type = SDL_WINDOWEVENT;
        // An id that belongs to no window, so the handler's lookup fails for every kind of event
        // in the table.
        ev.window.windowID = 987654;
        ev.window.event = c.event;
        testing::internal::CaptureStdout();
        SDL_PushEvent(&ev);
        window_handle_events();
        std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(out.rfind("* ERROR:win_window_event_handler:", 0), 0u) << out;
        // Only the prefix and the closing message are checked; whatever the handler prints between
        // them may change freely.
        EXPECT_NE(out.find(" * " + std::string(c.message) + "\n"), std::string::npos) << out;
    }
    // A close event for an unknown window must not close the real one.
    EXPECT_NE(win->flags & WINDOW_FLAG_OPEN, 0u);
    close_window(win);
}

TEST(WindowX11, HeldKeyRepeats) {
    platform_window *win = open_window("vz-repeat");
    ASSERT_NE(win, nullptr);
    focus(win);
    run("xdotool keydown Right");
    // The X server starts repeating only after a delay, so the key has to be held well beyond it.
    pump_for(900);
    run("xdotool keyup Right");
    pump_for(50);
    // An assertion rather than an expectation, because front() and back() below need lines to
    // exist.
    ASSERT_GE(log_lines.size(), 2u);
    EXPECT_EQ(log_lines.front(), "K 39 2 value 1");
    EXPECT_EQ(log_lines.back(), "K 39 3 value 0");
    // The number of repeats depends on the server's rate, so at least one is enough. The press
    // itself must be logged exactly once: repeats carry action 4, not a second 2.
    int repeats = 0, presses = 0;
    for (auto &l : log_lines) {
        if (l == "K 39 4 value 1") repeats++;
        if (l == "K 39 2 value 1") presses++;
    }
    EXPECT_EQ(presses, 1);
    EXPECT_GT(repeats, 0);
    close_window(win);
}

TEST(WindowX11, ClicksWheelAndRawMotion) {
    platform_window *win = open_window("vz-mouse");
    ASSERT_NE(win, nullptr);
    focus(win);
    // Raw motion is a running total that earlier activity has already changed, so the test
    // compares differences from here.
    float raw_x = input_list[INPUT_MOUSE_RAW].pos.x, raw_y = input_list[INPUT_MOUSE_RAW].pos.y;
    std::string id = xid(win);
    run("xdotool mousemove --window " + id + " 10 20 mousedown 1");
    // The press must be in the table before the next command moves the pointer; otherwise press
    // and release could be handled together and the wait for value 0 would prove nothing.
    pump_until([] { return input_list[INPUT_MOUSE_LEFT].value != 0; });
    run("xdotool mousemove --window " + id + " 30 40 mouseup 1");
    pump_until([] { return input_list[INPUT_MOUSE_LEFT].value == 0; });
    // For a button, pos keeps where it went down and last_pos where it came up: pressed at 10,20
    // and released at 30,40. That is why the release line below still says 10,20.
    const input_entry &left = input_list[INPUT_MOUSE_LEFT];
    EXPECT_EQ(left.pos.x, 10);
    EXPECT_EQ(left.pos.y, 20);
    EXPECT_EQ(left.last_pos.x, 30);
    EXPECT_EQ(left.last_pos.y, 40);
    EXPECT_EQ(input_list[INPUT_MOUSE_POSITION].pos.x, 30);
    // The listener already sees the press position in the table.
    std::vector<std::string> clicks;
    for (auto &l : log_lines)
        if (l.rfind("M left", 0) == 0) clicks.push_back(l);
    EXPECT_EQ(clicks, (std::vector<std::string>{"M left 2 at 10,20 value 1", "M left 3 at 10,20 value 0"}));
    // Raw motion adds up the travel (5,5 -> 10,20 -> 30,40).
    EXPECT_EQ(input_list[INPUT_MOUSE_RAW].pos.x - raw_x, 25);
    EXPECT_EQ(input_list[INPUT_MOUSE_RAW].pos.y - raw_y, 35);
    // One wheel notch toward the user, then one away.
    log_lines.clear();
    // X reports the wheel as buttons: 5 is a notch toward the user, 4 a notch away.
    run("xdotool click 5");
    pump_until([] { return !log_lines.empty(); });
    EXPECT_EQ(input_list[INPUT_MOUSE_WHEEL].pos.y, -1.0f);
    run("xdotool click 4");
    pump_until([] { return log_lines.size() >= 2; });
    // The entry holds the latest notch, not a sum: -1 followed by 1 reads 1, not 0.
    EXPECT_EQ(input_list[INPUT_MOUSE_WHEEL].pos.y, 1.0f);
    EXPECT_EQ(log_lines, (std::vector<std::string>{"M wheel -1", "M wheel 1"}));
    close_window(win);
}

TEST(WindowX11, ClipboardRoundTripsUtf8) {
    setup_input();
    // A fresh X server has no clipboard text.
    buffer none = clipboard_get_text();
    EXPECT_EQ(none.length, 0);
    // An empty clipboard gives a null pointer, so there is nothing to free. Text that is returned
    // belongs to the caller, who frees it with mem_free.
    EXPECT_EQ(none.data, nullptr);
    platform_window *win = open_window("vz-clipboard");
    ASSERT_NE(win, nullptr);
    // Lengths are in bytes: this is one character encoded in two. The string comparison below also
    // needs a terminating NUL, which the returned length does not count.
    clipboard_set_text("\xc3\xa4", 2);
    buffer b = clipboard_get_text();
    EXPECT_EQ(b.length, 2);
    EXPECT_STREQ(b.data, "\xc3\xa4");
    mem_free(b.data);
    // This process owns the selection now and xclip asks it for the text. A plain run would block
    // here with nobody left to answer.
    command_result r = run_pumping("xclip -o -selection clipboard");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "\xc3\xa4");
    // Another program's text, and a length that counts the NUL as callers may pass it.
    // (xclip stays behind to serve the text, so its output must not be waited for.)
    ASSERT_EQ(system("printf '\\303\\266x' | xclip -selection clipboard >/dev/null 2>&1"), 0);
    // xclip takes the selection in the background; wait until it serves its text.
    for (int i = 0; i < 3000 && run_pumping("xclip -o -selection clipboard").out != "\xc3\xb6x"; i++) usleep(20000);
    b = clipboard_get_text();
    EXPECT_EQ(b.length, 3);
    EXPECT_STREQ(b.data, "\xc3\xb6x");
    mem_free(b.data);
    // Length 4 takes in the NUL after "abc"; the other program must still receive three bytes.
    clipboard_set_text("abc", 4);
    r = run_pumping("xclip -o -selection clipboard");
    EXPECT_EQ(r.out, "abc");
    close_window(win);
}

TEST(WindowX11, TwoDroppedFilesArriveAsOneEvent) {
    platform_window *win = open_window("vz-drop");
    ASSERT_NE(win, nullptr);
    // mkdtemp writes the final name into this array, so it cannot be a string literal.
    char dir_template[] = "/tmp/vz_drop_XXXXXX";
    ASSERT_NE(mkdtemp(dir_template), nullptr);
    std::string dir = dir_template;
    // One name has a space and the other a letter outside ASCII; both must arrive exactly as they
    // are on disk.
    std::string a = dir + "/clip one.mp4", b = dir + "/vidéo.mkv";
    std::ofstream(a) << "a";
    std::ofstream(b) << "b";
    testing::internal::CaptureStdout();
    command_result r = run_pumping("/usr/bin/python3 " VZ_SOURCE_DIR "/tests/support/xdnd_send.py --at 50 60 " +
                                   xid(win) + " '" + a + "' '" + b + "'");
    pump_until([] { return !window_events.empty(); });
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(r.status, 0) << r.out;
    std::vector<window_event_record> drops;
    for (auto &e : window_events)
        if (e.kind == EVENT_FILES_DROPPED) drops.push_back(e);
    ASSERT_EQ(drops.size(), 1u);
    EXPECT_EQ(drops[0].e.count, 2);
    EXPECT_EQ(drops[0].text, a + "\n" + b);
    // The two extra bytes are the line break between the paths and the terminating NUL. Paths of
    // 30 and 28 bytes give 60.
    EXPECT_EQ(drops[0].e.text_size, (int32_t)(a.size() + b.size() + 2));
    EXPECT_EQ(drops[0].e.x, 50);
    EXPECT_EQ(drops[0].e.y, 60);
    EXPECT_NE(out.find("(2) files dropped at (x50, y60)\n" + a + "\n" + b + "\n"), std::string::npos) << out;
    // One file: no line break. A backslash is part of a file name here, not a separator: it stays.
    std::string c = dir + "/back\\slash.mp4";
    std::ofstream(c) << "c";
    window_events.clear();
    // This time the target is named by its title and no position is given, so only the count and
    // the text are checked.
    r = run_pumping("/usr/bin/python3 " VZ_SOURCE_DIR "/tests/support/xdnd_send.py vz-drop '" + c + "'");
    pump_until([] { return !window_events.empty(); });
    ASSERT_EQ(window_events.size(), 1u);
    EXPECT_EQ(window_events[0].e.count, 1);
    EXPECT_EQ(window_events[0].text, c);
    unlink(c.c_str());
    // Without an event function the text is freed at once (the leak checker watches).
    win->event_callback = nullptr;
    r = run_pumping("/usr/bin/python3 " VZ_SOURCE_DIR "/tests/support/xdnd_send.py " + xid(win) + " '" + b + "'");
    EXPECT_EQ(r.status, 0) << r.out;
    // The callback goes back in place only after the drop without one has been handled.
    win->event_callback = on_window;
    unlink(a.c_str());
    unlink(b.c_str());
    // rmdir removes only an empty directory, so all three files have to be gone first.
    rmdir(dir.c_str());
    close_window(win);
}

TEST(WindowX11, MovedResizedMinimisedAndFocusEvents) {
    platform_window *win = open_window("vz-geometry");
    ASSERT_NE(win, nullptr);
    int x0 = win->inner_x, y0 = win->inner_y;
    window_move_to(win, 120, 90);
    ASSERT_TRUE(pump_until([&] { return win->inner_x == 120 && win->inner_y == 90; })) << win->inner_x;
    EXPECT_EQ(win->outer_x, 120);  // no window manager: no frame
    ASSERT_FALSE(window_events.empty());
    // Each move event carries the change since the one before. Summing them gives the whole travel
    // however many events the server split it into.
    int dx = 0, dy = 0;
    for (auto &e : window_events)
        if (e.kind == EVENT_WINDOW_MOVED) dx += e.e.dx, dy += e.e.dy;
    EXPECT_EQ(dx, 120 - x0);
    EXPECT_EQ(dy, 90 - y0);
    // 16-bit positions, as the start-up centring computes them.
    window_events.clear();
    // 65576 cut to 16 bits is 40, which is the position the window must reach.
    window_move_to(win, 65536 + 40, 30);
    ASSERT_TRUE(pump_until([&] { return win->inner_x == 40 && win->inner_y == 30; })) << win->inner_x;

    window_events.clear();
    run("xdotool windowsize --sync " + xid(win) + " 300 200");
    ASSERT_TRUE(pump_until([&] { return win->inner_w == 300 && win->inner_h == 200; }));
    int dw = 0, dh = 0;
    for (auto &e : window_events)
        if (e.kind == EVENT_WINDOW_RESIZED) {
            dw += e.e.dw;
            dh += e.e.dh;
            // The window grows to the right and downward, so a resize event reports no change of
            // position.
            EXPECT_EQ(e.e.dx, 0);
            EXPECT_EQ(e.e.dy, 0);
        }
    EXPECT_EQ(dw, 100);
    EXPECT_EQ(dh, 50);
    EXPECT_EQ(win->frame_buffer.w, 200);  // the platform never resizes the frame buffer

    // No window manager here can minimise, so the window events of one are posted.
    window_events.clear();
    SDL_Event ev = {};
    ev.type = SDL_WINDOWEVENT;
    // The posted events must carry the window's real id, or the handler would not find its record.
    ev.window.windowID = SDL_GetWindowID((SDL_Window *)win->native_handle);
    ev.window.event = SDL_WINDOWEVENT_MINIMIZED;
    SDL_PushEvent(&ev);
    ev.window.event = SDL_WINDOWEVENT_RESTORED;
    SDL_PushEvent(&ev);
    // Both events are already queued, and this one call has to handle the two of them.
    window_handle_events();
    ASSERT_EQ(window_events.size(), 2u);
    EXPECT_EQ(window_events[0].kind, EVENT_WINDOW_RESIZED);
    // Minimising is reported as shrinking to nothing: 0 - 300 and 0 - 200. Restoring gives the
    // same amounts back, so the sums stay right for a listener that adds them up.
    EXPECT_EQ(window_events[0].e.dw, -300);
    EXPECT_EQ(window_events[0].e.dh, -200);
    EXPECT_EQ(window_events[1].e.dw, 300);
    EXPECT_EQ(window_events[1].e.dh, 200);
    EXPECT_EQ(win->inner_w, 300);
    // A maximise or restore whose size arrives (or arrived) with its own size event sends none.
    window_events.clear();
    ev.window.event = SDL_WINDOWEVENT_MAXIMIZED;
    SDL_PushEvent(&ev);
    ev.window.event = SDL_WINDOWEVENT_RESTORED;
    SDL_PushEvent(&ev);
    window_handle_events();
    // The window is not minimised at this point, so the restore has no size to give back.
    EXPECT_TRUE(window_events.empty());

    // Focus: another window takes it, then this one gets it back.
    window_events.clear();
    // Opened directly and without a callback, so window_events records only what happens to win.
    platform_window *other = window_open(50, 50, "vz-other", 0);
    ASSERT_NE(other, nullptr);
    pump_for(50);
    // With no window manager nobody hands out the focus, so the test places it itself: first on
    // win, then on the other window, then back.
    run("xdotool windowfocus --sync " + xid(win));
    pump_for(100);
    run("xdotool windowfocus --sync " + xid(other));
    ASSERT_TRUE(pump_until([&] { return !(win->flags & WINDOW_FLAG_ACTIVE); }));
    run("xdotool windowfocus --sync " + xid(win));
    ASSERT_TRUE(pump_until([&] { return (win->flags & WINDOW_FLAG_ACTIVE) != 0; }));
    std::vector<int> focus_changes;
    for (auto &e : window_events)
        if (e.kind == EVENT_WINDOW_FOCUS) focus_changes.push_back(e.e.active);
    // Opening the other window and the first focus change may have added entries, so only the last
    // two are compared. This check also keeps the index size() - 2 in range.
    ASSERT_GE(focus_changes.size(), 2u);
    EXPECT_EQ(focus_changes.back(), 1);
    EXPECT_EQ(focus_changes[focus_changes.size() - 2], 0);
    close_window(other);
    close_window(win);
}

TEST(WindowX11, ClosingPrintsOnceAndFreesTheRecord) {
    platform_window *win = open_window("vz-close");
    ASSERT_NE(win, nullptr);
    testing::internal::CaptureStdout();
    run("/usr/bin/python3 " VZ_SOURCE_DIR "/tests/platform/tools/x11_close_window.py " + xid(win));
    pump_until([&] { return !(win->flags & WINDOW_FLAG_OPEN); });
    pump_for(200);  // late events of the gone window, and the quit that follows the last window
    std::string out = testing::internal::GetCapturedStdout();
    // The whole output is compared, so a second closing message or any line caused by late events
    // fails the test.
    EXPECT_EQ(out, "Window closed...\n...window closed\n");
    int closed = 0;
    for (auto &e : window_events) closed += e.kind == EVENT_WINDOW_CLOSED;
    EXPECT_EQ(closed, 1);
    // The record can still be read after the close: it is a slot that gets cleared and used again,
    // not freed memory.
    EXPECT_EQ(win->native_handle, nullptr);
    EXPECT_EQ(win->flags, 0u);
    EXPECT_EQ(win->frame_buffer.pixels, nullptr);
    // The record is free again for the next window.
    platform_window *again = window_open(64, 64, nullptr, WINDOW_FLAG_FIXED_SIZE);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again, win);
    // A null title falls back to "Window".
    EXPECT_EQ(std::string(SDL_GetWindowTitle((SDL_Window *)again->native_handle)), "Window");
    close_window(again);
}

TEST(WindowX11, FlagsChooseTheKindOfWindow) {
    setup_input();
    // Fills monitors[0], which the full-screen case below compares against.
    init_monitors();
    struct {
        // All bits in sdl_set must be present in the SDL window and all bits in sdl_clear absent.
        // Bits in neither are not checked.
        uint32_t flags;
        uint32_t sdl_set, sdl_clear;
    } cases[] = {
        {0, SDL_WINDOW_RESIZABLE, SDL_WINDOW_BORDERLESS | SDL_WINDOW_ALWAYS_ON_TOP},
        {WINDOW_FLAG_FIXED_SIZE, 0, SDL_WINDOW_RESIZABLE | SDL_WINDOW_BORDERLESS},
        {WINDOW_FLAG_NO_FRAME, SDL_WINDOW_BORDERLESS, 0},
        {WINDOW_FLAG_TOPMOST | WINDOW_FLAG_APP_WINDOW, SDL_WINDOW_ALWAYS_ON_TOP | SDL_WINDOW_RESIZABLE, 0},
        {WINDOW_FLAG_FULLSCREEN, SDL_WINDOW_BORDERLESS, SDL_WINDOW_RESIZABLE},
    };
    for (auto &c : cases) {
        // The added bit lies just above the low 16 and must not show up in the record's flags.
        platform_window *w = window_open(120, 80, "vz-flags", c.flags | 0x10000);
        ASSERT_NE(w, nullptr) << c.flags;
        EXPECT_EQ(w->flags, c.flags | WINDOW_FLAG_OPEN | WINDOW_FLAG_ACTIVE);  // the low 16 bits only
        uint32_t sdl = SDL_GetWindowFlags((SDL_Window *)w->native_handle);
        EXPECT_EQ(sdl & c.sdl_set, c.sdl_set) << c.flags;
        EXPECT_EQ(sdl & c.sdl_clear, 0u) << c.flags;
        // A full-screen window ignores the 120x80 asked for: it starts at 0,0 and takes the size
        // of the first monitor.
        if (c.flags & WINDOW_FLAG_FULLSCREEN) {
            EXPECT_EQ(w->inner_x, 0);
            EXPECT_EQ(w->inner_y, 0);
            EXPECT_EQ(w->inner_w, monitors[0].w);
            EXPECT_EQ(w->inner_h, monitors[0].h);
        } else {
            EXPECT_EQ(w->inner_w, 120);
        }
        close_window(w);
    }
    testing::internal::CaptureStdout();
    // A width of zero and a negative height are both refused, each with one printed line.
    EXPECT_EQ(window_open(0, 80, "vz-none", 0), nullptr);
    EXPECT_EQ(window_open(80, -1, "vz-none", 0), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Window open fail\nWindow open fail\n");
}

TEST(WindowX11, WaitingEndsAtAnEventAndLeavesItQueued) {
    platform_window *win = open_window("vz-wait");
    ASSERT_NE(win, nullptr);
    focus(win);
    // Events still queued from opening and focusing would end the first wait at once, so they are
    // handled beforehand.
    pump_for(50);
    int64_t t0 = time_get_current_high_res_time();
    // 0 means the time ran out with nothing queued. The next check makes sure the full 60 ms,
    // 60000 microseconds, really passed.
    EXPECT_EQ(window_wait_events(60), 0);
    EXPECT_GE(time_high_res_to_microseconds((uint64_t)(time_get_current_high_res_time() - t0)), 60000u);
    EXPECT_EQ(window_wait_events(0), 0);
    EXPECT_EQ(window_wait_events(-5), 0);
    // The key is sent from another thread because this one is blocked in the wait.
    std::thread t([] { run("xdotool key Escape"); });
    EXPECT_EQ(window_wait_events(120000), 1);  // ends at the key, however long xdotool takes to send it
    t.join();
    // Waiting only reports that an event is there. Handling it is left to window_handle_events,
    // which the pump below calls before the listener logs the key.
    EXPECT_EQ(window_wait_events(0), 1);  // still there
    pump_until([] { return !log_lines.empty(); });
    EXPECT_EQ(log_lines.front(), "K 27 2 value 1");
    close_window(win);
}

TEST(WindowX11, MonitorsAndCursors) {
    testing::internal::CaptureStdout();
    init_monitors();
    std::string out = testing::internal::GetCapturedStdout();
    ASSERT_NE(monitor_primary, nullptr);
    // The primary monitor comes first in the table. The screen has one monitor, so the entry after
    // it must have no flags.
    EXPECT_EQ(monitor_primary, &monitors[0]);
    EXPECT_EQ(monitors[0].flags & MONITOR_FLAG_PRIMARY, (uint32_t)MONITOR_FLAG_PRIMARY);
    EXPECT_EQ(monitors[0].w, 1600);  // the screen with-xvfb.sh starts
    EXPECT_EQ(monitors[0].h, 1000);
    EXPECT_GT(monitors[0].refresh_rate, 1.0f);
    EXPECT_NE(monitors[0].name, nullptr);
    EXPECT_EQ(monitors[1].flags, 0u);
    ASSERT_EQ(window_load_system_cursors(), 0);
    // The first 14 entries hold loaded cursors and the rest of the table stays null; cursor_set
    // must cope with those empty entries.
    for (int i = 0; i < 14; i++) EXPECT_NE(win_cursors[i], nullptr) << i;
    for (int i = 14; i < CURSOR_TABLE_COUNT; i++) EXPECT_EQ(win_cursors[i], nullptr) << i;
    cursor_set(CURSOR_IBEAM);
    EXPECT_EQ(SDL_GetCursor(), (SDL_Cursor *)win_cursors[CURSOR_IBEAM]);
    cursor_set(20);  // empty entry: no change
    EXPECT_EQ(SDL_GetCursor(), (SDL_Cursor *)win_cursors[CURSOR_IBEAM]);
}

}  // namespace
