// The text input's default handlers over the real input table and the real clipboard of an X
// display (the test runs under its own X server): the modifier keys come from the table, copies
// reach another program (xclip) and what another program copied is what a paste inserts. The
// editing itself is tested without a display in textinput_test.cpp.
#include <SDL.h>
#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "graphics/textinput.h"
#include "platform/input.h"
#include "platform/system.h"

// The display library's message-bus client keeps a block for the life of the process.
extern "C" const char *__lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }

namespace {

struct sel {
    int32_t anchor, caret;
};

struct input {
    textinput ti;
    input(const char *text, std::vector<sel> sels) {
        ti = textinput_new(16);
        mfstr_add_to_end_cstr(&ti.content, text);
        for (sel s : sels) textinput_add_selection(&ti, s.anchor, s.caret);
    }
    ~input() {
        textinput_free(&ti);
        mfstr_free(&ti.content);
    }
    std::string sels() {
        std::string s;
        for (int32_t i = 0; i < ti.selections.count; i++) {
            textinput_selection *x = textinput_selection_at(&ti, i);
            s += "(" + std::to_string(x->anchor) + "," + std::to_string(x->caret) + ")";
        }
        return s;
    }
};

std::string clipboard() {
    buffer b = clipboard_get_text();
    std::string s = b.data ? std::string(b.data, (size_t)b.length) : std::string();
    if (b.data) mem_free(b.data);
    return s;
}

void ctrl_char(textinput *ti, uint32_t c) {
    input_list[VK_CONTROL].value = 1.0f;
    textinput_default_character_input(ti, c);
    input_list[VK_CONTROL].value = 0.0f;
}

class Clipboard : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!input_list) input_init();
    }
    static void TearDownTestSuite() { SDL_Quit(); }
};

// Runs a shell command in the background and gives its output once it has finished, answering
// the display's clipboard requests meanwhile (the clipboard owner serves them from its event
// queue, which the program's frame loop pumps and this test pumps here).
std::string output_of(const std::string &command) {
    char dir[] = "/tmp/vz_clip_XXXXXX";
    if (!mkdtemp(dir)) return "<no temp dir>";
    std::string out = std::string(dir) + "/out", done = std::string(dir) + "/done";
    std::string line = "(" + command + " > " + out + " 2>/dev/null; touch " + done + ") &";
    if (system(line.c_str()) != 0) return "<not started>";
    for (int i = 0; i < 12000 && access(done.c_str(), F_OK) != 0; i++) {  // ends with the command
        SDL_PumpEvents();
        usleep(10000);
    }
    std::string text;
    if (FILE *f = fopen(out.c_str(), "rb")) {
        char buf[256];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
        fclose(f);
    }
    remove(out.c_str());
    remove(done.c_str());
    rmdir(dir);
    return text;
}

TEST_F(Clipboard, DefaultHandlersUseTheInputTableAndTheClipboard) {
    // Keys: Control and Shift are read from the table.
    input in("caf\xc3\xa9 au lait", {{3, 3}});
    input_list[VK_CONTROL].value = 1.0f;
    EXPECT_EQ(textinput_default_key_input(&in.ti, VK_A, EVENT_PRESSED), 0);
    input_list[VK_CONTROL].value = 0.0f;
    EXPECT_EQ(in.sels(), "(0,13)");
    textinput_default_key_input(&in.ti, VK_LEFT, EVENT_PRESSED);
    EXPECT_EQ(in.sels(), "(0,0)");
    input_list[VK_SHIFT].value = 1.0f;
    for (int i = 0; i < 4; i++) textinput_default_key_input(&in.ti, VK_RIGHT, EVENT_PRESSED);
    input_list[VK_SHIFT].value = 0.0f;
    EXPECT_EQ(in.sels(), "(0,5)");

    // A copy is what another program pastes...
    ctrl_char(&in.ti, 3);
    EXPECT_EQ(output_of("timeout 5 xclip -selection clipboard -o"), "caf\xc3\xa9");
    // ...a copy of a caret leaves the clipboard as it was...
    input caret("abc", {{1, 1}});
    ctrl_char(&caret.ti, 3);
    ctrl_char(&caret.ti, 24);
    EXPECT_STREQ(caret.ti.content.data, "abc");
    EXPECT_EQ(clipboard(), "caf\xc3\xa9");
    // ...and a cut both copies and removes.
    input cut("hello world", {{5, 11}});
    ctrl_char(&cut.ti, 24);
    EXPECT_STREQ(cut.ti.content.data, "hello");
    EXPECT_EQ(clipboard(), " world");

    // Text another program copied is what a paste inserts.
    // xclip keeps serving the text in the background until the display goes away.
    ASSERT_EQ(system("printf 'x/y' | xclip -selection clipboard -i >/dev/null 2>&1"), 0);
    std::string seen;
    for (int i = 0; i < 1200 && seen != "x/y"; i++) {
        seen = clipboard();
        if (seen != "x/y") usleep(100000);
    }
    ASSERT_EQ(seen, "x/y");
    input target("ab", {{1, 1}});
    ctrl_char(&target.ti, 22);
    EXPECT_STREQ(target.ti.content.data, "ax/yb");
    EXPECT_EQ(target.sels(), "(4,4)");

    // Control+Alt (AltGr) types the character instead of pasting.
    input_list[VK_ALT].value = 1.0f;
    ctrl_char(&target.ti, 'v');
    input_list[VK_ALT].value = 0.0f;
    EXPECT_STREQ(target.ti.content.data, "ax/yvb");
}

}  // namespace
