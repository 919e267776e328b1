// Odd media made with ffmpeg, taken through the real load, a drawn frame (layout, still, crop
// overlay) and the real export: audio without video, cover pictures, a picture track before the
// video, one frame, a variable frame rate, a rotated phone clip, 10-bit colour, 1 x 1 and
// 4096 x 2160 frames, and a clip longer than 100 hours with its time boxes.
#include <string>
#include <vector>

#include "app/commands/commands.h"
#include "app/commands/probe_parse.h"
#include "app/editor/draw.h"
#include "app/editor/export_screen.h"
#include "app/editor/interact.h"
#include "app/editor/load_video.h"
#include "app/editor/readouts.h"
#include "app/frame.h"
#include "app/startup.h"
#include "app/tasks/export.h"
#include "graphics/font.h"
#include "platform/input.h"
#include "state_fixture.h"
#include "window/window.h"

using namespace media_test;

namespace {

std::string root, prog, clips, outdir;
platform_window window;

// Every clip is made once for the whole program, all ffmpeg runs side by side.
const char *const CLIP_SCRIPT = R"(
set -e
f() { ffmpeg -v error -nostdin -y "$@"; }
f -f lavfi -i color=red:s=320x240 -frames:v 1 cover.jpg
f -f lavfi -i sine=d=1 audio.wav &
f -f lavfi -i sine=d=1 -i cover.jpg -map 0 -map 1 -c:a libmp3lame -c:v copy -disposition:v attached_pic -id3v2_version 3 cover.mp3 &
f -f lavfi -i sine=d=1 -attach cover.jpg -metadata:s:t mimetype=image/jpeg -c:a flac cover-audio.mkv &
f -f lavfi -i color=red:s=320x240:r=10:d=0.1 -f lavfi -i testsrc=s=64x48:r=10:d=1 -map 0 -map 1 -c:v:0 mjpeg -c:v:1 mpeg4 picture-first.mkv &
f -f lavfi -i testsrc=s=64x48:r=10:d=1 -attach cover.jpg -metadata:s:t mimetype=image/jpeg -c:v mpeg4 attached.mkv &
f -f lavfi -i testsrc=s=64x48:r=10:d=0.1 -c:v mpeg4 one-frame.mp4 &
f -f lavfi -i testsrc=s=64x48:r=30:d=2 -vf "select='lt(n,10)+not(mod(n,7))'" -fps_mode vfr -c:v mpeg4 vfr.mp4 &
f -f lavfi -i testsrc=s=64x36:r=10:d=1 -c:v mpeg4 flat.mp4 && f -i flat.mp4 -c copy -metadata:s:v:0 rotate=90 rotated.mp4 &
f -f lavfi -i testsrc=s=64x48:r=10:d=1 -c:v libx264 -pix_fmt yuv420p10le ten-bit.mp4 &
f -f lavfi -i testsrc=s=16x16:r=10:d=1 -vf scale=1:1 -c:v ffv1 one-pixel.mkv &
f -f lavfi -i testsrc=s=4096x2160:r=5:d=0.4 -c:v mpeg4 -q:v 31 huge.mp4 &
f -f lavfi -i testsrc=s=32x24:r=1:d=2 -vf "setpts=N*400000/TB" -fps_mode passthrough -c:v ffv1 long.mkv &
f -f lavfi -i testsrc=s=64x48:r=10:d=1 -c:v libx264 -f h264 raw.h264 &
printf 'not a video\n' > text.mp4
wait
)";

// Canvas size and delay of every frame of a GIF ("w h" and centiseconds, each).
std::vector<std::string> gif_frames(const std::string &path, int *total_cs = nullptr) {
    std::vector<std::string> frames;
    std::string out = sh_output("identify -format '%W %H %T\\n' 'gif:" + path + "' 2>&1");
    size_t at = 0;
    while (at < out.size()) {
        size_t end = out.find('\n', at);
        if (end == std::string::npos) end = out.size();
        if (end > at) {
            std::string line = out.substr(at, end - at);
            size_t last = line.rfind(' ');
            if (total_cs && last != std::string::npos) *total_cs += atoi(line.c_str() + last + 1);
            frames.push_back(line.substr(0, last));
        }
        at = end + 1;
    }
    return frames;
}

