// Video probing against the real ffprobe on clips made with lavfi, and the parsers on captured
// probe output.
#include "state_fixture.h"

#include "app/commands/commands.h"
#include "app/commands/probe_parse.h"
#include "app/editor/load_video.h"
#include "app/editor/readouts.h"

using namespace media_test;

namespace {

std::string clips;  // folder of the generated clips, shared by the suite
// The name holds both kinds of quote, spaces and a two-byte UTF-8 letter. The space after \xBC
// ends the hex escape; without it the "c" of "clip" would be read as one more hex digit.
const char *odd_name = "a \"q\" 'b' \xC3\xBC clip.mp4";

// The clips are encoded once for the suite and only read by the tests, while the editor state and
// the screen are set up anew around each test.
struct ProbeTest : testing::Test {
    // Order matters here: rotated.mp4 is copied from flat.mp4, and the plain copies further down
    // are taken from typical.mp4, so both sources must be made first.
    static void SetUpTestSuite() {
        clips = make_temp_dir("clips");
        make_clip(clips + "typical.mp4", "-f lavfi -i testsrc=s=160x90:r=30:d=1 -c:v mpeg4");
        make_clip(clips + "ntsc.mp4", "-f lavfi -i testsrc=s=64x36:r=30000/1001:d=1 -c:v mpeg4");
        make_clip(clips + "portrait.mp4", "-f lavfi -i testsrc=s=90x160:r=25:d=1 -c:v mpeg4");
        // One second of sound with a single red picture marked as attached cover art. The file has
        // a duration and a video stream but nothing to play, so FailedLoadsKeepTheScreen expects
        // it to be refused.
        make_clip(clips + "cover.mp3", "-f lavfi -i sine=d=1 -f lavfi -i color=red:s=32x32:d=0.04 "
                                       "-map 0 -map 1 -c:a libmp3lame -c:v mjpeg -disposition:v attached_pic");
        // "-map 1 -map 0" writes the red mjpeg picture as video stream 0 and the real clip as
        // video stream 1, which is why StreamsAndRates expects "-map 0:v:1" for this file.
        make_clip(clips + "cover_first.mkv",
                  "-f lavfi -i testsrc=s=160x90:r=30:d=1 -f lavfi -i color=red:s=32x32:r=1:d=1 "
                  "-map 1 -map 0 -c:v:0 mjpeg -c:v:1 mpeg4");
        make_clip(clips + "flat.mp4", "-f lavfi -i testsrc=s=64x36:r=10:d=1 -c:v mpeg4");
        // A stream copy leaves the coded picture at 64 x 36 and adds only the rotation, so the
        // swapped 36 x 64 expected after loading has to come from reading that rotation.
        make_clip(clips + "rotated.mp4", "-i '" + clips + "flat.mp4' -c copy -metadata:s:v:0 rotate=90");
        // Of the 60 source frames, select keeps 0 to 9 and then each multiple of 7 from 14 to 56:
        // 17 frames. The last one ends at 57/30 = 1.9 s, so the average rate is 17 / 1.9 = 8.947
        // frames a second, the figure StreamsAndRates looks for.
        make_clip(clips + "vfr.mp4", "-f lavfi -i testsrc=s=64x48:r=30:d=2 -vf \"select='lt(n,10)+not(mod(n,7))'\" "
                                     "-fps_mode vfr -c:v mpeg4");
        write_file(clips + "notes.txt", "just some words\n");
        // These copies differ from typical.mp4 in name alone. They feed the Names test: nothing
        // before the dot, two dots, no dot, and a dot only in the folder's name.
        sh("cp '" + clips + "typical.mp4' '" + clips + ".mp4'");
        sh("cp '" + clips + "typical.mp4' '" + clips + "a.b.mp4'");
        sh("cp '" + clips + "typical.mp4' '" + clips + "noext'");
        sh("mkdir '" + clips + "dir.d' && cp '" + clips + "typical.mp4' '" + clips + "dir.d/clip'");
        std::string odd = clips + odd_name;
        // The name contains single quotes, so the shell argument is wrapped in double quotes with
        // the inner ones escaped. The assertion after it proves that the shell arrived at the same
        // name as odd_name.
        sh("cp '" + clips + "typical.mp4' " + "\"" + clips + "a \\\"q\\\" 'b' \xC3\xBC clip.mp4\"");
        ASSERT_TRUE(file_exists(odd));
    }
    // Cuts the path before "/clips/" so that the temporary folder around the clips goes too, not
    // just the clips folder itself.
    static void TearDownTestSuite() { remove_tree(clips.substr(0, clips.find("/clips/"))); }

