// Captions: the escaping of hostile texts for ffmpeg's filter syntax, as a table; each text drawn
// by a real step 1 and compared, pixel for pixel, with the same line drawn from a text file (no
// escaping at all), and with the frame without a caption; the still showing the caption too; no
// caption leaving every command as it was; colours and sizes.
#include "state_fixture.h"

#include <vector>

#include "app/commands/caption.h"
#include "app/commands/commands.h"
#include "app/commands/preview.h"
#include "app/editor/export_screen.h"
#include "app/editor/load_video.h"
#include "app/editor/readouts.h"
#include "foundation/cmdline.h"

using namespace media_test;

namespace {

std::string escaped(const std::string &text) {
    mfstr s = mfstr_new(64);
    filter_value_escape_append(&s, text.data(), (int32_t)text.size());
    std::string r = s.data;
    mfstr_free(&s);
    return r;
}

std::string frames_command() {
    mfstr s = {};
    build_frames_command(&s);
    std::string r = s.data;
    mfstr_free(&s);
    return r;
}

// The pixels of an image file as ffmpeg decodes them (RGB, 8 bits).
std::string pixels(const std::string &path) {
    return sh_output("ffmpeg -v error -i '" + path + "' -f rawvideo -pix_fmt rgb24 - 2>/dev/null");
}

// How many of the first `rows` rows' bytes differ between two RGB pictures `w` wide.
size_t differing_in_rows(const std::string &a, const std::string &b, int w, int from_row, int rows) {
    size_t n = 0;
    for (size_t i = (size_t)from_row * w * 3; i < (size_t)(from_row + rows) * w * 3 && i < a.size() && i < b.size();
         i++)
        n += a[i] != b[i];
    return n;
}

TEST(CaptionEscape, HostileTextsAsOneOptionValueInAFilterGraph) {
    struct Case {
        const char *text, *want;
    } cases[] = {
        {"plain words", "plain words"},
        {"a:b", "a\\\\:b"},
        {"it's", "it\\\\\\'s"},
        {"back\\slash", "back\\\\\\\\slash"},
        {"100% sure %{pts}", "100% sure %{pts}"},
        {"a,b;c[d]e", "a\\,b\\;c\\[d\\]e"},
        {"''", "\\\\\\'\\\\\\'"},
        {"C:/Fonts/x.ttf", "C\\\\:/Fonts/x.ttf"},
        {"Caf\xC3\xA9 \xC3\xBC \xE6\x97\xA5\xE6\x9C\xAC", "Caf\xC3\xA9 \xC3\xBC \xE6\x97\xA5\xE6\x9C\xAC"},
    };
    for (const Case &c : cases) EXPECT_EQ(escaped(c.text), c.want) << c.text;
}

TEST(CaptionColour, FormsFfmpegReads) {
    struct Case {
        const char *text;
        bool valid;
    } cases[] = {
        {"white", true},    {"Yellow", true}, {"#ffcc00", true},  {"0xFFCC0080", true}, {"white@0.5", true},
        {"black@1", true},  {"#fc0", false},  {"whit", false},    {"white@2", false},   {"white@", false},
        {"red:x=1", false}, {"", false},      {"#gggggg", false}, {"0x12345", false},   {"none", false},
    };
    for (const Case &c : cases) EXPECT_EQ(caption_colour_valid(c.text, (int32_t)strlen(c.text)), c.valid) << c.text;
    // Every name the check knows is one ffmpeg reads.
    std::string names;
    for (int i = 0; CAPTION_COLOUR_NAMES[i]; i++) {
        std::string cmd = std::string("ffmpeg -v error -f lavfi -i color=c=") + CAPTION_COLOUR_NAMES[i] +
                          ":s=8x8:d=0.1 -frames:v 1 -f null - 2>&1";
        EXPECT_EQ(sh_output(cmd), "") << CAPTION_COLOUR_NAMES[i];
    }
}

struct CaptionTest : WorkedExampleFixture {};

TEST_F(CaptionTest, NoCaptionKeepsTheWorkedExamplesAndABlankOneAddsNothing) {
    example_a();
    std::string before = frames_command();
    set_string(&captions[CAPTION_TOP].text, "  \n \t\r\n");
    EXPECT_FALSE(captions_present());
    EXPECT_EQ(frames_command(), before);
    set_string(&captions[CAPTION_BOTTOM].text, "Hi");
    EXPECT_TRUE(captions_present());
    std::string with = frames_command();
    std::string font = dir + "fonts/roboto-medium.ttf";
    // 500 x 281: 8 % is 22 px, the border 2, the margin 11; one line of 26 ends 11 above the bottom.
    EXPECT_EQ(with, std::string(cmd_ffmpeg_path.data) +
                        "  -ss 00:00:05.000  -i \"D:/clips/beach.mp4\"  -t 00:00:03.500"
                        "  -filter:v \"scale=500:281,drawtext=fontfile=" +
                        font +
                        ":expansion=none:text=Hi:fontsize=22:fontcolor=white:borderw=2:bordercolor=black"
                        ":x=(w-text_w)/2:y=244\"  -y \"" +
                        dir + "temp_frames/frame_%04d.png\"")
        << with;
    // Lines: one drawtext each, the top caption's from the top; a colour that is no colour gives
    // the start value, an outline of "none" none at all.
    set_string(&captions[CAPTION_BOTTOM].text, "");
    set_string(&captions[CAPTION_TOP].text, "one\r\ntwo\n");
    set_string(&captions[CAPTION_TOP].colour, "not a colour");
    set_string(&captions[CAPTION_TOP].outline, "none");
    captions[CAPTION_TOP].size_percent = 10;
    mfstr chain = mfstr_new(64);
    add_caption_filters(&chain, 500, 281);
    std::string f = chain.data;
    mfstr_free(&chain);
    EXPECT_EQ(f, ",drawtext=fontfile=" + font +
                     ":expansion=none:text=one:fontsize=28:fontcolor=white:x=(w-text_w)/2:y=11"
                     ",drawtext=fontfile=" +
                     font + ":expansion=none:text=two:fontsize=28:fontcolor=white:x=(w-text_w)/2:y=45");
}

// A small clip loaded for real, and step 1 run as the export runs it.
struct CaptionExportTest : testing::Test {
    std::string root, dir;
    void SetUp() override {
        root = make_temp_dir();
        dir = root + "g w/";
        ASSERT_EQ(mkdir(dir.c_str(), 0755), 0);
        ASSERT_EQ(mkdir((dir + "fonts").c_str(), 0755), 0);
        ASSERT_EQ(sh("ln -s '" VZ_BUILD_DIR "/fonts/roboto-medium.ttf' '" + dir + "fonts/roboto-medium.ttf'"), 0);
        init_state_in(dir);
        reset_choices();
        build_screen();
        make_clip(root + "clip.mkv", "-f lavfi -i color=c=0x336699:s=240x136:r=10:d=1 -c:v ffv1");
        std::string ignore = captured_stdout([&] { ASSERT_EQ(load_video((root + "clip.mkv").c_str()), 0); });
        end_time = 300;
        output_size = {0, 0};
    }
    void TearDown() override {
        free_screen();
        remove_tree(root);
    }
    // Step 1 as the export runs it; the first frame's pixels.
    std::string first_frame() {
        ui_update_output_cmd(1);
        int r = -1;
        std::string out = captured_stdout([&] { r = save_video_gif(1, 0); });
        EXPECT_EQ(r, 0) << out << text_of(UI_NODE_ID_CMDDDDD1);
        return pixels(std::string(frames_path.data) + "frame_0001.png");
    }
};

TEST_F(CaptionExportTest, EveryHostileTextIsDrawnAsItIs) {
    std::string plain = first_frame();
    ASSERT_EQ(plain.size(), 240u * 136 * 3);
    const char *texts[] = {"it's: 100% \\o/ %{pts}", "a,b;c[d]e='x'",
                           "\\\\''::", "Caf\xC3\xA9 \xC3\xBC \xE6\x97\xA5\xE6\x9C\xAC"};
    for (const char *text : texts) {
        set_string(&captions[CAPTION_TOP].text, text);
        std::string drawn = first_frame();
        ASSERT_EQ(drawn.size(), plain.size()) << text;
        // 8 % of 136 is 11 px from y = 5: the rows there change, the rows below stay.
        EXPECT_GT(differing_in_rows(drawn, plain, 240, 0, 20), 50u) << text;
        EXPECT_EQ(differing_in_rows(drawn, plain, 240, 30, 100), 0u) << text;

        // The same line drawn from a text file, which ffmpeg reads without any escaping.
        write_file(root + "line.txt", text);
        write_file(root + "graph.txt", "scale=240:136,drawtext=fontfile=" VZ_BUILD_DIR
                                       "/fonts/roboto-medium.ttf:expansion=none:"
                                       "textfile=" +
                                           root +
                                           "line.txt:fontsize=11:fontcolor=white:borderw=1:"
                                           "bordercolor=black:x=(w-text_w)/2:y=5");
        ASSERT_EQ(sh("ffmpeg -v error -i '" + root + "clip.mkv' -frames:v 1 -filter_script:v '" + root +
                     "graph.txt' -y '" + root + "reference.png'"),
                  0);
        EXPECT_EQ(drawn == pixels(root + "reference.png"), true) << text;
    }
}

TEST_F(CaptionExportTest, TheStillShowsTheCaptionWhereTheExportDrawsIt) {
    crop = {40, 20, 160, 96};
    output_size = {80, 0};  // the frames are 80 x 48
    set_string(&captions[CAPTION_BOTTOM].text, "Bottom's line");
    mfstr c = mfstr_new(300);
    build_thumb_command(&c, 240, 136);
    std::string still = c.data;
    mfstr_free(&c);
    // The crop's part at the output's size, captioned as in step 1, laid back over the frame.
    mfstr chain = mfstr_new(64);
    add_caption_filters(&chain, 80, 48);
    std::string caption = chain.data;
    mfstr_free(&chain);
    std::string piece = "split[whole][part];[part]crop=160:96:40:20,scale=80:48" + caption +
                        ",scale=160:96[captioned];[whole][captioned]overlay=40:20,scale=w=240:h=136";
    mfstr quoted = mfstr_new(64);
    cmdline_add_quoted(&quoted, piece.data(), (int32_t)piece.size());
    std::string want = std::string(quoted.data);
    mfstr_free(&quoted);
    EXPECT_NE(still.find(want.substr(0, want.size() - 1)), std::string::npos) << still;

    mfarr args = cmdline_split_new(still.c_str(), -1);
    ASSERT_GT(args.count, 0);
    cmdline_args_free(&args);
    ASSERT_EQ(sh(still + " -v error"), 0) << still;
    std::string with = pixels(thumb_path.data);
    set_string(&captions[CAPTION_BOTTOM].text, "");
    mfstr plain_cmd = mfstr_new(300);
    build_thumb_command(&plain_cmd, 240, 136);
    ASSERT_EQ(sh(std::string(plain_cmd.data) + " -v error"), 0);
    mfstr_free(&plain_cmd);
    std::string without = pixels(thumb_path.data);
    ASSERT_EQ(with.size(), without.size());
    // The caption sits at the bottom of the crop (rows 20 .. 116 of the frame), nothing outside it.
    EXPECT_GT(differing_in_rows(with, without, 240, 90, 26), 50u);
    EXPECT_EQ(differing_in_rows(with, without, 240, 0, 18), 0u);
}

// Play streams the frames with the captions as the still shows them: the same filters on the
// crop's part, the same pixels as the still at the stretch's start, and without a caption the
// command and the frames of before.
TEST_F(CaptionExportTest, PlayDrawsTheCaptionsAsTheStillShowsThem) {
    crop = {40, 20, 160, 96};
    output_size = {80, 0};
    start_time = seek_time = 0;
    auto play_frame = [&](std::string *command) {
        mfstr c = mfstr_new(300);
        build_playback_command(&c, 240, 136);
        *command = c.data;
        mfstr_free(&c);
        std::string bgra = sh_output(*command + " 2>/dev/null");
        EXPECT_GE(bgra.size(), 240u * 136 * 4) << *command;
        std::string rgb;
        for (size_t i = 0; i + 3 < bgra.size() && i < 240u * 136 * 4; i += 4)
            rgb += {bgra[i + 2], bgra[i + 1], bgra[i]};
        return rgb;
    };
    std::string plain_command;
    std::string plain = play_frame(&plain_command);
    EXPECT_EQ(plain_command.find("split"), std::string::npos) << plain_command;

    set_string(&captions[CAPTION_BOTTOM].text, "Bottom's line");
    std::string command;
    std::string played = play_frame(&command);
    mfstr chain = mfstr_new(64);
    add_caption_filters(&chain, 80, 48);
    std::string piece = "split[whole][part];[part]crop=160:96:40:20,scale=80:48" + std::string(chain.data) +
                        ",scale=160:96[captioned];[whole][captioned]overlay=40:20,scale=240:136";
    mfstr_free(&chain);
    mfstr quoted = mfstr_new(64);
    cmdline_add_quoted(&quoted, piece.data(), (int32_t)piece.size());
    EXPECT_NE(command.find(std::string(" -vf ") + quoted.data + " -f rawvideo"), std::string::npos) << command;
    mfstr_free(&quoted);

    mfstr still = mfstr_new(300);
    build_thumb_command(&still, 240, 136);
    ASSERT_EQ(sh(std::string(still.data) + " -v error"), 0) << still.data;
    mfstr_free(&still);
    std::string shown = pixels(thumb_path.data);
    ASSERT_EQ(played.size(), shown.size());
    int most = 0;
    for (size_t i = 0; i < played.size(); i++)
        most = std::max(most, abs((unsigned char)played[i] - (unsigned char)shown[i]));
    EXPECT_LE(most, 3) << "Play's first frame is the still";
    EXPECT_GT(differing_in_rows(played, plain, 240, 90, 26), 50u);
    EXPECT_EQ(differing_in_rows(played, plain, 240, 0, 18), 0u);
}

}  // namespace