struct Media : testing::Test {
    static void SetUpTestSuite() {
        root = make_temp_dir();
        prog = root + "prog/";
        clips = root + "clips/";
        outdir = root + "out/";
        for (const std::string &d : {prog, clips, outdir}) mkdir(d.c_str(), 0755);
        write_file(clips + "make.sh", CLIP_SCRIPT);
        ASSERT_EQ(sh("cd '" + clips + "' && sh make.sh"), 0);
        ASSERT_EQ(font_load(&font, VZ_BUILD_DIR "/fonts/roboto-medium.ttf"), 1);
        ASSERT_EQ(font_load(&font_mono, VZ_BUILD_DIR "/fonts/sourcecodepro-semibold.otf"), 1);
        input_init();
    }
    static void TearDownTestSuite() {
        image_free(&thumb_image);
        font_free(&font);
        font_free(&font_mono);
        remove_tree(root);
    }
    void SetUp() override {
        init_state_in(prog);
        reset_choices();
        set_string(&output_path, outdir);
        win_w = 920;
        win_h = 740;
        build_screen();
        image_new(&window.frame_buffer, win_w, win_h);
        window.inner_w = win_w;
        window.inner_h = win_h;
        main_window = &window;
        refresh_ui = true;
    }
    void TearDown() override {
        main_window = nullptr;
        image_free(&window.frame_buffer);
        free_screen();
    }

    // One frame as the frame loop draws it once a still asked for is there: layout, the still, the editor.
    static void draw_frame() {
        frame_advance();
        thumb_finish();
        main_stuff();
    }

    // "1+2: Create gif" without a window to present the status screen on.
    static int export_gif() {
        main_window = nullptr;
        int r = save_video_gif(1, 1);
        main_window = &window;
        return r;
    }
};

// A file the editor cannot use: the load fails with exactly the given lines, and the video
// loaded before stays loaded with its texts as they were.
TEST_F(Media, FilesWithoutUsableVideoFailWithTheirLines) {
    ASSERT_EQ(load_video((clips + "one-frame.mp4").c_str()), 0);
    const std::string before_cmd = text_of(UI_NODE_ID_CMDDDDD1);
    const char *size_fps = "ERROR: Didn't get video size from the file info\n"
                           "ERROR: Didn't find FPS information (avg_frame_rate)\n"
                           "!!! Failed to get the required info for file\n";
    struct Case {
        const char *file;
        const char *lines;
    } cases[] = {
        {"audio.wav", size_fps},
        {"cover.mp3", size_fps},        // the cover is a motion-JPEG picture
        {"cover-audio.mkv", size_fps},  // the same as a Matroska attachment
        {"text.mp4", size_fps},
        // A bare H.264 stream has a size and a rate but no duration ("Duration: N/A").
        {"raw.h264", "!!! Failed to get the required info for file\n"},
    };
    for (const Case &c : cases) {
        std::string path = clips + c.file;
        int result = 0;
        std::string out = captured_stdout([&] { result = load_video(path.c_str()); });
        EXPECT_EQ(result, 1) << c.file;
        EXPECT_EQ(out, c.lines) << c.file;
        // The clip loaded before stays loaded, numbers and all.
        EXPECT_EQ(video.width, 64) << c.file;
        EXPECT_EQ(video.duration, 100) << c.file;
        EXPECT_NE(std::string(video.path.data).find("one-frame.mp4"), std::string::npos) << c.file;
        EXPECT_EQ(text_of(UI_NODE_ID_CMDDDDD1), before_cmd) << c.file;
        draw_frame();  // nothing to show must still draw
    }
    // A later good load replaces everything again.
    ASSERT_EQ(load_video((clips + "vfr.mp4").c_str()), 0);
    EXPECT_EQ(video.width, 64);
}