    void SetUp() override {
        init_state_in(clips);
        reset_choices();
        build_screen();
    }
    void TearDown() override { free_screen(); }

    // Gives load_video's result, 0 for a loaded clip and 1 for a refused one. What it prints is
    // captured even when the caller passes no string for it.
    int load(const std::string &path, std::string *out = nullptr) {
        int r = 0;
        std::string o = captured_stdout([&] { r = load_video(path.c_str()); });
        if (out) *out = o;
        return r;
    }
};

TEST_F(ProbeTest, TypicalClipResetsTheEditor) {
    output_fps = 12;  // kept across loads, like the other user settings
    output_size = {300, 300};
    // The times and the crop are set to values a fresh load must not leave behind, so the zeros
    // and the full 160 x 90 crop expected below can only come from the load.
    start_time = 400, seek_time = 300;
    crop = {1, 2, 3, 4};
    std::string path = clips + "typical.mp4";
    ASSERT_EQ(load(path), 0);
    EXPECT_EQ(video.duration, 1000);
    EXPECT_EQ(video.width, 160);
    EXPECT_EQ(video.height, 90);
    EXPECT_DOUBLE_EQ(video.fps, 30.0);
    EXPECT_EQ(crop.x, 0);
    EXPECT_EQ(crop.y, 0);
    EXPECT_EQ(crop.w, 160);
    EXPECT_EQ(crop.h, 90);
    EXPECT_EQ(start_time, 0);
    EXPECT_EQ(end_time, 1000);
    EXPECT_EQ(seek_time, 0);
    EXPECT_TRUE(get_new_thumb);
    EXPECT_EQ(output_fps, 12);
    EXPECT_EQ(output_size.w, 300);
    EXPECT_STREQ(video.path.data, path.c_str());
    EXPECT_STREQ(video.name.data, "typical");
    EXPECT_STREQ(output_name.data, "typical");

    EXPECT_EQ(text_of(UI_NODE_ID_SRCHPATH), path);
    EXPECT_EQ(text_of(UI_NODE_ID_FPSOUTTT), "12");
    EXPECT_EQ(text_of(UI_NODE_ID_FPSINNNN), "(30.00000)");
    EXPECT_EQ(text_of(UI_NODE_ID_OUTPNAME), "typical");
    // The seek readout pairs the position with the clip's length, so a fresh load shows zero
    // against one second.
    EXPECT_EQ(text_of(UI_NODE_ID_SEEKTIME), "00:00:00.000  /  00:00:01.000");
    EXPECT_EQ(text_of(UI_NODE_ID_TIMEENDD), "00:00:01.000");
    EXPECT_EQ(text_of(UI_NODE_ID_TIMEDURA), "00:00:01.000");
    EXPECT_EQ(text_of(UI_NODE_ID_CROPSIZW), "160");
    EXPECT_EQ(text_of(UI_NODE_ID_CROPOFFR), "0");
    EXPECT_EQ(text_of(UI_NODE_ID_CROPSIZE), "Cropped from\n160 x 90 -> 160 x 90");
    // The 300 x 300 output size is an upper bound: a 160 x 90 picture already fits and is not
    // scaled up.
    EXPECT_EQ(text_of(UI_NODE_ID_FINLSIZE), "Final size: 160 x 90\nPlays at 12 fps");
    // One string serves both commands. Each builder replaces what the string held, otherwise the
    // second comparison with the screen would fail.
    mfstr s = {};
    build_frames_command(&s);
    EXPECT_EQ(text_of(UI_NODE_ID_CMDDDDD1), s.data);
    EXPECT_NE(std::string(s.data).find("  -t 00:00:01.000  -filter:v fps=12,scale=160:90  "), std::string::npos)
        << s.data;
    build_gif_command(&s);
    EXPECT_EQ(text_of(UI_NODE_ID_CMDDDDD2), s.data);
    mfstr_free(&s);
}

TEST_F(ProbeTest, StreamsAndRates) {
    // in_frames_command is a fragment to be found in the frames command. Where it starts with a
    // quote, that quote closes the input path, so "\"  -t " also proves that no -map stands
    // between the input and the duration. The rate texts are cut after five decimals, not rounded:
    // 30000/1001 = 29.970029... shows as 29.97002, and 17/1.9 = 8.947368... as 8.94736.
    struct Case {
        const char *file;
        int32_t w, h;
        const char *rate_text;
        int32_t stream;
        bool variable;
        const char *in_frames_command;
    } cases[] = {
        {"ntsc.mp4", 64, 36, "(29.97002)", 0, 0, "\"  -t "},
        {"portrait.mp4", 90, 160, "(25.00000)", 0, 0, "\"  -t "},
        // The cover picture stream is passed over, and ffmpeg is told which stream to read.
        {"cover_first.mkv", 160, 90, "(30.00000)", 1, 0, "\"  -map 0:v:1  -t "},
        // Shown upright: ffmpeg turns the frames before any filter, so the sides swap.
        {"rotated.mp4", 36, 64, "(10.00000)", 0, 0, "  -filter:v scale=36:64  "},
        {"vfr.mp4", 64, 48, "(8.94736)", 0, 1, "  -filter:v fps=9,scale=64:48  "},
    };
    // The clips are loaded one after another into the same state, so a value left over from the
    // clip before would show: rotated.mp4 must bring the stream index back to 0 after
    // cover_first.mkv set it to 1. Only the variable rate clip gets an fps filter here, with 8.947
    // rounded to 9.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        ASSERT_EQ(load(clips + c.file), 0);
        EXPECT_EQ(video.width, c.w);
        EXPECT_EQ(video.height, c.h);
        EXPECT_EQ(crop.w, c.w);
        EXPECT_EQ(crop.h, c.h);
        // A lower bound only, since the clips do not all last exactly one second; vfr.mp4 runs for
        // about 1.9 s.
        EXPECT_GE(video.duration, 960);
        EXPECT_EQ(text_of(UI_NODE_ID_FPSINNNN), c.rate_text);
        EXPECT_EQ(video.stream_index, c.stream);
        EXPECT_EQ(video.variable_rate, c.variable);
        EXPECT_NE(text_of(UI_NODE_ID_CMDDDDD1).find(c.in_frames_command), std::string::npos)
            << text_of(UI_NODE_ID_CMDDDDD1);
    }
    // The readout carries five decimals, so the exact fraction is checked on the stored number
    // instead.
    ASSERT_EQ(load(clips + "ntsc.mp4"), 0);
    EXPECT_DOUBLE_EQ(video.fps, 30000.0 / 1001.0);
}

