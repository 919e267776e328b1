// The MP4 / MOV index reader against ffprobe's own listing of the same files, made by ffmpeg:
// every packet's size, keyframe flag and presentation time agree where the reader takes a file,
// and the files it must leave to ffprobe (fragmented, cut short, another container, two video
// tracks) are refused.
#include "app/commands/mp4_index.h"

#include <math.h>
#include <stdio.h>

#include <algorithm>
#include <vector>

#include "state_fixture.h"

using namespace media_test;

namespace {

struct listed {
    int64_t us;
    int32_t bytes;
    bool key;
};

// ffprobe's packets of the first video stream, in time order.
std::vector<listed> ffprobe_packets(const std::string &path) {
    std::string text = sh_output("ffprobe -v error -select_streams v:0 -show_entries packet=pts_time,size,flags "
                                 "-of csv=p=0 '" +
                                 path + "'");
    std::vector<listed> out;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(at, end - at);
        double t = 0;
        long long bytes = 0;
        char flags[8] = {0};
        if (sscanf(line.c_str(), "%lf,%lld,%7s", &t, &bytes, flags) == 3)
            out.push_back({(int64_t)llround(t * 1e6), (int32_t)bytes, flags[0] == 'K'});
        at = end + 1;
    }
    std::sort(out.begin(), out.end(), [](const listed &a, const listed &b) { return a.us < b.us; });
    return out;
}

TEST(Mp4Index, ReadsThePacketsFfprobeListsAndRefusesWhatItCannotRead) {
    std::string dir = make_temp_dir("index dir");
    const std::string src = "-f lavfi -i testsrc2=s=160x90:r=25:d=3 ";
    struct Case {
        const char *what, *name, *args;
        bool read;  // false: refused
    } cases[] = {
        // x264's B-frames: the composition offsets, and an edit list that shifts them back to 0.
        {"x264 with B-frames, the index after the media", "b.mp4", "-c:v libx264 -g 25", true},
        {"the index first", "front.mp4", "-c:v libx264 -g 25 -movflags +faststart", true},
        {"no edit list: the offsets stand", "noedit.mp4", "-c:v libx264 -g 25 -use_editlist 0", true},
        {"no B-frames, a keyframe every 10", "nob.mp4", "-c:v libx264 -bf 0 -g 10", true},
        {"an empty edit first: the track starts later", "late.mp4", "-c:v libx264 -g 25 -output_ts_offset 0.5", true},
        {"QuickTime, MPEG-4 at 30000/1001", "q.mov", "-c:v mpeg4 -r 30000/1001", true},
        {"an audio track before the video", "audio.mp4",
         "-f lavfi -i sine=d=3 -map 1:a -map 0:v -c:v libx264 -g 25 -c:a aac", true},
        {"fragmented", "frag.mp4", "-c:v libx264 -g 25 -movflags frag_keyframe+empty_moov", false},
        {"Matroska", "m.mkv", "-c:v libx264 -g 25", false},
        {"two video tracks", "two.mp4", "-map 0:v -map 0:v -c:v libx264 -g 25", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::string path = dir + c.name;
        make_clip(path, src + c.args);
        mfarr got = mfarr_new(mp4_packet, 16);
        int r = mp4_read_video_packets(path.c_str(), 0, &got);
        EXPECT_EQ(r == 0, c.read);
        if (r == 0) {
            std::vector<listed> want = ffprobe_packets(path);
            std::vector<listed> have;
            for (int32_t i = 0; i < got.count; i++) {
                const mp4_packet &p = ((const mp4_packet *)got.data)[i];
                have.push_back({p.us, p.bytes, p.key});
            }
            std::sort(have.begin(), have.end(), [](const listed &a, const listed &b) { return a.us < b.us; });
            ASSERT_EQ(have.size(), want.size());
            ASSERT_GT(want.size(), 70u);
            for (size_t i = 0; i < want.size(); i++) {
                EXPECT_EQ(have[i].bytes, want[i].bytes) << "packet " << i;
                EXPECT_EQ(have[i].key, want[i].key) << "packet " << i;
                // Rounded up to the microsecond, ffprobe to the nearest.
                EXPECT_NEAR((double)have[i].us, (double)want[i].us, 1.0) << "packet " << i;
            }
        } else {
            EXPECT_EQ(got.count, 0);
        }
        mfarr_free(&got);
    }
    // A file cut short (its last samples are not there), one cut inside the index, and a stream
    // copy from between two keyframes (its first packets are there to be decoded and thrown away).
    std::string whole = read_file(dir + "b.mp4"), front = read_file(dir + "front.mp4");
    write_file(dir + "short.mp4", front.substr(0, front.size() * 2 / 3));
    write_file(dir + "short index.mp4", whole.substr(0, whole.size() - 200));
    ASSERT_EQ(sh("ffmpeg -v error -y -ss 1.3 -i '" + dir + "b.mp4' -c copy '" + dir + "cut.mp4'"), 0);
    for (const char *name : {"short.mp4", "short index.mp4", "cut.mp4", "none.mp4"}) {
        SCOPED_TRACE(name);
        mfarr got = mfarr_new(mp4_packet, 16);
        EXPECT_EQ(mp4_read_video_packets((dir + name).c_str(), 0, &got), 1);
        EXPECT_EQ(got.count, 0);
        mfarr_free(&got);
    }
    remove_tree(dir);
}

}  // namespace
