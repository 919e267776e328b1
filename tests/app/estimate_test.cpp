// The size estimate against the real export: for a few clips (one with a burst of motion), sizes
// and routes the estimate made from the sample comes within 15 % of the size of the file the
// export writes (10 % where an encoder's own start or keyframes once made it miss). Where the sample's runs go (a pure choice over a clip's packets), what a change
// of the route or the size reads again, the shown text, the half-second wait after the last
// change, and a change that supersedes a running estimate.
#include "app/tasks/estimate.h"

#include <string.h>

#include <algorithm>
#include <vector>

#include "app/commands/commands.h"
#include "app/commands/probe_parse.h"
#include "app/commands/result_info.h"
#include "app/commands/routes.h"
#include "app/editor/export_screen.h"
#include "app/editor/load_video.h"
#include "app/editor/readouts.h"
#include "app/tasks/export.h"
#include "app/tasks/magick_policy.h"
#include "platform/system.h"
#include "state_fixture.h"

using namespace media_test;

namespace {

// testsrc2 as it is (a moving pattern on flat colour), H.264 with a keyframe every 2 s.
const char CLEAN[] = "-f lavfi -i testsrc2=s=960x540:r=30:d=5 -c:v libx264 -crf 23 -g 60";
// The same with strong grain, small.
const char GRAINY[] = "-f lavfi -i testsrc2=s=320x180:r=30:d=10 -vf noise=alls=20:allf=t -c:v libx264 -crf 23 -g 60";

// Still but for 2 .. 3.5 s, a keyframe every 12 frames.
#define BURST_CLIP                                                                                                     \
    "-f lavfi -i testsrc2=s=480x270:r=25:d=6 -vf select='eq(n\\,0)+between(t\\,2\\,3.5)+gte(n\\,149)',"                \
    "fps=25 -c:v libx264 -g 12"
const char BURST[] = BURST_CLIP;
// The same in MPEG-TS (under the .mp4 name): its time stamps start at 1.48 s, where the stretch's
// 0 is; ffprobe lists the packets.
const char BURST_TS[] = BURST_CLIP " -f mpegts";

double now_s() { return (double)time_high_res_to_microseconds((uint64_t)time_get_current_high_res_time()) / 1e6; }

class Estimate : public testing::Test {
protected:
    std::string root, out_dir;
    void SetUp() override {
        root = make_temp_dir("prog dir");
        out_dir = make_temp_dir("out");
        // gifski as the build placed it beside the executable, beside the program.
        ASSERT_EQ(sh("ln -s '" VZ_BUILD_DIR "/gifski' '" + root + "gifski'"), 0);
        // The program itself, which the parallel GIF route's command runs.
        ASSERT_EQ(sh("ln -s '" VZ_BUILD_DIR "/vodirudez' '" + root + "vodirudez'"), 0);
        init_state_in(root);
        reset_choices();
        build_screen();
        set_string(&output_path, out_dir);
        set_string(&output_name, "result");
    }
    void TearDown() override {
        estimate_cancel();
        output_route = ROUTE_GIF_MAGICK;
        free_screen();
        remove_tree(root);
        remove_tree(out_dir);
    }
    void load(const std::string &args) {
        make_clip(root + "clip.mp4", args);
        captured_stdout([&] { ASSERT_EQ(load_video((root + "clip.mp4").c_str()), 0); });
        set_string(&output_name, "result");  // the video's name otherwise
    }
    int64_t exported_size() {
        ui_update_output_cmd(1);
        int r = 1;
        std::string printed =
            captured_stdout([&] { r = save_video_gif_answering(1, 1, true); });  // replaces the last one
        EXPECT_EQ(r, 0) << printed;
        int64_t size = -1, modified = 0;
        std::string path = out_dir + "result" + route_info_of(output_route)->extension;
        EXPECT_EQ(fs_get_file_stamp(path.c_str(), &size, &modified), 0) << path << "\n" << printed;
        return size;
    }
};

TEST_F(Estimate, WithinFifteenPercentOfTheRealExport) {
    struct Case {
        const char *what, *clip;
        int32_t max_w, fps, route;
        int64_t start, end;
        double within = 0.15;  // of the written size
    } cases[] = {
        {"moving test picture, GIF by ImageMagick", "-f lavfi -i testsrc2=s=480x270:r=25:d=6 -c:v mpeg4 -q:v 3", 320, 0,
         ROUTE_GIF_MAGICK, 500, 5500},
        {"the same at 10 frames a second", "-f lavfi -i testsrc2=s=480x270:r=25:d=6 -c:v mpeg4 -q:v 3", 240, 10,
         ROUTE_GIF_MAGICK, 0, 6000},
        {"noise over a gradient, GIF by ffmpeg", "-f lavfi -i mandelbrot=s=320x240:r=20 -t 4 -c:v mpeg4 -q:v 3", 0, 0,
         ROUTE_GIF_FFMPEG, 0, 4000},
        {"moving test picture, WebP", "-f lavfi -i testsrc2=s=480x270:r=25:d=6 -c:v mpeg4 -q:v 3", 320, 0, ROUTE_WEBP,
         1000, 5000},
        // Matroska (under the .mp4 name): no index this program reads, ffprobe lists the packets.
        {"moving test picture in Matroska, WebM",
         "-f lavfi -i testsrc2=s=480x270:r=25:d=6 -c:v libx264 -g 25 -f matroska", 320, 0, ROUTE_WEBM, 500, 5500},
        // A zoom changes every pixel a little from frame to frame; H.264 with a keyframe a second.
        {"zooming test picture, MP4",
         "-f lavfi -i testsrc2=s=600x338:r=25:d=6 -vf zoompan=z='1+0.3*on/150':d=1:s=480x270:fps=25 -c:v libx264 "
         "-g 25",
         320, 0, ROUTE_MP4, 500, 5500},
        // gifski takes no single picture: the sample always holds two or more.
        {"zooming test picture, gifski",
         "-f lavfi -i testsrc2=s=600x338:r=25:d=6 -vf zoompan=z='1+0.3*on/150':d=1:s=480x270:fps=25 -c:v libx264 "
         "-g 25",
         320, 0, ROUTE_GIF_GIFSKI, 0, 4000},
        // A still picture that moves from 2 s to 3.5 s only: runs spread evenly over the stretch
        // would both see stillness and come out at a fraction of the size.
        {"a burst of motion in a still, GIF by ffmpeg", BURST, 320, 0, ROUTE_GIF_FFMPEG, 0, 6000},
        {"a burst of motion in a still, APNG", BURST, 320, 0, ROUTE_APNG, 0, 6000},
        {"a burst of motion in a still, WebM", BURST, 320, 0, ROUTE_WEBM, 0, 6000},
        {"a burst of motion in a still in MPEG-TS, GIF by ffmpeg", BURST_TS, 320, 0, ROUTE_GIF_FFMPEG, 0, 6000},
        // 800 frames: the packets are listed in windows spread over the stretch.
        {"a long stretch, GIF by ffmpeg", "-f lavfi -i testsrc2=s=160x90:r=25:d=33 -c:v libx264 -g 50", 0, 0,
         ROUTE_GIF_FFMPEG, 500, 32500},
        // The fast GIF route's sample is encoded by the ffmpeg GIF route's one command; its output
        // is the same GIF in parts, each part starting with a whole frame.
        {"a long stretch, GIF in parts side by side", "-f lavfi -i testsrc2=s=160x90:r=25:d=33 -c:v libx264 -g 50", 0,
         0, ROUTE_GIF_PARALLEL, 500, 32500},
        // gifski's first four frames cost more than its later ones: counted once, as the file's own
        // start (taken as steps of the whole stretch, they read 7 % high here).
        {"clean test picture, gifski", CLEAN, 500, 0, ROUTE_GIF_GIFSKI, 0, 5000, 0.05},
        {"clean test picture, MP4", CLEAN, 500, 0, ROUTE_MP4, 0, 5000, 0.10},
        // libvpx-vp9 starts a keyframe of its own every 128 frames: each is counted at the sample's
        // keyframe's bytes.
        {"grainy test picture over 300 frames, WebM", GRAINY, 0, 0, ROUTE_WEBM, 0, 10000, 0.10},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        load(c.clip);
        output_size = {c.max_w, c.max_w};
        output_fps = c.fps;
        output_route = c.route;
        start_time = c.start, end_time = c.end;
        int64_t estimate = estimate_now();
        ASSERT_GT(estimate, 0);
        int64_t real = exported_size();
        ASSERT_GT(real, 0);
        double ratio = (double)estimate / (double)real;
        printf("%s: estimated %lld bytes, written %lld: %.2f\n", c.what, (long long)estimate, (long long)real, ratio);
        estimate_sample s = estimate_last_sample();
        EXPECT_GT(ratio, 1 - c.within) << estimate << " estimated, " << real << " written; sample " << s.runs_bytes
                                       << " " << s.firsts_bytes << " (" << s.runs << " runs of " << s.run_frames
                                       << ") for " << s.frames << " frames";
        EXPECT_LT(ratio, 1 + c.within) << estimate << " estimated, " << real << " written; sample " << s.runs_bytes
                                       << " " << s.firsts_bytes << " (" << s.runs << " runs of " << s.run_frames
                                       << ") for " << s.frames << " frames";
        EXPECT_EQ(s.frames, frames_expected_for_stretch());
        // The formats whose frames are read from the file's bytes need no second encode.
        const char *ext = route_info_of(c.route)->extension;
        bool readable = strcmp(ext, ".mp4") != 0;  // GIF, WebP, APNG and WebM are read
        EXPECT_EQ(s.leads_encoded, !readable) << ext;
        // The packets from the clip's index (else ffprobe's listing), the frames, one encode (an
        // MP4's leads in the same run); an ffmpeg route's frames and encode in one run.
        bool indexed = strstr(c.clip, "matroska") == nullptr && strstr(c.clip, "mpegts") == nullptr;
        EXPECT_EQ(s.packets_indexed, indexed);
        bool joined =
            strcmp(route_info_of(c.route == ROUTE_GIF_PARALLEL ? ROUTE_GIF_FFMPEG : c.route)->tool, "ffmpeg") == 0 &&
            readable;
        EXPECT_EQ(s.tools, (indexed ? 0 : 1) + (joined ? 1 : 2));
        // The keyframes x264 and libvpx-vp9 start by themselves are counted; the picture formats have one.
        int64_t every = strcmp(ext, ".mp4") == 0 ? 250 : strcmp(ext, ".webm") == 0 ? 128 : 0;
        EXPECT_EQ(s.keyframes, every > 0 ? 1 + (s.frames - 1) / every : 1);
        if (c.clip == BURST || c.clip == BURST_TS)
            for (int32_t r = 0; r < s.runs; r++) {
                EXPECT_TRUE(s.at[r].at_key);
                EXPECT_GE(s.at[r].us, 1900000);  // the burst's keyframes: 1.92, 2.4, 2.88 s
                EXPECT_LE(s.at[r].us, 3400000);
            }
    }
}

// A short stretch gets shorter runs: a one-frame stretch is one frame, two or three frames are
// runs of single frames, four or more runs of neighbours; each is still estimated, near its export.
TEST_F(Estimate, ShortStretchesTakeShorterRuns) {
    load("-f lavfi -i testsrc2=s=320x180:r=25:d=3 -c:v mpeg4 -q:v 3");
    output_size = {0, 0};
    struct Case {
        int64_t end;
        int32_t route, runs, run_frames;
    } cases[] = {
        {40, ROUTE_GIF_MAGICK, 1, 1},  {80, ROUTE_GIF_FFMPEG, 2, 1}, {120, ROUTE_GIF_GIFSKI, 2, 1},
        {160, ROUTE_GIF_MAGICK, 2, 2}, {400, ROUTE_WEBP, 2, 5},      {2000, ROUTE_MP4, 2, 5},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(route_info_of(c.route)->key) + " to " + std::to_string(c.end) + " ms");
        output_route = c.route;
        start_time = 0, end_time = c.end;
        int64_t estimate = estimate_now();
        estimate_sample s = estimate_last_sample();
        EXPECT_EQ(s.runs, c.runs);
        EXPECT_EQ(s.run_frames, c.run_frames);
        ASSERT_GT(estimate, 0);
        int64_t real = exported_size();
        EXPECT_GT((double)estimate / (double)real, 0.6) << estimate << " estimated, " << real << " written";
        EXPECT_LT((double)estimate / (double)real, 1.6) << estimate << " estimated, " << real << " written";
    }
}