// An ffprobe that cannot be started is named, with where the program looked, as the reason on
// screen (stdout is invisible to a windowed program on Windows), and the clip stays unloaded.
TEST_F(ProbeTest, AMissingProbeToolIsNamedWithWhereItWasLookedFor) {
    // A bare tool name is reported as searched for beside the program and on PATH, while one with
    // a folder is reported at that one place. The quotes in the second row belong to the setting,
    // needed for the space in the path, and the message shows the path without them.
    struct {
        const char *tool;
        std::string refusal;
    } table[] = {
        {"vz-no-ffprobe", "vz-no-ffprobe was not found beside vodirudez or on PATH"},
        {"\"/vz nowhere/ffprobe\"", "ffprobe was not found at /vz nowhere/ffprobe"},
    };
    for (const auto &row : table) {
        SCOPED_TRACE(row.tool);
        set_string(&cmd_ffprobe_path, row.tool);
        EXPECT_EQ(load(clips + "typical.mp4"), 1);
        EXPECT_EQ(std::string(load_video_refusal()), row.refusal);
    }
}

// A refusal must leave the clip, its choices, its names and the command on screen as they were,
// and report itself through both stdout and load_video_refusal().
TEST_F(ProbeTest, FailedLoadsKeepTheScreen) {
    std::string good = clips + "typical.mp4";
    ASSERT_EQ(load(good), 0);
    std::string cmd1 = text_of(UI_NODE_ID_CMDDDDD1);

    // Both files fail on size and on rate: notes.txt has no streams at all, and the only video
    // stream of cover.mp3 is a cover picture, which the stream scan passes over.
    struct Case {
        const char *file;
        const char *expected_stdout;
    } cases[] = {
        {"cover.mp3", "ERROR: Didn't get video size from the file info\n"
                      "ERROR: Didn't find FPS information (avg_frame_rate)\n"
                      "!!! Failed to get the required info for file\n"},
        {"notes.txt", "ERROR: Didn't get video size from the file info\n"
                      "ERROR: Didn't find FPS information (avg_frame_rate)\n"
                      "!!! Failed to get the required info for file\n"},
    };
    // The loaded clip's choices, which a refused file must leave alone.
    start_time = 200, end_time = 800, seek_time = 500;
    crop = {10, 5, 100, 60};
    // The times and the crop were assigned directly, so the command text has to be rebuilt before
    // it is taken as the reference for the comparisons in the loop.
    ui_update_output_cmd(1);
    cmd1 = text_of(UI_NODE_ID_CMDDDDD1);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        std::string out;
        // The good load had set this flag. It is cleared so that the check further down shows a
        // refused file does not ask for a new still.
        get_new_thumb = 0;
        EXPECT_EQ(load(clips + c.file, &out), 1);
        EXPECT_EQ(out, c.expected_stdout);
        EXPECT_EQ(std::string(video.path.data), good);
        EXPECT_EQ(video.width, 160);
        EXPECT_EQ(video.height, 90);
        EXPECT_EQ(video.duration, 1000);
        EXPECT_EQ(video.fps, 30);
        EXPECT_EQ(crop.x, 10);
        EXPECT_EQ(crop.w, 100);
        EXPECT_EQ(start_time, 200);
        EXPECT_EQ(end_time, 800);
        EXPECT_EQ(seek_time, 500);
        EXPECT_FALSE(get_new_thumb);
        EXPECT_STREQ(load_video_refusal(),
                     "That file is not a video this tool can read (no duration, size or frame rate)");
        EXPECT_STREQ(video.name.data, "typical");
        EXPECT_STREQ(output_name.data, "typical");
        EXPECT_EQ(text_of(UI_NODE_ID_SRCHPATH), good);
        EXPECT_EQ(text_of(UI_NODE_ID_CMDDDDD1), cmd1);
    }
}

