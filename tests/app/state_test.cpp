// Application state: start values, program paths, tool discovery, Settings.txt, the time text.
#include "state_fixture.h"

#include "app/model/paths.h"
#include "app/model/route_table.h"
#include "app/model/settings.h"
#include "app/model/state.h"
#include "app/model/time_text.h"
#include "platform/files.h"

using namespace media_test;

namespace {

// The application state lives in globals shared by the tests in this program, so SetUp rebuilds it
// around a fresh program folder each time. reset_choices then runs after init_state_in, which
// covers values an earlier test may have changed, such as the video size or the crop.
struct StateTest : testing::Test {
    std::string dir;
    void SetUp() override {
        // A space and a non-ASCII letter in the folder name make the path and quoting checks below
        // work on a name that careless handling would split or garble.
        dir = make_temp_dir("prog dir ü");
        init_state_in(dir);
        reset_choices();
    }
    // The returned path has the form base/vz-media-XXXXXX/prog dir ü/, so cutting it at "/prog
    // dir" gives the outer temporary folder. Removing only `dir` would leave that outer folder
    // behind.
    void TearDown() override { remove_tree(dir.substr(0, dir.find("/prog dir"))); }

    // Writes Settings.txt and reads it from a fresh state.
    void load(const std::string &text) {
        // SetUp has already pointed the program paths at `dir`, so this file lies beside the
        // program. An earlier file of the same name is overwritten, which lets one test call load
        // repeatedly.
        write_file(dir + "Settings.txt", text);
        // The values go back to their start values before the file is read. A key missing from the
        // text therefore shows its start value and not what the previous load left.
        reset_choices();
        state_init();
        load_settings();
    }
};

// With no file to read, load_settings must leave the start values alone. These numbers are also
// the baseline for the settings tables below: 500 for the width, 2 for the fuzz amount, "output"
// for the fixed name.
TEST_F(StateTest, StartValuesAndPathsWithoutSettingsFile) {
    load_settings();  // there is no Settings.txt
    EXPECT_EQ(output_size.w, 500);
    EXPECT_EQ(output_size.h, 500);
    EXPECT_EQ(gif_alpha_fuzz_amount, 2);
    EXPECT_TRUE(gif_OptimizeTransparency);
    EXPECT_FALSE(gif_OptimizeFrame);
    EXPECT_FALSE(gif_remap_colors);
    EXPECT_STREQ(fixed_output_name.data, "output");
    EXPECT_EQ(output_name.length, 0);
    EXPECT_EQ(anim_speed_modifier, 1.0);
    EXPECT_EQ(seek_at_mouse, -1.0);
    EXPECT_EQ(win_w, 920);
    EXPECT_EQ(win_h, 740);
    // No fonts folder exists for this program folder, and in that layout temporary files go beside
    // the program. FoldersTest covers the layouts that use a cache folder instead.
    EXPECT_EQ(std::string(thumb_path.data), dir + "temp_thumbnail.bmp");
    EXPECT_EQ(std::string(frames_path.data), dir + "temp_frames/");
    std::string out = output_path.data;
    // The default output folder depends on the machine, so only its shape is checked: absolute and
    // ending in exactly one slash. The length is asserted first because the check of the last but
    // one character needs two characters.
    ASSERT_GE(out.size(), 2u);
    EXPECT_EQ(out[0], '/');
    EXPECT_EQ(out.back(), '/');
    EXPECT_NE(out[out.size() - 2], '/');
    EXPECT_EQ(video.path.length, 0);
    EXPECT_EQ(video.name.length, 0);
    EXPECT_GE(cmd.capacity, 1000);
}

TEST(StatePaths, SplitAtTheLastSlash) {
    struct Case {
        const char *exe, *path, *dir, *name;
    } cases[] = {
        {"/opt/my tools/ü/vodirudez", "/opt/my tools/ü/vodirudez", "/opt/my tools/ü/", "vodirudez"},
        {"/opt/a\\b/c\\d", "/opt/a\\b/c\\d", "/opt/a\\b/", "c\\d"},  // a backslash is part of a name
        {"/vodirudez", "/vodirudez", "/", "vodirudez"},
    };
    for (const Case &c : cases) {
        program_paths_set(c.exe);
        EXPECT_STREQ(program.path.data, c.path);
        EXPECT_STREQ(program.directory.data, c.dir);
        EXPECT_STREQ(program.name.data, c.name);
        // The directory keeps its trailing slash, so the two parts add up to the whole path with
        // nothing lost. For "/vodirudez" that is 1 + 9 = 10 characters.
        EXPECT_EQ(program.directory.length + program.name.length, program.path.length);
    }
}

TEST(StatePaths, FromTheRunningExecutable) {
    ASSERT_EQ(program_paths_init(), 0);
    std::string path = program.path.data;
    EXPECT_EQ(path[0], '/');
    // This is the file name of the test executable itself, so renaming the build target means
    // changing this string too.
    EXPECT_EQ(std::string(program.name.data), "app_state_test");
    char real[4096];
    // readlink writes no terminating zero, so the string below is built from the returned length.
    // The path must match the link's target byte for byte.
    ssize_t n = readlink("/proc/self/exe", real, sizeof real - 1);
    ASSERT_GT(n, 0);
    EXPECT_EQ(path, std::string(real, (size_t)n));
}

// Tools beside the program are written as quoted full paths; others by the bare name, and
// ImageMagick 6's "convert" stands in for "magick" when only it is on the search path.
TEST_F(StateTest, ToolDiscovery) {
    find_external_tools();
    EXPECT_STREQ(cmd_ffprobe_path.data, "ffprobe");
    EXPECT_STREQ(cmd_ffmpeg_path.data, "ffmpeg");
    // The machine running the test may have either tool, both or none, so the expected name is
    // worked out from the shell's own lookup. A zero status means the tool was found.
    bool magick_on_path = sh("command -v magick >/dev/null") == 0;
    bool convert_on_path = sh("command -v convert >/dev/null") == 0;
    EXPECT_STREQ(cmd_magick_path.data, !magick_on_path && convert_on_path ? "convert" : "magick");

    // write_file sets no execute permission, so the expectations below hold only while a tool
    // beside the program is recognised without it. All three are placed, and magick must then be
    // taken from here whatever the search path offers.
    for (const char *tool : {"ffprobe", "ffmpeg", "magick"}) write_file(dir + tool, "#!/bin/sh\n");
    find_external_tools();
    // The quotes are part of the stored text. The folder name holds a space, and without them a
    // command built from this path would break apart there.
    EXPECT_EQ(std::string(cmd_ffprobe_path.data), "\"" + dir + "ffprobe\"");
    EXPECT_EQ(std::string(cmd_ffmpeg_path.data), "\"" + dir + "ffmpeg\"");
    EXPECT_EQ(std::string(cmd_magick_path.data), "\"" + dir + "magick\"");
}

// Replacing PATH completely gives the same three situations on any machine: both tools present,
// only convert, and neither. Nothing lies beside the program here, so the search path alone
// decides.
TEST_F(StateTest, MagickOnTheSearchPathWinsOverConvert) {
    std::string bin = make_temp_dir("bin");
    std::string empty = make_temp_dir("empty");
    write_file(bin + "magick", "#!/bin/sh\n");
    // A lookup on the search path normally accepts only executable files, and write_file creates
    // them without that permission.
    chmod((bin + "magick").c_str(), 0755);
    write_file(bin + "convert", "#!/bin/sh\n");
    chmod((bin + "convert").c_str(), 0755);
    // The value is copied into a string because the pointer from getenv may stop being valid once
    // setenv changes the variable.
    std::string old_path = getenv("PATH");

    setenv("PATH", bin.c_str(), 1);
    find_external_tools();
    EXPECT_STREQ(cmd_magick_path.data, "magick");
    unlink((bin + "magick").c_str());
    find_external_tools();
    EXPECT_STREQ(cmd_magick_path.data, "convert");
    setenv("PATH", empty.c_str(), 1);
    find_external_tools();
    EXPECT_STREQ(cmd_magick_path.data, "magick");  // nothing anywhere: the bare name

    // PATH has to be restored before the folders are removed: remove_tree runs "rm" through the
    // shell, which could not find it while PATH names an empty folder. Later tests need the old
    // value as well.
    setenv("PATH", old_path.c_str(), 1);
    remove_tree(bin.substr(0, bin.find("/bin/")));
    remove_tree(empty.substr(0, empty.find("/empty/")));
}

TEST_F(StateTest, SettingsFileLayoutsGiveTheSameResult) {
    const std::string clean = "# Vodirudez settings\n"
                              "max_width 640\n"
                              "max_height 360\n"
                              "gif_color_change_treshold 7\n"
                              "gif_optimize_colors 1\n"
                              "static_name_button_text clip\n"
                              "gif_OptimizeFrame 1\n"
                              "gif_OptimizeTransparency 0\n";
    // The same settings with tabs, trailing blanks, CR LF, an empty line, a lone CR and no final
    // line end. The indented "# max_height 10" follows the real max_height, so reading it as a
    // setting would turn 360 into 10.
    const std::string messy = "   # Vodirudez settings\r\n"
                              "\tmax_width\t640  \r\n"
                              "\r\n"
                              "max_height \t 360\t\r\n"
                              "  # max_height 10\r\n"
                              "gif_color_change_treshold    7\r\n"
                              "gif_optimize_colors 1 \r\n"
                              "static_name_button_text\tclip\t \r\n"
                              "gif_OptimizeFrame 1\r"
                              "gif_OptimizeTransparency 0";
    for (const std::string &text : {clean, messy}) {
        SCOPED_TRACE(text);
        load(text);
        EXPECT_EQ(output_size.w, 640);
        EXPECT_EQ(output_size.h, 360);
        EXPECT_EQ(gif_alpha_fuzz_amount, 7);
        EXPECT_TRUE(gif_remap_colors);
        EXPECT_STREQ(fixed_output_name.data, "clip");
        EXPECT_TRUE(gif_OptimizeFrame);
        // This key follows a lone CR. If that did not end a line, the key would be swallowed by
        // the value before it and the flag would keep its start value, true.
        EXPECT_FALSE(gif_OptimizeTransparency);
    }
}

// Each row gives the text and the four values expected after loading it from the start values.
// Widths are held to 0..65535 and the fuzz amount to 0..100. A key without a value changes
// nothing, so "max_width" leaves 500, while a value without digits counts as 0, so "max_width abc"
// gives 0.
TEST_F(StateTest, SettingsValues) {
    struct Case {
        const char *text;
        int32_t max_w, fuzz;
        bool remap;
        const char *fixed;
    } cases[] = {
        {"max_width -100\n", 0, 2, 0, "output"},
        {"max_width 640px\n", 640, 2, 0, "output"},
        {"max_width 4294967295\n", 65535, 2, 0, "output"},  // clamped to the range, not cut to 32 bits
        {"max_width 2147483648\n", 65535, 2, 0, "output"},
        {"gif_color_change_treshold 4294967295\n", 500, 100, 0, "output"},
        {"max_width\n", 500, 2, 0, "output"},  // no value: unchanged
        {"max_width   \t\nmax_height 3\n", 500, 2, 0, "output"},
        {"max_width=640\n", 500, 2, 0, "output"},                            // one unknown key
        {"MAX_WIDTH 640\n", 500, 2, 0, "output"},                            // keys are case-sensitive
        {"max_width abc\n", 0, 2, 0, "output"},                              // no digits read as 0
        {"max_width 7 # seven\n", 7, 2, 0, "output"},                        // a later "#" is part of the value
        {"max_width 1\nmax_width 2\nmax_width 3\n", 3, 2, 0, "output"},      // the last one wins
        {"\xEF\xBB\xBFmax_width 640\nmax_width2 9\n", 640, 2, 0, "output"},  // a BOM (Notepad's) is skipped
        {"\xEF\xBB\xBFmax_width 640\nmax_width 9\n", 9, 2, 0, "output"},
        {"\xEF\xBB\xBF# Notepad\r\nmax_width 8\r\n", 8, 2, 0, "output"},
        {"\xEF\xBB\xBF", 500, 2, 0, "output"},
        {"max_width 6\n\xEF\xBB\xBFmax_width 7\n", 6, 2, 0, "output"},  // only at the very start
        {"gif_color_change_treshold -3\n", 500, 0, 0, "output"},
        {"gif_color_change_threshold 9\n", 500, 2, 0, "output"},  // spelled with "treshold"
        {"gif_optimize_colors yes\n", 500, 2, 0, "output"},
        {"gif_optimize_colors 1\n", 500, 2, 1, "output"},
        {"gif_optimize_colors \"1\"\n", 500, 2, 1, "output"},
        {"static_name_button_text \"my clip\"\n", 500, 2, 0, "my clip"},
        {"static_name_button_text \"\"\n", 500, 2, 0, "output"},
        {"static_name_button_text \"half\n", 500, 2, 0, "half"},
        {"static_name_button_text half\"\n", 500, 2, 0, "half\""},
        {"static_name_button_text a \"b\" c\n", 500, 2, 0, "a \"b\" c"},
        {"static_name_button_text x\\y\n", 500, 2, 0, "x\\y"},
        {"max_width 30\rgif_color_change_treshold 4", 30, 4, 0, "output"},  // lone CR, no end
        {"# only a comment", 500, 2, 0, "output"},
        {"", 500, 2, 0, "output"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        load(c.text);
        // The large rows tell clamping from cutting: 4294967295 cut to 32 signed bits would be -1
        // and end up as 0, whereas clamping the full number gives 65535.
        EXPECT_EQ(output_size.w, c.max_w);
        EXPECT_EQ(gif_alpha_fuzz_amount, c.fuzz);
        EXPECT_EQ(gif_remap_colors, c.remap);
        // A leading quote is dropped even when no closing one follows, and a closing quote goes
        // only together with a leading one. Quotes inside the value stay. An empty quoted name
        // keeps "output", so the fixed name never becomes empty through this key.
        EXPECT_STREQ(fixed_output_name.data, c.fixed);
    }
}

TEST_F(StateTest, SettingsTextIsReadByItsLengthOnly) {
    reset_choices();
    const char text[] = "max_width 640\nmax_height 77";
    // The buffer carries on after the given length with a height of 77. A reader that ran on to
    // the terminating zero would pick that up, and the height check below would fail.
    settings_apply_text(text, 13);  // "max_width 640"
    EXPECT_EQ(output_size.w, 640);
    EXPECT_EQ(output_size.h, 500);
    // Sixteen bytes are the first line, its line end and "ma", so the text stops inside the second
    // key. Such a fragment is an unknown key and must leave the height at 500.
    settings_apply_text(text, 16);  // "... max"
    EXPECT_EQ(output_size.h, 500);
}

// 83456 ms splits into 1 minute (60000), 23 seconds (23000) and 456 ms. Hours are not wrapped into
// days, so 360000000 ms gives 100. For -1500 the parts carry the sign themselves, -1 and -500,
// while the text shows a single minus in front.
TEST(StateTime, SimpleTimeAndText) {
    struct Case {
        int64_t ms;
        simple_time t;
        const char *text;
    } cases[] = {
        {83456, {0, 1, 23, 456}, "00:01:23.456"},   {0, {0, 0, 0, 0}, "00:00:00.000"},
        {1, {0, 0, 0, 1}, "00:00:00.001"},          {3599999, {0, 59, 59, 999}, "00:59:59.999"},
        {3600000, {1, 0, 0, 0}, "01:00:00.000"},    {360000000, {100, 0, 0, 0}, "100:00:00.000"},
        {-1500, {0, 0, -1, -500}, "-00:00:01.500"},  // a negative duration reads as one
    };
    for (const Case &c : cases) {
        simple_time t = milliseconds_to_simple_time(c.ms);
        EXPECT_EQ(t.hours, c.t.hours) << c.ms;
        EXPECT_EQ(t.minutes, c.t.minutes) << c.ms;
        EXPECT_EQ(t.seconds, c.t.seconds) << c.ms;
        EXPECT_EQ(t.milliseconds, c.t.milliseconds) << c.ms;
        mfstr s = mfstr_new(8);
        // The leading ">" shows that time_text_append adds to what the string already holds and
        // does not replace it.
        mfstr_add_to_end(&s, 1, ">");
        time_text_append(&s, c.ms);
        EXPECT_EQ(std::string(s.data), std::string(">") + c.text);
        mfstr_free(&s);
    }
}

// ---- Where the program's own files are ----

// Sets or removes one environment variable for the life of the record.
struct env_var {
    std::string name, before;
    // Tells a variable that was unset from one that was set but empty, since both leave `before`
    // empty. The destructor needs the difference to put back the exact earlier state.
    bool had;
    // A null `value` removes the variable, which is how a test asks for the fallback under HOME.
    // The old value is copied before the change, because the change may invalidate getenv's
    // pointer.
    env_var(const char *n, const char *value) : name(n) {
        const char *v = getenv(n);
        had = v != nullptr;
        if (had) before = v;
        if (value) setenv(n, value, 1);
        else unsetenv(n);
    }
    ~env_var() {
        if (had) setenv(name.c_str(), before.c_str(), 1);
        else unsetenv(name.c_str());
    }
};

// Tests here build a program layout under `root` and look at which folders are chosen for it.
// TearDown gives up a claimed temporary folder first and then removes the tree, because the lock
// file of the claim may lie inside that tree.
struct FoldersTest : testing::Test {
    std::string root;
    void SetUp() override { root = make_temp_dir(); }
    void TearDown() override {
        temp_folder_release();
        remove_tree(root);
    }
    // Makes every file (a name ending in "/" is a folder) under root.
    void make(std::initializer_list<std::string> names) {
        for (const std::string &n : names) {
            std::string path = root + n;
            // Cutting at the last slash gives the parent folder of a file, but the folder itself
            // for a name ending in a slash: "c/" creates c, "a/vodirudez" creates a. Existing
            // folders are no error for mkdir -p.
            sh("mkdir -p '" + path.substr(0, path.rfind('/')) + "'");
            if (path.back() != '/') write_file(path, "x");
        }
    }
    // Folders as found for a program at root + `exe`; "ROOT/" in the result stands for root.
    std::string found(const std::string &exe) {
        // The layout must already exist on disk, since the choice of folders depends on which
        // files are found around the program. The result joins fonts folder, settings file and
        // temporary folder in that order.
        program_paths_set((root + exe).c_str());
        program_folders_find();
        // rfind(root, 0) == 0 tests for a prefix. A path outside the root comes back unchanged, so
        // a wrong choice appears in full in the failure text.
        auto rel = [&](const char *p) {
            std::string s = p;
            return s.rfind(root, 0) == 0 ? "ROOT/" + s.substr(root.size()) : s;
        };
        return rel(fonts_folder.data) + " | " + rel(settings_path.data) + " | " + rel(temp_folder.data);
    }
};

TEST_F(FoldersTest, FontsSettingsAndTemporaryFilesByLayout) {
    // Pointing HOME into the temporary tree keeps the real user's settings out of the result and
    // makes the .config and .cache fallbacks predictable.
    env_var home("HOME", (root + "home").c_str());
    // The three answers are independent. Settings: an existing per-user file first, then one
    // beside the program, otherwise the per-user path. Temporary files: the cache folder if the
    // fonts come from ../share, if uninstall.exe is present or if the program folder is missing,
    // otherwise beside the program.
    struct Case {
        const char *what;
        std::initializer_list<std::string> files;
        const char *exe, *config, *cache, *expected;
    } cases[] = {
        {"source folder",
         {"a/vodirudez", "a/fonts/roboto-medium.ttf"},
         "a/vodirudez",
         nullptr,
         nullptr,
         "ROOT/a/fonts/ | ROOT/home/.config/vodirudez/Settings.txt | ROOT/a/"},
        {"settings beside the program",
         {"b/fonts/sourcecodepro-semibold.otf", "b/Settings.txt"},
         "b/vodirudez",
         nullptr,
         nullptr,
         "ROOT/b/fonts/ | ROOT/b/Settings.txt | ROOT/b/"},
        {"installed, XDG folders set (a trailing / is no second one)",
         {"usr/bin/vodirudez", "usr/share/vodirudez/fonts/roboto-medium.ttf"},
         "usr/bin/vodirudez",
         "ROOT/cfg",
         "ROOT/cache/",
         "ROOT/usr/share/vodirudez/fonts/ | ROOT/cfg/vodirudez/Settings.txt | ROOT/cache/vodirudez/"},
        {"installed, relative XDG folders are ignored",
         {"opt/bin/vodirudez", "opt/share/vodirudez/fonts/roboto-medium.ttf"},
         "opt/bin/vodirudez",
         "cfg",
         "cache",
         "ROOT/opt/share/vodirudez/fonts/ | ROOT/home/.config/vodirudez/Settings.txt | ROOT/home/.cache/vodirudez/"},
        {"installed, an empty fonts/ beside the program",
         {"p/bin/fonts/", "p/share/vodirudez/fonts/sourcecodepro-semibold.otf"},
         "p/bin/vodirudez",
         nullptr,
         nullptr,
         "ROOT/p/share/vodirudez/fonts/ | ROOT/home/.config/vodirudez/Settings.txt | ROOT/home/.cache/vodirudez/"},
        {"installed, settings beside the program still win",
         {"q/bin/Settings.txt", "q/share/vodirudez/fonts/roboto-medium.ttf"},
         "q/bin/vodirudez",
         nullptr,
         nullptr,
         "ROOT/q/share/vodirudez/fonts/ | ROOT/q/bin/Settings.txt | ROOT/home/.cache/vodirudez/"},
        {"a per-user Settings.txt wins over the one beside the program",
         {"r/fonts/roboto-medium.ttf", "r/Settings.txt", "rcfg/vodirudez/Settings.txt"},
         "r/vodirudez",
         "ROOT/rcfg",
         nullptr,
         "ROOT/r/fonts/ | ROOT/rcfg/vodirudez/Settings.txt | ROOT/r/"},
        {"the Windows installer's uninstall.exe beside the program: installed",
         {"w/fonts/roboto-medium.ttf", "w/uninstall.exe", "w/Settings.txt"},
         "w/vodirudez",
         nullptr,
         nullptr,
         "ROOT/w/fonts/ | ROOT/w/Settings.txt | ROOT/home/.cache/vodirudez/"},
        {"fonts nowhere: the program folder's are named",
         {"c/"},
         "c/vodirudez",
         nullptr,
         nullptr,
         "ROOT/c/fonts/ | ROOT/home/.config/vodirudez/Settings.txt | ROOT/c/"},
        {"program folder missing",
         {},
         "gone/vodirudez",
         nullptr,
         nullptr,
         "ROOT/gone/fonts/ | ROOT/home/.config/vodirudez/Settings.txt | ROOT/home/.cache/vodirudez/"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Files of earlier rows stay on disk, so each row uses a program folder of its own. A new
        // row that reused one would find the older row's fonts or settings.
        make(c.files);
        std::string config = c.config ? std::string(c.config) : "", cache = c.cache ? std::string(c.cache) : "";
        // The table cannot know the random root, so "ROOT/" is replaced here; substr(5) drops
        // those five characters. Values such as "cfg" stay relative on purpose, for the row that
        // expects them to be ignored.
        if (config.rfind("ROOT/", 0) == 0) config = root + config.substr(5);
        if (cache.rfind("ROOT/", 0) == 0) cache = root + cache.substr(5);
        // A null pointer removes the variable, which is not the same as setting it to an empty
        // string. Both records end with the loop body, so no row sees the folders of the one
        // before.
        env_var cf("XDG_CONFIG_HOME", c.config ? config.c_str() : nullptr);
        env_var ca("XDG_CACHE_HOME", c.cache ? cache.c_str() : nullptr);
        EXPECT_EQ(found(c.exe), c.expected);
    }
    EXPECT_FALSE(file_exists(root + "home")) << "finding the folders creates nothing";
}

TEST_F(FoldersTest, SettingsAreReadFromTheUsersConfigFolder) {
    env_var cf("XDG_CONFIG_HOME", (root + "cfg").c_str());
    make({"usr/bin/", "usr/share/vodirudez/fonts/roboto-medium.ttf", "cfg/vodirudez/"});
    write_file(root + "cfg/vodirudez/Settings.txt", "max_width 320\n");
    program_paths_set((root + "usr/bin/vodirudez").c_str());
    // Resetting has to come before loading, or the width of 320 would be overwritten by the start
    // value.
    reset_choices();
    state_init();
    load_settings();
    EXPECT_EQ(output_size.w, 320);
}

TEST_F(FoldersTest, EachRunningInstanceHasItsOwnStillAndFramesFolder) {
    env_var home("HOME", (root + "home").c_str());
    make({"a/fonts/roboto-medium.ttf"});
    program_paths_set((root + "a/vodirudez").c_str());

    // Another instance holds the first lock: this one takes the second.
    int64_t other = -1;
    // The test itself plays the other instance by holding the lock file of the first one. Both
    // holders are then in one process, so this works only while the lock refuses a second holder
    // within the same process too.
    ASSERT_EQ(fs_lock_try((root + "a/temp_frames.lock").c_str(), &other), 0);
    ASSERT_EQ(temp_folder_claim(), 0);
    EXPECT_EQ(temp_instance, 2);
    // The still and frames paths are built by state_init from the claimed instance, so it must run
    // after the claim. Instance 2 adds "_2" to both names; instance 1 has no suffix.
    state_init();
    EXPECT_EQ(std::string(thumb_path.data), root + "a/temp_thumbnail_2.bmp");
    EXPECT_EQ(std::string(frames_path.data), root + "a/temp_frames_2/");
    temp_folder_release();

    // Once the other has gone, the first is free again.
    fs_lock_release(other);
    // The search for a free number starts again at 1, so a number freed by an instance that has
    // ended is reused. TearDown releases this last claim.
    ASSERT_EQ(temp_folder_claim(), 0);
    EXPECT_EQ(temp_instance, 1);
    state_init();
    EXPECT_EQ(std::string(thumb_path.data), root + "a/temp_thumbnail.bmp");
    EXPECT_EQ(std::string(frames_path.data), root + "a/temp_frames/");
}

TEST_F(FoldersTest, ClaimCreatesTheCacheFolderOrFallsBackToTheProgramFolder) {
    env_var home("HOME", (root + "home").c_str());
    // "file" is a plain file. Used below as a parent folder, it makes creating the cache folder
    // fail whatever rights the user running the test has.
    make({"usr/bin/", "usr/share/vodirudez/fonts/roboto-medium.ttf", "file"});
    program_paths_set((root + "usr/bin/vodirudez").c_str());
    {
        env_var ca("XDG_CACHE_HOME", (root + "deep/er/cache").c_str());
        program_folders_find();
        // None of deep, er and cache exists yet, so the claim has to create several levels.
        // Finding the folders only names them.
        ASSERT_EQ(temp_folder_claim(), 0);
        EXPECT_EQ(std::string(temp_folder.data), root + "deep/er/cache/vodirudez/");
        EXPECT_TRUE(file_exists(root + "deep/er/cache/vodirudez/temp_frames.lock"));
        // The first claim is given up before the second one starts, so that its lock and folder do
        // not carry over into the fallback case.
        temp_folder_release();
    }
    env_var ca("XDG_CACHE_HOME", (root + "file/cache").c_str());  // below a plain file: cannot be made
    program_folders_find();
    testing::internal::CaptureStdout();
    // Falling back still counts as success. The claim changes temp_folder to the program folder
    // and reports the path it could not create on standard output.
    EXPECT_EQ(temp_folder_claim(), 0);
    std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(std::string(temp_folder.data), root + "usr/bin/");
    EXPECT_NE(printed.find("Cannot create the folder for temporary files (" + root + "file/cache/vodirudez/)"),
              std::string::npos)
        << printed;
}

// Times as typed into the time boxes: fields count from the right.
TEST(StateTime, TypedTimesReadFromTheRight) {
    struct Case {
        const char *text;
        int64_t ms;
    } cases[] = {
        {"5", 5000},
        {"90", 90000},
        {"1:30", 90000},
        {"1:02:03.5", 3723500},
        {"00:01:23.456", 83456},
        {"100:00:00.000", 360000000},
        {"2.25", 2250},
        {"2,5", 2500},
        {".75", 750},
        {"0:0.1239", 123},  // further digits of the fraction are cut
        {"1:", 60000},
        {":5", 5000},
        {"", 0},
        {"abc", 0},
        {"-3", 3000},          // only digits count
        {"1:2:3:4", 7384000},  // fields left of the hours are not read
        {"99999:00:00", 359996400000},
        {"999999999999999999", 999999999999000},  // digits beyond twelve are not read
    };
    for (const Case &c : cases) EXPECT_EQ(time_text_read(c.text, (int32_t)strlen(c.text)), c.ms) << c.text;
    EXPECT_EQ(time_text_read("1:30", 1), 1000);  // only the given length
    // A null text yields 0 even with a length of 4, so the pointer must be checked before the
    // length is used.
    EXPECT_EQ(time_text_read(nullptr, 4), 0);

    // What the boxes show once applied reads back as the same time.
    for (int64_t ms : {0LL, 1LL, 83456LL, 3599999LL, 360000000LL}) {
        mfstr s = mfstr_new(8);
        time_text_append(&s, ms);
        // Only times from 0 up can make this round trip. The minus sign is skipped when reading,
        // so the text for -1500 would come back as 1500.
        EXPECT_EQ(time_text_read(s.data, s.length), ms) << s.data;
        mfstr_free(&s);
    }
}

}  // namespace