// gifski merges identical frames: the frames read from the sample are fewer than it was given, and
// the leads are encoded apart instead (before, such a stretch got no estimate).
TEST_F(Estimate, AStillStretchOnARouteThatMergesFramesIsStillEstimated) {
    load("-f lavfi -i color=c=red:s=160x90:r=25:d=2 -c:v libx264 -g 25");
    output_size = {0, 0};
    output_route = ROUTE_GIF_GIFSKI;
    start_time = 0, end_time = 2000;
    int64_t estimate = estimate_now();
    ASSERT_GT(estimate, 0);
    EXPECT_TRUE(estimate_last_sample().leads_encoded);
    int64_t real = exported_size();
    EXPECT_GT((double)estimate / (double)real, 0.4) << estimate << " estimated, " << real << " written";
    EXPECT_LT((double)estimate / (double)real, 1.6) << estimate << " estimated, " << real << " written";
}

TEST_F(Estimate, WaitsForQuietSettingsAndANewerChangeWins) {
    load("-f lavfi -i testsrc2=s=160x90:r=25:d=2 -c:v mpeg4");
    start_time = 0, end_time = 2000;
    output_size = {0, 0};
    double changed = now_s();
    estimate_settings_changed();
    EXPECT_TRUE(estimate_pending());
    bool started = estimate_poll();
    // Within half a second of the change nothing starts (unless a loaded machine held this test
    // back for that long between the two calls).
    if (now_s() - changed < 0.4) EXPECT_FALSE(started);
    EXPECT_EQ(estimate_bytes(), -1);
    mfstr text = mfstr_new(8);
    estimate_append_text(&text);
    EXPECT_STREQ(text.data, "");  // nothing shown while it is being made

    // Started, then superseded while its tools run: the new settings' estimate is the one kept.
    double t0 = now_s();
    while (now_s() - t0 < 0.6) estimate_poll();
    estimate_poll();
    output_size = {80, 80};
    estimate_settings_changed();
    EXPECT_EQ(estimate_bytes(), -1);
    int64_t small = estimate_now();
    output_size = {0, 0};
    estimate_settings_changed();
    int64_t large = estimate_now();
    EXPECT_GT(small, 0);
    EXPECT_GT(large, small);  // 160 x 90 frames need more bytes than 80 x 45

    mfstr_clear(&text);
    estimate_append_text(&text);
    EXPECT_EQ(std::string(text.data).rfind("\xE2\x89\x88 ", 0), 0u) << text.data;
    mfstr_free(&text);

    // Without a video there is nothing to estimate.
    set_string(&video.path, "");
    estimate_settings_changed();
    EXPECT_EQ(estimate_now(), -1);
    EXPECT_FALSE(estimate_pending());
}

