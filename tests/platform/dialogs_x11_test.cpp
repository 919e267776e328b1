// File and folder dialogs with the real dialog program under this test's own X server: the
// dialog runs on a second thread while xdotool answers it like a user would.
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <thread>

#include "platform/dialogs.h"
#include "platform/process.h"

namespace {

std::string make_temp_folder() {
    char pattern[] = "/tmp/vz_dialogs_XXXXXX";
    return mkdtemp(pattern);
}

// Why the dialogs cannot be driven here, or "" when they can.
std::string skip_reason() {
    if (!getenv("DISPLAY")) return "no DISPLAY: the dialog tests need an X server";
    if (!process_program_on_search_path("zenity")) return "zenity is not installed: nothing to drive";
    if (!process_program_on_search_path("xdotool")) return "xdotool is not installed: nothing can answer the dialog";
    if (!process_program_on_search_path("xclip")) return "xclip is not installed: nothing can paste into the dialog";
    return "";
}

// Waits for the dialog window titled `title`, focuses it, then presses `keys` (xdotool key
// names); `text`, when given, is pasted into the location field first, and the keys are pressed
// only once the field is seen to hold it (tests/support/answer_dialog.sh).
void answer(const std::string &title, const std::string &text, const std::string &keys) {
    setenv("VZ_DIALOG_TITLE", title.c_str(), 1);
    setenv("VZ_DIALOG_TEXT", text.c_str(), 1);
    setenv("VZ_DIALOG_KEYS", keys.c_str(), 1);
    std::string command = std::string("bash '") + VZ_SOURCE_DIR +
                          "/tests/support/answer_dialog.sh' \"$VZ_DIALOG_TITLE\" \"$VZ_DIALOG_TEXT\" "
                          "\"$VZ_DIALOG_KEYS\" >/dev/null 2>&1";
    EXPECT_EQ(system(command.c_str()), 0) << "the dialog window did not show, or its field never held the text";
}

struct dialog_run {
    int result = -1;
    buffer out = {0, nullptr};
    std::string printed;
};

template <typename F>
dialog_run run_dialog(F open, const std::string &title, const std::string &text, const std::string &keys) {
    dialog_run r;
    fflush(stdout);
    testing::internal::CaptureStdout();
    std::thread dialog([&] { r.result = open(&r.out); });
    answer(title, text, keys);
    dialog.join();
    fflush(stdout);
    r.printed = testing::internal::GetCapturedStdout();
    return r;
}

class dialogs : public testing::Test {
protected:
    std::string dir;
    void SetUp() override {
        std::string why = skip_reason();
        if (!why.empty()) GTEST_SKIP() << why;
        dir = make_temp_folder();
        // Keep the dialog program's own settings and recent files out of the real home.
        setenv("HOME", dir.c_str(), 1);
    }
    void TearDown() override {
        if (!dir.empty()) (void)!system(("rm -rf '" + dir + "'").c_str());
    }
};

}  // namespace

TEST_F(dialogs, cancel_gives_one_and_prints_nothing) {
    dialog_run r = run_dialog([&](buffer *out) { return fs_open_file_selector_dialog(out, dir.c_str(), false); },
                              "Open", "", "Escape");
    EXPECT_EQ(r.result, 1);
    EXPECT_EQ(r.out.data, nullptr);
    EXPECT_EQ(r.printed, "");

    r = run_dialog([&](buffer *out) { return fs_open_folder_selector(out); }, "Select folder", "", "Escape");
    EXPECT_EQ(r.result, 1);
    EXPECT_EQ(r.out.data, nullptr);
    EXPECT_EQ(r.printed, "");
}

TEST_F(dialogs, chosen_file_comes_back) {
    std::string path = dir + "/clip \xc3\xa4 x.mp4";
    FILE *f = fopen(path.c_str(), "w");
    fclose(f);
    dialog_run r = run_dialog([&](buffer *out) { return fs_open_file_selector_dialog(out, dir.c_str(), false); },
                              "Open", path, "Return");
    ASSERT_EQ(r.result, 0) << r.printed;
    ASSERT_NE(r.out.data, nullptr);
    EXPECT_EQ(std::string(r.out.data), path);
    EXPECT_EQ(r.out.length, (int32_t)path.size());
    mem_free(r.out.data);
}

TEST_F(dialogs, chosen_folder_ends_in_slash) {
    std::string folder = dir + "/gifs \xc3\xb6";
    mkdir(folder.c_str(), 0755);
    // typed: what goes into the location field; expected: the path handed back.
    struct {
        std::string typed, expected;
    } cases[] = {
        {folder + "/", folder + "/"}, {"/", "//"},  // the root's path already ends in "/"
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.typed);
        dialog_run r =
            run_dialog([&](buffer *out) { return fs_open_folder_selector(out); }, "Select folder", c.typed, "Return");
        ASSERT_EQ(r.result, 0) << r.printed;
        ASSERT_NE(r.out.data, nullptr);
        EXPECT_EQ(std::string(r.out.data), c.expected);
        EXPECT_EQ(r.out.length, (int32_t)c.expected.size());
        mem_free(r.out.data);
    }
}
