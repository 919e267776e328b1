// Export end to end with the real ffmpeg and ImageMagick: the worked example's settings on a
// 1920 x 1080 clip, clearing old frames, failing steps that say so, hand-edited command boxes.
#include "state_fixture.h"

#include "app/commands/commands.h"
#include "app/commands/gif_timing.h"
#include "app/commands/probe_parse.h"
#include "app/commands/routes.h"
#include "app/editor/export_screen.h"
#include "app/editor/load_video.h"
#include "app/editor/readouts.h"
#include "app/model/tool_lines.h"
#include "app/tasks/export.h"
#include "app/tasks/magick_policy.h"

using namespace media_test;

namespace {

struct ExportTest : testing::Test {
    std::string root, dir, out_dir, frames;
    void SetUp() override {
        root = make_temp_dir();
        dir = root + "g w/";
        out_dir = root + "out put/";
        ASSERT_EQ(mkdir(dir.c_str(), 0755), 0);
        ASSERT_EQ(mkdir(out_dir.c_str(), 0755), 0);
        // The real tools beside the program, so their quoted paths are what runs.
        for (const char *tool : {"ffmpeg", "ffprobe"})
            ASSERT_EQ(sh(std::string("ln -s \"$(command -v ") + tool + ")\" '" + dir + tool + "'"), 0);
        init_state_in(dir);
        reset_choices();
        set_string(&output_path, out_dir);
        frames = frames_path.data;
        build_screen();
    }
    void TearDown() override {
        free_screen();
        remove_tree(root);
    }
    int count_frames() {
        return atoi(sh_output("ls '" + frames + "' 2>/dev/null | grep -c '^frame_.*\\.png$'").c_str());
    }
    // Runs the export; every question it asks is answered with `yes`.
    int run(bool step1, bool step2, std::string *out, bool yes = false) {
        int r = -1;
        update_window = 0;
        *out = captured_stdout([&] { r = save_video_gif_answering(step1, step2, yes); });
        EXPECT_TRUE(update_window);
        return r;
    }
    static long long size_of(const std::string &path) {
        struct stat st;
        return stat(path.c_str(), &st) == 0 ? (long long)st.st_size : -1;
    }
};

TEST_F(ExportTest, ExampleASettingsEndToEnd) {
    EXPECT_EQ(std::string(cmd_ffmpeg_path.data), "\"" + dir + "ffmpeg\"");
    make_clip(root + "beach.mp4", "-f lavfi -i testsrc=s=1920x1080:r=30:d=1.2 -c:v mpeg4");
    std::string ignore = captured_stdout([&] { ASSERT_EQ(load_video((root + "beach.mp4").c_str()), 0); });
    start_time = 200, end_time = 700;  // 0.5 s at 30 frames per second
    ui_update_output_cmd(1);
    EXPECT_NE(text_of(UI_NODE_ID_CMDDDDD1).find("  -filter:v scale=500:281  "), std::string::npos);

    // Leftovers of an earlier export: only the frame_ files go.
    ASSERT_EQ(mkdir(frames.c_str(), 0755), 0);
    ASSERT_EQ(mkdir((frames + "frame_dir").c_str(), 0755), 0);
    for (const char *name : {"frame_9999.png", "frame_old.txt", "notes.txt"}) write_file(frames + name, "old");

    std::string out;
    keep_frames = true;  // kept for the "2: Frames to gif" below (by default they go)
    ASSERT_EQ(run(1, 1, &out), 0) << out;
    keep_frames = false;
    std::string gif = out_dir + "beach.gif";
    EXPECT_EQ(out, "Saved " + gif + " (" + std::to_string(size_of(gif)) + " bytes)\n");
    EXPECT_EQ(count_frames(), 15);
    EXPECT_FALSE(file_exists(frames + "frame_9999.png"));
    EXPECT_FALSE(file_exists(frames + "frame_old.txt"));
    EXPECT_TRUE(file_exists(frames + "notes.txt"));
    EXPECT_TRUE(file_exists(frames + "frame_dir"));

    std::string pages = sh_output("identify -format '%w %h %W %H\\n' '" + gif + "'");
    int count = 0;
    for (size_t p = 0; (p = pages.find('\n', p)) != std::string::npos; p++) count++;
    EXPECT_EQ(count, 15) << pages;
    EXPECT_EQ(pages.substr(0, pages.find('\n')), "500 281 500 281");
    // 0.5 s at 30 frames per second: ImageMagick writes 15 x 0.03 s, the export puts it right.
    gif_summary g;
    ASSERT_EQ(gif_summarize_file(gif.c_str(), &g), 0);
    EXPECT_EQ(g.total_delay_cs, 50);
    EXPECT_EQ(g.min_delay_cs, 3);
    EXPECT_EQ(g.max_delay_cs, 4);

    // "2: Frames to gif" alone rebuilds the GIF from the frames already there, once the user
    // says to replace the GIF; told to keep it, nothing runs.
    std::string first = read_file(gif), again;
    EXPECT_EQ(run(0, 1, &again, false), 1) << again;
    const std::string asked =
        gif + " already exists: Enter replaces it once the new file is complete, Escape keeps it\n";
    EXPECT_EQ(again, asked + "Export not started: " + gif + " exists and was kept\n");
    EXPECT_STREQ(export_last_summary().outcome, ("Cancelled: " + gif + " was kept").c_str());
    EXPECT_EQ(read_file(gif), first);
    EXPECT_EQ(run(0, 1, &again, true), 0) << again;
    EXPECT_EQ(again.substr(0, asked.size() + 6 + gif.size()), asked + "Saved " + gif);
    // Nothing of the temporary file is left beside it.
    EXPECT_EQ(sh_output("ls -A '" + out_dir + "'"), "beach.gif\n");
}

TEST_F(ExportTest, FramesToGifWithoutFramesFailsAndSaysSo) {
    set_string(&output_name, "nothing");
    video.fps = 30, video.width = 64, video.height = 36;
    crop = {0, 0, 64, 36};
    ui_update_output_cmd(1);
    std::string gif = out_dir + "nothing.gif";
    struct Case {
        const char *what;
        bool make_folder, gif_before;
        const char *reason;
    } cases[] = {
        {"missing folder", false, false, " was not written"},
        {"empty folder", true, false, " was not written"},
        {"earlier gif stays as it was", true, true, " was not written; the file already there is unchanged"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        if (c.make_folder) mkdir(frames.c_str(), 0755);
        if (c.gif_before) write_file(gif, "GIF89a-old");
        std::string out;
        EXPECT_EQ(run(0, 1, &out, true), 1);
        std::string head = "Export step 2: Frames to gif failed: exit status 1, " + gif + c.reason + "\n  | ";
        if (c.gif_before)
            head = gif + " already exists: Enter replaces it once the new file is complete, Escape keeps it\n" + head;
        EXPECT_EQ(out.substr(0, head.size()), head) << out;
        EXPECT_EQ(file_exists(gif), c.gif_before);
        if (c.gif_before) { EXPECT_EQ(read_file(gif), "GIF89a-old"); }
    }
}

TEST_F(ExportTest, HandEditedFramesCommandRunsAsTyped) {
    std::string typed =
        "ffmpeg -v error -f lavfi -i testsrc=s=32x24:r=10 -frames:v 3 -y \"" + frames + "frame_%04d.png\"";
    ui_set_text_to_node(UI_NODE_ID_CMDDDDD1, 1, typed.c_str());
    std::string out;
    ASSERT_EQ(run(1, 0, &out), 0) << out;
    EXPECT_EQ(count_frames(), 3);
    long long bytes = 0;
    for (const char *f : {"frame_0001.png", "frame_0002.png", "frame_0003.png"}) bytes += size_of(frames + f);
    EXPECT_EQ(out, "Saved 3 frames in " + frames + " (" + std::to_string(bytes) + " bytes)\n");
}

TEST_F(ExportTest, FailingFramesStepSaysWhy) {
    std::string missing = root + "missing.mp4";
    std::string typed = "ffmpeg -hide_banner -i \"" + missing + "\" -y \"" + frames + "frame_%04d.png\"";
    ui_set_text_to_node(UI_NODE_ID_CMDDDDD1, 1, typed.c_str());
    std::string out;
    EXPECT_EQ(run(1, 0, &out), 1);
    EXPECT_EQ(out.substr(0, out.find('\n') + 1),
              "Export step 1: Generate frames failed: exit status 1, no frame_*.png was written in " + frames + "\n");
    EXPECT_NE(out.find("  | " + missing + ": No such file or directory\n"), std::string::npos) << out;

    // Frames written, but the tool ended with an error: not reported as success.
    typed = "sh -c \"ffmpeg -v error -f lavfi -i testsrc=s=32x24:r=10 -frames:v 2 -y '" + frames +
            "frame_%04d.png'; exit 3\"";
    ui_set_text_to_node(UI_NODE_ID_CMDDDDD1, 1, typed.c_str());
    EXPECT_EQ(run(1, 0, &out), 1);
    EXPECT_EQ(out, "Export step 1: Generate frames failed: exit status 3, the tool reported an error after writing 2 "
                   "frame_*.png in " +
                       frames + "\n  | (no output)\n");

    // An emptied box cannot be started at all.
    ui_set_text_to_node(UI_NODE_ID_CMDDDDD1, 1, "");
    EXPECT_EQ(run(1, 0, &out), 1);
    EXPECT_NE(out.find("Export step 1: Generate frames failed: the command could not be started (exit status -1)"),
              std::string::npos)
        << out;
}

// A tool that ends with one of the system's own status codes (the Windows loader's, a crash) is
// named with what the code means; every other code leaves the tool's own reason to be shown.
TEST(ExportFailure, SystemStatusCodesInWords) {
    struct Case {
        const char *command;
        uint32_t code;
        const char *line;  // null: none
    } cases[] = {
        {"\"/opt/v t/gifski\" --fps 10 -o x.gif", 0xC0000135u,
         "gifski could not start: a DLL it needs is missing (STATUS_DLL_NOT_FOUND, 0xC0000135)"},
        {"magick -delay 10 a.png x.gif", 0xC0000139u,
         "magick could not start: a DLL it needs lacks a function it uses (another version of it) "
         "(STATUS_ENTRYPOINT_NOT_FOUND, 0xC0000139)"},
        {"ffmpeg -i a.mp4", 0xC000007Bu,
         "ffmpeg could not start: it or a DLL it needs is not made for this system (STATUS_INVALID_IMAGE_FORMAT, "
         "0xC000007B)"},
        {"ffprobe -i a.mp4", 0xC0000005u, "ffprobe stopped: it crashed (STATUS_ACCESS_VIOLATION, 0xC0000005)"},
        {"", 0xC0000135u, "the tool could not start: a DLL it needs is missing (STATUS_DLL_NOT_FOUND, 0xC0000135)"},
        {"gifski -o x.gif", 0, nullptr},
        {"gifski -o x.gif", 1, nullptr},
        {"gifski -o x.gif", 0x35, nullptr},  // 0xC0000135 cut to 8 bits, as a POSIX status
        {"gifski -o x.gif", 255, nullptr},
        {"gifski -o x.gif", 0xC0000134u, nullptr},
    };
    for (const Case &c : cases) {
        const char *line = tool_exit_line(c.command, c.code);
        if (!c.line) EXPECT_EQ(line, nullptr) << c.code;
        else EXPECT_STREQ(line ? line : "(null)", c.line) << c.command;
    }
}

// Step 2's progress as the tools report it: a table of outputs, then the real tools.
TEST(ExportProgress, ReadFromTheToolsOutput) {
    struct Case {
        const char *output;
        int32_t done, total;
    } cases[] = {
        {"", 0, 0},
        {"Frame 1 / 20  ###___\rFrame 12 / 20  #####__", 12, 20},                     // gifski
        {"frame=    5 fps=0.0 q=-0.0 size=  1kB\rframe=   17 fps=16 q=-0.0", 17, 0},  // ffmpeg
        {"Load/Image//[frame_0001.png]: 100% complete", 0, 0},                        // nothing to count
        {"Frame x / 20", 0, 0},
        {"Frame 3 / 0", 0, 0},
    };
    for (const Case &c : cases) {
        int32_t done = -1, total = -1;
        export_read_step2_progress(c.output, (int32_t)strlen(c.output), &done, &total);
        EXPECT_EQ(done, c.done) << c.output;
        EXPECT_EQ(total, c.total) << c.output;
    }
    int32_t done = -1, total = -1;
    export_read_step2_progress(nullptr, 0, &done, &total);
    EXPECT_EQ(done, 0);
}

// Step 2's frames done of how many, as its tool says (ffmpeg's statistics) or as its growing GIF
// shows (ImageMagick), out of the frames step 2 found; with bounce twice as many less two.
TEST_F(ExportTest, StepTwoReportsItsFramesWhereTheToolSaysSo) {
    make_clip(root + "clip.mp4", "-f lavfi -i testsrc2=s=160x120:r=10:d=2 -c:v mpeg4");
    std::string ignore = captured_stdout([&] { ASSERT_EQ(load_video((root + "clip.mp4").c_str()), 0); });
    start_time = 0, end_time = 2000;  // 20 frames
    struct Case {
        int32_t route, done;
    } cases[] = {{ROUTE_GIF_FFMPEG, 20}, {ROUTE_GIF_MAGICK, 20}};  // ImageMagick's: the frames in its file
    for (const Case &c : cases) {
        SCOPED_TRACE(c.route);
        output_route = c.route;
        ui_update_output_cmd(1);
        std::string out;
        ASSERT_EQ(run(1, 1, &out, true), 0) << out;  // the second replaces the first
        EXPECT_EQ(export_task_now.step2_done, c.done);
        EXPECT_EQ(export_task_now.step2_total, c.done > 0 ? 20 : 0);
    }
    output_bounce = true;
    output_route = ROUTE_WEBP;
    ui_update_output_cmd(1);
    std::string out;
    ASSERT_EQ(run(1, 1, &out, true), 0) << out;
    EXPECT_EQ(export_task_now.step2_done, 38);
    EXPECT_EQ(export_task_now.step2_total, 38);  // not 38 of 20
    output_bounce = false;
    output_route = ROUTE_GIF_MAGICK;
}

// A step succeeded only when its tool ended well and wrote what it should. Whatever went wrong,
// the GIF that was there before stays as it was, and nothing of the attempt is left beside it.
TEST_F(ExportTest, Step2FailuresNeverTouchTheOldGif) {
    make_clip(root + "clip.mp4", "-f lavfi -i testsrc=s=200x150:r=10:d=3 -c:v mpeg4");
    captured_stdout([&] { ASSERT_EQ(load_video((root + "clip.mp4").c_str()), 0); });
    set_string(&output_name, "kept");
    output_size = {0, 0};
    ui_update_output_cmd(1);
    std::string out;
    ASSERT_EQ(run(1, 0, &out), 0) << out;  // 30 frames for the GIF steps below
    std::string gif = out_dir + "kept.gif";
    std::string good = root + "good.gif";
    ASSERT_EQ(sh("convert '" + frames + "frame_*.png' '" + good + "'"), 0);
    std::string built = text_of(UI_NODE_ID_CMDDDDD2);
    struct Case {
        const char *what;
        std::string command;  // its last argument is the output
        const char *outcome_has;
    } cases[] = {
        // ImageMagick's pixel cache exhausted (limits of its own, like those Debian's policy sets).
        {"cache exhausted", "env MAGICK_MEMORY_LIMIT=1MiB MAGICK_MAP_LIMIT=1MiB MAGICK_DISK_LIMIT=1MiB " + built,
         "cache resources exhausted"},
        {"a whole GIF, then exit status 1", "sh -c 'cp \"" + good + "\" \"$0\"; exit 1' \"" + gif + "\"", ""},
        {"status 0 but cut short", "sh -c 'head -c 500 \"" + good + "\" > \"$0\"' \"" + gif + "\"",
         "came out incomplete"},
        {"killed after it began writing", "sh -c 'head -c 500 \"" + good + "\" > \"$0\"; kill -9 $$' \"" + gif + "\"",
         ""},
        {"status 0 and nothing written", "true \"" + gif + "\"", "was not written"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        write_file(gif, "GIF89a-old");
        ui_set_text_to_node(UI_NODE_ID_CMDDDDD2, 1, c.command.c_str());
        EXPECT_EQ(run(0, 1, &out, true), 1) << out;
        EXPECT_EQ(out.find("Saved "), std::string::npos) << out;
        std::string outcome = export_last_summary().outcome;
        EXPECT_EQ(outcome.rfind("Step 2: Frames to gif failed: ", 0), 0u) << outcome;
        EXPECT_NE(outcome.find(c.outcome_has), std::string::npos) << outcome;
        EXPECT_EQ(read_file(gif), "GIF89a-old");
        EXPECT_EQ(sh_output("ls -A '" + out_dir + "'"), "kept.gif\n");
    }
    // The editor's own command, told to replace it: the new GIF, complete, in its place.
    ui_set_text_to_node(UI_NODE_ID_CMDDDDD2, 1, built.c_str());
    EXPECT_EQ(run(0, 1, &out, true), 0) << out;
    gif_summary g;
    EXPECT_EQ(gif_summarize_file(gif.c_str(), &g), 0);
    EXPECT_EQ(g.frames, 30);
    EXPECT_EQ(g.total_delay_cs, 300);  // 3 s at 10 frames per second
    EXPECT_EQ(sh_output("ls -A '" + out_dir + "'"), "kept.gif\n");
}

// A video is put in place only after reading it back. A read-back that fails tells nothing of the
// file: the outcome names the reader's failure (it could not start, crashed, said nothing or gave no
// count) rather than saying the file came out incomplete; a reader's own words about the file are
// given with "came out incomplete". Nothing is left in the output folder either way.
TEST_F(ExportTest, AVideoThatCannotBeReadBackSaysWhy) {
    make_clip(root + "clip.mp4", "-f lavfi -i testsrc=s=64x48:r=10:d=1 -c:v mpeg4");
    captured_stdout([&] { ASSERT_EQ(load_video((root + "clip.mp4").c_str()), 0); });
    set_string(&output_name, "v");
    output_route = ROUTE_MP4;
    ui_update_output_cmd(1);
    std::string out;
    keep_frames = true;
    ASSERT_EQ(run(1, 1, &out), 0) << out;  // the real reader: saved
    ASSERT_EQ(sh("rm '" + out_dir + "v.mp4'"), 0);
    std::string reader = root + "reader";
    std::string target = out_dir + "v.mp4";
    struct Case {
        const char *script;  // the reader (nullptr: none there)
        std::string said;    // what the outcome says after the target's name
    } cases[] = {
        {nullptr, " could not be read back to check that it is whole: reader was not found at " + reader},
        {"exit 3", " could not be read back to check that it is whole: reader ended with exit status 3"},
        {"exit 0", " could not be read back to check that it is whole: reader gave no frame count"},
        {"echo 'moov atom not found' >&2; exit 1", " came out incomplete (reading it back: moov atom not found)"},
        {"echo 7", " came out incomplete (7 frames could be read back of 10)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.script ? c.script : "none");
        (void)!sh("rm -f '" + reader + "'");
        if (c.script) {
            write_file(reader, std::string("#!/bin/sh\n") + c.script + "\n");
            ASSERT_EQ(chmod(reader.c_str(), 0755), 0);
        }
        set_string(&cmd_ffprobe_path, "\"" + reader + "\"");
        EXPECT_EQ(run(0, 1, &out), 1) << out;
        EXPECT_EQ(out.find("Saved "), std::string::npos) << out;
        EXPECT_EQ(std::string(export_last_summary().outcome), "Step 2: Frames to mp4 failed: " + target + c.said);
        EXPECT_EQ(sh_output("ls -A '" + out_dir + "'"), "");
    }
    keep_frames = false;
    output_route = ROUTE_GIF_MAGICK;
}

// "1+2" makes the GIF only from a step 1 that succeeded; a step 1 that wrote clearly fewer
// frames than the stretch holds is a failure unless the user says to go on, and the outcome
// says how many frames there were.
TEST_F(ExportTest, ShortOrFailedStep1) {
    make_clip(root + "short.mp4", "-f lavfi -i testsrc=s=64x48:r=10:d=4 -c:v mpeg4");
    captured_stdout([&] { ASSERT_EQ(load_video((root + "short.mp4").c_str()), 0); });
    // The clip claims 10 s but holds 4 (as a truncated file that still probes does).
    video.duration = 10000;
    start_time = 0, end_time = 10000;
    set_string(&output_name, "short");
    ui_update_output_cmd(1);
    std::string gif = out_dir + "short.gif", out;

    EXPECT_EQ(run(1, 1, &out, false), 1);
    EXPECT_NE(out.find("Step 1 wrote only 40 of 100 frames: Enter makes the output of these frames anyway"),
              std::string::npos)
        << out;
    EXPECT_STREQ(export_last_summary().outcome, "Stopped: step 1 wrote only 40 of 100 frames, so no output was made");
    EXPECT_FALSE(file_exists(gif));

    EXPECT_EQ(run(1, 1, &out, true), 0) << out;
    std::string outcome = export_last_summary().outcome;
    EXPECT_EQ(outcome.rfind("Saved " + gif + " (", 0), 0u) << outcome;
    EXPECT_NE(outcome.find(") from only 40 of 100 frames"), std::string::npos) << outcome;
    EXPECT_TRUE(file_exists(gif));

    EXPECT_EQ(run(1, 0, &out), 1);
    EXPECT_STREQ(export_last_summary().outcome,
                 "Step 1: Generate frames wrote only 40 of 100 frames: the clip may end early or be damaged");

    // Step 1 failing after some frames: step 2 does not run, the GIF stays.
    std::string before = read_file(gif);
    std::string typed = "sh -c \"ffmpeg -v error -f lavfi -i testsrc=s=32x24:r=10 -frames:v 5 -y '" + frames +
                        "frame_%04d.png'; exit 1\"";
    ui_set_text_to_node(UI_NODE_ID_CMDDDDD1, 1, typed.c_str());
    EXPECT_EQ(run(1, 1, &out, true), 1);
    EXPECT_EQ(out.find("Export step 2"), std::string::npos) << out;
    EXPECT_EQ(read_file(gif), before);
}

// A name with brackets (which ImageMagick reads as a frame selection) exports again and again,
// and nothing but the GIF appears.
TEST_F(ExportTest, NamesWithBracketsExportTwice) {
    make_clip(root + "Title [v2].mp4", "-f lavfi -i testsrc=s=64x48:r=10:d=1 -c:v mpeg4");
    captured_stdout([&] { ASSERT_EQ(load_video((root + "Title [v2].mp4").c_str()), 0); });
    ui_update_output_cmd(1);
    std::string gif = out_dir + "Title [v2].gif", out;
    for (int i = 0; i < 2; i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(run(1, 1, &out, true), 0) << out;
        gif_summary g;
        EXPECT_EQ(gif_summarize_file(gif.c_str(), &g), 0);
        EXPECT_EQ(g.frames, 10);
        EXPECT_EQ(sh_output("ls -A '" + out_dir + "'"), "Title [v2].gif\n");
    }
}

// "Optimize colors" gives the GIF one palette: a global colour table and no frame with its own.
TEST_F(ExportTest, OptimizeColorsMakesOnePalette) {
    make_clip(root + "colours.mp4", "-f lavfi -i testsrc2=s=160x120:r=10:d=2 -c:v mpeg4 -q:v 2");
    captured_stdout([&] { ASSERT_EQ(load_video((root + "colours.mp4").c_str()), 0); });
    std::string out;
    for (bool one : {false, true}) {
        SCOPED_TRACE(one);
        gif_remap_colors = one;
        ui_update_output_cmd(1);
        ASSERT_EQ(run(1, 1, &out, true), 0) << out;
        gif_summary g;
        ASSERT_EQ(gif_summarize_file((out_dir + "colours.gif").c_str(), &g), 0);
        EXPECT_EQ(g.frames, 20);
        EXPECT_TRUE(g.global_color_table);
        if (one) EXPECT_EQ(g.local_color_tables, 0);
        else EXPECT_GT(g.local_color_tables, 0);  // what the box changes
    }
    gif_remap_colors = false;
}

// What makes an output whole, by its kind.
TEST(ExportOutput, CompleteFilesByKind) {
    std::string dir = make_temp_dir();
    ASSERT_EQ(sh("cd '" + dir +
                 "' && ffmpeg -v error -f lavfi -i testsrc=s=32x24:r=10:d=1 -y a.gif && "
                 "ffmpeg -v error -f lavfi -i testsrc=s=32x24:r=10:d=1 -plays 0 -f apng -y a.png && "
                 "ffmpeg -v error -f lavfi -i testsrc=s=32x24:r=10:d=1 -c:v libwebp_anim -y a.webp && "
                 "ffmpeg -v error -f lavfi -i testsrc=s=32x24:r=10:d=1 -c:v mpeg4 -y a.mp4 && "
                 "ffmpeg -v error -f lavfi -i testsrc=s=32x24:r=10:d=1 -c:v libvpx-vp9 -y a.webm && "
                 "ffmpeg -v error -f lavfi -i testsrc=s=32x24:r=10:d=1 -c:v mpeg4 -y a.mkv"),
              0);
    for (const char *name : {"a.gif", "a.png", "a.webp", "a.mp4", "a.webm", "a.mkv"}) {
        SCOPED_TRACE(name);
        std::string path = dir + name, bytes = read_file(path);
        EXPECT_TRUE(export_output_complete(path.c_str()));
        write_file(path, bytes.substr(0, bytes.size() - 3));
        EXPECT_FALSE(export_output_complete(path.c_str()));
        write_file(path, "");
        EXPECT_FALSE(export_output_complete(path.c_str()));
    }
    // A Matroska file whose segment size was never written (as a tool that could not write its
    // end leaves it): every byte there, still not whole.
    ASSERT_EQ(sh("cd '" + dir + "' && ffmpeg -v error -f lavfi -i testsrc=s=32x24:r=10:d=1 -c:v libvpx-vp9 -y b.webm"),
              0);
    std::string webm = read_file(dir + "b.webm");
    size_t segment = webm.find("\x18\x53\x80\x67");
    ASSERT_NE(segment, std::string::npos);
    ASSERT_EQ((unsigned char)webm[segment + 4], 0x01u);  // an 8-byte size
    webm.replace(segment + 4, 8, "\x01\xff\xff\xff\xff\xff\xff\xff", 8);
    write_file(dir + "b.webm", webm);
    EXPECT_FALSE(export_output_complete((dir + "b.webm").c_str()));
    write_file(dir + "a.webm", "anything");
    EXPECT_FALSE(export_output_complete((dir + "a.webm").c_str()));
    // Any other kind is only not empty here (the export reads it back to its end).
    write_file(dir + "a.xyz", "anything");
    EXPECT_TRUE(export_output_complete((dir + "a.xyz").c_str()));
    EXPECT_FALSE(export_output_complete((dir + "none.gif").c_str()));
    remove_tree(dir);
}

TEST(ExportErase, OnlyFilesNamedFrame) {
    std::string dir = make_temp_dir("frames");
    for (const char *name : {"frame_0001.png", "frame_", "frame_x.bmp", "Frame_0002.png", "a frame_3.png", "notes.txt"})
        write_file(dir + name, "x");
    mkdir((dir + "frame_sub").c_str(), 0755);
    erase_frames_from_directory(dir.c_str());
    std::string left = sh_output("LC_ALL=C ls -A '" + dir + "' | tr '\\n' ' '");
    EXPECT_EQ(left, "Frame_0002.png a frame_3.png frame_sub notes.txt ");
    erase_frames_from_directory((dir + "nowhere/").c_str());  // a missing folder: nothing happens
    save_video_webp();
    remove_tree(dir.substr(0, dir.find("/frames/")));
}

}  // namespace