// A change of the route encodes the kept frames again; a change of the size decodes again from the
// kept packets; a clip replaced under the same name is read again.
TEST_F(Estimate, KeepsThePacketsAndFramesWhileTheyStay) {
    load("-f lavfi -i testsrc2=s=320x180:r=25:d=4 -c:v libx264 -g 25");
    output_size = {0, 0};
    start_time = 0, end_time = 4000;
    struct Step {
        const char *what;
        int32_t route, max_w;
        bool read_packets, extracted;
    } steps[] = {
        {"first", ROUTE_GIF_FFMPEG, 0, true, true},
        {"another route", ROUTE_WEBP, 0, false, false},
        {"another size", ROUTE_WEBP, 160, false, true},
        {"the route before", ROUTE_GIF_FFMPEG, 160, false, false},
    };
    for (const Step &c : steps) {
        SCOPED_TRACE(c.what);
        output_route = c.route;
        output_size = {c.max_w, c.max_w};
        estimate_settings_changed();
        ASSERT_GT(estimate_now(), 0);
        estimate_sample s = estimate_last_sample();
        EXPECT_EQ(s.read_packets, c.read_packets);
        EXPECT_EQ(s.extracted, c.extracted);
        // An MP4's packets are read from its index, no tool lists them.
        EXPECT_EQ(s.packets_indexed, c.read_packets);
        EXPECT_EQ(s.tools, 1);  // the route's one encode, joined to the extraction where there is one
    }
    int64_t before = estimate_bytes();
    // The same name, another clip (larger frames): nothing kept counts.
    make_clip(root + "clip.mp4", "-f lavfi -i testsrc2=s=640x360:r=25:d=4 -c:v libx264 -g 25");
    captured_stdout([&] { ASSERT_EQ(load_video((root + "clip.mp4").c_str()), 0); });
    set_string(&output_name, "result");
    output_route = ROUTE_GIF_FFMPEG;
    output_size = {0, 0};
    start_time = 0, end_time = 4000;
    estimate_settings_changed();
    EXPECT_GT(estimate_now(), before);
    EXPECT_TRUE(estimate_last_sample().read_packets);
    EXPECT_TRUE(estimate_last_sample().extracted);
}

