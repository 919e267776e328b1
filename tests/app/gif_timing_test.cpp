// GIF timing: the block walk and the delay rewrite on GIFs that the real ImageMagick writes, cut
// and damaged copies of them, and the whole way from a clip of each common frame rate and speed
// through the editor's two commands to a GIF whose playing time matches the stretch.
#include "state_fixture.h"

#include "app/commands/commands.h"
#include "app/commands/gif_timing.h"
#include "app/commands/probe_parse.h"
#include "app/editor/load_video.h"
#include "app/editor/readouts.h"
#include "platform/process.h"

#include <vector>

using namespace media_test;

namespace {

// Every frame's delay, in hundredths, read independently of the code under test (gifsicle's own
// report would do as well; ImageMagick's identify prints the same numbers).
std::vector<int> delays_of(const std::string &gif) {
    std::vector<int> out;
    std::string text = sh_output("identify -format '%T\\n' '" + gif + "' 2>/dev/null");
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        if (end > at) out.push_back(atoi(text.substr(at, end - at).c_str()));
        at = end + 1;
    }
    return out;
}

struct GifTiming : testing::Test {
    std::string root;
    void SetUp() override { root = make_temp_dir(); }
    void TearDown() override { remove_tree(root); }
    // A GIF of `n` small frames written by ImageMagick with the given delay option.
    std::string make_gif(const std::string &name, int n, const std::string &delay, const std::string &extra = "") {
        std::string frames = root + name + "_frames/";
        EXPECT_EQ(mkdir(frames.c_str(), 0755), 0);
        EXPECT_EQ(sh("ffmpeg -v error -y -f lavfi -i testsrc=s=32x24:r=10 -frames:v " + std::to_string(n) + " '" +
                     frames + "frame_%04d.png'"),
                  0);
        std::string gif = root + name + ".gif";
        EXPECT_EQ(sh("convert -delay " + delay + " '" + frames + "frame_*.png' " + extra + " '" + gif + "'"), 0);
        return gif;
    }
};

TEST_F(GifTiming, SummaryOfAWrittenGif) {
    std::string gif = make_gif("plain", 12, "1x30", "-layers OptimizeTransparency");
    gif_summary s;
    ASSERT_EQ(gif_summarize_file(gif.c_str(), &s), 0);
    EXPECT_TRUE(s.complete);
    EXPECT_EQ(s.frames, 12);
    EXPECT_EQ(s.frames_with_delay, 12);
    EXPECT_EQ(s.min_delay_cs, 3);  // 1/30 s cut to whole hundredths: the 10 % fast GIF
    EXPECT_EQ(s.max_delay_cs, 3);
    EXPECT_EQ(s.total_delay_cs, 36);
    std::vector<int> d = delays_of(gif);
    EXPECT_EQ((int)d.size(), 12);

    // Cut anywhere, it is no complete GIF; a text file is no GIF at all.
    std::string bytes = read_file(gif);
    for (size_t cut : {bytes.size() - 1, bytes.size() / 2, (size_t)20, (size_t)5}) {
        SCOPED_TRACE(cut);
        EXPECT_EQ(gif_summarize((const uint8_t *)bytes.data(), (int64_t)cut, &s), 1);
        EXPECT_FALSE(s.complete);
    }
    const char *text = "GIF89a but not really";
    EXPECT_EQ(gif_summarize((const uint8_t *)text, (int64_t)strlen(text), &s), 1);
    EXPECT_EQ(gif_summarize_file((root + "none.gif").c_str(), &s), 1);
}

TEST_F(GifTiming, DelaysAreSpreadSoTheTotalIsRight) {
    struct Case {
        double fps;
        int frames;
        std::vector<int> first;  // the first delays written
        int total_cs;
    } cases[] = {
        {30, 30, {3, 4, 3, 3, 4, 3}, 100},
        {30000.0 / 1001, 30, {3, 4, 3, 3, 4, 3}, 100},  // 30 frames of 33.37 ms: 100.1 hundredths
        {24, 24, {4, 4, 5, 4, 4, 4}, 100},
        {15, 15, {7, 6, 7, 7, 6, 7}, 100},
        {25, 25, {4, 4, 4, 4, 4, 4}, 100},
        {50, 25, {2, 2, 2, 2, 2, 2}, 50},
        {60, 12, {2, 2, 2, 2, 2, 2}, 24},  // too fast for a GIF: held at two hundredths
        {1.5, 3, {67, 66, 67}, 200},
        {0.001, 2, {65535, 65535}, 131070},  // the longest delay a GIF can hold
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.fps);
        std::string gif = make_gif("r" + std::to_string((int)(c.fps * 1000)), c.frames, "1x30");
        std::string before = read_file(gif);
        ASSERT_EQ(gif_retime_file(gif.c_str(), 100.0 / c.fps), 0);
        std::string after = read_file(gif);
        ASSERT_EQ(after.size(), before.size());
        // Only delay bytes changed: two per frame at most.
        int changed = 0;
        for (size_t i = 0; i < after.size(); i++) changed += after[i] != before[i];
        EXPECT_LE(changed, 2 * c.frames);
        std::vector<int> d = delays_of(gif);
        ASSERT_EQ((int)d.size(), c.frames);
        for (size_t i = 0; i < c.first.size(); i++) EXPECT_EQ(d[i], c.first[i]) << i;
        int total = 0;
        for (int x : d) {
            total += x;
            EXPECT_GE(x, GIF_MIN_DELAY_CS);
        }
        EXPECT_EQ(total, c.total_cs);
        EXPECT_FALSE(file_exists(gif + ".retime-part"));
    }
}

