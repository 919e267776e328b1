// The preview still: its exact command, real extraction with ffmpeg into the preview box, the
// centring, a failed extraction that leaves the preview empty, and the crop bounds.
#include "state_fixture.h"

#include <fcntl.h>
#include <signal.h>

#include <vector>

#include "app/commands/commands.h"
#include "app/commands/preview.h"
#include "app/commands/probe_parse.h"
#include "app/editor/load_video.h"
#include "app/editor/preview.h"
#include "app/editor/readouts.h"
#include "app/tasks/thumb.h"

using namespace media_test;

namespace {

struct ThumbTest : testing::Test {
    std::string root, dir;
    void SetUp() override {
        root = make_temp_dir();
        dir = root + "pro gram/";
        ASSERT_EQ(mkdir(dir.c_str(), 0755), 0);
        init_state_in(dir);
        reset_choices();
        build_screen();
        image_free(&thumb_image);
    }
    void TearDown() override {
        image_free(&thumb_image);
        free_screen();
        remove_tree(root);
    }
    sui_node *preview(float w, float h) {
        sui_node *n = sui_find_node_by_id(&ui, UI_NODE_ID_VIDEOPRV);
        n->w = w, n->h = h;
        return n;
    }
    std::string thumb_command(int32_t w, int32_t h) {
        mfstr s = {};
        build_thumb_command(&s, w, h);
        std::string r = s.data;
        mfstr_free(&s);
        return r;
    }
    void load(const std::string &path) {
        int r = 1;
        captured_stdout([&] { r = load_video(path.c_str()); });
        ASSERT_EQ(r, 0) << path;
    }
};

TEST_F(ThumbTest, ExactCommand) {
    set_string(&video.path, "D:/clips/beach.mp4");
    std::string tail =
        " -i \"D:/clips/beach.mp4\" -frames:v 1 -vf scale=w=860:h=80:force_original_aspect_ratio=decrease -y \"" + dir +
        "temp_thumbnail.bmp\"";
    seek_time = 83456;
    EXPECT_EQ(thumb_command(860, 80), "ffmpeg -ss 00:01:23.456" + tail);
    seek_time = 0;
    EXPECT_EQ(thumb_command(860, 80), "ffmpeg -ss 00:00:00.000" + tail);

    write_file(dir + "ffmpeg", "");
    find_external_tools();
    EXPECT_EQ(thumb_command(860, 80), "\"" + dir + "ffmpeg\" -ss 00:00:00.000" + tail);
    video.stream_index = 1;  // a cover picture before the video
    EXPECT_NE(thumb_command(860, 80).find(" -i \"D:/clips/beach.mp4\" -map 0:v:1 -frames:v 1 -vf "), std::string::npos);
    video.stream_index = 0;
    EXPECT_NE(thumb_command(9, -4).find(" -vf scale=w=10:h=10:force"), std::string::npos);
    EXPECT_NE(thumb_command(10, 11).find(" -vf scale=w=10:h=11:force"), std::string::npos);
}

TEST_F(ThumbTest, StillFitsThePreviewBoxAndIsCentred) {
    make_clip(root + "wide.mp4", "-f lavfi -i color=red:s=320x180:r=10:d=1 -c:v mpeg4 -q:v 2");
    make_clip(root + "tall.mp4", "-f lavfi -i testsrc=s=90x160:r=10:d=1 -c:v mpeg4");

    load(root + "wide.mp4");
    sui_node *node = preview(880, 100);  // padding 10 on every side: inner 860 x 80
    seek_time = 500;
    get_thumb();
    EXPECT_NE(
        std::string(cmd.data).find("-ss 00:00:00.500 -i \"" + root + "wide.mp4\" -frames:v 1 -vf scale=w=860:h=80:"),
        std::string::npos)
        << cmd.data;
    ASSERT_NE(thumb_image.pixels, nullptr);
    EXPECT_EQ(thumb_image.h, 80);
    EXPECT_NEAR(thumb_image.w, 142, 1);
    // The frame buffer's order: red lies in bits 16..23.
    uint32_t px = thumb_image.pixels[thumb_image.w * 40 + thumb_image.w / 2];
    EXPECT_GT((px >> 16) & 0xFF, 200u) << std::hex << px;
    EXPECT_LT(px & 0xFF, 60u) << std::hex << px;
    thumb_origin o = get_thumb_origin(node);
    EXPECT_EQ(o.x, (int32_t)(440.0 - thumb_image.w * 0.5));
    EXPECT_EQ(o.y, 10);

    load(root + "tall.mp4");
    node = preview(880, 100);
    get_thumb();
    ASSERT_NE(thumb_image.pixels, nullptr);
    EXPECT_EQ(thumb_image.h, 80);
    EXPECT_NEAR(thumb_image.w, 45, 1);
    o = get_thumb_origin(node);
    EXPECT_NEAR(o.x, 440 - thumb_image.w / 2, 1);
    EXPECT_EQ(o.y, 10);

    // A box smaller than its padding still asks for 10 x 10.
    node = preview(15, 12);
    get_thumb();
    EXPECT_NE(std::string(cmd.data).find("scale=w=10:h=10:"), std::string::npos);
    ASSERT_NE(thumb_image.pixels, nullptr);
    EXPECT_LE(thumb_image.w, 10);
    EXPECT_EQ(thumb_image.h, 10);
}

// A failed extraction must not show the still of another time or video, and must not wait for
// an answer on standard input.
TEST_F(ThumbTest, FailedExtractionLeavesThePreviewEmpty) {
    make_clip(root + "clip.mp4", "-f lavfi -i testsrc=s=64x36:r=10:d=1 -c:v mpeg4");
    load(root + "clip.mp4");
    preview(200, 100);
    get_thumb();
    ASSERT_NE(thumb_image.pixels, nullptr);
    ASSERT_TRUE(file_exists(dir + "temp_thumbnail.bmp"));

    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    int saved_stdin = dup(0);
    dup2(fds[0], 0);  // a reader of standard input would block for good
    set_string(&video.path, root + "gone.mp4");
    std::string out = captured_stdout([] { get_thumb(); });
    dup2(saved_stdin, 0);
    close(saved_stdin);
    close(fds[0]);
    close(fds[1]);

    EXPECT_EQ(out, "FAILED TO LOAD IMAGE DANGAR\n");
    // The screen says why, once: ffmpeg's own last line.
    const char *problem = thumb_take_problem();
    ASSERT_NE(problem, nullptr);
    EXPECT_EQ(std::string(problem).rfind("No preview: ffmpeg could not make the still (", 0), 0u) << problem;
    EXPECT_NE(std::string(problem).find("gone.mp4"), std::string::npos) << problem;
    EXPECT_EQ(thumb_take_problem(), nullptr);
    EXPECT_EQ(thumb_image.pixels, nullptr);
    EXPECT_EQ(thumb_image.w, 0);
    EXPECT_EQ(thumb_image.h, 0);
    EXPECT_FALSE(file_exists(dir + "temp_thumbnail.bmp"));
}

// An ffmpeg that is nowhere is named on screen with where the program looked.
TEST_F(ThumbTest, AMissingToolIsNamed) {
    make_clip(root + "clip.mp4", "-f lavfi -i testsrc=s=64x36:r=10:d=1 -c:v mpeg4");
    load(root + "clip.mp4");
    preview(200, 100);
    set_string(&cmd_ffmpeg_path, "vz-no-ffmpeg");
    captured_stdout([] { get_thumb(); });
    const char *problem = thumb_take_problem();
    EXPECT_STREQ(problem, "No preview: vz-no-ffmpeg was not found beside vodirudez or on PATH");
    EXPECT_EQ(thumb_image.pixels, nullptr);
}

// A "%" in the program's folder would be read by ffmpeg as a frame-number pattern.
TEST_F(ThumbTest, PercentInTheProgramFolder) {
    std::string odd = root + "pro 50%d/";
    ASSERT_EQ(mkdir(odd.c_str(), 0755), 0);
    init_state_in(odd);
    make_clip(root + "clip.mp4", "-f lavfi -i testsrc=s=64x36:r=10:d=1 -c:v mpeg4");
    load(root + "clip.mp4");
    preview(200, 100);
    get_thumb();
    EXPECT_NE(std::string(cmd.data).find(":force_original_aspect_ratio=decrease -update 1 -y \"" + odd +
                                         "temp_thumbnail.bmp\""),
              std::string::npos)
        << cmd.data;
    EXPECT_NE(thumb_image.pixels, nullptr);
    EXPECT_TRUE(file_exists(odd + "temp_thumbnail.bmp"));
}

// At the clip's very end there is no frame to show; the still is the last frame instead, and
// only the still's seek moves: the stretch keeps its end.
TEST_F(ThumbTest, StillAtTheEndShowsTheLastFrame) {
    make_clip(root + "red.mp4", "-f lavfi -i color=red:s=64x36:r=10:d=1 -c:v mpeg4 -q:v 2");
    load(root + "red.mp4");
    preview(200, 100);
    ASSERT_EQ(video.duration, 1000);
    seek_video(video.duration);
    EXPECT_EQ(seek_time, 1000);
    get_thumb();
    EXPECT_NE(std::string(cmd.data).find(" -ss 00:00:00.900 -i "), std::string::npos) << cmd.data;
    ASSERT_NE(thumb_image.pixels, nullptr);
    uint32_t px = thumb_image.pixels[thumb_image.w * (thumb_image.h / 2) + thumb_image.w / 2];
    EXPECT_GT((px >> 16) & 0xFF, 200u) << std::hex << px;
    EXPECT_EQ(end_time, 1000);
    EXPECT_EQ(seek_time, 1000);

    // Within the last frame the still is that frame too; before it the time stands as it is.
    seek_time = 950;
    EXPECT_NE(thumb_command(100, 50).find(" -ss 00:00:00.900 -i "), std::string::npos);
    seek_time = 899;
    EXPECT_NE(thumb_command(100, 50).find(" -ss 00:00:00.899 -i "), std::string::npos);
    // A rate like 29.97 leaves a frame of 33.37 ms: one whole millisecond more is taken off.
    video.fps = 30000.0 / 1001.0;
    seek_time = 1000;
    EXPECT_NE(thumb_command(100, 50).find(" -ss 00:00:00.966 -i "), std::string::npos);
    // A clip shorter than one frame shows its start.
    video.duration = 20;
    seek_time = 20;
    EXPECT_NE(thumb_command(100, 50).find(" -ss 00:00:00.000 -i "), std::string::npos);
}

// A request while a still runs supersedes it: the tool runs once at a time, the older still is
// dropped, and the preview ends on the still of the newest request.
TEST_F(ThumbTest, NewerRequestSupersedesTheRunningOne) {
    make_clip(root + "halves.mp4", "-f lavfi -i color=red:s=64x36:r=10:d=1 -f lavfi -i color=blue:s=64x36:r=10:d=1 "
                                   "-filter_complex concat=n=2:v=1 -c:v mpeg4 -q:v 2");
    load(root + "halves.mp4");
    preview(200, 100);
    image_new(&thumb_image, 5, 5);  // the previous still stays until the new one is there
    seek_time = 300;                // red
    preview_request_still();
    int32_t first = thumb_tool_pid();
    ASSERT_GT(first, 0);
    seek_time = 1500;  // blue
    preview_request_still();
    EXPECT_EQ(thumb_tool_pid(), first);  // the newer one waits
    EXPECT_TRUE(thumb_pending());
    EXPECT_EQ(thumb_image.w, 5);

    std::vector<int32_t> pids = {first};
    int replaced = 0;
    std::string out = captured_stdout([&] {
        while (thumb_pending()) {
            replaced += thumb_poll(20);
            int32_t now = thumb_tool_pid();
            if (now != 0 && now != pids.back()) {
                EXPECT_NE(kill(pids.back(), 0), 0) << "two stills at once";
                pids.push_back(now);
            }
        }
    });
    EXPECT_EQ(out, "");
    EXPECT_EQ(pids.size(), 2u);
    EXPECT_EQ(replaced, 1);  // the red still was never shown
    EXPECT_NE(std::string(cmd.data).find(" -ss 00:00:01.500 "), std::string::npos) << cmd.data;
    ASSERT_NE(thumb_image.pixels, nullptr);
    uint32_t px = thumb_image.pixels[thumb_image.w * (thumb_image.h / 2) + thumb_image.w / 2];
    EXPECT_GT(px & 0xFF, 200u) << std::hex << px;  // blue in the frame buffer's order
    EXPECT_LT((px >> 16) & 0xFF, 60u) << std::hex << px;
}

TEST_F(ThumbTest, CropBounds) {
    thumb_crop_bounds b = get_thumb_crop_bounds();  // nothing loaded
    EXPECT_EQ(b.left, 0);
    EXPECT_EQ(b.right, 0);

    video.width = 320, video.height = 180;
    image_new(&thumb_image, 142, 80);
    crop = {0, 0, 320, 180};
    b = get_thumb_crop_bounds();
    EXPECT_FLOAT_EQ(b.left, 0);
    EXPECT_FLOAT_EQ(b.top, 0);
    EXPECT_FLOAT_EQ(b.right, 142);
    EXPECT_FLOAT_EQ(b.bottom, 80);
    crop = {80, 45, 160, 90};
    b = get_thumb_crop_bounds();
    EXPECT_FLOAT_EQ(b.left, 35.5f);
    EXPECT_FLOAT_EQ(b.top, 20);
    EXPECT_FLOAT_EQ(b.right, 106.5f);
    EXPECT_FLOAT_EQ(b.bottom, 60);
}

}  // namespace
