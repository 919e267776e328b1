// Command building: the worked examples byte for byte, the optional pieces, the output size,
// quoting of awkward paths, the seek read-out and the update functions with the force rule.
#include "state_fixture.h"

#include "app/commands/commands.h"
#include "app/commands/export_checks.h"
#include "app/commands/routes.h"
#include "app/editor/readouts.h"
#include "foundation/cmdline.h"

#include <functional>

using namespace media_test;

namespace {

// The tests set the editor's global state (video, crop, output size, stretch, rates, tool paths)
// and compare the command text built from it. frames() and gif() build step 1's and step 2's
// command afresh on each call, so a change to a global shows in the next call without any refresh.
// The text is copied into a std::string before the mfstr is freed, so results of several calls can
// be held side by side.
struct CommandsTest : WorkedExampleFixture {
    std::string frames() {
        mfstr s = {};
        build_frames_command(&s);
        std::string r = s.data;
        mfstr_free(&s);
        return r;
    }
    std::string gif() {
        mfstr s = {};
        build_gif_command(&s);
        std::string r = s.data;
        mfstr_free(&s);
        return r;
    }
    // Empty files are enough, because the tests that call this compare text and run neither tool.
    // The files must exist before find_external_tools(), which then sets the command paths to them
    // instead of the bare names.
    void tools_beside_program() {
        write_file(dir + "ffmpeg", "");
        write_file(dir + "magick", "");
        find_external_tools();
    }
};

TEST_F(CommandsTest, ExampleAWithToolsBesideTheProgramInAFolderWithASpace) {
    tools_beside_program();
    example_a();
    // The width limit decides: 500 / 1920 of 1080 is 281.25, rounded to 281. The same size has to
    // turn up in the scale filter and in the read-out below.
    video_dimensions d = get_final_video_dimensions();
    EXPECT_EQ(d.w, 500);
    EXPECT_EQ(d.h, 281);
    // The folder's name holds a space, so the program's own path is quoted as well as the file
    // paths. The crop covers the whole picture and no output rate is set, which leaves scale as
    // the sole filter.
    EXPECT_EQ(frames(), "\"" + dir +
                            "ffmpeg\"  -ss 00:00:05.000  -i \"D:/clips/beach.mp4\"  -t 00:00:03.500"
                            "  -filter:v scale=500:281  -y \"" +
                            dir + "temp_frames/frame_%04d.png\"");
    EXPECT_EQ(gif(), "\"" + dir + "magick\"  -delay 1x30  \"" + dir +
                         "temp_frames/frame_*.png\""
                         "  -fuzz 2%  -layers OptimizeTransparency  +fuzz  \"D:/out/beach.gif\"");

    ui_update_scale_descriptions();
    EXPECT_EQ(text_of(UI_NODE_ID_CROPSIZE), "Cropped from\n1920 x 1080 -> 1920 x 1080");
    EXPECT_EQ(text_of(UI_NODE_ID_FINLSIZE), "Final size: 500 x 281\nPlays at 30 fps");
    // The boxes must hold exactly what the builders give, since the export is checked against the
    // text in the boxes and not against the state behind them.
    ui_update_output_cmd(1);
    EXPECT_EQ(text_of(UI_NODE_ID_CMDDDDD1), frames());
    EXPECT_EQ(text_of(UI_NODE_ID_CMDDDDD2), gif());
}

TEST_F(CommandsTest, ExampleBWithBareToolNames) {
    example_b();
    video_dimensions d = get_final_video_dimensions();
    EXPECT_EQ(d.w, 640);
    EXPECT_EQ(d.h, 480);
    EXPECT_EQ(frames(), "ffmpeg  -i \"D:/clips/beach.mp4\"  -t 00:00:02.000"
                        "  -filter:v fps=15,crop=640:480:100:50,scale=640:480  -y \"" +
                            dir + "temp_frames/frame_%04d.png\"");
    // ImageMagick 7 is "magick"; Debian's ImageMagick 6 takes the same command as "convert".
    std::string magick = cmd_magick_path.data;
    // Which of the two names is found depends on the machine the test runs on, so the expected
    // command below starts with whatever was found.
    EXPECT_TRUE(magick == "magick" || magick == "convert") << magick;
    // The part in parentheses makes one palette for the whole animation: copies of the frames are
    // shrunk to a quarter, joined side by side and reduced to 255 colours, whose list is kept in
    // memory as mpr:palette. +delete drops the working image before the real frames are remapped,
    // so it does not become a frame of the GIF.
    EXPECT_EQ(
        gif(),
        magick + "  -delay 1x22  \"" + dir +
            "temp_frames/frame_*.png\""
            "  -layers OptimizeFrame  -layers OptimizeTransparency  (  -clone 0--1  -sample 25%  +append  -colors 255"
            "  -unique-colors  -write mpr:palette  +delete  )  -remap mpr:palette  \"D:/out/clip.gif\"");
}

TEST_F(CommandsTest, FinalDimensions) {
    // The columns are the video's size, the crop's size, the limits and the expected result. The
    // crop is what gets scaled: a 400 x 300 crop in 300 x 200 would be 225 high by its width, so
    // the height decides and the width is 266.67, rounded to 267. A limit of 0 means no limit on
    // that side, as in the 800 x 1080 crop that gets 370 x 500 from its height alone.
    struct Case {
        int32_t vw, vh, cw, ch, mw, mh, w, h;
    } cases[] = {
        {1920, 1080, 1920, 1080, 500, 500, 500, 281},  // A
        {1280, 720, 640, 480, 0, 0, 640, 480},         // B
        {1080, 1920, 1080, 1920, 500, 500, 281, 500},  // C: portrait
        {1920, 1080, 400, 300, 300, 200, 267, 200},    // D
        {1920, 1080, 800, 1080, 0, 500, 370, 500},     // no width limit, narrow crop
        {1920, 1080, 100, 50, 500, 500, 100, 50},      // never enlarged
        {1920, 1080, 0, 0, 500, 500, 0, 0},            // empty crop
        {1920, 1080, 0, 0, 0, 0, 0, 0},
        {3, 3, 3, 1, 2, 2, 2, 1},                 // round(0.667) = 1
        {4, 4, 4, 2, 2, 2, 2, 1},                 // exactly 1
        {10, 10, 10, 5, 3, 3, 3, 2},              // round(1.5) = 2, half away from zero
        {1920, 1080, 0, 0, -100, -100, 0, -100},  // limits below 0 never divide by a 0 side
        {1920, 1080, 1920, 1080, -100, 500, -100, -56},
    };
    for (const Case &c : cases) {
        video.width = c.vw, video.height = c.vh;
        crop = {0, 0, c.cw, c.ch};
        output_size = {c.mw, c.mh};
        video_dimensions d = get_final_video_dimensions();
        EXPECT_EQ(d.w, c.w) << c.cw << "x" << c.ch << " in " << c.mw << "x" << c.mh;
        EXPECT_EQ(d.h, c.h) << c.cw << "x" << c.ch << " in " << c.mw << "x" << c.mh;
    }
}

TEST_F(CommandsTest, OptionalPieces) {
    example_a();
    auto has = [](const std::string &s, const std::string &piece) { return s.find(piece) != std::string::npos; };

    // A start of 0 drops -ss altogether, and -t carries the length, not the end: with the end at
    // 8500 ms that is 8.5 s. One millisecond is already enough to bring -ss back.
    start_time = 0;
    EXPECT_FALSE(has(frames(), "-ss"));
    EXPECT_TRUE(has(frames(), "  -t 00:00:08.500  "));
    start_time = 1;
    EXPECT_TRUE(has(frames(), "ffmpeg  -ss 00:00:00.001  -i "));
    start_time = 5000;
    end_time = 3500;  // nothing orders the two: a negative duration (an export is refused then)
    // 3500 - 5000 is -1500 ms, written with a single minus sign before the whole time and not in
    // one of its fields.
    EXPECT_TRUE(has(frames(), "  -t -00:00:01.500  "));
    start_time = 0;
    // 360000000 ms is exactly 100 hours: the hours field grows to three digits and does not wrap
    // into days.
    end_time = 360000000;
    EXPECT_TRUE(has(frames(), "  -t 100:00:00.000  "));

    EXPECT_TRUE(has(frames(), "  -filter:v scale=500:281  "));
    // One pixel less in width is enough to bring the crop filter back. The final size stays 500 x
    // 281, as 500 / 1919 of 1080 is 281.4.
    crop.w = 1919;
    EXPECT_TRUE(has(frames(), "  -filter:v crop=1919:1080:0:0,scale=500:281  "));
    crop = {1, 0, 1919, 1080};
    EXPECT_TRUE(has(frames(), "crop=1919:1080:1:0,"));
    crop = {0, 0, 1920, 1080};
    output_fps = 12;
    // The rate filter stands before scale, so frames that are dropped are never scaled. The same
    // output rate also replaces the video's 30 in step 2's delay; the two commands must agree on
    // it or the GIF plays at the wrong speed.
    EXPECT_TRUE(has(frames(), "  -filter:v fps=12,scale=500:281  "));
    EXPECT_TRUE(has(gif(), "  -delay 1x12  "));

    // The delay uses the video's rate, rounded, when no output rate is set.
    output_fps = 0;
    // Halves round up here, 12.5 to 13, and an unknown rate of 0 is passed through as 1x0.
    for (auto [fps, delay] : {std::pair{29.97, "1x30"}, {23.976, "1x24"}, {12.5, "1x13"}, {0.0, "1x0"}}) {
        video.fps = fps;
        EXPECT_TRUE(has(gif(), std::string("  -delay ") + delay + "  ")) << fps << " " << gif();
    }
    video.fps = 30;
    // The speed multiplies the rate in the delay: 30 x 0.5 is 15. A speed of 0 gives 1x0 and no
    // division by zero.
    anim_speed_modifier = 0;
    EXPECT_TRUE(has(gif(), "  -delay 1x0  "));
    anim_speed_modifier = 0.5;
    EXPECT_TRUE(has(gif(), "  -delay 1x15  "));
    anim_speed_modifier = 1;

    // The search for the bare word covers both -fuzz and +fuzz, so neither half of the pair may be
    // left behind when the amount is 0.
    gif_alpha_fuzz_amount = 0;
    EXPECT_FALSE(has(gif(), "fuzz"));
    gif_alpha_fuzz_amount = 5;
    // The order matters because ImageMagick applies its options from left to right: the fuzz is
    // set before the layer steps that compare pixels, and reset by +fuzz before the palette is
    // made, so it does not affect the remapping.
    gif_OptimizeFrame = 1, gif_remap_colors = 1;
    EXPECT_TRUE(has(gif(), "frame_*.png\"  -fuzz 5%  -layers OptimizeFrame  -layers OptimizeTransparency"
                           "  +fuzz" GIF_ONE_PALETTE "  \"D:/out/beach.gif\""));
    // The fuzz pair depends on the amount alone and stays even with no layer step between its
    // halves.
    gif_OptimizeFrame = 0, gif_OptimizeTransparency = 0, gif_remap_colors = 0;
    EXPECT_TRUE(has(gif(), "frame_*.png\"  -fuzz 5%  +fuzz  \"D:/out/beach.gif\""));

    // A folder typed without its final "/" gets one, so the GIF lands inside it.
    set_string(&output_path, "D:/out");
    EXPECT_TRUE(has(gif(), "  \"D:/out/beach.gif\"")) << gif();
    set_string(&output_path, "D:/out/");
    EXPECT_TRUE(has(gif(), "  \"D:/out/beach.gif\""));
}

// Frame numbers get as many digits as the expected count needs (with a margin), never fewer than
// four: step 2 reads "frame_*.png" in name order, where frame_10000 would sort before frame_2000.
TEST_F(CommandsTest, FrameNumbersHaveEnoughDigits) {
    example_a();
    // Cuts the file pattern out of step 1's command, from "frame_%" up to the closing quote. If
    // there is no pattern, the whole command is returned, so that a failed comparison shows it.
    auto pattern = [&] {
        std::string f = frames();
        size_t at = f.find("frame_%");
        return at == std::string::npos ? f : f.substr(at, f.find('"', at) - at);
    };
    // The rows lie on both sides of the steps in width. 9600 frames still get four digits, while
    // 9900 get five although four could hold them: that is the margin for ffmpeg writing more
    // frames than expected. The same happens between 90000 and 99000. In the row with 100000 fps
    // the rate is first brought down to 50, so 10 s make 500 frames, and a stretch that ends
    // before it starts counts as 0.
    struct Case {
        int64_t length_ms;
        int32_t fps;
        int64_t expected;
        const char *pattern;
    } cases[] = {
        {3500, 0, 105, "frame_%04d.png"},       {300000, 0, 9000, "frame_%04d.png"},
        {320000, 0, 9600, "frame_%04d.png"},    {330000, 0, 9900, "frame_%05d.png"},
        {333300, 0, 9999, "frame_%05d.png"},    {3000000, 0, 90000, "frame_%05d.png"},
        {3300000, 0, 99000, "frame_%06d.png"},  {4000000, 0, 120000, "frame_%06d.png"},
        {10000, 100000, 500, "frame_%04d.png"}, {0, 0, 0, "frame_%04d.png"},
        {-2000, 0, 0, "frame_%04d.png"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.length_ms);
        start_time = 0;
        end_time = c.length_ms;
        output_fps = c.fps;
        EXPECT_EQ(frames_expected_for_stretch(), c.expected);
        EXPECT_EQ(pattern(), c.pattern);
    }
}

// The GIF plays at most 50 frames per second (its delays are whole hundredths and browsers show
// shorter ones far slower): above that only every k-th frame is written. The worked examples'
// rates stay as they were.
TEST_F(CommandsTest, FrameRatesAboveFiftyKeepEveryKthFrame) {
    example_a();
    // The step is the smallest whole number that brings rate times speed to 50 or below: 60 fps at
    // speed 2 is 120, a step of 2 would leave 60, so it is 3 and 40 fps remain. With a constant
    // rate and no output rate this is written as framestep; with an output rate or a variable-rate
    // clip it is worked into the fps filter, as in 75 / 2. The delay is a whole number cut down,
    // not rounded: 37.5 gives 1x37 and 22.5 gives 1x22.
    struct Case {
        double video_fps;
        int32_t output_fps;
        double speed;
        bool variable;
        const char *filter, *delay;
        int32_t step;
        double gif_fps;
        const char *read_out;
    } cases[] = {
        {30, 0, 1.0, false, "  -filter:v scale=", "  -delay 1x30  ", 1, 30, "Plays at 30 fps"},
        {50, 0, 1.0, false, "  -filter:v scale=", "  -delay 1x50  ", 1, 50, "Plays at 50 fps"},
        {60, 0, 1.0, false, "  -filter:v framestep=2,scale=", "  -delay 1x30  ", 2, 30, "Plays at 30 fps"},
        {60, 0, 2.0, false, "  -filter:v framestep=3,scale=", "  -delay 1x40  ", 3, 40, "Plays at 40 fps"},
        {30, 0, 2.0, false, "  -filter:v framestep=2,scale=", "  -delay 1x30  ", 2, 30, "Plays at 30 fps"},
        {30000.0 / 1001, 0, 2.0, false, "  -filter:v framestep=2,scale=", "  -delay 1x30  ", 2, 30000.0 / 1001,
         "Plays at 29.97 fps"},
        {24000.0 / 1001, 0, 2.0, false, "  -filter:v scale=", "  -delay 1x48  ", 1, 48000.0 / 1001,
         "Plays at 47.95 fps"},
        {30, 60, 1.0, false, "  -filter:v fps=30,scale=", "  -delay 1x30  ", 2, 30, "Plays at 30 fps"},
        {30, 75, 1.0, false, "  -filter:v fps=75/2,scale=", "  -delay 1x37  ", 2, 37.5, "Plays at 37.5 fps"},
        {30, 100000, 1.0, false, "  -filter:v fps=50,scale=", "  -delay 1x50  ", 2000, 50, "Plays at 50 fps"},
        {30, 15, 1.5, false, "  -filter:v fps=15,scale=", "  -delay 1x22  ", 1, 22.5, "Plays at 22.5 fps"},
        {30, 0, 0.05, false, "  -filter:v scale=", "  -delay 1x1  ", 1, 1.5, "Plays at 1.5 fps"},
        {59.94, 0, 1.0, true, "  -filter:v fps=30,scale=", "  -delay 1x30  ", 2, 30, "Plays at 30 fps"},
        {25, 0, 1.0, true, "  -filter:v fps=25,scale=", "  -delay 1x25  ", 1, 25, "Plays at 25 fps"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.video_fps) + " " + std::to_string(c.output_fps) + " " + std::to_string(c.speed));
        video.fps = c.video_fps;
        video.variable_rate = c.variable;
        output_fps = c.output_fps;
        anim_speed_modifier = c.speed;
        EXPECT_NE(frames().find(c.filter), std::string::npos) << frames();
        EXPECT_NE(gif().find(c.delay), std::string::npos) << gif();
        // gif_fps keeps the exact rate, 29.97 for a 30000/1001 clip, whereas the delay in the
        // command starts from the rounded 30. The read-out follows gif_fps, with at most two
        // decimals.
        gif_rates r = gif_frame_rates();
        EXPECT_EQ(r.frame_step, c.step);
        EXPECT_NEAR(r.gif_fps, c.gif_fps, 1e-9);
        EXPECT_LE(r.gif_fps, 50.0);
        ui_update_output_cmd(1);
        EXPECT_EQ(text_of(UI_NODE_ID_FINLSIZE), std::string("Final size: 500 x 281\n") + c.read_out);
    }
    // Nothing known about the rate: no second line.
    video.fps = 0;
    video.variable_rate = false;
    output_fps = 0;
    ui_update_output_cmd(1);
    EXPECT_EQ(text_of(UI_NODE_ID_FINLSIZE), "Final size: 500 x 281");
}

