// Reverse on every route with the real tools: a clip whose frames carry their numbers as their
// brightness goes through both steps forwards and backwards, and the written files' frames,
// read back in order, are the same frames in the opposite order (the first output frame the last
// input frame). Reverse with bounce too, on the routes that bounce.
#include "state_fixture.h"

#include <vector>

#include "app/commands/routes.h"
#include "app/editor/export_screen.h"
#include "app/editor/load_video.h"
#include "app/editor/readouts.h"

using namespace media_test;

namespace {

struct ReverseTest : testing::Test {
    std::string root, dir, out_dir;
    void SetUp() override {
        root = make_temp_dir();
        dir = root + "g w/";
        out_dir = root + "out/";
        ASSERT_EQ(mkdir(dir.c_str(), 0755), 0);
        ASSERT_EQ(mkdir(out_dir.c_str(), 0755), 0);
        ASSERT_TRUE(file_exists(VZ_BUILD_DIR "/gifski")) << "the build puts gifski beside the executable";
        ASSERT_EQ(sh("ln -s '" VZ_BUILD_DIR "/gifski' '" + dir + "gifski'"), 0);
        // The program itself, which the parallel GIF route's command runs.
        ASSERT_EQ(sh("ln -s '" VZ_BUILD_DIR "/vodirudez' '" + dir + "vodirudez'"), 0);
        init_state_in(dir);
        reset_choices();
        set_string(&output_path, out_dir);
        build_screen();
        // Frame n is a flat grey of brightness 20 + 10 n: 20 frames at 10 per second.
        make_clip(root + "numbered.mkv",
                  "-f lavfi -i color=c=black:s=64x36:r=10:d=2,format=yuv444p,geq=lum=20+10*N:cb=128:cr=128 -c:v ffv1");
        std::string ignore = captured_stdout([&] { ASSERT_EQ(load_video((root + "numbered.mkv").c_str()), 0); });
        set_string(&output_name, "clip");
        start_time = 0, end_time = 2000;
        output_fps = 10;
        output_size = {0, 0};
        gif_alpha_fuzz_amount = 0;
    }
    void TearDown() override {
        free_screen();
        remove_tree(root);
    }
    // Exports with the current choices and gives the written file's frames' brightness in order.
    std::vector<int> export_brightness() {
        ui_update_output_cmd(1);
        int r = -1;
        std::string out = captured_stdout([&] { r = save_video_gif(1, 1); });
        std::string target = out_dir + "clip" + route_info_of(output_route)->extension;
        EXPECT_EQ(r, 0) << out << text_of(UI_NODE_ID_CMDDDDD2);
        // This ffmpeg cannot read an animated WebP: ImageMagick reads that one.
        std::string bytes = output_route == ROUTE_WEBP
                                ? sh_output(std::string(cmd_magick_path.data) + " '" + target +
                                            "' -coalesce -scale '1x1!' -colorspace gray -depth 8 gray:- 2>/dev/null")
                                : sh_output("ffmpeg -v error -i '" + target +
                                            "' -vf scale=1:1:flags=area,format=gray -f rawvideo - 2>/dev/null");
        fs_delete_file(target.c_str());
        std::vector<int> levels;
        for (unsigned char c : bytes) levels.push_back(c);
        return levels;
    }
};

bool near_reversed(const std::vector<int> &forwards, const std::vector<int> &backwards) {
    if (forwards.size() != backwards.size() || forwards.size() < 2) return false;
    for (size_t i = 0; i < forwards.size(); i++)
        if (abs(forwards[i] - backwards[forwards.size() - 1 - i]) > 6) return false;
    return true;
}

std::string list(const std::vector<int> &v) {
    std::string s;
    for (int x : v) s += std::to_string(x) + " ";
    return s;
}

TEST_F(ReverseTest, EveryRoutePlaysTheFramesBackwards) {
    for (int32_t route = 0; route < ROUTE_COUNT; route++) {
        output_route = route;
        std::string what = route_info_of(route)->key;
        output_reverse = 0;
        std::vector<int> forwards = export_brightness();
        output_reverse = 1;
        std::vector<int> backwards = export_brightness();
        ASSERT_EQ(forwards.size(), 20u) << what << ": " << list(forwards);
        EXPECT_LT(forwards.front() + 100, forwards.back()) << what << ": " << list(forwards);
        EXPECT_TRUE(near_reversed(forwards, backwards)) << what << "\n" << list(forwards) << "\n" << list(backwards);

        // Reverse, then bounce: backwards and forwards again, the turning frames once.
        if (!route_info_of(route)->bounces) continue;
        output_bounce = 1;
        std::vector<int> both = export_brightness();
        output_bounce = 0;
        ASSERT_EQ(both.size(), 38u) << what << ": " << list(both);
        std::vector<int> first(both.begin(), both.begin() + 20);
        EXPECT_TRUE(near_reversed(forwards, first)) << what << "\n" << list(both);
        EXPECT_LE(abs(both[19] - forwards[0]), 6) << what;
        EXPECT_LE(abs(both[37] - forwards[18]), 6) << what;
    }
}

}  // namespace