TEST_F(GifTiming, NothingIsRewrittenInABrokenGif) {
    std::string gif = make_gif("cut", 6, "1x30");
    std::string bytes = read_file(gif);
    write_file(gif, bytes.substr(0, bytes.size() - 1));  // no trailer
    EXPECT_EQ(gif_retime_file(gif.c_str(), 100.0 / 30), 1);
    EXPECT_EQ(read_file(gif), bytes.substr(0, bytes.size() - 1));
    write_file(gif, bytes);
    EXPECT_EQ(gif_retime_file(gif.c_str(), 0), 1);
    EXPECT_EQ(gif_retime_file(gif.c_str(), -5), 1);
    EXPECT_EQ(read_file(gif), bytes);
    EXPECT_EQ(gif_retime_file((root + "none.gif").c_str(), 100.0 / 30), 1);
}

// From a clip through both command boxes as the editor builds them, then the rewrite: the GIF
// plays as long as the stretch at the chosen speed, within 1 %, with no delay under 0.02 s.
struct GifPipeline : testing::Test {
    static std::string root, dir;
    static void SetUpTestSuite() {
        root = make_temp_dir();
        dir = root + "prog/";
        ASSERT_EQ(mkdir(dir.c_str(), 0755), 0);
    }
    static void TearDownTestSuite() { remove_tree(root); }
    void SetUp() override {
        init_state_in(dir);
        reset_choices();
        set_string(&output_path, root);
        build_screen();
    }
    void TearDown() override { free_screen(); }
};
std::string GifPipeline::root, GifPipeline::dir;

TEST_F(GifPipeline, PlayingTimeMatchesTheStretchAtEveryRateAndSpeed) {
    struct Rate {
        const char *text;
        double fps;
    } rates[] = {{"15", 15},
                 {"24000/1001", 24000.0 / 1001},
                 {"24", 24},
                 {"25", 25},
                 {"30000/1001", 30000.0 / 1001},
                 {"30", 30},
                 {"50", 50},
                 {"60", 60}};
    const double speeds[] = {0.5, 1.0, 2.0};
    printf("rate      speed  frames  GIF fps  expected s  tool wrote s  measured s  error %%\n");
    for (const Rate &r : rates) {
        std::string clip = root + "clip_" + std::to_string((int)(r.fps * 1000)) + ".mp4";
        if (!file_exists(clip))
            make_clip(clip, std::string("-f lavfi -i testsrc=s=32x24:r=") + r.text + ":d=3 -c:v mpeg4");
        int loaded = 1;
        captured_stdout([&] { loaded = load_video(clip.c_str()); });
        ASSERT_EQ(loaded, 0) << clip;
        start_time = 500;
        end_time = 2500;  // a 2 s stretch
        for (double speed : speeds) {
            SCOPED_TRACE(std::string(r.text) + " at " + std::to_string(speed));
            anim_speed_modifier = speed;
            set_string(&output_name, "out");
            ui_update_output_cmd(1);
            sh("rm -rf '" + std::string(frames_path.data) + "'; mkdir -p '" + frames_path.data + "'");
            mfstr out = {};
            ASSERT_EQ(console_execute_command_with_output_silently(ui_get_text_from_node(UI_NODE_ID_CMDDDDD1), &out),
                      0);
            ASSERT_EQ(process_last_exit_status(), 0) << out.data;
            std::string gif = root + "out.gif";
            unlink(gif.c_str());
            ASSERT_EQ(console_execute_command_with_output_silently(ui_get_text_from_node(UI_NODE_ID_CMDDDDD2), &out),
                      0);
            ASSERT_EQ(process_last_exit_status(), 0) << out.data;
            mfstr_free(&out);
            gif_rates rates_now = gif_frame_rates();
            gif_summary summary;
            ASSERT_EQ(gif_summarize_file(gif.c_str(), &summary), 0);
            double before = summary.total_delay_cs / 100.0;  // as ImageMagick wrote it
            ASSERT_EQ(gif_retime_file(gif.c_str(), gif_hundredths_per_frame(summary.frames)), 0);

            std::vector<int> d = delays_of(gif);
            int total = 0;
            for (int x : d) {
                total += x;
                EXPECT_GE(x, GIF_MIN_DELAY_CS);
            }
            double expected = 2.0 / speed, measured = total / 100.0;
            printf("%-10s %4.0f%%  %6d  %7.3f  %10.3f  %12.3f  %10.3f  %+6.2f\n", r.text, speed * 100, (int)d.size(),
                   rates_now.gif_fps, expected, before, measured, (measured - expected) / expected * 100);
            EXPECT_NEAR(measured, expected, expected * 0.01);
            EXPECT_LE(rates_now.gif_fps, 50.0);
        }
    }
}

}  // namespace
