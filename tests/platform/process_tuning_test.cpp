// The allocator settings the runner gives its children must not change what a tool writes: the
// real ffmpeg makes PNG frames, the real ImageMagick turns them into a GIF once through the runner
// (tuned) and once started plainly (untuned), and the two GIFs must be the same bytes.
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

#include "foundation/cmdline.h"
#include "platform/process.h"

namespace {

std::string quote_arg(const std::string &s) {
    mfstr q = mfstr_new(64);
    cmdline_add_quoted(&q, s.c_str(), (int32_t)s.size());
    std::string r(q.data, (size_t)q.length);
    mfstr_free(&q);
    return r;
}

std::string read_all(const std::string &path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

int run_tuned(const std::string &command, std::string *output) {
    mfstr out = {};
    int r = console_execute_command_with_output_silently(command.c_str(), &out);
    *output = out.data ? out.data : "";
    mfstr_free(&out);
    return r;
}

}  // namespace

TEST(process_tuning, gif_is_byte_identical_with_and_without) {
    const char *gif_tool = process_program_on_search_path("magick")    ? "magick"
                           : process_program_on_search_path("convert") ? "convert"
                                                                       : nullptr;
    if (!gif_tool || !process_program_on_search_path("ffmpeg")) GTEST_SKIP() << "ffmpeg or ImageMagick is missing";
    char pattern[] = "/tmp/vz tuning XXXXXX";  // a space in the path, as beside a real program
    std::string dir = mkdtemp(pattern);

    std::string output;
    std::string frames = "ffmpeg -hide_banner -v error -f lavfi -i testsrc2=size=320x180:rate=30 -t 0.7 -y " +
                         quote_arg(dir + "/frame_%04d.png");
    ASSERT_EQ(run_tuned(frames, &output), 0);
    ASSERT_EQ(process_last_exit_status(), 0) << output;
    ASSERT_EQ(access((dir + "/frame_0021.png").c_str(), F_OK), 0) << output;

    // The two option sets the export writes: transparency optimisation with fuzz, and both
    // optimisations with colour remapping.
    const char *option_sets[] = {
        "-fuzz 2% -layers OptimizeTransparency +fuzz",
        "-layers OptimizeFrame -layers OptimizeTransparency +remap",
    };
    for (const char *options : option_sets) {
        SCOPED_TRACE(options);
        std::string base =
            std::string(gif_tool) + " -delay 1x30 " + quote_arg(dir + "/frame_*.png") + " " + options + " ";
        std::string tuned = dir + "/tuned.gif", plain = dir + "/plain.gif";
        ASSERT_EQ(run_tuned(base + quote_arg(tuned), &output), 0);
        ASSERT_EQ(process_last_exit_status(), 0) << output;
        // The test program's own environment carries no allocator settings: the shell starts
        // the tool as the system would.
        std::string shell = "env -u GLIBC_TUNABLES " + base + quote_arg(plain) + " >/dev/null 2>&1";
        ASSERT_EQ(system(shell.c_str()), 0);
        std::string a = read_all(tuned), b = read_all(plain);
        ASSERT_GT(a.size(), 1000u);
        EXPECT_EQ(a.substr(0, 6), "GIF89a");
        EXPECT_TRUE(a == b) << "tuned " << a.size() << " bytes, plain " << b.size() << " bytes";
    }
    (void)!system(("rm -rf " + quote_arg(dir)).c_str());
}
