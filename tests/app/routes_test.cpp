// Output routes: every route's step-2 command for the worked examples byte for byte, the loop,
// bounce, quality and dithering pieces, the settings keys, the route button's texts, gifski's
// wildcard expansion and the private ImageMagick policy.
#include "state_fixture.h"

#include "app/commands/commands.h"
#include "app/commands/export_checks.h"
#include "app/commands/routes.h"
#include "app/editor/readouts.h"
#include "app/tasks/magick_policy.h"
#include "foundation/cmdline.h"

using namespace media_test;

namespace {

// Checks the command text and screen texts that the program builds from its global state, mostly
// without running a tool. A test fills the globals through example_a or example_b, changes the few
// it is about, and then either calls route() for a step-2 command or calls ui_update_output_cmd
// and reads the node texts. The wildcard tests work on files in a temporary folder instead, and
// the policy test starts ImageMagick once. The globals keep a changed value for the rest of a
// test, so the steps inside a test depend on their order, and several blocks put a value back
// before the next one begins.
struct RoutesTest : WorkedExampleFixture {
    // Builds the command into a zeroed mfstr and copies the text out before freeing it, so callers
    // hold a plain string. The argument picks the command, while every other choice is read from
    // the globals at the moment of the call. It does not set output_route, so a test in which that
    // global matters has to set it as well.
    std::string route(int32_t r) {
        mfstr s = {};
        build_route_command(r, &s);
        std::string text = s.data;
        mfstr_free(&s);
        return text;
    }
    // Empty files are enough here, because the lookup goes by the file being there and the tools
    // are not started. The files have to be written before find_external_tools runs, since that
    // call is what puts their quoted full paths into the commands.
    void tools_beside_program() {
        for (const char *tool : {"ffmpeg", "magick", "gifski"}) write_file(dir + tool, "");
        find_external_tools();
    }
    // A machine of eight processors and 16 GB: the parallel GIF route makes four parts at once.
    void SetUp() override {
        WorkedExampleFixture::SetUp();
        // Fixed values keep the --gif-parts number the same on whatever machine runs the tests;
        // they are set after the base SetUp so that it cannot overwrite them. The memory is in KB:
        // 16 * 1024 * 1024 KB is 16 GB, and a quarter of it holds sixteen parts of 256 MB, so
        // memory is not what limits the count to four here.
        machine_processors = 8;
        machine_memory_kb = 16 * 1024 * 1024;
    }
    static bool has(const std::string &s, const std::string &piece) { return s.find(piece) != std::string::npos; }
};

TEST_F(RoutesTest, ExampleAEveryRouteWithToolsBesideTheProgram) {
    // With this call the commands start with a quoted full path. The test for example B leaves it
    // out and expects bare names.
    tools_beside_program();
    example_a();
    const std::string ff = "\"" + dir + "ffmpeg\"";
    // The input piece the ffmpeg routes share. -framerate and -start_number are input options, so
    // they must stand before the -i they belong to. The GIF route gives the piece twice:
    // palettegen has to read the first input to its end before paletteuse can colour the frames of
    // the second.
    const std::string in = "  -framerate 30  -start_number 1  -i \"" + dir + "temp_frames/frame_%04d.png\"";
    // Whole strings are compared, so the two spaces between arguments count as well. The crop of
    // the MP4 route cuts odd sides to even ones, which yuv420p needs with libx264: 500 x 281
    // becomes trunc(281/2)*2 = 280 high.
    struct {
        int32_t route;
        std::string command;
    } table[] = {
        {ROUTE_GIF_MAGICK, "\"" + dir + "magick\"  -delay 1x30  \"" + dir +
                               "temp_frames/frame_*.png\"  -fuzz 2%  -layers OptimizeTransparency  +fuzz"
                               "  \"D:/out/beach.gif\""},
        {ROUTE_GIF_FFMPEG, ff + in + in +
                               "  -filter_complex [0:v]palettegen=stats_mode=diff[p];"
                               "[1:v][p]paletteuse=dither=sierra2_4a:diff_mode=rectangle"
                               "  -loop 0  -f gif  -y \"D:/out/beach.gif\""},
        {ROUTE_GIF_GIFSKI, "\"" + dir +
                               "gifski\"  --fast  --fps 30  --quality 90  --width 500  --height 281  --repeat 0  \"" +
                               dir + "temp_frames/frame_*.png\"  --output \"D:/out/beach.gif\""},
        {ROUTE_WEBP,
         ff + in + "  -c:v libwebp_anim  -lossless 0  -quality 90  -loop 0  -f webp  -y \"D:/out/beach.webp\""},
        {ROUTE_APNG, ff + in + "  -plays 0  -f apng  -y \"D:/out/beach.png\""},
        {ROUTE_MP4, ff + in +
                        "  -filter:v crop=trunc(iw/2)*2:trunc(ih/2)*2  -c:v libx264  -pix_fmt yuv420p"
                        "  -movflags +faststart  -f mp4  -y \"D:/out/beach.mp4\""},
        {ROUTE_WEBM, ff + in +
                         "  -c:v libvpx-vp9  -pix_fmt yuv420p  -crf 32  -b:v 0  -deadline good  -cpu-used 4  -row-mt 1"
                         "  -f webm  -y \"D:/out/beach.webm\""},
        {ROUTE_GIF_PARALLEL, "\"" + dir + "vodirudez\"  --gif-parts 4  --ffmpeg " + ff + "  --frames \"" + dir +
                                 "temp_frames/frame_%04d.png\"  --fps 30  --dither sierra2_4a  --loop 0"
                                 "  -o \"D:/out/beach.gif\""},
    };
    for (auto &row : table) EXPECT_EQ(route(row.route), row.command) << route_info_of(row.route)->key;
    // The default route can be reached in two ways, and both have to give the same text. The
    // lambda is called on the spot and copies the text before freeing the buffer, as route() does.
    EXPECT_EQ(route(ROUTE_GIF_MAGICK), [] {
        mfstr s = {};
        build_gif_command(&s);
        std::string t = s.data;
        mfstr_free(&s);
        return t;
    }());
}

TEST_F(RoutesTest, ExampleBEveryRouteWithBareToolNames) {
    example_b();
    // Read from the state instead of being written out, so the first row checks the options and
    // does not depend on which ImageMagick name is in use.
    const std::string magick = cmd_magick_path.data;
    // 22.5 frames per second shows where a fraction survives: ffmpeg and gifski are given 22.5,
    // while ImageMagick's delay is written with whole ticks per second and becomes 1x22.
    const std::string in = "  -framerate 22.5  -start_number 1  -i \"" + dir + "temp_frames/frame_%04d.png\"";
    struct {
        int32_t route;
        std::string command;
    } table[] = {
        {ROUTE_GIF_MAGICK,
         magick + "  -delay 1x22  \"" + dir +
             "temp_frames/frame_*.png\"  -layers OptimizeFrame  -layers OptimizeTransparency" GIF_ONE_PALETTE
             "  \"D:/out/clip.gif\""},
        {ROUTE_GIF_FFMPEG, "ffmpeg" + in + in +
                               "  -filter_complex [0:v]palettegen=stats_mode=diff[p];"
                               "[1:v][p]paletteuse=dither=sierra2_4a:diff_mode=rectangle"
                               "  -loop 0  -f gif  -y \"D:/out/clip.gif\""},
        {ROUTE_GIF_GIFSKI, "gifski  --fast  --fps 22.5  --quality 90  --width 640  --height 480  --repeat 0  \"" + dir +
                               "temp_frames/frame_*.png\"  --output \"D:/out/clip.gif\""},
        {ROUTE_WEBP,
         "ffmpeg" + in + "  -c:v libwebp_anim  -lossless 0  -quality 90  -loop 0  -f webp  -y \"D:/out/clip.webp\""},
        {ROUTE_APNG, "ffmpeg" + in + "  -plays 0  -f apng  -y \"D:/out/clip.png\""},
        {ROUTE_MP4, "ffmpeg" + in +
                        "  -filter:v crop=trunc(iw/2)*2:trunc(ih/2)*2  -c:v libx264  -pix_fmt yuv420p"
                        "  -movflags +faststart  -f mp4  -y \"D:/out/clip.mp4\""},
        {ROUTE_WEBM, "ffmpeg" + in +
                         "  -c:v libvpx-vp9  -pix_fmt yuv420p  -crf 32  -b:v 0  -deadline good  -cpu-used 4  -row-mt 1"
                         "  -f webm  -y \"D:/out/clip.webm\""},
        {ROUTE_GIF_PARALLEL, "\"" + dir + "vodirudez\"  --gif-parts 4  --ffmpeg ffmpeg  --frames \"" + dir +
                                 "temp_frames/frame_%04d.png\"  --fps 22.5  --dither sierra2_4a  --loop 0"
                                 "  -o \"D:/out/clip.gif\""},
    };
    for (auto &row : table) EXPECT_EQ(route(row.route), row.command) << route_info_of(row.route)->key;
}

// Step 1 writes stored PNGs (no compression) for every route but the default one, whose frames
// command stays the worked example's; the other routes' tools read those frames, and so does the
// size estimate, which takes the same piece.
TEST_F(RoutesTest, StepOneWritesStoredFramesForEveryRouteButTheDefault) {
    example_a();
    // With -ss before -i the seek happens in the input, and -t then counts from that point: 3.5
    // seconds from 5.0, so the stretch ends at 8.5 seconds of the clip.
    const std::string example =
        "ffmpeg  -ss 00:00:05.000  -i \"D:/clips/beach.mp4\"  -t 00:00:03.500  -filter:v scale=500:281";
    const std::string target = "  -y \"" + dir + "temp_frames/frame_%04d.png\"";
    for (int32_t r = 0; r < ROUTE_COUNT; r++) {
        // build_frames_command takes no route, so here the global decides whether the compression
        // option is added.
        output_route = r;
        mfstr s = {};
        build_frames_command(&s);
        EXPECT_EQ(std::string(s.data), example + (r == ROUTE_GIF_MAGICK ? "" : "  -compression_level 0") + target)
            << route_info_of(r)->key;
        mfstr_free(&s);
    }
}

TEST_F(RoutesTest, EveryRouteWritesItsTargetAsTheLastArgument) {
    example_a();
    // A space, brackets and a percent sign in the folder must all come through the quoting and
    // splitting as one argument.
    set_string(&output_path, "/tmp/o [1] %d/");
    for (int32_t r = 0; r < ROUTE_COUNT; r++) {
        // Bounce and a loop count add options to the command, and the target must still come after
        // them.
        for (bool bounce : {false, true}) {
            output_bounce = bounce;
            output_loop = bounce ? 3 : 0;
            std::string c = route(r);
            mfarr args = cmdline_split_new(c.c_str(), -1);
            // Stops the test before the last word is looked up by args.count - 1, which would be a
            // bad index for an empty list.
            ASSERT_GT(args.count, 2) << c;
            // The array's data is untyped and holds mfstr items, hence the cast. The word is
            // copied into a std::string because cmdline_args_free below releases the items.
            std::string last = ((mfstr *)args.data)[args.count - 1].data;
            // ImageMagick reads "%" in a written name as a pattern; the GIF command doubles it.
            std::string want = std::string(r == ROUTE_GIF_MAGICK ? "/tmp/o [1] %%d/" : "/tmp/o [1] %d/") + "beach" +
                               route_info_of(r)->extension;
            EXPECT_EQ(last, want) << c;
            cmdline_args_free(&args);
        }
    }
}

TEST_F(RoutesTest, AFolderWithoutItsFinalSlashGetsOne) {
    example_a();
    set_string(&output_path, "D:/out");
    for (int32_t r = 0; r < ROUTE_COUNT; r++) {
        // Without the added slash the name would run into the folder, as in D:/outbeach.gif. The
        // comparison takes as many characters from the end of the command as the wanted piece has,
        // 18 for the quoted beach.gif path, so the closing quote is checked too.
        std::string want = std::string("\"D:/out/beach") + route_info_of(r)->extension + "\"";
        std::string c = route(r);
        EXPECT_EQ(c.substr(c.size() - want.size()), want) << c;
    }
}

TEST_F(RoutesTest, LoopBounceQualityDitherAndRates) {
    example_a();
    // output_loop counts plays, with 0 for endless. WebP and APNG take that number as it is, but
    // ffmpeg's GIF writer and gifski count the repeats after the first play: 3 plays become 2, and
    // a single play becomes -1, since 0 already means endless there.
    struct {
        int32_t loop;
        const char *magick, *ffmpeg_gif, *gifski, *webp, *apng;
    } loops[] = {
        {0, "", "  -loop 0  ", "  --repeat 0  ", "  -loop 0  ", "  -plays 0  "},
        {1, "  +fuzz  -loop 1  \"", "  -loop -1  ", "  --repeat -1  ", "  -loop 1  ", "  -plays 1  "},
        {3, "  +fuzz  -loop 3  \"", "  -loop 2  ", "  --repeat 2  ", "  -loop 3  ", "  -plays 3  "},
    };
    for (auto &row : loops) {
        output_loop = row.loop;
        // The endless case needs its own branch: ImageMagick gets no -loop at all then, and a
        // search for the empty piece in the table would succeed on any command.
        if (row.loop == 0) EXPECT_FALSE(has(route(ROUTE_GIF_MAGICK), "-loop")) << row.loop;
        else EXPECT_TRUE(has(route(ROUTE_GIF_MAGICK), row.magick)) << route(ROUTE_GIF_MAGICK);
        EXPECT_TRUE(has(route(ROUTE_GIF_FFMPEG), row.ffmpeg_gif)) << row.loop;
        EXPECT_TRUE(has(route(ROUTE_GIF_GIFSKI), row.gifski)) << row.loop;
        EXPECT_TRUE(has(route(ROUTE_WEBP), row.webp)) << row.loop;
        EXPECT_TRUE(has(route(ROUTE_APNG), row.apng)) << row.loop;
        // Video files carry no play count, so the word must be missing whatever output_loop holds.
        EXPECT_FALSE(has(route(ROUTE_MP4), "loop")) << row.loop;
        EXPECT_FALSE(has(route(ROUTE_WEBM), "loop")) << row.loop;
    }
    output_loop = 0;

    output_bounce = 1;
    // The second copy loses its first frame, is reversed, and loses its first frame again, which
    // was the last one. Frames 1 2 3 4 5 give 4 3 2 for the way back, so the result is 1 2 3 4 5 4
    // 3 2, or 2n - 2 frames, and the turning frames do not show twice when it loops. setpts then
    // numbers the joined frames evenly at 30 per second.
    const std::string bounce = "split[f][r];[r]trim=start_frame=1,reverse,trim=start_frame=1[b];[f][b]concat,"
                               "setpts=N/(30*TB)";
    // The same bounce in ImageMagick's terms: one copy of the images from index -2 down to index
    // 1. With indexes 0 to 4 that appends 3, 2, 1.
    EXPECT_TRUE(has(route(ROUTE_GIF_MAGICK), "frame_*.png\"  -duplicate 1,-2-1  -fuzz 2%"));
    // Just the second input is bounced. The palette is made from the plain frames, which hold the
    // same pictures.
    EXPECT_TRUE(has(route(ROUTE_GIF_FFMPEG), "[p];[1:v]" + bounce + "[v];[v][p]paletteuse="))
        << route(ROUTE_GIF_FFMPEG);
    EXPECT_TRUE(has(route(ROUTE_WEBP), "  -filter:v " + bounce + "  -c:v libwebp_anim"));
    // The crop follows the bounce in one filter chain, because a second -filter:v would replace
    // the first one.
    EXPECT_TRUE(has(route(ROUTE_MP4), "  -filter:v " + bounce + ",crop=trunc(iw/2)*2:trunc(ih/2)*2  "));
    output_bounce = 0;

    // gifski: the frames by name in the order given (--no-sort); a bounce names them again the
    // other way round without the two turning frames; reversed, both ways swap.
    const std::string gifski =
        std::string(cmd_gifski_path.data) + "  --fast  --fps 30  --quality 90  --width 500  --height 281  --repeat 0";
    // The closing quote is left off so that a case can put its selection inside the quoted word,
    // right after the pattern.
    const std::string frames = "  \"" + dir + "temp_frames/frame_*.png";
    struct {
        bool bounce, reverse;
        std::string words;
    } gifski_cases[] = {
        {false, false, frames + "\""},
        {false, true, "  --no-sort" + frames + "(On)\""},
        {true, false, "  --no-sort" + frames + "\"" + frames + "(On[2,-2])\""},
        {true, true, "  --no-sort" + frames + "(On)\"" + frames + "([2,-2])\""},
    };
    // With three frames the four cases stand for 1 2 3, then 3 2 1, then 1 2 3 2, then 3 2 1 2.
    // The full command is compared, which also shows that --no-sort is missing in the plain case,
    // where gifski's own sorting does no harm.
    for (auto &c : gifski_cases) {
        output_bounce = c.bounce, output_reverse = c.reverse;
        EXPECT_EQ(route(ROUTE_GIF_GIFSKI), gifski + c.words + "  --output \"D:/out/beach.gif\"")
            << c.bounce << c.reverse;
    }
    output_bounce = 0, output_reverse = 0;
    for (int32_t r = 0; r < ROUTE_COUNT; r++) EXPECT_TRUE(route_info_of(r)->bounces) << route_info_of(r)->key;

    output_quality = 55;
    // Set explicitly because the quality number appears in the WebP command just for lossy output;
    // the lossless check below expects no -quality at all.
    webp_lossless = 0;
    EXPECT_TRUE(has(route(ROUTE_GIF_GIFSKI), "  --quality 55  "));
    gifski_fast = 0;
    // The piece starts at the program's name, so it proves that --fast is gone and not merely
    // moved.
    EXPECT_TRUE(has(route(ROUTE_GIF_GIFSKI), "gifski  --fps 30  --quality 55  ")) << route(ROUTE_GIF_GIFSKI);
    EXPECT_TRUE(has(route(ROUTE_WEBP), "  -lossless 0  -quality 55  "));
    webp_lossless = 1;
    // bgra keeps the pixels as RGB with alpha. A conversion to YUV before the encoder would lose
    // colour even with -lossless 1.
    EXPECT_TRUE(has(route(ROUTE_WEBP), "  -c:v libwebp_anim  -lossless 1  -pix_fmt bgra  -loop 0  "));
    gif_dither = GIF_DITHER_BAYER;
    EXPECT_TRUE(has(route(ROUTE_GIF_FFMPEG), "paletteuse=dither=bayer:diff_mode=rectangle  "));

    // The frames' own rate times the speed. A GIF is held to 50 frames per second: the frames
    // command keeps only every k-th frame then, so the GIF routes read the frames at that rate.
    struct {
        double fps;
        int32_t out_fps;
        double speed;
        bool variable;
        const char *rate, *gif_rate;
    } rates[] = {
        {30000.0 / 1001.0, 0, 1.0, false, "29.97", "29.97"},
        {24000.0 / 1001.0, 0, 1.0, false, "23.976", "23.976"},
        {25, 0, 0.5, false, "12.5", "12.5"},
        {30, 0, 2.0, false, "60", "30"},
        {59.94, 0, 1.0, true, "60", "30"},
        {30, 12, 1.0, false, "12", "12"},
        {60, 0, 1.0 / 3.0, false, "20", "20"},
        {50, 0, 1.0, false, "50", "50"},
        {120, 0, 1.0, false, "120", "40"},
    };
    // The GIF rate is the frame rate divided by the smallest whole number that brings it to 50 or
    // less: 60 / 2 = 30 and 120 / 3 = 40, while 50 stays as it is. The speed multiplies the source
    // rate first, so 25 at half speed gives 12.5, and 60 at a third gives 20. A chosen output rate
    // of 12 replaces the clip's 30, and the variable-rate clip at 59.94 is read as 60.
    for (auto &row : rates) {
        SCOPED_TRACE(row.rate);
        video.fps = row.fps, output_fps = row.out_fps, anim_speed_modifier = row.speed,
        video.variable_rate = row.variable;
        // Set together with the argument below, so that the rate and the command belong to the
        // same route. The 50 limit holds for GIF routes and not for WebP, which keeps 60 or 120.
        output_route = ROUTE_WEBP;
        EXPECT_TRUE(has(route(ROUTE_WEBP), std::string("  -framerate ") + row.rate + "  ")) << route(ROUTE_WEBP);
        EXPECT_FALSE(has(route(ROUTE_WEBP), "fps=50")) << row.rate;
        output_route = ROUTE_GIF_GIFSKI;
        EXPECT_TRUE(has(route(ROUTE_GIF_GIFSKI), std::string("  --fps ") + row.gif_rate + "  "))
            << route(ROUTE_GIF_GIFSKI);
        output_route = ROUTE_GIF_FFMPEG;
        EXPECT_TRUE(has(route(ROUTE_GIF_FFMPEG), std::string("  -framerate ") + row.gif_rate + "  "))
            << route(ROUTE_GIF_FFMPEG);
        // The thinning is done when step 1 writes the frames. A rate filter in step 2 as well
        // would drop frames a second time.
        EXPECT_FALSE(has(route(ROUTE_GIF_FFMPEG), "fps=50[v]")) << route(ROUTE_GIF_FFMPEG);
    }
    output_route = ROUTE_GIF_MAGICK;
}

// The ffmpeg routes read the frames by number with the digit count step 1 writes: a "%" of the
// folder is doubled (it would start a number), glob characters are plain names now; a stretch
// long enough for five-digit numbers reads five.
TEST_F(RoutesTest, FramesInputIsTheNumberedSequenceOfStepOne) {
    example_a();
    // An end_ms of 0 keeps example A's stretch: 3.5 seconds at 30 per second is 105 frames, which
    // fits the four digits. The one-hour row gives 3600 x 30 = 108000 frames and so needs six.
    struct {
        const char *folder;
        int64_t end_ms;
        const char *input;
    } table[] = {
        {"/tmp/a [b] {c}*?/temp_frames/", 0, "/tmp/a [b] {c}*?/temp_frames/frame_%04d.png"},
        {"C:/Users/jos\xC3\xA9/100% sure/temp_frames/", 0,
         "C:/Users/jos\xC3\xA9/100%% sure/temp_frames/frame_%04d.png"},
        {"/p/temp_frames/", 3600000, "/p/temp_frames/frame_%06d.png"},
    };
    for (auto &row : table) {
        SCOPED_TRACE(row.folder);
        set_string(&frames_path, row.folder);
        int64_t saved_end = end_time;
        if (row.end_ms) {
            start_time = 0;
            end_time = row.end_ms;
        }
        char frames_pattern[32];
        // The doubled percent sign leaves one in the result, and the inner %d takes the digit
        // count: 4 gives frame_%04d.png. Taking the count from frame_number_digits ties steps 1
        // and 2 together; if they disagreed, ffmpeg would look for names that step 1 did not
        // write.
        snprintf(frames_pattern, sizeof frames_pattern, "frame_%%0%dd.png", (int)frame_number_digits());
        mfstr f = {};
        build_frames_command(&f);
        EXPECT_TRUE(has(f.data, frames_pattern)) << f.data;  // the same digits as step 1 writes
        mfstr_free(&f);
        for (int32_t r : {ROUTE_GIF_FFMPEG, ROUTE_WEBP, ROUTE_APNG, ROUTE_MP4, ROUTE_WEBM}) {
            std::string c = route(r);
            mfarr args = cmdline_split_new(c.c_str(), -1);
            // Words up to index 6 are read below, so there must be at least seven.
            ASSERT_GT(args.count, 6);
            mfstr *w = (mfstr *)args.data;
            // Word 0 is the program and word 2 the rate, which other tests cover, so both are left
            // out of the comparison.
            EXPECT_EQ(std::string(w[1].data) + " " + w[3].data + " " + w[4].data + " " + w[5].data,
                      "-framerate -start_number 1 -i")
                << c;
            EXPECT_EQ(std::string(w[6].data), row.input) << c;
            EXPECT_FALSE(has(c, "glob")) << c;
            cmdline_args_free(&args);
        }
        end_time = saved_end;
    }
}

TEST_F(RoutesTest, SettingsKeys) {
    // The rows fix how bad input is handled. An unknown route or dither name leaves the earlier
    // value in place, so mp4 followed by nonsense stays mp4, and keys are compared with their
    // case. Numbers are brought into range: a loop of -2 becomes 0, a quality of 0 becomes 1, and
    // 250 becomes 100. Quotes around a value, extra spaces and a carriage return are accepted.
    struct {
        const char *text;
        int32_t route, loop, quality, dither;
        bool bounce, lossless;
    } table[] = {
        {"", ROUTE_GIF_MAGICK, 0, 90, GIF_DITHER_SIERRA2_4A, false, false},
        {"output_route gif_ffmpeg\n", ROUTE_GIF_FFMPEG, 0, 90, 0, false, false},
        {"output_route  \"webm\"\r\n", ROUTE_WEBM, 0, 90, 0, false, false},
        {"output_route mp4\noutput_route nonsense\n", ROUTE_MP4, 0, 90, 0, false, false},
        {"output_route GIF_FFMPEG\n", ROUTE_GIF_MAGICK, 0, 90, 0, false, false},
        {"output_route gif_gifski\noutput_loop 3\noutput_bounce 1\n", ROUTE_GIF_GIFSKI, 3, 90, 0, true, false},
        {"output_loop -2\noutput_quality 0\n", ROUTE_GIF_MAGICK, 0, 1, 0, false, false},
        {"output_quality 250\nwebp_lossless 1\ngif_dither bayer\n", 0, 0, 100, GIF_DITHER_BAYER, false, true},
        {"gif_dither none\ngif_dither sparkles\n", 0, 0, 90, GIF_DITHER_NONE, false, false},
        {"gifski_fast 0\n", 0, 0, 90, 0, false, false},
    };
    for (auto &row : table) {
        // Settings apply on top of the present values, so without this a row would see what the
        // row before it left behind.
        reset_choices();
        settings_apply_text(row.text, (int32_t)strlen(row.text));
        EXPECT_EQ(output_route, row.route) << row.text;
        EXPECT_EQ(output_loop, row.loop) << row.text;
        EXPECT_EQ(output_quality, row.quality) << row.text;
        EXPECT_EQ(gif_dither, row.dither) << row.text;
        EXPECT_EQ(output_bounce, row.bounce) << row.text;
        EXPECT_EQ(webp_lossless, row.lossless) << row.text;
        // The wanted value comes from the row's own text: the setting is on after a reset and off
        // just in the row that turns it off.
        EXPECT_EQ(gifski_fast, strstr(row.text, "gifski_fast 0") == nullptr) << row.text;
    }
    // Each key must lead back to its own route, which also fails if two routes share a key.
    for (int32_t r = 0; r < ROUTE_COUNT; r++) {
        const char *key = route_info_of(r)->key;
        EXPECT_EQ(route_from_key(key, (int32_t)strlen(key)), r);
    }
}

TEST_F(RoutesTest, RouteTextsAndTheButtonCycle) {
    example_a();
    ui_update_output_cmd(1);
    EXPECT_EQ(text_of(UI_NODE_ID_OUTROUTE), "  Animated image (.gif)");
    EXPECT_EQ(text_of(UI_NODE_ID_OUTPEXTN), ".gif");
    std::string seen;
    int32_t r = ROUTE_GIF_MAGICK;
    // ROUTE_COUNT steps must end at the starting route, as checked after the loop. The first step
    // already leaves the default, so its .gif is the last entry in the collected extensions.
    for (int i = 0; i < ROUTE_COUNT; i++) {
        output_route = r = route_next(r);
        ui_update_output_cmd(1);
        EXPECT_EQ(text_of(UI_NODE_ID_CMDDDDD2), route(r));
        EXPECT_EQ(text_of(UI_NODE_ID_OUTROUTE), route_info_of(r)->label);
        // The extension node can hold more than the extension, so the text is cut at the first
        // space. Without a space, find gives npos and substr keeps the whole text.
        seen += text_of(UI_NODE_ID_OUTPEXTN).substr(0, text_of(UI_NODE_ID_OUTPEXTN).find(' ')) + " ";
    }
    EXPECT_EQ(r, ROUTE_GIF_MAGICK);
    EXPECT_EQ(seen, ".gif .gif .gif .webp .png .mp4 .webm .gif ");
}

// The parallel GIF route's command: its parts from the processors and the memory, and the
// options as its own program reads them (plays as the other options count them; the frames
// pattern as ffmpeg reads it, a "%" of the folder doubled).
TEST_F(RoutesTest, TheFastGifRouteNamesItsPartsAndOptions) {
    example_a();
    const std::string head = "\"" + dir + "vodirudez\"  --gif-parts ";
    const std::string frames = "  --ffmpeg ffmpeg  --frames \"" + dir + "temp_frames/frame_%04d.png\"  --fps 30";
    struct {
        int32_t processors;
        int64_t memory_kb;
        int32_t loop;
        bool bounce, reverse;
        int32_t dither;
        std::string rest;
    } table[] = {
        {8, 16 << 20, 0, false, false, GIF_DITHER_SIERRA2_4A, "4" + frames + "  --dither sierra2_4a  --loop 0"},
        {1, 16 << 20, 1, false, false, GIF_DITHER_BAYER, "1" + frames + "  --dither bayer  --loop 1"},
        {2, 16 << 20, 3, true, false, GIF_DITHER_NONE, "2" + frames + "  --dither none  --loop 3  --bounce"},
        {3, 16 << 20, 0, false, true, GIF_DITHER_SIERRA2_4A,
         "3" + frames + "  --dither sierra2_4a  --loop 0  --reverse"},
        {64, 16 << 20, 0, true, true, GIF_DITHER_SIERRA2_4A,
         "4" + frames + "  --dither sierra2_4a  --loop 0  --bounce  --reverse"},
        // 256 MB for each of a quarter of the memory: 2 GB gives two, 512 MB one.
        {8, 2 << 20, 0, false, false, GIF_DITHER_SIERRA2_4A, "2" + frames + "  --dither sierra2_4a  --loop 0"},
        {8, 512 << 10, 0, false, false, GIF_DITHER_SIERRA2_4A, "1" + frames + "  --dither sierra2_4a  --loop 0"},
    };
    // The part count is the smallest of the processors, four, and the number of 256 MB parts that
    // fit in a quarter of the memory, but at least one. Three processors give 3 and sixty-four
    // give 4. With 512 << 10 KB the quarter is 128 MB, too little for a single part, and the
    // answer is still 1.
    for (auto &row : table) {
        machine_processors = row.processors;
        machine_memory_kb = row.memory_kb;
        output_loop = row.loop;
        output_bounce = row.bounce;
        output_reverse = row.reverse;
        gif_dither = row.dither;
        EXPECT_EQ(route(ROUTE_GIF_PARALLEL), head + row.rest + "  -o \"D:/out/beach.gif\"");
    }
    // Put back before the folder check below, so that the command there differs from the earlier
    // ones by its folder.
    output_bounce = output_reverse = false;
    machine_processors = 8;
    machine_memory_kb = 16 << 20;
    set_string(&frames_path, "/tmp/100% sure/");
    EXPECT_TRUE(has(route(ROUTE_GIF_PARALLEL), "  --frames \"/tmp/100%% sure/frame_%04d.png\"  "))
        << route(ROUTE_GIF_PARALLEL);
}

TEST_F(RoutesTest, AMissingGifskiSaysSoAndTheOtherRoutesDoNot) {
    example_a();
    // The state is set by hand here because a real lookup could find a gifski on the machine that
    // runs the test.
    set_string(&cmd_gifski_path, "gifski");
    gifski_found = false;
    output_route = ROUTE_GIF_GIFSKI;
    ui_update_output_cmd(1);
    EXPECT_EQ(text_of(UI_NODE_ID_OUTPTYLB), "File type: gifski is missing");
    EXPECT_EQ(text_of(UI_NODE_ID_OUTPEXTN), ".gif");
    // Just the gifski route may report a missing tool in this state; the other routes must return
    // a null pointer.
    for (int32_t r = 0; r < ROUTE_COUNT; r++) EXPECT_EQ(route_missing_tool_line(r) != nullptr, r == ROUTE_GIF_GIFSKI);
    output_route = ROUTE_GIF_FFMPEG;
    // Leaving the gifski route has to take the warning out of the label again, not merely stop
    // adding it.
    ui_update_output_cmd(1);
    EXPECT_EQ(text_of(UI_NODE_ID_OUTPTYLB), "File type");

    // Found beside the program: the quoted path and no line.
    write_file(dir + "gifski", "");
    // One lookup renews both the path and the found flag, replacing the values set by hand above.
    find_external_tools();
    EXPECT_TRUE(gifski_found);
    EXPECT_EQ(std::string(cmd_gifski_path.data), "\"" + dir + "gifski\"");
    EXPECT_EQ(route_missing_tool_line(ROUTE_GIF_GIFSKI), nullptr);
    EXPECT_EQ(gifski_missing_library.length, 0);  // POSIX: the loader's own reason is in the output

    // A gifski that names a DLL the system lacks (as on Windows without the Visual C++ runtime):
    // its route says so and refuses before step 1, as long as box 2 is the route's command.
    struct Case {
        const char *dll, *line;
    } cases[] = {
        {"VCRUNTIME140.dll", "gifski needs VCRUNTIME140.dll, which this computer does not have: install Microsoft's "
                             "Visual C++ runtime, or choose another File type"},
        {"libimagequant.dll", "gifski needs libimagequant.dll, which this computer does not have: put it beside "
                              "gifski, or choose another File type"},
    };
    output_route = ROUTE_GIF_GIFSKI;
    for (const Case &c : cases) {
        // The name is appended, so the string has to be emptied first or the second case would
        // hold both library names.
        mfstr_clear(&gifski_missing_library);
        mfstr_add_to_end_cstr(&gifski_missing_library, c.dll);
        ui_update_output_cmd(1);
        // gifski_found is still true from the lookup above; the library name alone is enough for
        // the label to call the tool missing.
        EXPECT_EQ(text_of(UI_NODE_ID_OUTPTYLB), "File type: gifski is missing");
        const char *refusal =
            export_refusal(true, true, text_of(UI_NODE_ID_CMDDDDD1).c_str(), text_of(UI_NODE_ID_CMDDDDD2).c_str());
        // A null result means that the export may go on. It is turned into a readable word, so
        // that a failure prints something useful.
        EXPECT_STREQ(refusal ? refusal : "(none)", c.line);
    }
    // One added space makes box 2 differ from the route's command, so it counts as the user's own
    // text and the library check no longer applies. The export may still be refused for another
    // reason, which is why the test looks just for the absence of this message.
    const char *edited =
        export_refusal(true, true, text_of(UI_NODE_ID_CMDDDDD1).c_str(), (text_of(UI_NODE_ID_CMDDDDD2) + " ").c_str());
    EXPECT_EQ(std::string(edited ? edited : "").find("gifski needs"), std::string::npos) << edited;
    mfstr_clear(&gifski_missing_library);
}

TEST_F(RoutesTest, WildcardsAreExpandedForGifskiOnly) {
    // The space and the brackets belong to the folder's real name. Wildcards are meant for the
    // last part of the path, so [x] must not be read as a set of characters.
    std::string frames = root + "f [x]/";
    ASSERT_EQ(mkdir(frames.c_str(), 0755), 0);
    // A folder whose name fits the pattern must be left out of the expansion, as gifski needs
    // picture files.
    ASSERT_EQ(mkdir((frames + "frame_dir.png").c_str(), 0755), 0);
    for (const char *name : {"frame_0002.png", "frame_0001.png", "frame_0010.png", "other.png", "frame_0003.txt"})
        write_file(frames + name, "x");
    auto expand = [](const std::string &command) {
        mfstr out = {};
        route_expand_wildcards(command.c_str(), &out);
        std::string r = out.data;
        mfstr_free(&out);
        return r;
    };
    // Opens a quoted word and leaves it open; the cases add the name and the closing quote.
    std::string q = "\"" + frames;
    EXPECT_EQ(expand("\"/opt/g s/gifski\"  --fps 30  " + q + "frame_*.png\"  --output \"/o/a*.gif\""),
              "\"/opt/g s/gifski\"  \"--fps\"  \"30\"  " + q + "frame_0001.png\"  " + q + "frame_0002.png\"  " + q +
                  "frame_0010.png\"  \"--output\"  \"/o/a*.gif\"");
    // A question mark stands for exactly one character, so frame_0010.png does not fit
    // frame_000?.png.
    EXPECT_EQ(expand("gifski  " + q + "frame_000?.png\"  -o x.gif"),
              "\"gifski\"  " + q + "frame_0001.png\"  " + q + "frame_0002.png\"  \"-o\"  \"x.gif\"");
    // The output is never expanded, even when files match it.
    EXPECT_EQ(expand("gifski  -o  " + q + "frame_*.png\"  " + q + "frame_0001.png\""),
              "\"gifski\"  \"-o\"  " + q + "frame_*.png\"  " + q + "frame_0001.png\"");
    EXPECT_EQ(expand("gifski  x.png  " + q + "frame_*.png\""), "\"gifski\"  \"x.png\"  " + q + "frame_*.png\"");
    // One frame matches: it is given twice, since gifski makes nothing of a single picture.
    EXPECT_EQ(expand("gifski  " + q + "frame_0010.p?g\"  -o x.gif"),
              "\"gifski\"  " + q + "frame_0010.png\"  " + q + "frame_0010.png\"  \"-o\"  \"x.gif\"");
    // Nothing matches: the word stays as it is, and gifski says what it could not find.
    EXPECT_EQ(expand("gifski  " + q + "none_*.png\""), "\"gifski\"  " + q + "none_*.png\"");
    // Another program gets the command unchanged.
    std::string magick = "convert  -delay 1x30  " + q + "frame_*.png\"  out.gif";
    EXPECT_EQ(expand(magick), magick);
    // Splitting the expansion gives back the same words.
    mfarr args = cmdline_split_new(expand("gifski  " + q + "frame_*.png\"  -o x.gif").c_str(), -1);
    // Six words: the program, three frames, -o and the output. Index 3 is therefore the last frame
    // by name.
    ASSERT_EQ(args.count, 6);
    EXPECT_EQ(std::string(((mfstr *)args.data)[3].data), frames + "frame_0010.png");
    cmdline_args_free(&args);

    // Selections after the pattern, as zsh writes them: the files in name order are 1, 2, 10.
    auto names = [&](const std::string &selection) {
        // Picks the frame numbers out of the expanded command: from each place where the folder
        // starts a quoted word it skips the six characters of frame_ and takes four. A word that
        // was not expanded shows up as "*.pn", the same four characters of the pattern itself.
        std::string e = expand("gifski  " + q + "frame_*.png" + selection + "\"  -o x.gif"), r;
        for (size_t at = e.find(q); at != std::string::npos; at = e.find(q, at + 1))
            r += e.substr(at + q.size() + 6, 4) + " ";
        return r;
    };
    // Positions count from 1, and negative ones from the end, so [2,-2] of three files is the
    // middle one. Positions past either end are cut to what exists: [1,99] gives all three files
    // and [-99,1] the first. A range that ends before it starts, such as [3,1], or [1,-4] with
    // three files, selects nothing.
    struct {
        const char *selection, *names;
    } selections[] = {
        {"(On)", "0010 0002 0001 "},
        {"([2,-2])", "0002 0002 "},  // one file in all: given twice
        {"(On[2,-2])", "0002 0002 "},
        {"(On[1,2])", "0010 0002 "},
        {"([-2,-1])", "0002 0010 "},
        {"([1,99])", "0001 0002 0010 "},
        {"([-99,1])", "0001 0001 "},
        {"(On[3,1])", ""},
        {"([1,-4])", ""},
        {"(on)", "*.pn "},  // no selection: the word matches nothing
        {"(On[2,-2]", "*.pn "},
    };
    for (auto &s : selections) EXPECT_EQ(names(s.selection), s.names) << s.selection;
    // A bounce: forwards, then backwards without the turning frames; a selection of nothing adds
    // no word, and a stretch of two frames bounces to the same two.
    EXPECT_EQ(expand("gifski  " + q + "frame_*.png\"  " + q + "frame_*.png(On[2,-2])\"  -o x.gif"),
              "\"gifski\"  " + q + "frame_0001.png\"  " + q + "frame_0002.png\"  " + q + "frame_0010.png\"  " + q +
                  "frame_0002.png\"  \"-o\"  \"x.gif\"");
    // For two files the range [2,-2] runs from the second to the first, so it is empty and its
    // word disappears.
    EXPECT_EQ(expand("gifski  " + q + "frame_000?.png\"  " + q + "frame_000?.png(On[2,-2])\"  -o x.gif"),
              "\"gifski\"  " + q + "frame_0001.png\"  " + q + "frame_0002.png\"  \"-o\"  \"x.gif\"");
    // A lone frame bounces to itself, given twice.
    EXPECT_EQ(expand("gifski  " + q + "frame_0010.png*\"  " + q + "frame_0010.png*(On[2,-2])\"  -o x.gif"),
              "\"gifski\"  " + q + "frame_0010.png\"  " + q + "frame_0010.png\"  \"-o\"  \"x.gif\"");
}

// Before step 1 the command is expanded as it will be once the frames are written: the same
// words as the expansion of the written frames, for a stretch of 1, 2 and 12 frames, bounced and
// reversed; a folder that is not the frames folder is read as it is.
TEST_F(RoutesTest, PlannedExpansionIsTheExpansionOfTheWrittenFrames) {
    // The frames folder is only named here and not made, while the other folder exists with its
    // file, because the planned expansion has to read that one from the disk.
    std::string frames = root + "pl [a]/", other = root + "other/";
    ASSERT_EQ(mkdir(other.c_str(), 0755), 0);
    write_file(other + "x1.png", "x");
    // Writes numbered files with five digits, the same width that is passed to the planned
    // expansion below. A different width would make the two results differ by name.
    auto write_frames = [&](int n) {
        ASSERT_EQ(mkdir(frames.c_str(), 0755), 0);
        for (int k = 1; k <= n; k++) {
            char name[32];
            snprintf(name, sizeof name, "frame_%05d.png", k);
            write_file(frames + name, "x");
        }
    };
    // One frame meets the rule for a lone picture, two give a bounce with nothing to add, and
    // twelve check the order once the numbers pass 9.
    for (int n : {1, 2, 12}) {
        std::string q = "  \"" + frames + "frame_*.png";
        for (const std::string &words : {q + "\"", q + "\"" + q + "(On[2,-2])\"", q + "(On)\"" + q + "([2,-2])\""}) {
            std::string command = "\"/p/gifski\"  --no-sort" + words + "  \"" + other + "x*.png\"  --output \"" +
                                  frames + "frame_0001.png\"";
            mfstr real = {}, planned = {};
            // Must come before write_frames: with no folder on the disk yet, the names can come
            // just from the count and the digit width.
            route_expand_wildcards_planned(command.c_str(), frames.c_str(), n, 5, &planned);  // no folder yet
            write_frames(n);
            route_expand_wildcards(command.c_str(), &real);
            // Removing the folder lets the next round's mkdir succeed and makes sure its planned
            // expansion finds no files there.
            remove_tree(frames);
            EXPECT_EQ(std::string(planned.data), std::string(real.data)) << n << words;
            // Shows that the wildcard for the other folder was really expanded. Two commands left
            // unexpanded would also be equal and pass the comparison above.
            EXPECT_NE(std::string(real.data).find("x1.png"), std::string::npos);
            mfstr_free(&real);
            mfstr_free(&planned);
        }
    }
}

TEST_F(RoutesTest, MagickPolicyLiftsTheLimitsForChildren) {
    std::string folder = root + "pol/";
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    // The size is in KB, so this is 16 GB, or 16384 MiB. The expected file gives memory three
    // quarters of that, 12288, the map limit all of it, and the disk limit four times as much,
    // 65536.
    ASSERT_EQ(routes_write_magick_policy(folder.c_str(), 16LL * 1024 * 1024), 0);
    EXPECT_EQ(read_file(folder + "policy.xml"), "<policymap>\n"
                                                "  <policy domain=\"resource\" name=\"memory\" value=\"12288MiB\"/>\n"
                                                "  <policy domain=\"resource\" name=\"map\" value=\"16384MiB\"/>\n"
                                                "  <policy domain=\"resource\" name=\"disk\" value=\"65536MiB\"/>\n"
                                                "  <policy domain=\"resource\" name=\"area\" value=\"4GP\"/>\n"
                                                "</policymap>\n");
    // The program's own folder: written there and handed to ImageMagick through the environment.
    const char *before = getenv("MAGICK_CONFIGURE_PATH");
    // Copied at once, because the setenv calls below may make the pointer from getenv invalid.
    // Later the pointer serves just to tell whether the variable was set at all.
    std::string saved = before ? before : "";
    // A value that is already there must be kept behind the program's own folder, so that
    // ImageMagick still searches it, after the new policy.
    setenv("MAGICK_CONFIGURE_PATH", "/elsewhere", 1);
    routes_use_magick_policy();
    EXPECT_TRUE(file_exists(dir + "magick-policy/policy.xml"));
    EXPECT_EQ(std::string(getenv("MAGICK_CONFIGURE_PATH")), dir + "magick-policy/:/elsewhere");
    routes_use_magick_policy();  // a second time adds nothing
    EXPECT_EQ(std::string(getenv("MAGICK_CONFIGURE_PATH")), dir + "magick-policy/:/elsewhere");
    // The child process inherits the changed environment, so this asks ImageMagick itself which
    // limits it ended up with.
    std::string limits = sh_output(std::string(cmd_magick_path.data) + " -list resource");
    // Needed before the two negative checks, which would pass on empty output if the program had
    // not started.
    EXPECT_TRUE(has(limits, "Memory: ")) << limits;
    EXPECT_FALSE(has(limits, "Memory: 256MiB")) << limits;
    EXPECT_FALSE(has(limits, "Disk: 1GiB")) << limits;
    // The environment belongs to the whole test process, so it is put back for the tests that
    // follow. A variable that was not set before is removed, since an empty value is not the same
    // as none.
    if (before) setenv("MAGICK_CONFIGURE_PATH", saved.c_str(), 1);
    else unsetenv("MAGICK_CONFIGURE_PATH");
}

}  // namespace
