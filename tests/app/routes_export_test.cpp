// Every output route end to end with the real tools: a two-second stretch of a small clip through
// both steps, and the written file read back for its format, size, frame count, total playing
// time, loop count and whether it decodes to the end. Also: a route whose program is missing
// fails with a clear line while the others still export.
#include "state_fixture.h"

#include <vector>

#include "app/commands/commands.h"
#include "app/commands/probe_parse.h"
#include "app/commands/routes.h"
#include "app/editor/export_screen.h"
#include "app/editor/load_video.h"
#include "app/editor/readouts.h"
#include "app/tasks/export.h"
#include "app/tasks/magick_policy.h"

using namespace media_test;

namespace {

uint32_t le16(const std::string &d, size_t p) { return (uint8_t)d[p] | (uint32_t)(uint8_t)d[p + 1] << 8; }
uint32_t le24(const std::string &d, size_t p) { return le16(d, p) | (uint32_t)(uint8_t)d[p + 2] << 16; }
uint32_t le32(const std::string &d, size_t p) { return le24(d, p) | (uint32_t)(uint8_t)d[p + 3] << 24; }
uint32_t be16(const std::string &d, size_t p) { return (uint32_t)(uint8_t)d[p] << 8 | (uint8_t)d[p + 1]; }
uint32_t be32(const std::string &d, size_t p) { return be16(d, p) << 16 | be16(d, p + 2); }

// What a file says about itself: its kind, canvas, frames, total playing time and plays
// (0 = forever; 1 = once).
struct animation {
    std::string kind;
    int w = 0, h = 0, frames = 0, plays = -1;
    double seconds = 0;
};

// Walks a GIF's blocks: the logical screen, each frame's Graphic Control delay, the NETSCAPE loop.
animation read_gif(const std::string &d) {
    animation a;
    if (d.size() < 13 || d.compare(0, 6, "GIF89a") != 0) return a;
    a.kind = "gif";
    a.w = (int)le16(d, 6), a.h = (int)le16(d, 8);
    size_t p = 13;
    if ((uint8_t)d[10] & 0x80) p += 3u << (((uint8_t)d[10] & 7) + 1);
    a.plays = 1;  // no NETSCAPE block: played once
    int hundredths = 0;
    auto skip_sub_blocks = [&](size_t q) {
        while (q < d.size() && (uint8_t)d[q] != 0) q += (uint8_t)d[q] + 1u;
        return q + 1;
    };
    while (p < d.size()) {
        uint8_t block = (uint8_t)d[p];
        if (block == 0x3B) return a;
        if (block == 0x21 && p + 2 < d.size()) {
            uint8_t label = (uint8_t)d[p + 1];
            if (label == 0xF9) hundredths += (int)le16(d, p + 4);
            if (label == 0xFF && d.compare(p + 3, 11, "NETSCAPE2.0") == 0) {
                uint32_t n = le16(d, p + 16);
                a.plays = n == 0 ? 0 : (int)n + 1;
            }
            p = skip_sub_blocks(p + 2);
        } else if (block == 0x2C && p + 10 < d.size()) {
            a.frames++;
            a.seconds = hundredths / 100.0;
            uint8_t packed = (uint8_t)d[p + 9];
            p += 10;
            if (packed & 0x80) p += 3u << ((packed & 7) + 1);
            p = skip_sub_blocks(p + 1);
        } else {
            break;
        }
    }
    a.kind = "broken gif";
    return a;
}

// RIFF chunks of an animated WebP: the canvas (VP8X), the loop count (ANIM), each frame (ANMF).
animation read_webp(const std::string &d) {
    animation a;
    if (d.size() < 12 || d.compare(0, 4, "RIFF") != 0 || d.compare(8, 4, "WEBP") != 0) return a;
    a.kind = "webp";
    uint32_t ms = 0;
    for (size_t p = 12; p + 8 <= d.size();) {
        std::string tag = d.substr(p, 4);
        uint32_t size = le32(d, p + 4);
        size_t body = p + 8;
        if (tag == "VP8X") a.w = (int)le24(d, body + 4) + 1, a.h = (int)le24(d, body + 7) + 1;
        if (tag == "ANIM") a.plays = (int)le16(d, body + 4);
        if (tag == "ANMF") a.frames++, ms += le24(d, body + 12);
        p = body + size + (size & 1);
    }
    a.seconds = ms / 1000.0;
    return a;
}

// PNG chunks of an APNG: IHDR's size, acTL's plays, each fcTL's delay.
animation read_apng(const std::string &d) {
    animation a;
    if (d.size() < 8 || d.compare(1, 3, "PNG") != 0) return a;
    a.kind = "png";
    for (size_t p = 8; p + 12 <= d.size();) {
        uint32_t size = be32(d, p);
        std::string tag = d.substr(p + 4, 4);
        size_t body = p + 8;
        if (tag == "IHDR") a.w = (int)be32(d, body), a.h = (int)be32(d, body + 4);
        if (tag == "acTL") a.kind = "apng", a.plays = (int)be32(d, body + 4);
        if (tag == "fcTL") {
            double num = be16(d, body + 20), den = be16(d, body + 22);
            a.frames++;
            a.seconds += num / (den == 0 ? 100 : den);
        }
        p = body + size + 4;
    }
    return a;
}

// A video through ffprobe: the container, the stream's size, the decoded frames and the length.
animation read_video(const std::string &path) {
    animation a;
    std::string out = sh_output("ffprobe -v error -count_frames -select_streams v:0 -show_entries "
                                "format=format_name,duration:stream=width,height,nb_read_frames,pix_fmt "
                                "-of default=noprint_wrappers=1 '" +
                                path + "'");
    auto value = [&](const std::string &key) {
        size_t p = out.find(key + "=");
        return p == std::string::npos ? std::string()
                                      : out.substr(p + key.size() + 1, out.find('\n', p) - p - key.size() - 1);
    };
    a.kind = value("format_name") + " " + value("pix_fmt");
    a.w = atoi(value("width").c_str()), a.h = atoi(value("height").c_str());
    a.frames = atoi(value("nb_read_frames").c_str());
    a.seconds = atof(value("duration").c_str());
    return a;
}

struct RoutesExportTest : testing::Test {
    std::string root, dir, out_dir;
    void SetUp() override {
        root = make_temp_dir();
        dir = root + "g w/";
        out_dir = root + "out put/";
        ASSERT_EQ(mkdir(dir.c_str(), 0755), 0);
        ASSERT_EQ(mkdir(out_dir.c_str(), 0755), 0);
        // The real tools beside the program: ffmpeg and ffprobe from the search path, gifski as
        // the build placed it beside the executable.
        for (const char *tool : {"ffmpeg", "ffprobe"})
            ASSERT_EQ(sh(std::string("ln -s \"$(command -v ") + tool + ")\" '" + dir + tool + "'"), 0);
        ASSERT_TRUE(file_exists(VZ_BUILD_DIR "/gifski")) << "the build puts gifski beside the executable";
        ASSERT_EQ(sh("ln -s '" VZ_BUILD_DIR "/gifski' '" + dir + "gifski'"), 0);
        // The program itself, which the parallel GIF route's command runs.
        ASSERT_EQ(sh("ln -s '" VZ_BUILD_DIR "/vodirudez' '" + dir + "vodirudez'"), 0);
        init_state_in(dir);
        reset_choices();
        set_string(&output_path, out_dir);
        build_screen();
        make_clip(root + "clip.mp4", "-f lavfi -i testsrc2=s=200x112:r=30:d=5 -pix_fmt yuv420p");
        std::string ignore = captured_stdout([&] { ASSERT_EQ(load_video((root + "clip.mp4").c_str()), 0); });
        start_time = 500, end_time = 2500;  // two seconds
        output_size = {101, 0};             // 101 x 57: odd sides
        set_string(&output_name, "clip");
    }
    void TearDown() override {
        free_screen();
        remove_tree(root);
    }
    int export_both(std::string *out) {
        int r = -1;
        ui_update_output_cmd(1);
        *out = captured_stdout([&] { r = save_video_gif(1, 1); });
        return r;
    }
};

TEST_F(RoutesExportTest, EveryRouteWritesAPlayableFileOfTheStretch) {
    struct Case {
        int32_t route;
        int32_t fps, loop;
        bool bounce;
        double speed;
        const char *kind;
        int w, h, frames, plays;  // plays -1: not a looping format
        double seconds;
    } cases[] = {
        // The ImageMagick route at a rate whose delay is whole hundredths.
        {ROUTE_GIF_MAGICK, 20, 0, false, 1.0, "gif", 101, 57, 40, 0, 2.0},
        {ROUTE_GIF_MAGICK, 20, 2, true, 1.0, "gif", 101, 57, 78, 2, 3.9},
        {ROUTE_GIF_FFMPEG, 15, 3, false, 1.0, "gif", 101, 57, 30, 3, 2.0},
        {ROUTE_GIF_FFMPEG, 15, 0, true, 1.0, "gif", 101, 57, 58, 0, 58 / 15.0},
        {ROUTE_GIF_GIFSKI, 15, 1, false, 1.0, "gif", 101, 57, 30, 1, 2.0},
        {ROUTE_GIF_GIFSKI, 15, 0, true, 1.0, "gif", 101, 57, 58, 0, 58 / 15.0},
        // Four seconds of the clip's 30 frames per second at 200 %: step 1 keeps every other
        // frame, and the 60 play at 30 per second.
        {ROUTE_GIF_GIFSKI, 0, 0, false, 2.0, "gif", 101, 57, 60, 0, 2.0},
        {ROUTE_GIF_FFMPEG, 0, 0, false, 2.0, "gif", 101, 57, 60, 0, 2.0},
        {ROUTE_WEBP, 15, 2, true, 1.0, "webp", 101, 57, 58, 2, 58 / 15.0},
        {ROUTE_APNG, 15, 3, false, 1.0, "apng", 101, 57, 30, 3, 2.0},
        {ROUTE_MP4, 15, 0, false, 1.0, "mov,mp4,m4a,3gp,3g2,mj2 yuv420p", 100, 56, 30, -1, 2.0},
        {ROUTE_WEBM, 15, 0, false, 1.0, "matroska,webm yuv420p", 101, 57, 30, -1, 2.0},
    };
    for (const Case &c : cases) {
        const route_info *info = route_info_of(c.route);
        std::string what = std::string(info->key) + (c.bounce ? " bounce" : "") + " at " + std::to_string(c.speed);
        output_route = c.route, output_fps = c.fps, output_loop = c.loop, output_bounce = c.bounce;
        anim_speed_modifier = c.speed;
        end_time = c.speed == 1.0 ? 2500 : 4500;
        std::string target = out_dir + "clip" + info->extension;
        std::string out;
        ASSERT_EQ(export_both(&out), 0) << what << "\n" << out << text_of(UI_NODE_ID_CMDDDDD2);
        EXPECT_NE(out.find("Saved " + target), std::string::npos) << what << "\n" << out;

        std::string bytes = read_file(target);
        animation a = c.route == ROUTE_WEBP   ? read_webp(bytes)
                      : c.route == ROUTE_APNG ? read_apng(bytes)
                      : info->loops           ? read_gif(bytes)
                                              : read_video(target);
        EXPECT_EQ(a.kind, c.kind) << what;
        EXPECT_EQ(a.w, c.w) << what;
        EXPECT_EQ(a.h, c.h) << what;
        EXPECT_EQ(a.frames, c.frames) << what;
        EXPECT_NEAR(a.seconds, c.seconds, c.seconds * 0.01) << what;
        if (c.plays >= 0) EXPECT_EQ(a.plays, c.plays) << what;

        // Decodes to the end: ffmpeg for everything it reads, ImageMagick for the animated WebP
        // (this ffmpeg has no reader for animated WebP).
        if (c.route == ROUTE_WEBP) {
            std::string pages =
                sh_output(std::string(cmd_magick_path.data) + " '" + target + "' -format '%w\\n' info: 2>&1");
            EXPECT_EQ(std::count(pages.begin(), pages.end(), '\n'), c.frames) << what << pages.substr(0, 300);
        } else {
            EXPECT_EQ(sh_output("ffmpeg -v error -i '" + target + "' -f null - 2>&1"), "") << what;
        }
        fs_delete_file(target.c_str());
    }
}

TEST_F(RoutesExportTest, AMissingGifskiFailsClearlyAndTheOtherRoutesStillWork) {
    remove((dir + "gifski").c_str());
    std::string saved_path = getenv("PATH") ? getenv("PATH") : "";
    setenv("PATH", "/usr/bin:/bin", 1);  // no gifski there
    find_external_tools();
    EXPECT_FALSE(gifski_found);
    output_route = ROUTE_GIF_GIFSKI;
    output_fps = 10;
    ui_update_output_cmd(1);
    EXPECT_EQ(text_of(UI_NODE_ID_OUTPTYLB), "File type: gifski is missing");
    std::string out;
    EXPECT_EQ(export_both(&out), 1);
    EXPECT_NE(out.find("Export step 2: Frames to gif failed: the command could not be started"), std::string::npos)
        << out;
    EXPECT_FALSE(file_exists(out_dir + "clip.gif"));

    output_route = ROUTE_GIF_FFMPEG;
    EXPECT_EQ(export_both(&out), 0) << out;
    EXPECT_EQ(read_gif(read_file(out_dir + "clip.gif")).frames, 20);
    // The GIF is there now, and the editor says so beside the name.
    EXPECT_EQ(text_of(UI_NODE_ID_OUTPEXTN), ".gif");
    EXPECT_EQ(text_of(UI_NODE_ID_OUTPNMLB), "Filename (exists)");
    setenv("PATH", saved_path.c_str(), 1);
}

}  // namespace