// The sample's files as the estimate left them: the encoded sample, then each stored frame. A
// WebM's TrackUID (random in every run) is left out.
std::vector<std::string> sample_files(int32_t route) {
    std::string folder = std::string(frames_path.data);
    while (!folder.empty() && folder.back() == '/') folder.pop_back();
    folder += "_estimate/";
    std::vector<std::string> files;
    files.push_back(read_file(folder + "sample" + route_info_of(route)->extension));
    std::string &sample = files.back();
    if (strcmp(route_info_of(route)->extension, ".webm") == 0)
        for (const char *id : {"\x73\xC5\x88", "\x63\xC5\x88"})  // TrackUID, and the tags' TagTrackUID
            for (size_t at = sample.find(id); at != std::string::npos && at + 11 <= sample.size();
                 at = sample.find(id, at + 11))
                sample.replace(at + 3, 8, 8, '\0');
    for (int32_t i = 1;; i++) {
        char name[32];
        snprintf(name, sizeof name, "a/frame_%0*d.png", (int)frame_number_digits(), (int)i);
        if (!fs_does_file_exist((folder + name).c_str())) break;
        files.push_back(read_file(folder + name));
    }
    return files;
}

// A first estimate of an ffmpeg route extracts and encodes in one ffmpeg run: the same stored
// frames and the same sample bytes as the extraction and the route's own command apart, so the
// same estimate, also at another rate than the clip's, cropped, backwards, bouncing, rotated,
// with runs of one frame; the frames are kept for the next route. A clip whose frames are stored
// with alpha is encoded again from them (the run's own encode had no alpha).
TEST_F(Estimate, OneRunGivesTheBytesOfTwo) {
    struct Case {
        const char *what, *clip;
        int32_t route;
        double speed = 1;
        int32_t fps = 0;
        bool crop = false, reverse = false, bounce = false, rotate = false;
        int64_t end = 2000;
        bool again = false;  // encoded again from the stored frames
    } cases[] = {
        {"GIF by ffmpeg", "-f lavfi -i testsrc2=s=200x112:r=25:d=2 -c:v libx264 -g 25", ROUTE_GIF_FFMPEG},
        {"GIF at half speed, cropped", "-f lavfi -i testsrc2=s=200x112:r=25:d=2 -c:v libx264 -g 25", ROUTE_GIF_FFMPEG,
         0.5, 0, true},
        {"GIF in parts, bouncing, 29.97 a second", "-f lavfi -i testsrc2=s=200x112:r=30000/1001:d=2 -c:v libx264 -g 30",
         ROUTE_GIF_PARALLEL, 1, 0, false, false, true},
        {"WebP, one frame of a rotated clip", "rotated", ROUTE_WEBP, 1, 0, false, false, false, true, 40},
        // Colour tags: the stored frames are read back without them.
        {"APNG backwards at 1.5 times, 10 a second, of a clip with colour tags",
         "-f lavfi -i testsrc2=s=200x112:r=25:d=2 -c:v libx264 -g 25 -color_primaries bt709 -color_trc bt709 "
         "-colorspace bt709",
         ROUTE_APNG, 1.5, 10, false, true},
        {"WebM, runs of single frames", "-f lavfi -i testsrc2=s=200x112:r=25:d=2 -c:v libx264 -g 25", ROUTE_WEBM, 1, 0,
         false, false, false, false, 120},
        {"WebM of a clip with alpha",
         "-f lavfi -i testsrc2=s=200x112:r=25:d=2 -vf format=rgba,colorchannelmixer=aa=0.5 -c:v png -f mov", ROUTE_WEBM,
         1, 0, false, false, false, false, 2000, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        if (c.rotate) {
            make_clip(root + "plain.mp4", "-f lavfi -i testsrc2=s=200x112:r=25:d=2 -c:v libx264 -g 25");
            make_clip(root + "clip.mp4", "-i '" + root + "plain.mp4' -c copy -metadata:s:v:0 rotate=90");
            captured_stdout([&] { ASSERT_EQ(load_video((root + "clip.mp4").c_str()), 0); });
            set_string(&output_name, "result");
        } else {
            load(c.clip);
        }
        output_size = {0, 0};
        output_route = c.route;
        anim_speed_modifier = c.speed;
        output_fps = c.fps;
        output_reverse = c.reverse;
        output_bounce = c.bounce;
        if (c.crop) crop = {16, 8, 150, 90};
        start_time = 0, end_time = c.end;
        int64_t estimates[2];
        int32_t tools[2];
        std::vector<std::string> files[2];
        for (int32_t one = 0; one < 2; one++) {
            estimate_in_one_run = one == 1;
            estimate_forget();
            estimate_settings_changed();
            estimates[one] = estimate_now();
            files[one] = sample_files(c.route == ROUTE_GIF_PARALLEL ? ROUTE_GIF_FFMPEG : c.route);
            EXPECT_TRUE(estimate_last_sample().extracted);
            tools[one] = estimate_last_sample().tools;
        }
        // One start less (the packets are the clip's index; a bounce's leads are encoded apart).
        EXPECT_EQ(tools[1], tools[0] - (c.again ? 0 : 1));
        estimate_in_one_run = true;
        EXPECT_GT(estimates[0], 0);
        EXPECT_EQ(estimates[1], estimates[0]);
        ASSERT_EQ(files[1].size(), files[0].size());
        EXPECT_GE(files[0].size(), 2u);
        for (size_t i = 0; i < files[0].size(); i++) EXPECT_TRUE(files[1][i] == files[0][i]) << "file " << i;
        // The frames are kept: another route encodes them, nothing is extracted.
        output_route = c.route == ROUTE_APNG ? ROUTE_WEBP : ROUTE_APNG;
        output_bounce = false;
        estimate_settings_changed();
        EXPECT_GT(estimate_now(), 0);
        EXPECT_FALSE(estimate_last_sample().extracted);
        EXPECT_EQ(estimate_last_sample().tools, 1);
        crop = {0, 0, video.width, video.height};
    }
}

// Commands the program's builders do not write are not joined: the extraction and the encode run
// apart.
TEST(EstimateOneRun, JoinsOnlyTheShapesItKnows) {
    const char *extract =
        "ffmpeg -v error -filter_complex_threads 1 -threads 1 -ss 0.000000 -t 0.220000 -i \"c.mp4\" -filter_complex "
        "\"[0:v:0]scale=320:180,trim=end_frame=5[r0];[r0]concat=n=1:v=1:a=0,setpts=N/FRAME_RATE/TB\" -threads 1 "
        "-compression_level 0 -start_number 1 -y \"s/a/frame_%04d.png\"";
    const char *input = "ffmpeg  -framerate 25  -start_number 1  -i \"s/a/frame_%04d.png\"";
    struct Case {
        const char *what, *rest;
        bool joined;
    } cases[] = {
        {"the WebM route's", "  -c:v libvpx-vp9  -pix_fmt yuv420p  -crf 32  -f webm  -y \"s/sample.webm\"", true},
        {"the GIF route's (two readings)",
         "  -framerate 25  -start_number 1  -i \"s/a/frame_%04d.png\"  -filter_complex "
         "[0:v]palettegen[p];[1:v][p]paletteuse  -loop 0  -f gif  -y \"s/sample.gif\"",
         true},
        {"a chain", "  -filter:v reverse  -plays 0  -f apng  -y \"s/sample.png\"", true},
        {"an option it does not know", "  -c:v libvpx-vp9  -vframes 3  -f webm  -y \"s/sample.webm\"", false},
        {"two outputs", "  -f apng  \"s/x.png\"  -f apng  -y \"s/sample.png\"", false},
        {"another input", "  -i \"other.png\"  -f apng  -y \"s/sample.png\"", false},
        {"a graph naming another input", "  -filter_complex [0:v][1:v]hstack  -f apng  -y \"s/sample.png\"", false},
        {"a chain ending in a label", "  -filter:v split[a]  -f apng  -y \"s/sample.png\"", false},
        {"no -y before the output", "  -f apng  \"s/sample.png\"", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        mfstr out = mfstr_new(64);
        mfstr_assign_cstr(&out, "kept");
        std::string route = std::string(input) + c.rest;
        EXPECT_EQ(estimate_one_run_command(extract, route.c_str(), &out), c.joined);
        if (!c.joined) EXPECT_STREQ(out.data, "kept");
        mfstr_free(&out);
    }
    // Frames read from another folder than the extraction writes: not joined.
    mfstr out = mfstr_new(64);
    EXPECT_FALSE(estimate_one_run_command(
        extract, "ffmpeg  -framerate 25  -start_number 1  -i \"t/a/frame_%04d.png\"  -f apng  -y \"s/sample.png\"",
        &out));
    mfstr_free(&out);
}

// 30 packets a second, a keyframe every half second; the bytes of the frames between keyframes
// (P and B alternating) stand for how much they change.
std::vector<estimate_packet> packets(int64_t seconds, int64_t burst_from_us, int64_t burst_to_us, bool keys = true) {
    std::vector<estimate_packet> p;
    for (int64_t i = 0; i < seconds * 30; i++) {
        int64_t us = i * 1000000 / 30;
        bool key = keys && i % 15 == 0;
        bool moving = us >= burst_from_us && us < burst_to_us;
        int32_t bytes = key ? 40000 : (moving ? 20000 : 500) * (i % 3 == 0 ? 2 : 1);
        p.push_back({us, bytes, key});
    }
    // ffprobe lists them in decoding order: the order must not matter.
    std::reverse(p.begin(), p.end());
    return p;
}

TEST(EstimatePlaces, TheRunsGoWhereTheFramesChange) {
    const int64_t run = 166667;  // five frames at 30 a second
    struct Case {
        const char *what;
        std::vector<estimate_packet> packets;
        int64_t start, end;
        int32_t runs;
        estimate_place want[2];
        double scale_lo, scale_hi;
    } cases[] = {
        // Even change: the middles of the halves (2 s and 6 s, less half a run), at keyframes.
        {"even change", packets(8, 0, 0), 0, 8000000, 2, {{2000000, true}, {6000000, true}}, 0.95, 1.05},
        // A burst from 3 to 5 s holds nearly all the bytes: both runs go there.
        {"a burst", packets(8, 3000000, 5000000), 0, 8000000, 2, {{3500000, true}, {4500000, true}}, 0.25, 0.45},
        // No keyframes: the runs start where the bytes put them (ffmpeg decodes up to there).
        {"no keyframes",
         packets(8, 3000000, 5000000, false),
         0,
         8000000,
         2,
         {{3366667, false}, {4433333, false}},
         0.25,
         0.45},
        // Nothing known: the middles of equal parts in time.
        {"no packets", {}, 1000000, 9000000, 2, {{2933333, false}, {6933333, false}}, 1, 1},
        // A stretch shorter than a run: at its start.
        {"shorter than a run", packets(8, 0, 0), 2000000, 2100000, 1, {{2000000, true}}, 0.9, 1.1},
        // Two runs and one keyframe that fits: the other run is placed by the bytes.
        {"one keyframe", packets(8, 0, 0), 400000, 900000, 2, {{500000, true}, {700000, false}}, 0.9, 1.1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        estimate_place got[2] = {};
        estimate_choose_places(c.packets.data(), (int32_t)c.packets.size(), c.start, c.end, run, c.runs, got);
        for (int32_t r = 0; r < c.runs; r++) {
            EXPECT_NEAR((double)got[r].us, (double)c.want[r].us, 40000.0) << "run " << r;
            EXPECT_EQ(got[r].at_key, c.want[r].at_key) << "run " << r;
        }
        double scale =
            estimate_motion_scale(c.packets.data(), (int32_t)c.packets.size(), c.start, c.end, got, c.runs, run);
        EXPECT_GE(scale, c.scale_lo);
        EXPECT_LE(scale, c.scale_hi);
    }
}

// Each run stands for its part of the stretch: equal halves when the change is even; a busy start
// (its bytes in the first second of eight) makes the first part short and the second long, each
// scaled against its own run.
TEST(EstimatePlaces, EachRunStandsForItsPart) {
    const int64_t run = 166667;
    struct Case {
        const char *what;
        std::vector<estimate_packet> packets;
        double first_share_lo, first_share_hi, whole_lo, whole_hi;
    } cases[] = {
        {"even change", packets(8, 0, 0), 0.45, 0.55, 0.95, 1.05},
        {"a busy start", packets(8, 0, 2000000), 0.05, 0.2, 0.2, 0.6},
        {"no packets", {}, 0.5, 0.5, 1, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        estimate_place at[2] = {};
        estimate_choose_places(c.packets.data(), (int32_t)c.packets.size(), 0, 8000000, run, 2, at);
        double share[2] = {}, scale[2] = {};
        estimate_part_scales(c.packets.data(), (int32_t)c.packets.size(), 0, 8000000, at, 2, run, share, scale);
        EXPECT_NEAR(share[0] + share[1], 1.0, 1e-9);
        EXPECT_GE(share[0], c.first_share_lo);
        EXPECT_LE(share[0], c.first_share_hi);
        // What a frame of the stretch comes to against the runs' frames.
        double whole = share[0] * scale[0] + share[1] * scale[1];
        EXPECT_GE(whole, c.whole_lo);
        EXPECT_LE(whole, c.whole_hi);
    }
}

// The frames of files the tools wrote, each frame's bytes within the file; a file cut short is
// refused (the estimate then encodes the leads apart rather than read a wrong count).
TEST(ResultFrameBytes, ReadsEachFormatsFramesAndRefusesCutShortOnes) {
    std::string dir = make_temp_dir();
    struct Case {
        const char *name;
        int32_t frames;
    } outputs[] = {
        {"a.gif", 5},
        {"a.webp", 4},  // ffmpeg's WebP of these five holds four (ImageMagick's identify counts four too)
        {"a.png", 5},
        {"a.webm", 5},
    };
    for (const Case &c : outputs) {
        const char *name = c.name;
        SCOPED_TRACE(name);
        std::string path = dir + name;
        ASSERT_EQ(sh("ffmpeg -v error -y -f lavfi -i testsrc2=s=64x36:r=10:d=0.5 " +
                     std::string(strstr(name, ".png") ? "-f apng -plays 0 " : "") + "'" + path + "'"),
                  0);
        std::string bytes = read_file(path);
        int64_t sizes[8] = {};
        int32_t n = result_frame_bytes((const uint8_t *)bytes.data(), (int64_t)bytes.size(), sizes, 8);
        EXPECT_EQ(n, c.frames);
        int64_t sum = 0;
        for (int32_t i = 0; i < n && i < 8; i++) {
            EXPECT_GT(sizes[i], 0);
            sum += sizes[i];
        }
        EXPECT_LT(sum, (int64_t)bytes.size());
        EXPECT_EQ(result_frame_bytes((const uint8_t *)bytes.data(), (int64_t)bytes.size() * 2 / 3, sizes, 8), -1);
    }
    remove_tree(dir);
}

TEST(EstimateText, ShownForms) {
    struct Case {
        int64_t bytes;
        const char *shown;
    } cases[] = {
        {0, "\xE2\x89\x88 0 B"},          {999, "\xE2\x89\x88 999 B"},
        {1000, "\xE2\x89\x88 1 kB"},      {420000, "\xE2\x89\x88 420 kB"},
        {999499, "\xE2\x89\x88 999 kB"},  {999500, "\xE2\x89\x88 1.0 MB"},
        {3100000, "\xE2\x89\x88 3.1 MB"}, {12345678901, "\xE2\x89\x88 12345.7 MB"},
    };
    for (const Case &c : cases) {
        mfstr s = mfstr_new(8);
        estimate_text_for(&s, c.bytes);
        EXPECT_STREQ(s.data, c.shown) << c.bytes;
        mfstr_free(&s);
    }
}

}  // namespace
