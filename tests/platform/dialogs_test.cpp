// Dialog program choice and failures. kdialog is not installed here and a failing dialog
// program cannot be made to fail on demand, so small stand-in scripts on a private search path
// play them; the real zenity is driven in dialogs_x11_test.cpp.
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

#include "platform/dialogs.h"

namespace {

class dialog_programs : public testing::Test {
protected:
    // An empty saved value also stands for a variable that was not set, which is why TearDown
    // removes DISPLAY instead of setting it to "".
    std::string dir, saved_path, saved_home, saved_display;
    void SetUp() override {
        // mkdtemp writes the generated name over the X characters, so this has to be a writable
        // array and not a pointer to a literal.
        char pattern[] = "/tmp/vz_dialogprog_XXXXXX";
        dir = mkdtemp(pattern);
        saved_path = getenv("PATH") ? getenv("PATH") : "";
        saved_home = getenv("HOME") ? getenv("HOME") : "";
        setenv("PATH", dir.c_str(), 1);
        // A fixed home folder makes the start folder of the folder dialog predictable in the
        // expected arguments.
        setenv("HOME", "/home/someone", 1);
        saved_display = getenv("DISPLAY") ? getenv("DISPLAY") : "";
        setenv("DISPLAY", ":97", 1);  // the stand-ins need none, but a display must be named
    }
    void TearDown() override {
        if (saved_display.empty()) unsetenv("DISPLAY");
        else setenv("DISPLAY", saved_display.c_str(), 1);
        // This has to come before the cleanup command below, because the shell needs the real
        // search path to find rm.
        setenv("PATH", saved_path.c_str(), 1);
        setenv("HOME", saved_home.c_str(), 1);
        (void)!system(("rm -rf '" + dir + "'").c_str());
    }
    // A stand-in that writes its arguments, one per line, to args.txt, prints `answer` and
    // ends with `status`.
    void stand_in(const std::string &name, const std::string &answer, int status) {
        std::string path = dir + "/" + name;
        std::ofstream f(path);
        // The search path holds no ordinary tools while the script runs, so it names its shell by
        // full path and relies on shell builtins. The answer sits inside single quotes and
        // therefore must not contain one; newlines in it pass through unchanged.
        f << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" << dir << "/args.txt'\n"
          << "printf '%s' '" << answer << "'\necho 'a warning nobody should read' >&2\nexit " << status << "\n";
        // Closing flushes the script to disk, and Linux refuses to execute a file that is still
        // open for writing.
        f.close();
        chmod(path.c_str(), 0755);
    }
    std::string args() {
        std::ifstream f(dir + "/args.txt");
        std::stringstream s;
        s << f.rdbuf();
        return s.str();
    }
};

struct outcome {
    int result;
    std::string path, printed;
};

// Standard output is flushed on both sides of the call, so that earlier buffered text stays out of
// the capture and the dialog's own message gets into it. The returned buffer belongs to the caller
// and is freed here once its text is copied; a null one becomes an empty path.
outcome open_file(const char *initial, bool multi) {
    buffer out = {0, nullptr};
    fflush(stdout);
    testing::internal::CaptureStdout();
    int r = fs_open_file_selector_dialog(&out, initial, multi);
    fflush(stdout);
    outcome o{r, out.data ? out.data : "", testing::internal::GetCapturedStdout()};
    if (out.data) {
        // The length must count the path without its terminating zero.
        EXPECT_EQ(out.length, (int32_t)o.path.size());
        mem_free(out.data);
    }
    return o;
}

outcome open_folder() {
    buffer out = {0, nullptr};
    fflush(stdout);
    testing::internal::CaptureStdout();
    int r = fs_open_folder_selector(&out);
    fflush(stdout);
    outcome o{r, out.data ? out.data : "", testing::internal::GetCapturedStdout()};
    if (out.data) mem_free(out.data);
    return o;
}

}  // namespace

TEST_F(dialog_programs, none_installed) {
    outcome o = open_file("/tmp", false);
    EXPECT_EQ(o.result, 1);
    // A full match proves that this one line is all that was printed; the source line number in it
    // is left open so that edits to the dialog code do not break the test.
    EXPECT_TRUE(testing::internal::RE::FullMatch(
        o.printed, testing::internal::RE("\\* ERROR:fs_open_file_selector_dialog:[0-9]+ \\* No dialog program found "
                                         "\\(install zenity or kdialog\\)\n")))
        << o.printed;
    o = open_folder();
    EXPECT_EQ(o.result, 1);
    EXPECT_NE(o.printed.find("fs_open_folder_selector"), std::string::npos) << o.printed;
    EXPECT_NE(o.printed.find("No dialog program found"), std::string::npos) << o.printed;
}