TEST_F(ProbeTest, MissingFileOrFolderChangesNothing) {
    std::string good = clips + "typical.mp4";
    ASSERT_EQ(load(good), 0);
    EXPECT_STREQ(load_video_refusal(), "");
    // A folder is answered like a missing path, with the same message, although dir.d exists on
    // disk.
    for (std::string path : {clips + "missing.mp4", clips + "dir.d"}) {
        std::string out;
        EXPECT_EQ(load(path, &out), 1);
        EXPECT_EQ(out, "File doesn't exist! (" + path + ")\n");
        EXPECT_EQ(std::string(video.path.data), good);
        EXPECT_EQ(video.width, 160);
        EXPECT_EQ(end_time, 1000);
        EXPECT_STREQ(load_video_refusal(), "That file does not exist");
    }
    // Two files dropped at once, both videos: neither is taken.
    std::string out;
    // Two dropped files arrive as one string with a line end between them. Both clips exist and
    // would load alone, so the refusal is about their number and not about the files.
    EXPECT_EQ(load(clips + "ntsc.mp4\n" + clips + "portrait.mp4", &out), 1);
    EXPECT_EQ(out, "Drop one video at a time\n");
    EXPECT_EQ(std::string(video.path.data), good);
    EXPECT_STREQ(load_video_refusal(), "Drop one video at a time");
}

