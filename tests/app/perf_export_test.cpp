// The export's summary with the real ffmpeg and ImageMagick and no window: frames written against
// frames expected, the outcome line for a success, for a step 1 that cannot start and for a
// hand-edited GIF command that fails, and the GIF of the runner's tuned children byte for byte
// the same as the one the same command writes with no allocator settings.
#include "state_fixture.h"

#include "app/commands/commands.h"
#include "app/commands/gif_timing.h"
#include "app/commands/probe_parse.h"
#include "app/editor/export_screen.h"
#include "app/editor/load_video.h"
#include "app/editor/readouts.h"
#include "app/tasks/export.h"
#include "platform/process.h"

using namespace media_test;

namespace {

struct PerfExport : testing::Test {
    std::string root, out_dir, clip;
    void SetUp() override {
        root = make_temp_dir();
        out_dir = root + "out/";
        ASSERT_EQ(mkdir(out_dir.c_str(), 0755), 0);
        init_state_in(root);
        reset_choices();
        set_string(&output_path, out_dir);
        build_screen();
        clip = root + "clip.mp4";
        make_clip(clip, "-f lavfi -i testsrc2=s=320x180:r=30:d=2 -c:v mpeg4");
        captured_stdout([&] { ASSERT_EQ(load_video(clip.c_str()), 0); });
        start_time = 500, end_time = 1500;
        ui_update_time_inputs(1);
        ui_update_output_cmd(1);
    }
    void TearDown() override {
        free_screen();
        remove_tree(root);
    }
    export_summary run(bool step1, bool step2, std::string *out = nullptr) {
        std::string printed = captured_stdout([&] { save_video_gif(step1, step2); });
        if (out) *out = printed;
        return export_last_summary();
    }
    // Decimal units, as the size estimate and desktop file managers show sizes (one unit system).
    static std::string size_text(long long bytes) {
        char buf[64];
        if (bytes < 1000) snprintf(buf, sizeof buf, "%lld bytes", bytes);
        else if (bytes < 999500) snprintf(buf, sizeof buf, "%.0f kB", bytes / 1e3);
        else snprintf(buf, sizeof buf, "%.1f MB", bytes / 1e6);
        return buf;
    }
};

TEST_F(PerfExport, FramesCountedAgainstTheStretchAtTheOutputRate) {
    struct Case {
        int32_t fps;
        int32_t expected;
    } cases[] = {{10, 10}, {0, 30}};  // 0: the video's own 30 per second
    for (const Case &c : cases) {
        SCOPED_TRACE(c.fps);
        output_fps = c.fps;
        ui_update_output_cmd(1);
        export_summary s = run(1, 0);
        EXPECT_EQ(s.frames_expected, c.expected);
        EXPECT_EQ(s.frames_written, c.expected);
        EXPECT_EQ(s.step2_seconds, -1);
        EXPECT_EQ(std::string(s.outcome).rfind(
                      "Saved " + std::to_string(c.expected) + " frames in " + std::string(frames_path.data) + " (", 0),
                  0u)
            << s.outcome;
    }
}

TEST_F(PerfExport, SuccessSaysWhereAndHowBigAndTuningChangesNoByte) {
    keep_frames = true;  // read again by the plain run below
    export_summary s = run(1, 1);
    keep_frames = false;
    std::string gif = out_dir + "clip.gif";
    ASSERT_TRUE(file_exists(gif));
    std::string tuned = read_file(gif);
    EXPECT_EQ(std::string(s.outcome), "Saved " + gif + " (" + size_text((long long)tuned.size()) + ")");
    EXPECT_EQ(s.frames_written, 30);
    EXPECT_GE(s.step2_seconds, 0.0);

    // The same GIF command once more, its child started with no allocator settings at all.
    ASSERT_EQ(rename(gif.c_str(), (gif + ".tuned").c_str()), 0);
    std::string plain = std::string("env -u GLIBC_TUNABLES ") + ui_get_text_from_node(UI_NODE_ID_CMDDDDD2);
    mfstr out = {};
    ASSERT_EQ(console_execute_command_with_output_silently(plain.c_str(), &out), 0);
    EXPECT_EQ(process_last_exit_status(), 0) << (out.data ? out.data : "");
    mfstr_free(&out);
    // The export puts the GIF's delays right after the tool; so for the plain run.
    gif_summary g;
    ASSERT_EQ(gif_summarize_file(gif.c_str(), &g), 0);
    ASSERT_EQ(gif_retime_file(gif.c_str(), gif_hundredths_per_frame(g.frames)), 0);
    std::string untuned = read_file(gif);
    ASSERT_GT(tuned.size(), 1000u);
    EXPECT_TRUE(tuned == untuned) << "tuned " << tuned.size() << " bytes, untuned " << untuned.size();
}

TEST_F(PerfExport, FailuresNameTheStepAndTheToolsLastLine) {
    // A hand-edited GIF command reading frames that are not there: ImageMagick's own last line.
    std::string command = std::string(cmd_magick_path.data) + " -delay 1x30 \"" + root + "none/frame_*.png\" \"" +
                          out_dir + "edited.gif\"";
    ui_set_text_to_node(UI_NODE_ID_CMDDDDD2, 1, command.c_str());
    mfstr out = {};
    console_execute_command_with_output_silently(command.c_str(), &out);
    std::string text = out.data ? out.data : "";
    mfstr_free(&out);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
    std::string last = text.substr(text.find_last_of("\r\n") == std::string::npos ? 0 : text.find_last_of("\r\n") + 1);
    ASSERT_FALSE(last.empty());
    export_summary s = run(0, 1);
    // The line as the tool wrote it, naming the temporary file it was given (not the target,
    // which it never tried), and whose that file is.
    std::string outcome = s.outcome;
    std::string temp_part = out_dir + ".vodirudez-part-";
    size_t at = last.find(out_dir + "edited.gif");
    ASSERT_NE(at, std::string::npos) << last;
    EXPECT_EQ(outcome.rfind("Step 2: Frames to gif failed: " + last.substr(0, at) + temp_part, 0), 0u) << outcome;
    std::string tail = "(the temporary file for " + out_dir + "edited.gif)";
    EXPECT_EQ(outcome.substr(outcome.size() - tail.size()), tail) << outcome;
    EXPECT_FALSE(file_exists(out_dir + "edited.gif"));

    // A frames command that cannot start is step 1's failure, and step 2 does not run after it
    // (it would only read the frames of an earlier export).
    ui_set_text_to_node(UI_NODE_ID_CMDDDDD1, 1, "vz-no-such-program-anywhere -i x");
    std::string printed;
    s = run(1, 1, &printed);
    EXPECT_EQ(std::string(s.outcome), "Step 1: Generate frames failed: the command could not be started: "
                                      "vz-no-such-program-anywhere was not found beside vodirudez or on PATH");
    EXPECT_EQ(printed.find("Export step 2"), std::string::npos) << printed;
    EXPECT_EQ(s.step2_seconds, -1);
}

}  // namespace
