// The parallel GIF route's own program: its command line, its plan of segments, the ffmpeg
// commands it runs, the splice of real part GIFs made by ffmpeg (byte-level: what the whole GIF
// decodes to is what the parts decode to, one after the other; parts that cannot be spliced are
// refused with their reason), and the program itself run as the route's box runs it, on frames
// in a folder whose name holds a space and a non-ASCII letter: every frame in the order it plays
// (forwards, backwards, bounced), a failing part, and a stop from outside, after which no tool
// and no file of it is left.
#include "state_fixture.h"

#include <dirent.h>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <thread>
#include <vector>

#include "app/commands/gif_parts.h"
#include "app/commands/gif_splice.h"
#include "platform/process.h"

using namespace media_test;

namespace {

std::string plan_text(int32_t frames, bool bounce, bool reverse, int32_t parts, int64_t frame_bytes) {
    mfarr plan = gif_parts_plan(frames, bounce, reverse, parts, frame_bytes);
    std::string text;
    for (int32_t i = 0; i < plan.count; i++) {
        const gif_segment &g = ((const gif_segment *)plan.data)[i];
        int32_t last = g.first + g.count - 1;
        if (!text.empty()) text += " ";
        text += std::to_string(g.backwards ? last : g.first) + ".." + std::to_string(g.backwards ? g.first : last);
    }
    mfarr_free(&plan);
    return text;
}

// The frame numbers in the order the plan plays them.
std::vector<int32_t> played(const mfarr &plan) {
    std::vector<int32_t> order;
    for (int32_t i = 0; i < plan.count; i++) {
        const gif_segment &g = ((const gif_segment *)plan.data)[i];
        for (int32_t k = 0; k < g.count; k++) order.push_back(g.backwards ? g.first + g.count - 1 - k : g.first + k);
    }
    return order;
}

std::vector<int32_t> expected_order(int32_t n, bool bounce, bool reverse) {
    std::vector<int32_t> order;
    for (int32_t k = 1; k <= n; k++) order.push_back(reverse ? n + 1 - k : k);
    if (bounce && n > 2)
        for (int32_t k = n - 2; k >= 1; k--) order.push_back(order[k]);
    return order;
}

TEST(GifParts, ThePlanCutsEveryRunIntoEvenSegmentsInTheOrderTheyPlay) {
    const int64_t small = 64 * 36 * 4;
    const int64_t thirty = GIF_PARTS_BACKWARDS_BYTES / 30;  // a backwards segment holds 30 of these
    struct {
        int32_t frames;
        bool bounce, reverse;
        int32_t parts;
        int64_t frame_bytes;
        const char *plan;
    } table[] = {
        {1000, false, false, 4, small, "1..250 251..500 501..750 751..1000"},
        {1001, false, false, 4, small, "1..251 252..501 502..751 752..1001"},
        {1, false, false, 4, small, "1..1"},
        {1, true, true, 4, small, "1..1"},
        {2, true, false, 4, small, "1..2"},
        {10, false, false, 4, small, "1..10"},  // no segment shorter than 25 frames
        {30, false, false, 4, small, "1..15 16..30"},
        {100, false, false, 1, small, "1..100"},
        {100, true, false, 4, small, "1..50 51..100 99..51 50..2"},
        {5, true, true, 4, small, "5..1 2..4"},
        {100, false, true, 2, thirty, "100..76 75..51 50..26 25..1"},
        // 118 frames in 8 parts: 25 a part at least; the backwards ones hold at most 30.
        {60, true, true, 8, thirty, "60..41 40..21 20..1 2..21 22..40 41..59"},
    };
    for (auto &row : table) {
        EXPECT_EQ(plan_text(row.frames, row.bounce, row.reverse, row.parts, row.frame_bytes), row.plan)
            << row.frames << (row.bounce ? " bounce" : "") << (row.reverse ? " reverse" : "");
        mfarr plan = gif_parts_plan(row.frames, row.bounce, row.reverse, row.parts, row.frame_bytes);
        EXPECT_EQ(played(plan), expected_order(row.frames, row.bounce, row.reverse)) << row.plan;
        mfarr_free(&plan);
    }
    // Frames too large to hold even two of: still no more than GIF_PARTS_MOST_SEGMENTS segments.
    mfarr plan = gif_parts_plan(100000, true, true, 64, GIF_PARTS_BACKWARDS_BYTES);
    EXPECT_LE(plan.count, GIF_PARTS_MOST_SEGMENTS);
    EXPECT_EQ(played(plan), expected_order(100000, true, true));
    mfarr_free(&plan);
}

TEST(GifParts, TheCommandLineAndTheCommandsItRuns) {
    std::vector<std::string> words = {
        "--gif-parts", "3",     "--ffmpeg",  "/usr/bin/ffmpeg", "--frames", "/t/ä b/frame_%04d.png",
        "--fps",       "29.97", "--dither",  "bayer",           "--loop",   "1",
        "--reverse",   "-o",    "/o/x y.gif"};
    static std::vector<std::string> kept;  // the request points into the words
    auto parse = [](const std::vector<std::string> &w, gif_parts_request *r, std::string *error) {
        kept = w;
        std::vector<char *> argv;
        for (std::string &s : kept) argv.push_back(s.data());
        mfstr e = mfstr_new(100);
        int code = gif_parts_parse((int)argv.size(), argv.data(), r, &e);
        *error = e.data ? e.data : "";
        mfstr_free(&e);
        return code;
    };
    gif_parts_request r;
    std::string error;
    ASSERT_EQ(parse(words, &r, &error), 0) << error;
    EXPECT_EQ(r.parts, 3);
    EXPECT_TRUE(r.reverse);
    EXPECT_FALSE(r.bounce);
    EXPECT_DOUBLE_EQ(r.rate, 29.97);

    mfstr c = mfstr_new(500);
    gif_parts_palette_command(&r, 499, "/o/.p-palette.png", &c);
    EXPECT_STREQ(c.data, "\"/usr/bin/ffmpeg\"  -hide_banner  -nostats  -loglevel level+debug  -framerate 29.97"
                         "  -start_number 1  -i  \"/t/ä b/frame_%04d.png\"  -vf palettegen=stats_mode=diff"
                         "  -y  \"/o/.p-palette.png\"");
    // A long stretch: the palette of every step-th frame.
    gif_parts_palette_command(&r, 1000, "/o/.p-palette.png", &c);
    EXPECT_STREQ(c.data, "\"/usr/bin/ffmpeg\"  -hide_banner  -nostats  -loglevel level+debug  -framerate 29.97"
                         "  -start_number 1  -i  \"/t/ä b/frame_%04d.png\"  -vf framestep=4,palettegen=stats_mode=diff"
                         "  -y  \"/o/.p-palette.png\"");
    struct {
        int32_t frames, step;
    } steps[] = {{1, 1}, {499, 1}, {500, 2}, {1000, 4}, {100000, 400}};
    for (auto s : steps) EXPECT_EQ(gif_parts_palette_step(s.frames), s.step) << s.frames;
    gif_segment forwards = {26, 25, false}, backwards = {1, 25, true};
    gif_parts_segment_command(&r, &forwards, "/o/pal.png", "/o/p2.gif", &c);
    EXPECT_STREQ(c.data, "\"/usr/bin/ffmpeg\"  -hide_banner  -threads 1  -framerate 29.97  -start_number 26  -i"
                         "  \"/t/ä b/frame_%04d.png\"  -threads 1  -i  \"/o/pal.png\"  -filter_complex_threads 1"
                         "  -filter_complex [0:v][1:v]paletteuse=dither=bayer:diff_mode=rectangle  -frames:v 25"
                         "  -loop -1  -f gif  -y  \"/o/p2.gif\"");
    gif_parts_segment_command(&r, &backwards, "/o/pal.png", "/o/p1.gif", &c);
    // 24.5 frames' time: the 25th frame is read, the 26th not.
    EXPECT_STREQ(c.data, "\"/usr/bin/ffmpeg\"  -hide_banner  -threads 1  -framerate 29.97  -start_number 1"
                         "  -t 0.817484  -i  \"/t/ä b/frame_%04d.png\"  -threads 1  -i  \"/o/pal.png\""
                         "  -filter_complex_threads 1  -filter_complex"
                         " [0:v]reverse[f];[f][1:v]paletteuse=dither=bayer:diff_mode=rectangle  -frames:v 25"
                         "  -loop -1  -f gif  -y  \"/o/p1.gif\"");
    mfstr_free(&c);

    // Plays as the program counts them, repeats as ffmpeg does.
    for (auto [plays, loop] : {std::pair{"0", "  -loop 0  "}, std::pair{"5", "  -loop 4  "}}) {
        std::vector<std::string> w = words;
        w[11] = plays;
        ASSERT_EQ(parse(w, &r, &error), 0) << error;
        mfstr s = mfstr_new(500);
        gif_parts_segment_command(&r, &forwards, "p", "q", &s);
        EXPECT_NE(std::string(s.data).find(loop), std::string::npos) << s.data;
        mfstr_free(&s);
    }

    struct {
        int index;  // the word replaced (-1: the last one left out)
        const char *word, *reason;
    } wrong[] = {
        {1, "0", "--gif-parts takes a count from 1 to 64"},
        {1, "65", "--gif-parts takes a count from 1 to 64"},
        {7, "0", "--fps takes a rate above 0"},
        {7, "30fps", "--fps takes a rate above 0"},
        {9, "dots", "--dither takes sierra2_4a, bayer"},
        {11, "65536", "--loop takes a count of plays"},
        {5, "/t/frames.png", "--frames takes a pattern with one number in it"},
        {5, "/t/%d_%d.png", "--frames takes a pattern with one number in it"},
        {12, "--sideways", "--sideways is no option here"},
        {-1, "", "-o needs a value"},
    };
    for (auto &row : wrong) {
        std::vector<std::string> w = words;
        if (row.index < 0) w.pop_back();
        else w[row.index] = row.word;
        EXPECT_EQ(parse(w, &r, &error), 2) << row.reason;
        EXPECT_EQ(error.rfind(row.reason, 0), 0u) << error;
        EXPECT_NE(error.find("usage: vodirudez --gif-parts N"), std::string::npos) << error;
    }
    std::vector<std::string> w(words.begin(), words.begin() + 12);  // no -o
    EXPECT_EQ(parse(w, &r, &error), 2);
    EXPECT_EQ(error.rfind("-o is missing", 0), 0u) << error;

    mfstr name = mfstr_new(100);
    EXPECT_EQ(gif_parts_frame_name("/a/frame_%04d.png", 7, &name), 0);
    EXPECT_STREQ(name.data, "/a/frame_0007.png");
    EXPECT_EQ(gif_parts_frame_name("/100%% sure/f%d.png", 12345, &name), 0);
    EXPECT_STREQ(name.data, "/100% sure/f12345.png");
    EXPECT_EQ(gif_parts_frame_name("/a/%s.png", 1, &name), 1);
    gif_parts_file("/o/x.gif", 4242, 0, &name);
    EXPECT_STREQ(name.data, "/o/.vodirudez-part-4242-palette.png");
    gif_parts_file("x.gif", 4242, 3, &name);
    EXPECT_STREQ(name.data, ".vodirudez-part-4242-p3.gif");
    mfstr_free(&name);
}

// ---- The splice, on parts that ffmpeg makes ----

struct GifSplice : testing::Test {
    static std::string root;
    static gif_parts_request request;