// The basic file information and the stream list come from two separate ffprobe runs. The second
// is tried even when the first could not start, so both commands are named in the output, followed
// by the errors for the details that were never found.
TEST_F(ProbeTest, ProbeThatCannotStart) {
    set_string(&cmd_ffprobe_path, "/nonexistent/ffprobe");
    std::string out;
    std::string path = clips + "typical.mp4";
    EXPECT_EQ(load(path, &out), 1);
    std::string q = "\"" + path + "\"";
    EXPECT_NE(out.find("Failed to ffprobe! (/nonexistent/ffprobe -hide_banner -i " + q + ")\n"), std::string::npos)
        << out;
    EXPECT_NE(
        out.find("Failed to ffprobe! (/nonexistent/ffprobe -hide_banner -v quiet -select_streams v -show_streams -i " +
                 q + ")\n"),
        std::string::npos)
        << out;
    EXPECT_NE(
        out.find("ERROR: Didn't find FPS information (avg_frame_rate)\n!!! Failed to get the required info for file\n"),
        std::string::npos)
        << out;
}

TEST_F(ProbeTest, Names) {
    // name is the clip's title and output the suggested name for the written file. They differ
    // only when nothing stands before the dot: ".mp4" becomes "Unnamed" for the one and "Output"
    // for the other.
    struct Case {
        std::string file, name, output;
    } cases[] = {
        {"typical.mp4", "typical", "typical"},
        {".mp4", "Unnamed", "Output"},
        {"a.b.mp4", "a.b", "a.b"},
        {"noext", "noext", "noext"},     // no "." at all: the whole file name
        {"dir.d/clip", "clip", "clip"},  // the last "." lies in a folder name
        {odd_name, "a \"q\" 'b' \xC3\xBC clip", "a \"q\" 'b' \xC3\xBC clip"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        ASSERT_EQ(load(clips + c.file), 0);
        EXPECT_EQ(std::string(video.name.data), c.name);
        EXPECT_EQ(std::string(output_name.data), c.output);
        EXPECT_EQ(text_of(UI_NODE_ID_OUTPNAME), c.output);
    }
    // The awkward name reaches the frames command as one quoted argument.
    ASSERT_EQ(load(clips + odd_name), 0);
    // Inside the quoted argument only the double quotes gain a backslash; the single quotes and
    // the UTF-8 bytes pass through unchanged.
    EXPECT_NE(text_of(UI_NODE_ID_CMDDDDD1).find("  -i \"" + clips + "a \\\"q\\\" 'b' \xC3\xBC clip.mp4\"  "),
              std::string::npos);
}

TEST(ProbeParsers, ReadTimeStamp) {
    // Fields count from the hours down, so a lone "7" is 7 x 3600000 = 25200000 ms. A fraction
    // shorter than three digits is filled up, ".45" giving 450 and ".03" giving 30, while a longer
    // one is taken as it stands, ".4567" giving 4567. A comma works as the decimal point, and text
    // that is no number gives 0. With the extra ":" the digits "01:02" join to 102 seconds.
    struct Case {
        const char *text;
        int64_t ms;
    } cases[] = {
        {"00:01:23.45", 83450},    {"01:00:00.000", 3600000},
        {"00:00:05", 5000},        {"7", 25200000},
        {"00:00:01,5", 1500},      {"", 0},
        {"00:00:00.5", 500},       {"00:00:00.456", 456},
        {"00:00:00.4567", 4567},   {"N/A", 0},
        {"00:00:10.03", 10030},    {"1:2:3.4", 3723400},
        {"00:00:01:02.5", 102500},  // a ":" among the seconds is plain text
        {"00:00:01.5,junk", 1500},
    };
    for (const Case &c : cases) EXPECT_EQ(read_time_stamp(c.text, (int32_t)strlen(c.text)), c.ms) << c.text;
    // Only the given length is read.
    EXPECT_EQ(read_time_stamp("00:00:05.250", 8), 5000);
    // 32-bit arithmetic wraps (defined): 999999 hours.
    EXPECT_EQ(read_time_stamp("999999:00:00", 12), (int64_t)(int32_t)(uint32_t)(999999u * 3600000u));
}

TEST(ProbeParsers, ParseKv) {
    // has_value tells an empty value from none: "codec_name=\n" has a value of length 0, but "key
    // only\n" has no value pointer at all. A carriage return is not counted in the value, and a
    // section line such as "[STREAM]" yields neither key nor value.
    struct Case {
        const char *text;
        int32_t key_len, value_len;
        bool has_value;
    } cases[] = {
        {"width=160\nheight=90\n", 5, 3, 1},
        {"width=160\r\n", 5, 3, 1},
        {"codec_name=\n", 10, 0, 1},
        {"[STREAM]\n", 0, 0, 0},
        {"key only\n", 8, 0, 0},
        {"width=160", 5, 0, 1},  // a value running into the end counts as empty
        {"width", 0, 0, 0},      // neither "=" nor a line end
        {"", 0, 0, 0},
        {"=5\n", 0, 0, 0},
    };
    for (const Case &c : cases) {
        kv k = parse_kv(c.text, (int32_t)strlen(c.text));
        EXPECT_EQ(k.key_len, c.key_len) << c.text;
        EXPECT_EQ(k.value_len, c.value_len) << c.text;
        EXPECT_EQ(k.value != nullptr, c.has_value) << c.text;
    }
    // Keys and values match only in full and in the same case, so neither a prefix nor another
    // capital letter is accepted.
    kv k = parse_kv("width=160\n", 10);
    EXPECT_TRUE(kv_key_is(&k, "width"));
    EXPECT_FALSE(kv_key_is(&k, "widt"));
    EXPECT_FALSE(kv_key_is(&k, "Width"));
    EXPECT_TRUE(kv_value_is(&k, "160"));
    EXPECT_FALSE(kv_value_is(&k, "16"));
}

TEST_F(ProbeTest, ScansOnCapturedOutput) {
    // ffprobe writes its description of the file to stderr, hence the redirection into the
    // captured output.
    std::string general = sh_output("ffprobe -hide_banner -i '" + clips + "typical.mp4' 2>&1");
    EXPECT_EQ(probe_scan_general_output(general.data(), (int32_t)general.size()), 1000);
    // The duration line as the last line, without a line end.
    size_t at = general.find("  Duration: ");
    ASSERT_NE(at, std::string::npos);
    std::string cut = general.substr(0, general.find('\n', at));
    EXPECT_EQ(probe_scan_general_output(cut.data(), (int32_t)cut.size()), 1000);
    // Cut before the comma, the text ends right after the last digit of the time, which must still
    // be read whole.
    std::string bare = general.substr(0, general.find(',', at));
    EXPECT_EQ(probe_scan_general_output(bare.data(), (int32_t)bare.size()), 1000);

    struct Case {
        std::string text;
        int64_t ms;
    } cases[] = {
        {"x\n  Duration: 00:00:10.03, start: 0", 10030},
        {"  Duration: 00:00:10.03", 10030},
        {" Duration: 00:00:10.03,\n", 0},  // one space is another line
        {"   Duration: 00:00:10.03,\n", 0},
        {"  Duration: 00:00:01.00,\r\n  Duration: 00:00:02.50,\r\n", 2500},  // the later one wins
        {"  Duration: N/A, bitrate: N/A\n", 0},
        {"  Duration: ", 0},
        {"", 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(probe_scan_general_output(c.text.data(), (int32_t)c.text.size()), c.ms) << c.text;
    // The file's first time stamp, in microseconds.
    EXPECT_EQ(probe_scan_general_start(general.data(), (int32_t)general.size()), 0);
    // Seconds are turned into microseconds, 1.480000 into 1480000, and may be negative. The start
    // is read even where the duration is N/A. A later Duration line without a start puts the
    // result back to 0, even if an earlier one had given 2.5.
    struct Start {
        const char *text;
        int64_t us;
    } starts[] = {
        {"  Duration: 00:00:06.00, start: 1.480000, bitrate: 335 kb/s\n", 1480000},
        {"  Duration: 00:00:06.00, start: -0.080000, bitrate: 335 kb/s", -80000},
        {"  Duration: 00:00:01.00, start: 2.5\n  Duration: 00:00:02.50\n", 0},  // the later line wins
        {"  Duration: N/A, start: 0.500000\n", 500000},
        {"  Duration: 00:00:06.00, bitrate: 335 kb/s\n    start: 1.0\n", 0},  // another line's
        {"", 0},
    };
    for (const Start &c : starts) EXPECT_EQ(probe_scan_general_start(c.text, (int32_t)strlen(c.text)), c.us) << c.text;

    std::string streams =
        sh_output("ffprobe -hide_banner -v quiet -select_streams v -show_streams -i '" + clips + "cover_first.mkv'");
    // The stream scan writes straight into video and crop, so they are reset first; otherwise the
    // sizes of an earlier load could pass for its result.
    reset_choices();
    probe_scan_stream_output(streams.data(), (int32_t)streams.size());
    EXPECT_EQ(video.width, 160);
    EXPECT_EQ(video.height, 90);
    EXPECT_DOUBLE_EQ(video.fps, 30.0);

    // A rate needs both parts and a divisor other than zero, so "0/0" and "25" leave fps at 0.
    // With two usable streams the first one counts and the width of 9 is ignored. A quarter turn
    // swaps 8 x 6 into 6 x 8, while a half turn keeps the sides. The height cut off without a line
    // end stays 0, following parse_kv's rule for such values.
    struct StreamCase {
        std::string text;
        int32_t w, h;
        double fps;
    } stream_cases[] = {
        {"[STREAM]\ncodec_name=h264\nwidth=1920\nheight=1080\navg_frame_rate=30/1\n[/STREAM]\n", 1920, 1080, 30},
        {"[STREAM]\ncodec_name=mjpegb\nwidth=5\nheight=5\navg_frame_rate=1/1\n[/STREAM]\n", 0, 0, 0},
        {"[STREAM]\ncodec_name=h264\nwidth=8\nheight=6\navg_frame_rate=0/0\n[/STREAM]\n", 8, 6, 0},
        {"[STREAM]\ncodec_name=h264\nwidth=8\nheight=6\navg_frame_rate=25\n[/STREAM]\n", 8, 6, 0},
        {"[STREAM]\ncodec_name=h264\nwidth=8\nheight=6\navg_frame_rate=24000/1001\n[/STREAM]\n"
         "[STREAM]\ncodec_name=h264\nwidth=9\n[/STREAM]\n",
         8, 6, 24000.0 / 1001.0},
        {"[STREAM]\nwidth=8\nheight=6", 8, 0, 0},                      // cut short: the last value has no line end
        {"[STREAM]\ncodec_name=mjpeg\nwidth=8\nheight=6\n", 0, 0, 0},  // cut short inside a skipped stream
        {"[STREAM]\ncodec_name=h264\nwidth=8\nheight=6\navg_frame_rate=1/1\n[SIDE_DATA]\nrotation=-90\n"
         "[/SIDE_DATA]\n[/STREAM]\n",
         6, 8, 1},
        {"[STREAM]\ncodec_name=h264\nwidth=8\nheight=6\navg_frame_rate=1/1\n[SIDE_DATA]\nrotation=180\n"
         "[/SIDE_DATA]\n[/STREAM]\n",
         8, 6, 1},
    };
    for (const StreamCase &c : stream_cases) {
        reset_choices();
        probe_scan_stream_output(c.text.data(), (int32_t)c.text.size());
        EXPECT_EQ(video.width, c.w) << c.text;
        EXPECT_EQ(video.height, c.h) << c.text;
        EXPECT_DOUBLE_EQ(video.fps, c.fps) << c.text;
        // The scan sets the crop to the full picture after any swap of the sides, so its width
        // follows the upright width.
        EXPECT_EQ(crop.w, c.w);
    }
}

}  // namespace
