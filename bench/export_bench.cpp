// Export speed: "1+2: Create gif" (save_video_gif with both steps, the commands exactly as the
// editor builds them) on a generated 1920 x 1080 clip at 30 frames per second with the worked
// example's settings (start 5 s, end 8.5 s, whole frame, at most 500 x 500, the video's rate,
// speed 100 %, fuzz 2, transparency optimisation), against a one-pass ffmpeg GIF of the same
// stretch and size (palettegen and paletteuse). Also step 2 alone with the runner's allocator
// settings against the same command with none of them, and with each setting on its own, so the
// needed ones can be told apart; the GIFs must be the same bytes. Ratios are printed at the end.
#include <benchmark/benchmark.h>

#include "app/commands/commands.h"
#include "app/commands/probe_parse.h"
#include "app/editor/export_screen.h"
#include "app/editor/load_video.h"
#include "app/editor/readouts.h"
#include "app/editor/screen.h"
#include "app/model/paths.h"
#include "app/model/route_table.h"
#include "app/model/settings.h"
#include "app/model/state.h"
#include "app/model/time_text.h"
#include "app/tasks/export.h"
#include "bench/bench_x11.h"

namespace {

std::string work_dir, clip, out_dir, gif_path;
std::map<std::string, double> seconds;
std::map<std::string, std::string> gifs;

std::string read_file(const std::string &path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

bool set_up() {
    work_dir = bench_x11::make_work_dir("vz-export-bench");
    clip = work_dir + "/beach.mp4";
    std::string make = "ffmpeg -v error -y -f lavfi -i testsrc2=size=1920x1080:rate=30:duration=9 -c:v libx264 "
                       "-preset ultrafast -pix_fmt yuv420p " +
                       bench_x11::arg_quoted(clip);
    if (bench_x11::run(make) != 0) {
        make = "ffmpeg -v error -y -f lavfi -i testsrc2=size=1920x1080:rate=30:duration=9 -c:v mpeg4 -q:v 3 " +
               bench_x11::arg_quoted(clip);
        if (bench_x11::run(make) != 0) return false;
    }
    program_paths_set((work_dir + "/prog/vodirudez").c_str());
    std::filesystem::create_directories(work_dir + "/prog");
    state_init();
    ui = sui_new(920, 740);
    ui_init_id_variables();
    ui_init_nodes();
    if (load_video(clip.c_str()) != 0) return false;
    out_dir = work_dir + "/out/";
    std::filesystem::create_directories(out_dir);
    mfstr_clear(&output_path);
    mfstr_add_to_end(&output_path, (int32_t)out_dir.size(), out_dir.c_str());
    mfstr_clear(&output_name);
    mfstr_add_to_end(&output_name, 5, "beach");
    start_time = 5000;
    end_time = 8500;
    ui_update_time_inputs(1);
    ui_update_scale_descriptions();
    ui_update_output_cmd(1);
    gif_path = out_dir + "beach.gif";
    return true;
}

double timed_seconds(const std::function<void()> &work) {
    double t0 = bench_x11::now_ms();
    work();
    return (bench_x11::now_ms() - t0) / 1000.0;
}

void BM_CreateGif(benchmark::State &state) {
    for (auto _ : state) {
        std::filesystem::remove(gif_path);
        double s = timed_seconds([] { save_video_gif(1, 1); });
        seconds["create"] = s;
        gifs["tuned"] = read_file(gif_path);
        state.SetIterationTime(s);
    }
}
BENCHMARK(BM_CreateGif)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_OnePassFfmpegGif(benchmark::State &state) {
    video_dimensions size = get_final_video_dimensions();
    std::string command = "ffmpeg -v error -ss 00:00:05.000 -i " + bench_x11::arg_quoted(clip) +
                          " -t 00:00:03.500 -filter_complex [0:v]scale=" + std::to_string(size.w) + ":" +
                          std::to_string(size.h) + ",split[a][b];[a]palettegen[p];[b][p]paletteuse -y " +
                          bench_x11::arg_quoted(out_dir + "onepass.gif");
    for (auto _ : state) {
        double s = timed_seconds([&] { bench_x11::run(command); });
        seconds["onepass"] = s;
        state.SetIterationTime(s);
    }
}
BENCHMARK(BM_OnePassFfmpegGif)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

// Step 2's command from its box, started through the runner with `prefix` (an env call that
// changes the allocator settings, or nothing for the runner's own).
void step2_with(benchmark::State &state, const char *key, const std::string &prefix) {
    std::string command = prefix + ui_get_text_from_node(UI_NODE_ID_CMDDDDD2);
    for (auto _ : state) {
        std::filesystem::remove(gif_path);
        std::string out;
        double s = timed_seconds([&] { bench_x11::run(command, &out); });
        seconds[key] = s;
        gifs[key] = read_file(gif_path);
        state.SetIterationTime(s);
    }
}

const char *TRIM = "glibc.malloc.trim_threshold=1073741824", *PAD = "glibc.malloc.top_pad=268435456",
           *MMAP = "glibc.malloc.mmap_threshold=1073741824";

void BM_Step2Tuned(benchmark::State &state) { step2_with(state, "step2 tuned", ""); }
BENCHMARK(BM_Step2Tuned)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
void BM_Step2Untuned(benchmark::State &state) { step2_with(state, "step2 untuned", "env -u GLIBC_TUNABLES "); }
BENCHMARK(BM_Step2Untuned)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
void BM_Step2TrimAndTopPad(benchmark::State &state) {
    step2_with(state, "trim+top_pad", std::string("env GLIBC_TUNABLES=") + TRIM + ":" + PAD + " ");
}
BENCHMARK(BM_Step2TrimAndTopPad)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
void BM_Step2MmapOnly(benchmark::State &state) {
    step2_with(state, "mmap", std::string("env GLIBC_TUNABLES=") + MMAP + " ");
}
BENCHMARK(BM_Step2MmapOnly)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
void BM_Step2MmapAndTrim(benchmark::State &state) {
    step2_with(state, "mmap+trim", std::string("env GLIBC_TUNABLES=") + MMAP + ":" + TRIM + " ");
}
BENCHMARK(BM_Step2MmapAndTrim)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    if (!set_up()) {
        printf("could not generate and load the 1920 x 1080 clip\n");
        return 1;
    }
    printf("frames command: %s\nGIF command: %s\n", ui_get_text_from_node(UI_NODE_ID_CMDDDDD1),
           ui_get_text_from_node(UI_NODE_ID_CMDDDDD2));
    fflush(stdout);
    benchmark::RunSpecifiedBenchmarks();
    auto s = [](const char *k) { return seconds.count(k) ? seconds[k] : 0.0; };
    if (s("create") > 0 && s("onepass") > 0)
        printf("export 1+2: Create gif %.2f s / one-pass ffmpeg palettegen+paletteuse GIF %.2f s: %.2f\n", s("create"),
               s("onepass"), s("create") / s("onepass"));
    if (s("step2 tuned") > 0 && s("step2 untuned") > 0)
        printf("step 2 with the runner's allocator settings %.2f s / without %.2f s: %.2f\n", s("step2 tuned"),
               s("step2 untuned"), s("step2 tuned") / s("step2 untuned"));
    for (const char *k : {"trim+top_pad", "mmap", "mmap+trim"})
        if (s(k) > 0 && s("step2 untuned") > 0)
            printf("step 2 with only %s / without: %.2f\n", k, s(k) / s("step2 untuned"));
    bool same = !gifs["tuned"].empty();
    for (auto &g : gifs) same = same && g.second == gifs["tuned"];
    printf("GIFs of every variant byte-identical: %s (%zu bytes)\n", same ? "yes" : "NO", gifs["tuned"].size());
    fflush(stdout);
    std::filesystem::remove_all(work_dir);
    benchmark::Shutdown();
    return 0;
}