// Clips that load: probed values, a drawn frame with a still of the video's shape, and an
// export whose GIF has the final size and the clip's frames.
TEST_F(Media, OddClipsLoadDrawAndExport) {
    struct Case {
        const char *file;
        int32_t w, h;      // the frame as the export sees it
        int64_t duration;  // ms
        double fps;
        const char *gif;  // canvas of the GIF's frames with the 500 x 500 limit
        int min_frames, max_frames;
    } cases[] = {
        {"one-frame.mp4", 64, 48, 100, 10.0, "64 48", 1, 1},
        {"vfr.mp4", 64, 48, 1900, 170.0 / 19.0, "64 48", 2, 60},
        {"ten-bit.mp4", 64, 48, 1000, 10.0, "64 48", 10, 10},
        {"one-pixel.mkv", 1, 1, 1000, 10.0, "1 1", 10, 10},
        {"huge.mp4", 4096, 2160, 400, 5.0, "500 264", 2, 2},
        {"attached.mkv", 64, 48, 1000, 10.0, "64 48", 10, 10},
        // The phone holds the clip upright: ffmpeg turns the frames before any filter.
        {"rotated.mp4", 36, 64, 1000, 10.0, "36 64", 10, 10},
        // A one-frame motion-JPEG track comes first; the video is the second track.
        {"picture-first.mkv", 64, 48, 1000, 10.0, "64 48", 10, 10},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        std::string path = clips + c.file;
        ASSERT_EQ(load_video(path.c_str()), 0);
        EXPECT_EQ(video.width, c.w);
        EXPECT_EQ(video.height, c.h);
        EXPECT_EQ(video.duration, c.duration);
        EXPECT_NEAR(video.fps, c.fps, 1e-9);
        EXPECT_EQ(crop.w, c.w);
        EXPECT_EQ(crop.h, c.h);

        draw_frame();
        ASSERT_TRUE(thumb_image.pixels != nullptr);
        sui_node *preview = sui_find_node_by_id(&ui, UI_NODE_ID_VIDEOPRV);
        float inner_w = preview->w - preview->padding[SUI_LEFT] - preview->padding[SUI_RIGHT];
        float inner_h = preview->h - preview->padding[SUI_UP] - preview->padding[SUI_DOWN];
        EXPECT_LE(thumb_image.w, (int32_t)inner_w);
        EXPECT_LE(thumb_image.h, (int32_t)inner_h);
        // The still has the video's shape (within ffmpeg's rounding to whole pixels).
        EXPECT_NEAR((double)thumb_image.w / thumb_image.h, (double)c.w / c.h, 0.05 * c.w / c.h + 2.0 / thumb_image.h);
        // The still shows the video, not a red cover picture.
        uint32_t centre = thumb_image.pixels[(thumb_image.h / 2) * thumb_image.w + thumb_image.w / 2];
        if (c.w > 1) { EXPECT_NE(centre & 0xffffff, 0xfe0000u) << std::hex << centre; }

        std::string gif = outdir + path.substr(clips.size(), path.rfind('.') - clips.size()) + ".gif";
        std::string out;
        int r = 1;
        out = captured_stdout([&] { r = export_gif(); });
        EXPECT_EQ(r, 0) << out;
        EXPECT_NE(out.find("Saved " + gif + " ("), std::string::npos) << out;
        int total_cs = 0;
        std::vector<std::string> frames = gif_frames(gif, &total_cs);
        ASSERT_FALSE(frames.empty()) << out;
        EXPECT_EQ(frames[0], c.gif);
        EXPECT_GE((int)frames.size(), c.min_frames);
        EXPECT_LE((int)frames.size(), c.max_frames);
        // The GIF plays as long as the stretch it was made from (within a frame and 15 %).
        double played = total_cs * 10.0, wanted = (double)(end_time - start_time);
        EXPECT_NEAR(played, wanted, 0.15 * wanted + 1000.0 / c.fps) << frames.size() << " frames";
    }
}

// A clip of more than 100 hours: the time texts get three hour digits, the time boxes read and
// clamp them, the commands carry them, and a still beyond the last frame leaves the preview
// empty without harm.
TEST_F(Media, DurationAboveOneHundredHours) {
    ASSERT_EQ(load_video((clips + "long.mkv").c_str()), 0);
    const int64_t D = 111LL * 3600000 + 6 * 60000 + 41000;
    EXPECT_EQ(video.duration, D);
    EXPECT_EQ(text_of(UI_NODE_ID_TIMEENDD), "111:06:41.000");
    EXPECT_EQ(text_of(UI_NODE_ID_TIMEDURA), "111:06:41.000");
    EXPECT_NE(text_of(UI_NODE_ID_CMDDDDD1).find("  -t 111:06:41.000  "), std::string::npos);
    EXPECT_NE(text_of(UI_NODE_ID_SEEKTIME).find("00:00:00.000  /  111:06:41.000"), std::string::npos);

    struct Case {
        sui_node_id box;
        const char *typed;
        int64_t start, end;
    } cases[] = {
        {UI_NODE_ID_TIMESTRT, "100:00:00.5", 360000500, D},
        {UI_NODE_ID_TIMEENDD, "250:00:00", 360000500, D},  // clamped to the duration
        {UI_NODE_ID_TIMEENDD, "110:59:59.999", 360000500, 399599999},
        {UI_NODE_ID_TIMEDURA, "1:00:00", 360000500, 363600500},
        {UI_NODE_ID_TIMESTRT, "-3", 360000500, 363600500},    // no time: nothing changes
        {UI_NODE_ID_TIMESTRT, "99999:00:00", -1, 363600500},  // beyond 32 bits: kept in range
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed);
        sui_node *box = sui_find_node_by_id(&ui, c.box);
        ASSERT_NE(box, nullptr);
        ui_node_with_focus = box;
        ui_set_text_to_node(c.box, 1, c.typed);
        ui_modify_node_text(box);
        ui_node_with_focus = nullptr;
        EXPECT_GE(start_time, 0);
        EXPECT_LE(start_time, D);
        if (c.start >= 0) { EXPECT_EQ(start_time, c.start); }
        EXPECT_EQ(end_time, c.end);
        EXPECT_EQ(text_of(c.box), c.typed);  // the box being typed in keeps the typed text
    }
    start_time = 360000500;
    ui_update_time_inputs(1);
    ui_update_output_cmd(1);
    EXPECT_NE(text_of(UI_NODE_ID_CMDDDDD1).find("  -ss 100:00:00.500  "), std::string::npos);
    EXPECT_NE(text_of(UI_NODE_ID_TIMESTRT), "");

    // The last moment lies past the last frame: no still, an empty preview, the editor draws.
    seek_video(D);
    std::string out = captured_stdout([] { draw_frame(); });
    EXPECT_EQ(thumb_image.pixels, nullptr);
    EXPECT_NE(out.find("FAILED TO LOAD IMAGE DANGAR"), std::string::npos);
    seek_video(0);
    draw_frame();
    EXPECT_NE(thumb_image.pixels, nullptr);
}

}  // namespace

