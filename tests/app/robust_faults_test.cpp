// Faults injected into the export with the real tools: a full disk on every route (a small file
// system of its own, so the real ffmpeg meets the real ENOSPC), a full disk under the frames folder,
// a read-only output folder, targets that cannot be replaced, a command beyond the system's limit,
// a loop count the route cannot carry, replacing a file that is more than a plain file (read-only,
// a link, a link to nothing, a file of two names), settings at their limits, and the frames after
// an export. Whatever happens, no file that was there is lost and nothing incomplete is "Saved".
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <functional>
#include <string>

#include "app/commands/commands.h"
#include "app/commands/routes.h"
#include "app/editor/export_screen.h"
#include "app/editor/load_video.h"
#include "app/editor/readouts.h"
#include "app/tasks/export.h"
#include "state_fixture.h"

using namespace media_test;

namespace {

// A small file system of its own at `path` (a tmpfs; mounting needs root).
struct small_disk {
    std::string path;
    bool mounted = false;
    small_disk() = default;
    void mount(const std::string &where, const std::string &options) {
        path = where;
        mounted = geteuid() == 0 && sh("mount -t tmpfs -o " + options + " tmpfs '" + where + "' 2>/dev/null") == 0;
    }
    void remount(const std::string &options) {
        if (mounted) EXPECT_EQ(sh("mount -o remount," + options + " '" + path + "'"), 0);
    }
    void unmount() {
        if (mounted) (void)!sh("umount '" + path + "'");
        mounted = false;
    }
    ~small_disk() { unmount(); }
};

// Fills the disk of `folder` with a file of its own, then frees `room` bytes of it again.
void fill_leaving(const std::string &folder, long room) {
    std::string filler = folder + "filler";
    (void)!sh("dd if=/dev/zero of='" + filler + "' bs=4096 2>/dev/null");
    struct stat st;
    ASSERT_EQ(stat(filler.c_str(), &st), 0);
    ASSERT_EQ(truncate(filler.c_str(), st.st_size > room ? st.st_size - room : 0), 0);
}

std::string random_bytes(size_t n) {
    std::string s = sh_output("head -c " + std::to_string(n) + " /dev/urandom");
    EXPECT_EQ(s.size(), n);
    return s;
}

int count_named(const std::string &folder, const std::string &prefix) {
    std::string list = sh_output("ls -A '" + folder + "' 2>/dev/null");
    int n = 0;
    for (size_t at = 0; at < list.size();) {
        size_t end = list.find('\n', at);
        if (end == std::string::npos) end = list.size();
        if (list.compare(at, prefix.size(), prefix) == 0) n++;
        at = end + 1;
    }
    return n;
}

struct FaultsTest : testing::Test {
    std::string root, dir, out_dir;
    small_disk prog_disk, out_disk;
    void SetUp() override {
        root = make_temp_dir();
        dir = root + "g w/";
        out_dir = root + "out put/";
        ASSERT_EQ(mkdir(dir.c_str(), 0755), 0);
        ASSERT_EQ(mkdir(out_dir.c_str(), 0755), 0);
    }
    // The program in `dir` with the real tools beside it, a grainy clip loaded (frames that
    // compress badly make every route's file larger than the room left), 15 frames of 200 x 112.
    void program() {
        for (const char *tool : {"ffmpeg", "ffprobe"})
            ASSERT_EQ(sh(std::string("ln -s \"$(command -v ") + tool + ")\" '" + dir + tool + "'"), 0);
        ASSERT_EQ(sh("ln -s '" VZ_BUILD_DIR "/gifski' '" + dir + "gifski'"), 0);
        // The program itself, which the parallel GIF route's command runs.
        ASSERT_EQ(sh("ln -s '" VZ_BUILD_DIR "/vodirudez' '" + dir + "vodirudez'"), 0);
        init_state_in(dir);
        reset_choices();
        set_string(&output_path, out_dir);
        build_screen();
        make_clip(root + "grain.mp4",
                  "-f lavfi -i testsrc2=s=200x112:r=30:d=2 -vf noise=alls=70:allf=t -pix_fmt yuv420p -c:v libx264 "
                  "-crf 12");
        std::string ignore = captured_stdout([&] { ASSERT_EQ(load_video((root + "grain.mp4").c_str()), 0); });
        start_time = 0, end_time = 1000;
        output_fps = 15;
        set_string(&output_name, "clip");
    }
    void TearDown() override {
        free_screen();
        out_disk.unmount();
        prog_disk.unmount();
        remove_tree(root);
    }
    // Both steps with the boxes as the editor builds them, every question answered `yes`.
    int export_both(std::string *out, bool yes = true) {
        int r = -1;
        *out = captured_stdout([&] { r = save_video_gif_answering(1, 1, yes); });
        return r;
    }
    std::string outcome() { return export_last_summary().outcome; }
    int frames_left() { return count_named(frames_path.data, "frame_"); }
};

// Every route on a disk with only a few kilobytes left: the file already there keeps every byte,
// nothing is "Saved", no temporary file stays.
TEST_F(FaultsTest, DiskFullOnEveryRouteKeepsTheTarget) {
    out_disk.mount(out_dir, "size=1m");
    if (!out_disk.mounted) GTEST_SKIP() << "a small disk of its own needs root";
    program();
    std::string originals[ROUTE_COUNT];
    for (int32_t route = 0; route < ROUTE_COUNT; route++) {
        std::string target = out_dir + "clip" + route_info_of(route)->extension;
        if (!file_exists(target)) write_file(target, random_bytes(64 * 1024));
        originals[route] = read_file(target);
    }
    fill_leaving(out_dir, 8 * 1024);
    for (int32_t route = 0; route < ROUTE_COUNT; route++) {
        const route_info *info = route_info_of(route);
        SCOPED_TRACE(info->key);
        output_route = route;
        ui_update_output_cmd(1);
        std::string out;
        EXPECT_EQ(export_both(&out), 1) << out;
        EXPECT_EQ(outcome().rfind("Saved", 0), std::string::npos) << outcome();
        EXPECT_EQ(out.find("Saved "), std::string::npos) << out;
        std::string target = out_dir + "clip" + info->extension;
        EXPECT_TRUE(read_file(target) == originals[route]) << "the file there changed: " << out;
        EXPECT_EQ(count_named(out_dir, ".vodirudez-part-"), 0) << out;
    }
}

// Step 1 on a full disk: the screen's line is the tool's own reason, and the frames it managed
// to write go again.
TEST_F(FaultsTest, FramesFolderOnAFullDiskSaysWhyAndLeavesNoFrames) {
    prog_disk.mount(dir, "size=400k");
    if (!prog_disk.mounted) GTEST_SKIP() << "a small disk of its own needs root";
    program();
    fill_leaving(dir, 200 * 1024);
    ui_update_output_cmd(1);
    std::string out;
    EXPECT_EQ(export_both(&out), 1) << out;
    EXPECT_EQ(outcome().rfind("Step 1: Generate frames failed: ", 0), 0u) << outcome();
    EXPECT_NE(outcome().find("No space left on device"), std::string::npos) << outcome();
    EXPECT_EQ(frames_left(), 0);
    EXPECT_EQ(count_named(out_dir, ""), 0) << "step 2 ran";
}

// A read-only output folder holding the file: refused before step 1, naming the file and the
// folder's real reason (never "No such file" for a file that is there).
TEST_F(FaultsTest, ReadOnlyFolderIsRefusedNamingTheFile) {
    out_disk.mount(out_dir, "size=256k");
    if (!out_disk.mounted) GTEST_SKIP() << "a read-only disk of its own needs root";
    program();
    write_file(out_dir + "clip.gif", "the user's GIF");
    out_disk.remount("ro");
    ui_update_output_cmd(1);
    std::string out;
    EXPECT_EQ(export_both(&out), 1) << out;
    std::string target = out_dir + "clip.gif";
    EXPECT_EQ(outcome(), "Not started: Cannot write " + target + ": no file can be created in " + out_dir +
                             " (Read-only file system)");
    EXPECT_EQ(read_file(target), "the user's GIF");
    EXPECT_EQ(frames_left(), 0) << "step 1 ran";
}

// A target that cannot be replaced at the end (here: another file is mounted over it, so the
// rename meets EBUSY, as a replacement on Windows meets a program holding the file): the file
// there stays, the whole new file is kept beside it under a name of its own, and the outcome
// says both. Again: the next free name.
TEST_F(FaultsTest, ATargetThatCannotBeReplacedKeepsBothFiles) {
    if (geteuid() != 0) GTEST_SKIP() << "mounting a file over the target needs root";
    program();
    std::string target = out_dir + "clip.gif", cover = root + "cover.gif";
    write_file(target, "the user's GIF");
    write_file(cover, "what a viewer shows");
    ASSERT_EQ(sh("mount --bind '" + cover + "' '" + target + "'"), 0);
    ui_update_output_cmd(1);
    for (const char *kept : {"clip (new).gif", "clip (new 2).gif"}) {
        SCOPED_TRACE(kept);
        std::string out;
        EXPECT_EQ(export_both(&out), 1) << out;
        EXPECT_NE(outcome().find(target +
                                 " could not be put in place: Device or resource busy; the new file is kept as " +
                                 out_dir + kept + "; the file already there is unchanged"),
                  std::string::npos)
            << outcome();
        EXPECT_EQ(out.find("Saved "), std::string::npos) << out;
        std::string made = read_file(out_dir + kept);
        EXPECT_EQ(made.substr(0, 6), "GIF89a");
        EXPECT_EQ(count_named(out_dir, ".vodirudez-part-"), 0);
    }
    ASSERT_EQ(sh("umount '" + target + "'"), 0);
    EXPECT_EQ(read_file(target), "the user's GIF");
}

// What cannot work is refused before step 1 with its reason: nothing runs, no frame is written.
TEST_F(FaultsTest, RefusedBeforeStep1WithTheReason) {
    program();
    std::string target = out_dir + "clip.gif";
    const std::string long_word(200 * 1024, 'w');
    struct Case {
        const char *what;
        std::function<void()> set_up;
        std::string outcome;
    } cases[] = {
        {"the target is a folder", [&] { ASSERT_EQ(mkdir(target.c_str(), 0755), 0); },
         "Not started: " + target + " is a folder, not a file that can be replaced"},
        {"a name longer than the file system takes",
         [&] {
             set_string(&output_name, std::string(256, 'n'));
             ui_update_output_cmd(1);
         },
         "Not started: The file name is 260 bytes long; the folder's file system takes names of at most 255 bytes"},
        {"a step 2 command with a word of 200 kB",
         [&] {
             std::string c = text_of(UI_NODE_ID_CMDDDDD2);
             c.insert(c.rfind(" \""), " -comment " + long_word);
             ui_set_text_to_node(UI_NODE_ID_CMDDDDD2, 1, c.c_str());
         },
         "Not started: Step 2's command cannot be started: one of its words is 204800 bytes long, more than the "
         "system takes in one word (131071 bytes)"},
        {"a step 1 command of 2.5 MB",
         [&] {
             std::string c = text_of(UI_NODE_ID_CMDDDDD1);
             for (int i = 0; i < 25; i++) c += " -metadata x=" + std::string(100 * 1024, 'a' + i);
             ui_set_text_to_node(UI_NODE_ID_CMDDDDD1, 1, c.c_str());
         },
         "Not started: Step 1's command cannot be started: it is too long: with the environment it takes "},
        {"gifski's frames by name beyond the argument limit",
         [&] {
             output_route = ROUTE_GIF_GIFSKI;
             output_bounce = 1;
             output_fps = 30;
             end_time = 1000 * 1000;  // 30000 frames, each named twice
             ui_update_output_cmd(1);
         },
         "Not started: Step 2's command cannot be started: it names every frame, and with the 30000 frames of "
         "this stretch it is too long: with the environment it takes "},
        {"a loop count the WebP cannot carry",
         [&] {
             output_route = ROUTE_WEBP;
             output_loop = 70000;
             ui_update_output_cmd(1);
         },
         std::string("Not started: ") + route_info_of(ROUTE_WEBP)->label +
             " plays at most 65535 times; output_loop is 70000"},
    };
    for (Case &c : cases) {
        SCOPED_TRACE(c.what);
        reset_choices();
        start_time = 0, end_time = 1000;
        output_fps = 15;
        set_string(&output_name, "clip");
        ui_update_output_cmd(1);
        c.set_up();
        std::string out;
        EXPECT_EQ(export_both(&out), 1) << out;
        EXPECT_EQ(outcome().substr(0, c.outcome.size()), c.outcome);
        EXPECT_EQ(export_task_now.step1_line, nullptr) << "step 1 ran: " << out;
        EXPECT_EQ(frames_left(), 0);
        rmdir(target.c_str());
    }
}

// Replacing keeps what the target is: a read-only file stays read-only, a link stays a link and
// the file it leads to is replaced, a link to nothing is asked about like a file, and a file of two
// names is written in place so both names show the new GIF.
TEST_F(FaultsTest, ReplacingKeepsWhatTheTargetIs) {
    program();
    ui_update_output_cmd(1);
    std::string target = out_dir + "clip.gif", out;
    auto is_gif = [](const std::string &path) { return read_file(path).rfind("GIF89a", 0) == 0; };

    write_file(target, "old");
    chmod(target.c_str(), 0400);
    EXPECT_EQ(export_both(&out), 0) << out;
    struct stat st;
    ASSERT_EQ(stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0400u);
    EXPECT_TRUE(is_gif(target));
    unlink(target.c_str());

    ASSERT_EQ(mkdir((out_dir + "real").c_str(), 0755), 0);
    write_file(out_dir + "real/inner.gif", "old");
    ASSERT_EQ(symlink("real/inner.gif", target.c_str()), 0);
    EXPECT_EQ(export_both(&out), 0) << out;
    ASSERT_EQ(lstat(target.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link was replaced by a file";
    EXPECT_TRUE(is_gif(out_dir + "real/inner.gif"));
    EXPECT_EQ(count_named(out_dir + "real/", ".vodirudez-part-"), 0);
    unlink(target.c_str());

    ASSERT_EQ(symlink("later.gif", target.c_str()), 0);
    EXPECT_EQ(export_both(&out, false), 1) << out;
    EXPECT_NE(out.find(target + " is a link to " + out_dir + "later.gif, which does not exist: Enter replaces"),
              std::string::npos)
        << out;
    EXPECT_FALSE(file_exists(out_dir + "later.gif"));
    EXPECT_EQ(export_both(&out, true), 0) << out;
    ASSERT_EQ(lstat(target.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_TRUE(is_gif(out_dir + "later.gif"));
    unlink(target.c_str());

    write_file(target, "old");
    ASSERT_EQ(link(target.c_str(), (out_dir + "other name.gif").c_str()), 0);
    EXPECT_EQ(export_both(&out), 0) << out;
    EXPECT_NE(out.find("has 2 names (hard links)"), std::string::npos) << out;
    EXPECT_TRUE(is_gif(out_dir + "other name.gif")) << "the other name kept the old file";
    ASSERT_EQ(stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_nlink, 2u);
}

// Frames are scratch: gone once the output is made, kept when keep_frames says so.
TEST_F(FaultsTest, FramesGoAfterTheOutputUnlessKept) {
    program();
    ui_update_output_cmd(1);
    std::string out;
    EXPECT_EQ(export_both(&out), 0) << out;
    EXPECT_EQ(frames_left(), 0);
    keep_frames = true;
    EXPECT_EQ(export_both(&out), 0) << out;
    EXPECT_EQ(frames_left(), 15);
    keep_frames = false;
}

// Every key of Settings.txt below, at and beyond its limits, also beyond 32 bits: the state holds
// the clamped value, never a wrapped one, and the output keeps the clip's size.
TEST_F(FaultsTest, SettingsAtTheirLimits) {
    program();
    int32_t count = 0;
    const setting_key *keys = settings_keys(&count);
    for (int32_t i = 0; i < count; i++) {
        const setting_key &k = keys[i];
        if (k.kind != SETTING_NUMBER) continue;
        SCOPED_TRACE(k.key);
        struct {
            std::string value;
            int64_t held;
        } values[] = {
            {std::to_string(k.least - 1), k.least},
            {std::to_string(k.least), k.least},
            {std::to_string(k.most), k.most},
            {std::to_string(k.most + 1), k.most},
            {"4294967297", k.most},
            {"-4294967297", k.least},
        };
        for (auto &v : values) {
            std::string text = std::string(k.key) + " " + v.value + "\n";
            std::string ignore = captured_stdout([&] { settings_apply_text(text.data(), (int32_t)text.size()); });
            EXPECT_EQ(*(int32_t *)k.state, v.held) << v.value;
        }
    }
    std::string text = "max_height 4294967297\nmax_width 4294967297\n";
    std::string ignore = captured_stdout([&] { settings_apply_text(text.data(), (int32_t)text.size()); });
    video_dimensions d = get_final_video_dimensions();
    EXPECT_EQ(d.w, 200);
    EXPECT_EQ(d.h, 112);
}

}  // namespace
