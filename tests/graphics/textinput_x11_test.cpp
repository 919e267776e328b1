// Copy, cut and paste of the text input through the real clipboard of an X display (the test
// runs under its own X server). Text placed by another program is read back with xclip.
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
    for (int i = 0; i < 500 && access(done.c_str(), F_OK) != 0; i++) {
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

TEST_F(Clipboard, CopyCutPaste) {
    struct {
        const char *name;
        const char *text;
        std::vector<sel> before;
        uint32_t key;  // 3 copy, 24 cut, 22 paste
        const char *clip_before;
        const char *text_after;
        const char *sels_after;
        const char *clip_after;
    } cases[] = {
        {"copy one selection", "hello world", {{6, 11}}, 3, "old", "hello world", "(6,11)", "world"},
        {"copy a backward selection", "hello world", {{5, 0}}, 3, "old", "hello world", "(5,0)", "hello"},
        {"copy joins selections in list order", "abcdefg", {{5, 7}, {0, 2}}, 3, "old", "abcdefg", "(5,7)(0,2)", "fgab"},
        {"copy of a caret leaves the clipboard", "abc", {{1, 1}}, 3, "old", "abc", "(1,1)", "old"},
        {"cut removes the selection", "hello world", {{5, 11}}, 24, "old", "hello", "(5,5)", " world"},
        {"cut of a caret changes nothing", "abc", {{1, 1}}, 24, "old", "abc", "(1,1)", "old"},
        {"cut over two selections", "abcdefg", {{1, 2}, {4, 6}}, 24, "old", "acdg", "(1,1)(3,3)", "bef"},
        {"paste replaces the selection", "hello world", {{6, 11}}, 22, "there", "hello there", "(11,11)", "there"},
        {"paste at every caret",
         "ab",
         {{0, 0}, {1, 1}, {2, 2}},
         22,
         "\xc3\xa4",
         "\xc3\xa4"
         "a\xc3\xa4"
         "b\xc3\xa4",
         "(2,2)(5,5)(8,8)",
         "\xc3\xa4"},
        {"paste of an empty clipboard", "abc", {{0, 3}}, 22, "", "abc", "(0,3)", ""},
        {"copy of UTF-8 text", "x\xe2\x82\xacy", {{1, 4}}, 3, "old", "x\xe2\x82\xacy", "(1,4)", "\xe2\x82\xac"},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.name);
        clipboard_set_text(c.clip_before, (int32_t)strlen(c.clip_before) + 1);
        ASSERT_EQ(clipboard(), c.clip_before);
        input in(c.text, c.before);
        ctrl_char(&in.ti, c.key);
        EXPECT_STREQ(in.ti.content.data, c.text_after);
        EXPECT_EQ(in.sels(), c.sels_after);
        EXPECT_EQ(clipboard(), c.clip_after);
    }
}

TEST_F(Clipboard, ExchangesWithOtherPrograms) {
    // Text copied here is what another program pastes...
    input in("caf\xc3\xa9 au lait", {{0, 5}});
    ctrl_char(&in.ti, 3);
    EXPECT_EQ(output_of("timeout 5 xclip -selection clipboard -o"), "caf\xc3\xa9");

    // ...and text another program copied is what a paste inserts.
    // xclip keeps serving the text in the background until the display goes away.
    ASSERT_EQ(system("printf 'x/y' | xclip -selection clipboard -i >/dev/null 2>&1"), 0);
    std::string seen;
    for (int i = 0; i < 50 && seen != "x/y"; i++) {
        seen = clipboard();
        if (seen != "x/y") usleep(100000);
    }
    ASSERT_EQ(seen, "x/y");
    input target("ab", {{1, 1}});
    ctrl_char(&target.ti, 22);
    EXPECT_STREQ(target.ti.content.data, "ax/yb");
    EXPECT_EQ(target.sels(), "(4,4)");
}

}  // namespace
