// Playback as a task: the exact decoder command, the frames taken from a real ffmpeg at the
// still's size and at the clip's rate, looping past the stretch's end, the output rate and the
// animation speed, and stopping (no decoder left).
#include "app/commands/preview.h"
#include "app/tasks/playback.h"

#include "app/commands/commands.h"
#include "app/commands/probe_parse.h"
#include "app/editor/load_video.h"
#include "app/editor/preview.h"
#include "app/editor/readouts.h"
#include "app/tasks/thumb.h"
#include "platform/system.h"
#include "state_fixture.h"

using namespace media_test;

namespace {

double now_s() { return (double)time_high_res_to_microseconds((uint64_t)time_get_current_high_res_time()) / 1e6; }

// Polls until the condition holds; false after two minutes (a guard against a hang only).
template <class F> bool poll_until(F &&condition) {
    double deadline = now_s() + 120;
    while (!condition()) {
        if (now_s() > deadline) return false;
        playback_poll();
        sleep_for(2);
    }
    return true;
}

class Playback : public testing::Test {
protected:
    std::string root;
    void SetUp() override {
        root = make_temp_dir("prog dir");
        init_state_in(root);
        reset_choices();
        build_screen();
    }
    void TearDown() override {
        playback_stop();
        free_screen();
        image_free(&thumb_image);
        remove_tree(root);
    }
    void load(const std::string &args) {
        make_clip(root + "clip.mp4", args);
        captured_stdout([&] { ASSERT_EQ(load_video((root + "clip.mp4").c_str()), 0); });
        image_free(&thumb_image);
        image_new(&thumb_image, 64, 36);
    }
};

TEST_F(Playback, ExactCommand) {
    set_string(&video.path, "/v/a \"b\".mp4");
    set_string(&cmd_ffmpeg_path, "ffmpeg");
    start_time = 1500, end_time = 4000;
    mfstr out = mfstr_new(16);
    build_playback_command(&out, 320, 180);
    EXPECT_STREQ(out.data,
                 "ffmpeg -v quiet -nostdin -ss 00:00:01.500 -t 00:00:02.500 -i \"/v/a \\\"b\\\".mp4\" -an -sn -vf "
                 "scale=320:180 -f rawvideo -pix_fmt bgra -");
    output_fps = 12;
    video.stream_index = 2;
    end_time = 1500;  // an empty stretch still plays one moment
    build_playback_command(&out, 8, 6);
    EXPECT_STREQ(out.data,
                 "ffmpeg -v quiet -nostdin -ss 00:00:01.500 -t 00:00:00.001 -i \"/v/a \\\"b\\\".mp4\" -map 0:v:2 -an "
                 "-sn -vf fps=12,scale=8:6 -f rawvideo -pix_fmt bgra -");
    mfstr_free(&out);
}

TEST_F(Playback, FramesAtTheStillsSizeAndTheClipsRateLooping) {
    load("-f lavfi -i testsrc=s=320x180:r=20:d=2 -c:v mpeg4");
    start_time = 500, end_time = 1000;  // 10 frames
    EXPECT_FALSE(playback_running());
    ASSERT_EQ(playback_start_stretch(), 0);
    EXPECT_EQ(playback_now(), PLAYBACK_STRETCH);
    EXPECT_DOUBLE_EQ(playback_rate(), 20.0);
    ASSERT_TRUE(poll_until([] { return playback_needs_frame(); }));
    const image *f = playback_frame();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->w, 64);
    EXPECT_EQ(f->h, 36);
    EXPECT_FALSE(playback_needs_frame());  // taken by the drawing
    // The clock starts with the first frame: the decoder's start-up drops none of the stretch.
    EXPECT_EQ(playback_frames_taken(), 1);
    EXPECT_EQ(playback_position(), 500);

    // Past the stretch's 10 frames it goes on from the start, at most at 20 frames a second (how
    // fast a loaded machine gets there is for the benchmarks to say, not for this test).
    double t0 = now_s();
    int64_t shown0 = playback_frames_shown();
    ASSERT_TRUE(poll_until([] { return playback_frames_shown() >= 25; }));
    double rate = (double)(playback_frames_shown() - shown0) / (now_s() - t0);
    EXPECT_LT(rate, 30.0);  // never faster than the clip's clock
    EXPECT_TRUE(playback_running());
    EXPECT_GE(playback_position(), 500);  // and from the stretch's start again
    EXPECT_LT(playback_position(), 1000);

    // Frames are opaque pictures of the clip, not empty.
    f = playback_frame();
    uint32_t lit = 0;
    for (int32_t i = 0; i < f->w * f->h; i++) lit |= f->pixels[i] & 0xffffff;
    EXPECT_NE(lit, 0u);
    EXPECT_EQ(f->pixels[0] >> 24, 0xffu);

    playback_stop();
    EXPECT_FALSE(playback_running());
    EXPECT_EQ(playback_frame(), nullptr);
}

TEST_F(Playback, OutputRateAndSpeed) {
    load("-f lavfi -i testsrc=s=160x90:r=25:d=2 -c:v mpeg4");
    start_time = 0, end_time = 2000;
    output_fps = 10;
    anim_speed_modifier = 2.0;  // 10 frames of the stretch per second, shown twice as fast
    ASSERT_EQ(playback_start_stretch(), 0);
    EXPECT_DOUBLE_EQ(playback_rate(), 10.0);
    // Runs of 16 frames: none comes faster than the clock allows (20 a second), and one at least
    // faster than the output rate alone could give (10 a second; 16 frames then take 1.4 s at
    // the least, a lead of two late frames included). A loaded machine may fall behind for a
    // while, so runs are measured until one shows the speed (a guard of two minutes).
    double fastest = 0, give_up = now_s() + 120;
    while (fastest <= 14.0 && now_s() < give_up) {
        int64_t shown0 = playback_frames_shown();
        ASSERT_TRUE(poll_until([&] { return playback_frames_shown() > shown0; }));
        double t0 = now_s();
        shown0 = playback_frames_shown();
        ASSERT_TRUE(poll_until([&] { return playback_frames_shown() >= shown0 + 16; }));
        double rate = 16.0 / (now_s() - t0);
        EXPECT_LT(rate, 30.0);
        if (rate > fastest) fastest = rate;
    }
    EXPECT_GT(fastest, 14.0);  // faster than the 10 frames a second of the output rate alone
}

TEST_F(Playback, NothingToPlayOrABrokenFile) {
    EXPECT_EQ(playback_start_stretch(), 1);  // no video
    load("-f lavfi -i testsrc=s=160x90:r=25:d=1 -c:v mpeg4");
    image_free(&thumb_image);
    EXPECT_EQ(playback_start_stretch(), 1);  // no still: nothing to size the frames by
    image_new(&thumb_image, 16, 9);
    write_file(root + "clip.mp4", "not a video any more");
    start_time = 0, end_time = 1000;
    ASSERT_EQ(playback_start_stretch(), 0);
    ASSERT_TRUE(poll_until([] { return !playback_running(); }));  // gives up instead of restarting forever
    EXPECT_EQ(playback_frames_shown(), 0);
}

}  // namespace