TEST_F(dialog_programs, zenity_arguments_and_answers) {
    stand_in("zenity", "/videos/a b.mp4\n", 0);
    outcome o = open_file("/home/someone/Desktop", false);
    EXPECT_EQ(o.result, 0);
    EXPECT_EQ(o.path, "/videos/a b.mp4");
    EXPECT_EQ(o.printed, "");
    // The start folder gets a closing slash if it lacks one, while "/srv/" below is passed on
    // unchanged. The newline that ends the program's answer is not part of the path.
    EXPECT_EQ(args(), "--file-selection\n--title=Open\n--filename=/home/someone/Desktop/\n");

    stand_in("zenity", "/videos/one.mp4\n/videos/two.mp4\n", 0);
    o = open_file("/srv/", true);
    EXPECT_EQ(o.path, "/videos/one.mp4");
    // The separator is itself a newline, which shows up as the blank line in the record. Of the
    // two paths answered, the first is the one returned.
    EXPECT_EQ(args(), "--file-selection\n--title=Open\n--multiple\n--separator=\n\n--filename=/srv/\n");

    stand_in("zenity", "/\n", 0);  // the root folder's path already ends in "/": two of them
    o = open_folder();
    EXPECT_EQ(o.result, 0);
    EXPECT_EQ(o.path, "//");
    EXPECT_EQ(args(), "--file-selection\n--directory\n--title=Select folder\n--filename=/home/someone/\n");

    // status: what the dialog program ends with; printed: "" or the text the line must hold.
    struct {
        // Status 1 is a cancelled dialog and stays silent, while other non-zero codes are reported
        // in hex, 255 as 0x00ff. With status 0 the answer must still be an absolute path, so an
        // empty or relative one also fails.
        const char *answer;
        int status;
        int result;
        const char *printed;
    } cases[] = {
        {"", 1, 1, ""},
        {"", 5, 1, "Failed to open dialog, or something (0x0005)"},
        {"", 255, 1, "Failed to open dialog, or something (0x00ff)"},
        {"", 0, 1, "Invalid file name"},
        {"relative/path\n", 0, 1, "Invalid file name"},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.status);
        stand_in("zenity", c.answer, c.status);
        o = open_file(nullptr, false);
        EXPECT_EQ(o.result, c.result);
        EXPECT_EQ(o.path, "");
        if (!*c.printed) EXPECT_EQ(o.printed, "");
        else EXPECT_NE(o.printed.find(c.printed), std::string::npos) << o.printed;
        EXPECT_EQ(o.printed.find("warning"), std::string::npos);  // its error stream is not ours
    }
}

TEST_F(dialog_programs, kdialog_where_zenity_is_missing) {
    stand_in("kdialog", "/home/someone/clip.mkv\n", 0);
    outcome o = open_file("-odd folder", false);
    EXPECT_EQ(o.result, 0);
    EXPECT_EQ(o.path, "/home/someone/clip.mkv");
    // The leading "./" keeps a folder name that begins with a dash from being read as an option.
    EXPECT_EQ(args(), "--getopenfilename\n./-odd folder\n");

    stand_in("kdialog", "/home/someone/out\n", 0);
    o = open_folder();
    // The folder comes back with a closing slash that the program did not print, so a file name
    // can be appended directly.
    EXPECT_EQ(o.path, "/home/someone/out/");
    EXPECT_EQ(args(), "--getexistingdirectory\n/home/someone\n");

    stand_in("kdialog", "", 1);
    o = open_folder();
    EXPECT_EQ(o.result, 1);
    EXPECT_EQ(o.printed, "");
}

TEST_F(dialog_programs, no_display) {
    stand_in("zenity", "/videos/a.mp4\n", 0);
    unsetenv("DISPLAY");
    const char *wayland = getenv("WAYLAND_DISPLAY");
    // Copied before the variable is removed, since the pointer from getenv need not stay valid
    // after the environment changes.
    std::string saved_wayland = wayland ? wayland : "";
    unsetenv("WAYLAND_DISPLAY");
    outcome o = open_file("/tmp", false);
    EXPECT_EQ(o.result, 1);
    EXPECT_NE(o.printed.find("* No display to show the dialog on\n"), std::string::npos) << o.printed;
    EXPECT_EQ(args(), "");                      // the dialog program was not started
    setenv("WAYLAND_DISPLAY", "wayland-0", 1);  // a Wayland session is enough
    o = open_file("/tmp", false);
    EXPECT_EQ(o.result, 0);
    // The fixture looks after DISPLAY but not this variable, so the test puts it back itself.
    if (saved_wayland.empty()) unsetenv("WAYLAND_DISPLAY");
    else setenv("WAYLAND_DISPLAY", saved_wayland.c_str(), 1);
}

namespace {

TEST_F(dialog_programs, file_filters_for_both_programs) {
    static const fs_file_filter filters[] = {{"Video files", "*.mp4 *.MKV"}, {"All files", "*"}};
    stand_in("zenity", "/videos/a.mp4\n", 0);
    buffer out = {0, nullptr};
    EXPECT_EQ(fs_open_file_selector_dialog_filtered(&out, "/videos", false, filters, 2), 0);
    EXPECT_STREQ(out.data, "/videos/a.mp4");
    mem_free(out.data);
    // For zenity each filter becomes an argument of its own, with the name before the patterns.
    EXPECT_EQ(args(), "--file-selection\n--title=Open\n--filename=/videos/\n--file-filter=Video files | *.mp4 *.MKV\n"
                      "--file-filter=All files | *\n");

    // None given: every file, as the plain dialog.
    out = {0, nullptr};
    // A null list counts as no filters even though the count says 3, so the count must not be used
    // without checking the pointer.
    EXPECT_EQ(fs_open_file_selector_dialog_filtered(&out, "/videos", false, nullptr, 3), 0);
    mem_free(out.data);
    EXPECT_EQ(args(), "--file-selection\n--title=Open\n--filename=/videos/\n");

    // With zenity gone from the search path, the next call has to fall back to kdialog.
    unlink((dir + "/zenity").c_str());
    stand_in("kdialog", "/videos/b.mkv\n", 0);
    out = {0, nullptr};
    EXPECT_EQ(fs_open_file_selector_dialog_filtered(&out, "/videos/", false, filters, 2), 0);
    EXPECT_STREQ(out.data, "/videos/b.mkv");
    mem_free(out.data);
    // For kdialog the filters share a single argument, separated by a newline, and the patterns
    // come before the name.
    EXPECT_EQ(args(), "--getopenfilename\n/videos/\n*.mp4 *.MKV|Video files\n*|All files\n");
}

}  // namespace