namespace {

// The program may live in a folder whose name holds pattern characters of the tools ("%" for
// ffmpeg's frame numbers, brackets and "*" for ImageMagick): the export still writes its frames
// and the GIF.
TEST_F(Media, ExportFromAProgramFolderWithPatternCharacters) {
    std::string odd = root + "prog 50% [1] *x $y/";
    ASSERT_EQ(mkdir(odd.c_str(), 0755), 0);
    init_state_in(odd);
    reset_choices();
    set_string(&output_path, outdir);
    ASSERT_EQ(load_video((clips + "ten-bit.mp4").c_str()), 0);
    set_string(&output_name, "from odd folder");
    ui_update_output_cmd(1);
    std::string out;
    int r = 1;
    keep_frames = true;  // to see where they were written
    out = captured_stdout([&] { r = export_gif(); });
    keep_frames = false;
    EXPECT_EQ(r, 0) << out;
    EXPECT_TRUE(file_exists(odd + "temp_frames/frame_0001.png")) << out;
    std::vector<std::string> frames = gif_frames(outdir + "from odd folder.gif");
    EXPECT_EQ(frames.size(), 10u) << out;
}

}  // namespace

namespace {

// Whatever is typed into any text box, the model stays within its bounds, the commands are
// rebuilt and a frame draws (the sanitizers watch every sum on the way).
TEST_F(Media, HostileTextInEveryBox) {
    ASSERT_EQ(load_video((clips + "ten-bit.mp4").c_str()), 0);
    draw_frame();
    const std::string long_digits(10000, '9');
    const char *values[] = {
        "",
        "-",
        "--5",
        "99999999999999999999999",
        "-2147483648",
        "2147483647",
        "4294967396",
        "1e9",
        "00:00:-1.-500",
        "::::",
        "999:99:99.9999",
        "596:31:23.648",
        "\xd9\xa1\xd9\xa2",
        "\xff\xfe\x80",
        "12abc34",
        " 7 ",
        long_digits.c_str(),
        "0",
        "50",
    };
    for (int32_t i = 0; i < ui.nodes.count; i++) {
        sui_node *box = sui_node_at(&ui, i);
        if (box->type != SUI_TYPE_TEXTINPUT || box->id == UI_NODE_ID_CMDDDDD1 || box->id == UI_NODE_ID_CMDDDDD2)
            continue;
        for (const char *v : values) {
            SCOPED_TRACE(std::string(v).substr(0, 30));
            ui_node_with_focus = box;
            ui_set_text_to_node(box->id, 1, v);
            ui_modify_node_text(box);
            ui_unfocus_node(box);
            ui_node_with_focus = nullptr;
            EXPECT_GE(start_time, 0);
            EXPECT_LE(start_time, video.duration);
            EXPECT_GE(end_time, 0);
            EXPECT_LE(end_time, 2 * video.duration);
            EXPECT_GE(crop.x, 0);
            EXPECT_GE(crop.y, 0);
            EXPECT_GE(crop.w, 0);
            EXPECT_GE(crop.h, 0);
            EXPECT_LE(crop.x + crop.w, video.width);
            EXPECT_LE(crop.y + crop.h, video.height);
            EXPECT_GE(output_size.w, 0);
            EXPECT_GE(output_size.h, 0);
            EXPECT_GE(output_fps, 0);
            EXPECT_LE(gif_alpha_fuzz_amount, 99);
            EXPECT_GE(anim_speed_modifier, 0.0);
            video_dimensions d = get_final_video_dimensions();
            EXPECT_GE(d.w, 0);
            EXPECT_GE(d.h, 0);
        }
    }
    draw_frame();
    EXPECT_NE(text_of(UI_NODE_ID_CMDDDDD1).find("ffmpeg"), std::string::npos);
}

}  // namespace