// Exports that cannot come out right are refused with a line before anything runs.
TEST_F(CommandsTest, ExportRefusals) {
    example_a();
    std::string out_dir = root + "out/";
    // The folder has to exist on disk: without it every row that expects "(none)" for step 2 would
    // be refused for its output folder.
    ASSERT_EQ(mkdir(out_dir.c_str(), 0755), 0);
    set_string(&output_path, out_dir);
    // The boxes hold the editor's own commands.
    auto refusal = [](bool s1, bool s2) {
        mfstr c1 = mfstr_new(1000), c2 = mfstr_new(1000);
        build_frames_command(&c1);
        build_route_command(output_route, &c2);
        const char *r = export_refusal(s1, s2, c1.data, c2.data);
        std::string said = r ? r : "(none)";
        mfstr_free(&c1);
        mfstr_free(&c2);
        return said;
    };
    EXPECT_EQ(refusal(1, 1), "(none)");
    EXPECT_EQ(refusal(1, 0), "(none)");
    EXPECT_EQ(refusal(0, 1), "(none)");
    // Kept in a variable of its own because the table stores its c_str(), which must stay valid
    // until the loop is done.
    std::string missing = "The output folder " + root + "nowhere/ does not exist";

    // Each row changes one situation and gives the answer for both steps, step 1 alone and step 2
    // alone. Faults of the video or the stretch stop step 1, those of the name, the folder or box
    // 2's program stop step 2, and "both" gives the first that applies. The hour of frames shows
    // the difference: 3600 s at 30 fps is 108000 frames, over the limit for step 1, while step 2
    // alone is stopped by its memory need.
    struct Case {
        const char *what;
        std::function<void()> change;
        const char *both, *frames_only, *gif_only;
    } cases[] = {
        // Step 2 alone makes its output of the frames that are there: no video needed.
        {"no video", [] { set_string(&video.path, ""); }, "Drop a video first", "Drop a video first", "(none)"},
        {"no duration", [] { video.duration = 0; }, "Drop a video first", "Drop a video first", "(none)"},
        {"empty name", [] { set_string(&output_name, ""); }, "Type a file name", "(none)", "Type a file name"},
        {"name with a folder", [] { set_string(&output_name, "sub/dir"); },
         "A file name cannot hold \"/\": type the folder into the output folder box", "(none)",
         "A file name cannot hold \"/\": type the folder into the output folder box"},
        {"name going up", [] { set_string(&output_name, "../x"); },
         "A file name cannot hold \"/\": type the folder into the output folder box", "(none)",
         "A file name cannot hold \"/\": type the folder into the output folder box"},
        // "\\" and ":" are ordinary bytes of a name on this system (Windows refuses them: tests/windows).
        {"backslash and colon", [] { set_string(&output_name, "a\\b:c"); }, "(none)", "(none)", "(none)"},
        {"no folder", [] { set_string(&output_path, ""); }, "Choose an output folder", "(none)",
         "Choose an output folder"},
        {"missing folder", [&] { set_string(&output_path, root + "nowhere/"); }, missing.c_str(), "(none)",
         missing.c_str()},
        {"end before start", [] { end_time = 4000; },
         "End (00:00:04.000) lies before Start (00:00:05.000): set End after Start",
         "End (00:00:04.000) lies before Start (00:00:05.000): set End after Start", "(none)"},
        {"end at start", [] { end_time = 5000; }, "End (00:00:05.000) is Start (00:00:05.000): the stretch is empty",
         "End (00:00:05.000) is Start (00:00:05.000): the stretch is empty", "(none)"},
        {"no program for box 2",
         [] { output_route = ROUTE_GIF_GIFSKI, set_string(&cmd_gifski_path, "gifski-nowhere"), gifski_found = false; },
         "gifski was not found beside vodirudez or on PATH; get it from https://gif.ski", "(none)",
         "gifski was not found beside vodirudez or on PATH; get it from https://gif.ski"},
        {"folder without its \"/\"", [&] { set_string(&output_path, root + "out"); }, "(none)", "(none)", "(none)"},
        {"an hour of frames", [] { end_time = start_time + 3600000; },
         "The stretch needs 108000 frames at this FPS, more than the 100000 a GIF can be made of here: shorten it "
         "or lower the FPS",
         "The stretch needs 108000 frames at this FPS, more than the 100000 a GIF can be made of here: shorten it "
         "or lower the FPS",
         "ImageMagick would need about 303 GB of memory for this stretch, more than three quarters of this "
         "machine's 17 GB: choose the route \"GIF, ffmpeg\" (it streams the frames), or shorten the stretch or its "
         "size"},
        // ImageMagick holds every frame: a minute at 1080p is 75 GB; 10 s at 500 px 0.8 GB. The
        // streaming routes are not refused.
        {"a minute at 1080p by ImageMagick",
         [] {
             // 60 s at 30 fps are 1800 frames of 1920 x 1080; the 75 GB come to about 20 bytes for
             // each pixel of each frame. Step 1 alone is allowed, since the memory is needed by
             // ImageMagick in step 2.
             end_time = start_time + 60000;
             output_size = {0, 0};
         },
         "ImageMagick would need about 75 GB of memory for this stretch, more than three quarters of this "
         "machine's 17 GB: choose the route \"GIF, ffmpeg\" (it streams the frames), or shorten the stretch or its "
         "size",
         "(none)",
         "ImageMagick would need about 75 GB of memory for this stretch, more than three quarters of this "
         "machine's 17 GB: choose the route \"GIF, ffmpeg\" (it streams the frames), or shorten the stretch or its "
         "size"},
        {"the same by ffmpeg",
         [] {
             end_time = start_time + 60000;
             output_size = {0, 0};
             output_route = ROUTE_GIF_FFMPEG;
         },
         "(none)", "(none)", "(none)"},
        {"a minute at 1080p with 120 GB",
         [] {
             // Three quarters of 120 GB are 90 GB, which is more than the 75 GB needed, so the
             // same stretch passes.
             end_time = start_time + 60000;
             output_size = {0, 0};
             machine_memory_kb = 120000000000LL / 1024;
         },
         "(none)", "(none)", "(none)"},
        {"10 s at 500 px with 1 GB",
         [] {
             // 300 frames of 500 x 281 need about 0.84 GB, just over the 0.75 GB that three
             // quarters of this machine allow.
             end_time = start_time + 10000;
             machine_memory_kb = 1000000000LL / 1024;
         },
         "ImageMagick would need about 0.8 GB of memory for this stretch, more than three quarters of this "
         "machine's 1.0 GB: choose the route \"GIF, ffmpeg\" (it streams the frames), or shorten the stretch or "
         "its size",
         "(none)",
         "ImageMagick would need about 0.8 GB of memory for this stretch, more than three quarters of this "
         "machine's 1.0 GB: choose the route \"GIF, ffmpeg\" (it streams the frames), or shorten the stretch or "
         "its size"},
        // A rate the GIF cannot show is sampled down to one it can: no million frames.
        {"FPS 100000", [] { output_fps = 100000; }, "(none)", "(none)", "(none)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The state is global and rows change different parts of it, so it is put back before each
        // change. A new row that touches something not set here or by example_a() would leak into
        // the rows after it.
        example_a();
        set_string(&video.path, "D:/clips/beach.mp4");
        set_string(&output_path, out_dir);
        output_fps = 0;
        output_size = {500, 500};
        output_route = ROUTE_GIF_MAGICK;
        // The count is in units of 1024 bytes: 16 x 1024 x 1024 of them are 17.2 billion bytes,
        // which the messages give as 17 GB.
        machine_memory_kb = 16LL * 1024 * 1024;
        // The row without gifski overwrites the path and the found flag, so both are saved here
        // and restored after the checks.
        std::string gifski = cmd_gifski_path.data;
        bool found = gifski_found;
        c.change();
        EXPECT_EQ(refusal(1, 1), c.both);
        EXPECT_EQ(refusal(1, 0), c.frames_only);
        EXPECT_EQ(refusal(0, 1), c.gif_only);
        set_string(&cmd_gifski_path, gifski);
        gifski_found = found;
    }
}

// What box 2 holds is what runs: its own output decides, not the boxes it was once made from; step
// 2 alone needs no video (it reads the frames that are there); a hand-edited box 1 is run as typed.
TEST_F(CommandsTest, RefusalsLookAtTheCommandsThatRun) {
    example_a();
    std::string out_dir = root + "out/";
    ASSERT_EQ(mkdir(out_dir.c_str(), 0755), 0);
    set_string(&output_path, root + "nowhere/");  // what the folder box says
    mfstr c1 = mfstr_new(1000), c2 = mfstr_new(1000);
    build_frames_command(&c1);
    auto said = [](const char *r) { return std::string(r ? r : "(none)"); };
    // A typed command whose last word lies in the folder that exists, while the folder box names
    // one that does not. A check that looked at the box would refuse it.
    std::string hand =
        std::string(cmd_magick_path.data) + "  \"" + frames_path.data + "frame_*.png\"  \"" + out_dir + "mine.gif\"";
    EXPECT_EQ(said(export_refusal(0, 1, c1.data, hand.c_str())), "(none)") << "box 2 writes where it may";
    EXPECT_EQ(said(export_refusal(1, 1, c1.data, hand.c_str())), "(none)");
    std::string elsewhere = std::string(cmd_magick_path.data) + "  in.png  \"" + root + "gone/mine.gif\"";
    EXPECT_EQ(said(export_refusal(0, 1, c1.data, elsewhere.c_str())),
              "The output folder " + root + "gone/ does not exist");
    EXPECT_EQ(said(export_refusal(0, 1, c1.data, "magick-nowhere in.png out.gif")),
              "magick-nowhere was not found: box 2 cannot run");
    EXPECT_EQ(said(export_refusal(0, 1, c1.data, cmd_magick_path.data)),
              "Box 2 names no output file: its last word is the file it writes");
    // No video loaded: step 2 alone with a typed command runs; anything with step 1 does not.
    set_string(&video.path, "");
    video.duration = 0;
    // Box 1 holds a bare "ffmpeg" here, which does not matter while step 1 is not run; with step 1
    // switched on, the missing video is reported.
    EXPECT_EQ(said(export_refusal(0, 1, "ffmpeg", hand.c_str())), "(none)");
    EXPECT_EQ(said(export_refusal(1, 1, "ffmpeg", hand.c_str())), "Drop a video first");
    // A box 1 of the user's own is not held to the stretch of the boxes.
    example_a();
    set_string(&video.path, "D:/clips/beach.mp4");
    // The end now lies before the start of 5000 ms. For the editor's own command that is a
    // refusal, but the typed one has its own -t and passes.
    end_time = 1000;
    EXPECT_EQ(said(export_refusal(1, 0, "ffmpeg -i x.mp4 -t 2 out_%04d.png", hand.c_str())), "(none)");
    // A folder the program may not write to is named with the reason.
    if (system(("mount -t tmpfs -o ro,size=64k tmpfs '" + out_dir + "' 2>/dev/null").c_str()) == 0) {
        // A read-only mount refuses writes even to root, whom permission bits would not stop.
        // Mounting needs privileges itself, so where it fails this check is skipped. The mount is
        // taken off again below, so that the folder can be removed with the rest.
        EXPECT_EQ(said(export_refusal(0, 1, c1.data, hand.c_str())),
                  "The output folder " + out_dir + " cannot be written to (Read-only file system): choose another one");
        (void)!system(("umount '" + out_dir + "'").c_str());
    }
    mfstr_free(&c1);
    mfstr_free(&c2);
}

// A path holding quotes, backslashes or shell characters stays one argument.
TEST_F(CommandsTest, AwkwardPathsStayOneArgument) {
    example_a();
    const std::string video_path = "/tmp/a \"b\" c\\d $HOME `x` *.mp4";
    const std::string out_dir = "/tmp/it's \"here\"/";
    set_string(&video.path, video_path);
    set_string(&output_path, out_dir);
    set_string(&output_name, "na\\me");
    std::string f = frames(), g = gif();
    // A quote and a backslash each get a backslash before them inside the quoted argument, while
    // $, the backtick and * stay as they are.
    EXPECT_NE(f.find("  -i \"/tmp/a \\\"b\\\" c\\\\d $HOME `x` *.mp4\"  "), std::string::npos) << f;

    mfarr fa = cmdline_split_new(f.c_str(), -1);
    mfarr ga = cmdline_split_new(g.c_str(), -1);
    auto arg = [](mfarr &a, int i) { return std::string(((mfstr *)a.data)[i].data); };
    // The eleven are the program, -ss, -i, -t, -filter:v and -y with a value each. A path that
    // fell apart at a space would raise the number, and the assertion stops the test before the
    // fixed indexes below are used.
    ASSERT_EQ(fa.count, 11);
    EXPECT_EQ(arg(fa, 4), video_path);
    EXPECT_EQ(arg(fa, 10), dir + "temp_frames/frame_%04d.png");
    ASSERT_GE(ga.count, 4);
    EXPECT_EQ(arg(ga, 3), dir + "temp_frames/frame_*.png");
    EXPECT_EQ(arg(ga, ga.count - 1), out_dir + "na\\me.gif");
    cmdline_args_free(&fa);
    cmdline_args_free(&ga);
}

// A "%" in a folder or name would be read as a frame-number pattern by ffmpeg's image sequence
// and ImageMagick's output name: it is written "%%" there, and only there.
TEST_F(CommandsTest, PercentSignsStreamChoiceAndVariableRate) {
    example_a();
    set_string(&frames_path, "/p 50%/temp_frames/");
    set_string(&output_path, "/o 10%d/");
    set_string(&output_name, "a%b");
    std::string f = frames(), g = gif();
    // In step 1 the frame path is an output pattern, so the folder's "%" is doubled while the one
    // in %04d stays single. Step 2 reads the same folder through a wildcard and keeps the "%" as
    // it is.
    EXPECT_EQ(f.substr(f.find("  -y ")), "  -y \"/p 50%%/temp_frames/frame_%04d.png\"");
    EXPECT_NE(g.find("  \"/p 50%/temp_frames/frame_*.png\"  "), std::string::npos) << g;
    EXPECT_EQ(g.substr(g.rfind("  ")), "  \"/o 10%%d/a%%b.gif\"");

    // The probed stream is named only when it is not the first one.
    EXPECT_EQ(f.find("-map"), std::string::npos);
    // The index counts video streams from 0, as ffmpeg's 0:v:2 does, so this is the third one.
    video.stream_index = 2;
    EXPECT_NE(frames().find("  -i \"D:/clips/beach.mp4\"  -map 0:v:2  -t "), std::string::npos) << frames();

    // A variable-rate clip's frames are written at the rate the delay uses.
    video.stream_index = 0;
    // 170 / 19 is 8.95, rounded to 9. At a constant rate no fps filter is written; for a variable
    // one, frames and delay must both use 9, or the GIF would run longer or shorter than the clip.
    // An output rate replaces it and does not add a second fps filter.
    video.fps = 170.0 / 19.0;
    EXPECT_NE(frames().find("  -filter:v scale=500:281  "), std::string::npos);
    video.variable_rate = 1;
    EXPECT_NE(frames().find("  -filter:v fps=9,scale=500:281  "), std::string::npos) << frames();
    EXPECT_NE(gif().find("  -delay 1x9  "), std::string::npos);
    output_fps = 12;
    EXPECT_NE(frames().find("  -filter:v fps=12,scale=500:281  "), std::string::npos) << frames();
    video.variable_rate = 0;
}

TEST_F(CommandsTest, SeekReadOutAndSeeking) {
    video.duration = 600000;
    seek_time = 83456;
    mfstr s = {};
    build_seek_text(&s);
    EXPECT_STREQ(s.data, "00:01:23.456  /  00:10:00.000");
    // The mouse position is a fraction of the duration: 0.5 of 600000 ms is five minutes. 0.0 is a
    // real position and still adds the time in brackets. The same string is reused, so the builder
    // has to replace its text and not append to it.
    seek_at_mouse = 0.5;
    build_seek_text(&s);
    EXPECT_STREQ(s.data, "00:01:23.456  /  00:10:00.000  (00:05:00.000)");
    seek_at_mouse = 0.0;
    build_seek_text(&s);
    EXPECT_STREQ(s.data, "00:01:23.456  /  00:10:00.000  (00:00:00.000)");
    // 3000000000 does not fit a signed 32-bit integer, so any narrowing on the way would show
    // here. 0.9 of it is 2700000000 ms, 750 hours.
    video.duration = 3000000000;  // beyond 32 bits of milliseconds (833 hours)
    seek_at_mouse = 0.9;
    build_seek_text(&s);
    EXPECT_STREQ(s.data, "00:01:23.456  /  833:20:00.000  (750:00:00.000)");
    video.duration = 600000;
    seek_at_mouse = -1;
    mfstr_free(&s);

    // The rows depend on their order, as seek_time carries over: the second 1000 finds the
    // position already there, and the last row finds the 600000 to which 700000 was clamped. A
    // seek that changes nothing must neither ask for a new still nor touch the read-out.
    struct Case {
        int64_t to, expect;
        bool moved;
    } cases[] = {{1000, 1000, 1}, {1000, 1000, 0}, {-5, 0, 1}, {700000, 600000, 1}, {600000, 600000, 0}};
    for (const Case &c : cases) {
        get_new_thumb = 0;
        ui_set_text_to_node(UI_NODE_ID_SEEKTIME, 1, "untouched");
        seek_video(c.to);
        EXPECT_EQ(seek_time, c.expect);
        EXPECT_EQ(get_new_thumb, c.moved) << c.to;
        if (c.moved)
            EXPECT_EQ(text_of(UI_NODE_ID_SEEKTIME).substr(0, 17), c.expect == 0      ? "00:00:00.000  /  "
                                                                  : c.expect == 1000 ? "00:00:01.000  /  "
                                                                                     : "00:10:00.000  /  ");
        else EXPECT_EQ(text_of(UI_NODE_ID_SEEKTIME), "untouched");
    }
}

TEST_F(CommandsTest, ReadOutsAndTheForceRule) {
    video.width = 1920, video.height = 1080;
    crop = {10, 20, 1000, 500};
    // The right and lower offsets are derived from the video's size: 1920 - 10 - 1000 is 910 and
    // 1080 - 20 - 500 is 560.
    ui_update_crop_inputs(1);
    struct {
        sui_node_id id;
        const char *text;
    } crops[] = {{UI_NODE_ID_CROPPOSX, "10"},  {UI_NODE_ID_CROPPOSY, "20"}, {UI_NODE_ID_CROPSIZW, "1000"},
                 {UI_NODE_ID_CROPSIZH, "500"}, {UI_NODE_ID_CROPOFFL, "10"}, {UI_NODE_ID_CROPOFFU, "20"},
                 {UI_NODE_ID_CROPOFFR, "910"}, {UI_NODE_ID_CROPOFFD, "560"}};
    for (auto &c : crops) EXPECT_EQ(text_of(c.id), c.text);

    output_size = {-100, 640};
    ui_update_scale_inputs(1);
    EXPECT_EQ(text_of(UI_NODE_ID_SCALEEEW), "-100");
    EXPECT_EQ(text_of(UI_NODE_ID_SCALEEEH), "640");

    start_time = 1500, end_time = 83456;
    ui_update_time_inputs(1);
    EXPECT_EQ(text_of(UI_NODE_ID_TIMESTRT), "00:00:01.500");
    EXPECT_EQ(text_of(UI_NODE_ID_TIMEENDD), "00:01:23.456");
    EXPECT_EQ(text_of(UI_NODE_ID_TIMEDURA), "00:01:21.956");

    // The box being typed in keeps its text unless forced; the others follow.
    ui_node_with_focus = sui_find_node_by_id(&ui, UI_NODE_ID_TIMESTRT);
    ui_set_text_to_node(UI_NODE_ID_TIMESTRT, 1, "00:00:0");
    start_time = 0;
    ui_update_time_inputs(0);
    EXPECT_EQ(text_of(UI_NODE_ID_TIMESTRT), "00:00:0");
    EXPECT_EQ(text_of(UI_NODE_ID_TIMEDURA), "00:01:23.456");
    ui_update_time_inputs(1);
    EXPECT_EQ(text_of(UI_NODE_ID_TIMESTRT), "00:00:00.000");

    // The size descriptions are always forced, also on a focused node.
    ui_node_with_focus = sui_find_node_by_id(&ui, UI_NODE_ID_FINLSIZE);
    output_size = {500, 500};
    ui_update_scale_descriptions();
    EXPECT_EQ(text_of(UI_NODE_ID_CROPSIZE), "Cropped from\n1920 x 1080 -> 1000 x 500");
    EXPECT_EQ(text_of(UI_NODE_ID_FINLSIZE), "Final size: 500 x 250");
    // The focus is a global pointer to one of the screen's nodes, so it is cleared before the test
    // ends.
    ui_node_with_focus = nullptr;
}

}  // namespace
