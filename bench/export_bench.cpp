// Export speed: "1+2: Create gif" (save_video_gif with both steps, the commands exactly as the
// editor builds them into its boxes) with the worked example's settings (start 5 s, end 8.5 s,
// whole frame, at most 500 x 500, the video's rate, speed 100 %, fuzz 2, transparency
// optimisation) on the grainy generated 1080p clip, beside the one-pass ffmpeg palette GIF of the
// same stretch and size and the floor (the same decode and scale into -f null). Then each box's
// command alone, so that step 1 and step 2 are timed apart with their tools' peak memory, and step
// 2 with the runner's allocator settings against none of them and each on its own, so that the
// needed ones can be told apart: those GIFs are all box 2's own output (not yet retimed by the
// export) and must be the same bytes. The exported GIF's SSIM against the frames closes it.
#include <benchmark/benchmark.h>

#include <fstream>
#include <map>
#include <sstream>

#include "app/commands/commands.h"
#include "app/editor/export_screen.h"
#include "app/editor/load_video.h"
#include "app/editor/readouts.h"
#include "app/editor/screen.h"
#include "app/model/paths.h"
#include "app/model/state.h"
#include "app/tasks/export.h"
#include "bench/bench_media.h"
#include "bench/bench_quick.h"

namespace {

using bench_media::arg_quoted;
using bench_media::measured;

std::string work_dir, clip, out_dir, gif_path;

std::string read_file(const std::string &path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

double now_s() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

bool set_up() {
    clip = bench_media::clip(bench_media::CLIP_GRAINY, bench_quick::pick(1020, 45));
    if (clip.empty()) return false;
    work_dir = bench_media::folder() + "export-run-" + std::to_string(getpid()) + "/";
    std::filesystem::remove_all(work_dir);
    std::filesystem::create_directories(work_dir + "prog");
    program_paths_set((work_dir + "prog/vodirudez").c_str());
    state_init();
    ui = sui_new(920, 740);
    ui_init_id_variables();
    ui_init_nodes();
    if (load_video(clip.c_str()) != 0) return false;
    out_dir = work_dir + "out/";
    std::filesystem::create_directories(out_dir);
    mfstr_assign_cstr(&output_path, out_dir.c_str());
    mfstr_assign_cstr(&output_name, "beach");
    start_time = bench_quick::pick(5000, 200);
    end_time = bench_quick::pick(8500, 1200);
    ui_update_time_inputs(1);
    ui_update_scale_descriptions();
    ui_update_output_cmd(1);
    gif_path = out_dir + "beach.gif";
    return true;
}

const char *TRIM = "glibc.malloc.trim_threshold=1073741824", *PAD = "glibc.malloc.top_pad=268435456",
           *MMAP = "glibc.malloc.mmap_threshold=1073741824";

}  // namespace

int main(int argc, char **argv) {
    bench_quick::initialize(&argc, argv);
    if (!set_up()) {
        printf("could not generate and load the grainy clip\n");
        return 1;
    }
    std::string box1 = ui_get_text_from_node(UI_NODE_ID_CMDDDDD1), box2 = ui_get_text_from_node(UI_NODE_ID_CMDDDDD2);
    printf("frames command: %s\nGIF command: %s\n", box1.c_str(), box2.c_str());
    fflush(stdout);
    video_dimensions d = get_final_video_dimensions();
    char from[32], length[32];
    snprintf(from, sizeof from, "%.3f", start_time / 1000.0);
    snprintf(length, sizeof length, "%.3f", (end_time - start_time) / 1000.0);
    std::string scale = "scale=" + std::to_string(d.w) + ":" + std::to_string(d.h);

    // The whole export, as the button runs it (it replaces the file it wrote before).
    std::filesystem::remove(gif_path);
    double t0 = now_s();
    int exported = save_video_gif_answering(1, 1, true);
    double create = now_s() - t0;
    std::string exported_gif = read_file(gif_path);
    int64_t frames = (int64_t)export_last_summary().frames_written;

    measured one_pass =
        bench_media::run("ffmpeg -v error -ss " + std::string(from) + " -i " + arg_quoted(clip) + " -t " + length +
                         " -filter_complex [0:v]" + scale + ",split[a][b];[a]palettegen[p];[b][p]paletteuse -y " +
                         arg_quoted(out_dir + "onepass.gif"));
    measured floor = bench_media::run("ffmpeg -v error -ss " + std::string(from) + " -i " + arg_quoted(clip) + " -t " +
                                      length + " -vf " + scale + " -f null -");
    measured step1 = bench_media::run(box1);

    struct variant {
        const char *name;
        std::string prefix;
        measured m;
        std::string gif;
    };
    std::vector<variant> variants = {
        {"the runner's settings", ""},
        {"none (untuned)", "env -u GLIBC_TUNABLES "},
        {"trim_threshold + top_pad", std::string("env GLIBC_TUNABLES=") + TRIM + ":" + PAD + " "},
        {"mmap_threshold only", std::string("env GLIBC_TUNABLES=") + MMAP + " "},
        {"mmap_threshold + trim_threshold", std::string("env GLIBC_TUNABLES=") + MMAP + ":" + TRIM + " "},
    };
    for (variant &v : variants) {
        std::filesystem::remove(gif_path);
        v.m = bench_media::run(v.prefix + box2);
        v.gif = read_file(gif_path);
    }
    double ssim = -1;
    {
        std::filesystem::remove(gif_path);
        FILE *f = fopen(gif_path.c_str(), "wb");
        if (f) {
            fwrite(exported_gif.data(), 1, exported_gif.size(), f);
            fclose(f);
        }
        ssim = bench_media::ssim(cmd_ffmpeg_path.data, cmd_magick_path.data, gif_path,
                                 std::string(frames_path.data) + "frame_*.png", work_dir, d.w, d.h);
    }

    printf("%lld frames of the grainy %d x %d clip to a %d x %d GIF:\n", (long long)frames, video.width, video.height,
           d.w, d.h);
    printf("  %-44s %8.2f s  %8s  %.2fx one-pass  %.2fx floor\n", "export 1+2: Create gif (both steps)", create, "",
           one_pass.seconds > 0 ? create / one_pass.seconds : 0, floor.seconds > 0 ? create / floor.seconds : 0);
    printf("  %-44s %8.2f s  %5.0f MB\n", "step 1 (box 1)", step1.seconds, step1.peak_mb);
    printf("  %-44s %8.2f s  %5.0f MB  (%.2f MB per frame)\n", "step 2 (box 2)", variants[0].m.seconds,
           variants[0].m.peak_mb, frames > 0 ? variants[0].m.peak_mb / (double)frames : 0);
    printf("  %-44s %8.2f s  %5.0f MB\n", "one-pass ffmpeg palettegen+paletteuse GIF", one_pass.seconds,
           one_pass.peak_mb);
    printf("  %-44s %8.2f s  %5.0f MB\n", "floor (the same decode and scale, -f null)", floor.seconds, floor.peak_mb);
    printf("  exported GIF: %zu bytes, SSIM %.4f against the frames\n", exported_gif.size(), ssim);
    printf("Step 2 by allocator setting (time and peak against none):\n");
    const measured &none = variants[1].m;
    bool same = !variants[0].gif.empty(), all_ran = exported == 0 && step1.status == 0 && one_pass.status == 0 &&
                                                    floor.status == 0 && !exported_gif.empty();
    for (const variant &v : variants) {
        printf("  %-34s %8.2f s  %.2fx  %6.0f MB  %.2fx%s\n", v.name, v.m.seconds,
               none.seconds > 0 ? v.m.seconds / none.seconds : 0, v.m.peak_mb,
               none.peak_mb > 0 ? v.m.peak_mb / none.peak_mb : 0, v.m.status == 0 ? "" : "  (the tool failed)");
        same = same && v.gif == variants[0].gif;
        all_ran = all_ran && v.m.status == 0;
    }
    printf("box 2's GIFs under every allocator setting byte-identical: %s (%zu bytes)\n", same ? "yes" : "NO",
           variants[0].gif.size());
    fflush(stdout);
    std::filesystem::remove_all(work_dir);
    benchmark::Shutdown();
    return all_ran ? 0 : 1;
}