    // Twelve 48 x 32 frames of a moving pattern, their palette, and a second palette from other
    // frames; made once for the cases below.
    static void SetUpTestSuite() {
        root = make_temp_dir("ä b");
        make_frames("frame_%02d.png", "testsrc2=s=48x32:r=10:d=1.2");
        make_frames("other_%02d.png", "mandelbrot=s=48x32:r=10");
        make_frames("big_%02d.png", "testsrc2=s=64x32:r=10:d=1.2");
        request = {};
        request.ffmpeg = "ffmpeg";
        request.fps = "10";
        request.rate = 10;
        request.dither = "sierra2_4a";
        request.loop = 0;
        run_palette("frame_%02d.png", "palette.png");
        run_palette("other_%02d.png", "other.png");
    }
    static void TearDownTestSuite() { remove_tree(root); }
    static void make_frames(const std::string &pattern, const std::string &source) {
        ASSERT_EQ(sh("ffmpeg -v error -f lavfi -i " + source + " -frames:v 12 '" + root + pattern + "'"), 0);
    }
    static void run(const std::string &command) {
        mfstr out = mfstr_new(1000);
        ASSERT_EQ(console_execute_command_with_output_silently(command.c_str(), &out), 0);
        ASSERT_EQ(process_last_exit_status(), 0) << command << "\n" << out.data;
        mfstr_free(&out);
    }
    static void run_palette(const std::string &pattern, const std::string &palette) {
        std::string frames = root + pattern;
        request.frames = frames.c_str();
        mfstr c = mfstr_new(500);
        gif_parts_palette_command(&request, 12, (root + palette).c_str(), &c);
        run(c.data);
        mfstr_free(&c);
    }
    // A part of frames first..first+count-1 of the pattern, mapped to the palette.
    static std::string part(int32_t first, int32_t count, const std::string &pattern = "frame_%02d.png",
                            const std::string &palette = "palette.png", bool backwards = false) {
        std::string frames = root + pattern;
        request.frames = frames.c_str();
        gif_segment g = {first, count, backwards};
        std::string path = root + "part_" + std::to_string(first) + "_" + std::to_string(count) + pattern[0] +
                           palette[0] + (backwards ? "b" : "f") + ".gif";
        mfstr c = mfstr_new(500);
        gif_parts_segment_command(&request, &g, (root + palette).c_str(), path.c_str(), &c);
        run(c.data);
        mfstr_free(&c);
        return read_file(path);
    }
    // The splice of the parts, each fed in pieces of `piece` bytes (0: whole). "" and the reason
    // when it is refused.
    static std::string splice(const std::vector<std::string> &parts, size_t piece, std::string *error) {
        gif_splice s;
        gif_splice_begin(&s);
        mfstr out = mfstr_new(1000);
        int failed = 0;
        for (const std::string &p : parts) {
            gif_splice_next_part(&s);
            size_t step = piece ? piece : p.size();
            for (size_t at = 0; at < p.size() && !failed; at += step)
                failed =
                    gif_splice_feed(&s, (const uint8_t *)p.data() + at, (int64_t)std::min(step, p.size() - at), &out);
            if (!failed) failed = gif_splice_end_part(&s);
        }
        if (!failed) failed = gif_splice_finish(&s, &out);
        *error = s.error;
        std::string bytes = failed ? "" : std::string(out.data, (size_t)out.length);
        mfstr_free(&out);
        return bytes;
    }
    // Each frame's checksum as ffmpeg decodes the GIF.
    static std::vector<std::string> decoded(const std::string &bytes) {
        std::string path = root + "decode.gif";
        write_file(path, bytes);
        std::string sums = sh_output("ffmpeg -v error -i '" + path + "' -f framemd5 - | grep -v '^#' | cut -d, -f6");
        std::vector<std::string> out;
        std::istringstream lines(sums);
        for (std::string line; std::getline(lines, line);) out.push_back(line);
        return out;
    }
};
std::string GifSplice::root;
gif_parts_request GifSplice::request;

TEST_F(GifSplice, WholePartsBecomeOneGifThatDecodesAsThePartsDo) {
    struct {
        const char *name;
        std::vector<std::pair<int32_t, int32_t>> parts;  // first, count
    } table[] = {
        {"one part", {{1, 12}}},
        {"three parts", {{1, 5}, {6, 5}, {11, 2}}},
        {"a part of one frame", {{1, 11}, {12, 1}}},
        {"parts of one frame each", {{1, 1}, {2, 1}, {3, 1}}},
    };
    for (auto &row : table) {
        std::vector<std::string> parts;
        std::vector<std::string> want;
        for (auto [first, count] : row.parts) {
            parts.push_back(part(first, count));
            for (const std::string &sum : decoded(parts.back())) want.push_back(sum);
        }
        std::string error;
        std::string whole = splice(parts, 0, &error);
        ASSERT_FALSE(whole.empty()) << row.name << ": " << error;
        EXPECT_EQ(decoded(whole), want) << row.name;
        // In pieces of one byte and of 7 bytes: the same bytes.
        EXPECT_EQ(splice(parts, 1, &error), whole) << row.name;
        EXPECT_EQ(splice(parts, 7, &error), whole) << row.name;
        // One header and screen, one loop block, one trailer; the first part's head unchanged.
        EXPECT_EQ(whole.substr(0, 13 + 768), parts[0].substr(0, 13 + 768)) << row.name;
        size_t loops = 0;
        for (size_t at = whole.find("NETSCAPE2.0"); at != std::string::npos; at = whole.find("NETSCAPE2.0", at + 1))
            loops++;
        EXPECT_EQ(loops, 1u) << row.name;
        EXPECT_EQ(whole.back(), ';') << row.name;
    }
    // A backwards part played after a forwards one.
    std::vector<std::string> parts = {part(1, 6), part(7, 6, "frame_%02d.png", "palette.png", true)};
    std::vector<std::string> want = decoded(parts[0]), back = decoded(parts[1]);
    want.insert(want.end(), back.begin(), back.end());
    std::string error;
    EXPECT_EQ(decoded(splice(parts, 0, &error)), want) << error;
}

TEST_F(GifSplice, PartsThatCannotBeSplicedAreRefusedWithTheirReason) {
    std::string first = part(1, 6), second = part(7, 6);
    std::string cut = second.substr(0, second.size() - 10);
    std::string shifted = second;
    // The second part's first frame moved one pixel to the right: it no longer covers the screen.
    size_t image = shifted.find(std::string("\x2C\x00\x00", 3), 13 + 768);
    ASSERT_NE(image, std::string::npos);
    shifted[image + 1] = 1;
    struct {
        const char *name;
        std::vector<std::string> parts;
        const char *reason;
    } table[] = {
        {"cut short", {first, cut}, "part 2 is cut short"},
        {"no GIF", {"PNG stuff, not a GIF"}, "part 1 is not a GIF"},
        {"another palette",
         {first, part(7, 6, "frame_%02d.png", "other.png")},
         "part 2 has another global colour table"},
        {"another size", {first, part(7, 6, "big_%02d.png")}, "part 2 has another picture size"},
        {"a first frame that does not cover", {first, shifted}, "part 2 begins with a frame that does not cover"},
        {"a stray byte", {first + "", second.substr(0, 13 + 768) + "\x07"}, "part 2 holds a byte no GIF block"},
        {"no frame", {first, second.substr(0, 13 + 768) + ";"}, "part 2 holds no frame"},
        {"nothing", {}, "no part was spliced whole"},
    };
    for (auto &row : table) {
        std::string error;
        EXPECT_EQ(splice(row.parts, 0, &error), "") << row.name;
        EXPECT_EQ(error.rfind(row.reason, 0), 0u) << row.name << ": " << error;
    }
}

// ---- The program, as the route's box runs it ----

struct GifPartsProgram : testing::Test {
    std::string root, frames, out;
    void SetUp() override {
        root = make_temp_dir("ä b");
        frames = root + "frames/";
        out = root + "out/";
        ASSERT_EQ(mkdir(frames.c_str(), 0755), 0);
        ASSERT_EQ(mkdir(out.c_str(), 0755), 0);
    }
    void TearDown() override { remove_tree(root); }
    // Frame n (from 1) is grey, its left half brighter than the frame before, its right half as
    // the left half of the frame after: ffmpeg's palette of changes leaves out the colours that
    // only the last frame brings, so the left halves, which tell the frames apart, are all in it.
    void numbered_frames(int count) {
        ASSERT_EQ(sh("ffmpeg -v error -f lavfi -i 'color=c=black:s=32x18:r=10,format=yuv444p,"
                     "geq=lum=if(lt(X\\,16)\\,30+6*N\\,36+6*N):cb=128:cr=128' -frames:v " +
                     std::to_string(count) + " '" + frames + "frame_%04d.png'"),
                  0);
    }
    std::string command(int parts, const std::string &extra) {
        return "'" VZ_BUILD_DIR "/vodirudez' --gif-parts " + std::to_string(parts) + " --ffmpeg ffmpeg --frames '" +
               frames + "frame_%04d.png' --fps 10 --dither sierra2_4a --loop 0" + extra + " -o '" + out + "x.gif'";
    }
    // The program's exit status and what it wrote on standard error.
    int run(const std::string &cmd, std::string *err) {
        *err = sh_output(cmd + " 2>&1 >/dev/null; echo \"rc=$?\"");
        size_t at = err->rfind("rc=");
        int rc = atoi(err->c_str() + at + 3);
        err->resize(at);
        return rc;
    }
    // Each frame's brightness, of its left half.
    std::string levels(const std::string &input) {
        return sh_output("ffmpeg -v error -i '" + input +
                         "' -vf crop=16:18:0:0,scale=1:1:flags=area,format=gray -f rawvideo - 2>/dev/null");
    }
    // The frame numbers the written GIF plays: the frame whose brightness is nearest each one's.
    std::vector<int> played() {
        std::string source = levels(frames + "frame_%04d.png"), made = levels(out + "x.gif");
        std::vector<int> numbers;
        for (unsigned char b : made) {
            int best = 0;
            for (size_t k = 1; k < source.size(); k++)
                if (abs((unsigned char)source[k] - b) < abs((unsigned char)source[best] - b)) best = (int)k;
            numbers.push_back(best + 1);
        }
        return numbers;
    }
    std::vector<std::string> files_in(const std::string &folder) {
        std::vector<std::string> names;
        std::istringstream lines(sh_output("ls -A '" + folder + "'"));
        for (std::string line; std::getline(lines, line);) names.push_back(line);
        return names;
    }
    // Processes whose command line names this test's frames folder.
    int tools_left() {
        int found = 0;
        DIR *d = opendir("/proc");
        while (struct dirent *e = d ? readdir(d) : nullptr) {
            if (e->d_name[0] < '0' || e->d_name[0] > '9') continue;
            std::string line = read_file(std::string("/proc/") + e->d_name + "/cmdline");
            if (line.find(frames) != std::string::npos) found++;
        }
        if (d) closedir(d);
        return found;
    }
};

TEST_F(GifPartsProgram, EveryFramePlaysInItsOrderFromPartsMadeSideBySide) {
    numbered_frames(30);
    struct {
        const char *options;
        bool bounce, reverse;
    } table[] = {{"", false, false},
                 {" --reverse", false, true},
                 {" --bounce", true, false},
                 {" --bounce --reverse", true, true}};
    for (auto &row : table) {
        std::string err;
        EXPECT_EQ(run(command(3, row.options), &err), 0) << row.options << "\n" << err;
        std::vector<int> want;
        for (int n : expected_order(30, row.bounce, row.reverse)) want.push_back(n);
        EXPECT_EQ(played(), want) << row.options;
        // Progress for the export's reader, all of it done at the end: the frames read for the
        // palette and the frames made.
        std::string total = std::to_string(30 + (row.bounce ? 58 : 30));
        EXPECT_NE(err.find("Frame " + total + " / " + total), std::string::npos) << err;
        EXPECT_EQ(files_in(out), std::vector<std::string>{"x.gif"}) << row.options;
    }
}

TEST_F(GifPartsProgram, AFailingPartStopsTheOthersAndSaysWhy) {
    numbered_frames(60);
    // Frame 40 is no PNG: ffmpeg skips it, so its part comes out a frame short.
    write_file(frames + "frame_0040.png", "not a picture");
    std::string err;
    EXPECT_EQ(run(command(2, ""), &err), 1) << err;
    std::string last = err.substr(err.rfind("vodirudez: "));
    EXPECT_EQ(last, "vodirudez: part 2 of 2 (frames 31-60) holds 29 frames, not 30\n") << err;
    EXPECT_EQ(files_in(out), std::vector<std::string>{});
    // No frames at all; the command line wrong.
    EXPECT_EQ(run(command(2, "").replace(command(2, "").find("frame_%04d"), 10, "none_%04d"), &err), 1);
    EXPECT_NE(err.find("vodirudez: there are no frames: " + frames + "none_0001.png does not exist"), std::string::npos)
        << err;
    EXPECT_EQ(run(command(0, ""), &err), 2);
    EXPECT_NE(err.find("vodirudez: --gif-parts takes a count from 1 to 64"), std::string::npos) << err;
    EXPECT_EQ(files_in(out), std::vector<std::string>{});
}

TEST_F(GifPartsProgram, AStopFromOutsideEndsEveryToolAndLeavesNoFile) {
    // Grainy frames, so that the parts take a while to make.
    ASSERT_EQ(sh("ffmpeg -v error -f lavfi -i testsrc2=s=320x180:r=10,noise=alls=20:allf=t -frames:v 200 '" + frames +
                 "frame_%04d.png'"),
              0);
    for (int sig : {SIGINT, SIGTERM}) {
        std::string log = root + "log.txt";
        pid_t pid = fork();
        if (pid == 0) {
            execl("/bin/sh", "sh", "-c", ("exec " + command(2, "") + " 2>'" + log + "'").c_str(), (char *)nullptr);
            _exit(127);
        }
        // Once the parts are being made.
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        bool making = false;
        while (!making && std::chrono::steady_clock::now() < deadline) {
            for (const std::string &name : files_in(out)) making = making || name.find("-p1.gif") != std::string::npos;
            if (!making) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        ASSERT_TRUE(making) << read_file(log);
        kill(pid, sig);
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << status << "\n" << read_file(log);
        EXPECT_EQ(files_in(out), std::vector<std::string>{}) << sig;
        EXPECT_EQ(tools_left(), 0) << sig;
    }
}

}  // namespace
