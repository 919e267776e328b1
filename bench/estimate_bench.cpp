// Size estimate: what the estimate costs against the export it estimates, on a 300-frame stretch
// of a generated 1920 x 1080 clip with the default settings (GIF by ImageMagick, at most 500 x
// 500). Both run their real tools, in turns; the ratio of the medians is printed with its target,
// and the estimate's accuracy beside it.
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
#include "app/tasks/estimate.h"
#include "app/tasks/export.h"
#include "bench/bench_x11.h"
#include "platform/files.h"

namespace {

const int TURNS = bench_quick::pick(2, 1);
std::string work_dir, clip;
std::vector<double> export_ms, estimate_ms;
int64_t estimated = 0, written = 0;

bool make_clip() {
    clip = work_dir + "/clip.mp4";
    return bench_x11::make_turning_clip(clip, bench_quick::pick(10, 2), 90);
}

bool set_up() {
    std::string prog = work_dir + "/prog/";
    std::filesystem::create_directories(prog);
    program_paths_set((prog + "vodirudez").c_str());
    state_init();
    ui = sui_new(920, 740);
    ui_init_id_variables();
    ui_init_nodes();
    if (load_video(clip.c_str()) != 0) return false;
    mfstr_assign_cstr(&output_path, (work_dir + "/").c_str());
    start_time = 0;
    end_time = video.duration;
    ui_update_output_cmd(1);
    return frames_expected_for_stretch() >= bench_quick::pick(299, 59);
}

void measure_in_turns() {
    export_ms.clear();
    estimate_ms.clear();
    for (int i = 0; i < TURNS; i++) {
        double t0 = bench_x11::now_ms();
        // Every turn writes the same name: the second answers the question whether to replace it.
        if (save_video_gif_answering(1, 1, true) != 0) {
            export_ms.clear();
            return;
        }
        export_ms.push_back(bench_x11::now_ms() - t0);
        std::string gif = work_dir + "/" + std::string(output_name.data) + ".gif";
        int64_t modified = 0;
        fs_get_file_stamp(gif.c_str(), &written, &modified);

        estimate_cancel();
        estimate_settings_changed();
        t0 = bench_x11::now_ms();
        estimated = estimate_now();
        estimate_ms.push_back(bench_x11::now_ms() - t0);
    }
}

void BM_ExportOf300Frames(benchmark::State &state) {
    for (auto _ : state) {
        measure_in_turns();
        if (export_ms.empty()) {
            state.SkipWithError("the export failed");
            break;
        }
        state.SetIterationTime(bench_x11::median(export_ms) / 1000.0);
    }
}
BENCHMARK(BM_ExportOf300Frames)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_EstimateOf300Frames(benchmark::State &state) {
    for (auto _ : state) {
        if (estimate_ms.empty()) {
            state.SkipWithError("no estimate measured");
            break;
        }
        state.SetIterationTime(bench_x11::median(estimate_ms) / 1000.0);
    }
}
BENCHMARK(BM_EstimateOf300Frames)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    work_dir = bench_x11::make_work_dir("vz-estimate-bench");
    int rc = 1;
    if (!make_clip() || !set_up()) {
        printf("could not set up the clip\n");
    } else {
        benchmark::RunSpecifiedBenchmarks();
        double e = bench_x11::median(export_ms), s = bench_x11::median(estimate_ms);
        if (e > 0 && s > 0 && estimated > 0 && written > 0) {
            printf("size estimate, 300 frames of 1920 x 1080 to a 500 x 281 GIF: estimate %.0f ms / export %.0f ms "
                   "(medians of %d): %.3f (target <= 0.15: %s); estimated %lld bytes for %lld written (%.2f)\n",
                   s, e, TURNS, s / e, bench_quick::verdict(s / e <= 0.15), (long long)estimated, (long long)written,
                   (double)estimated / (double)written);
            rc = 0;
        }
    }
    fflush(stdout);
    std::filesystem::remove_all(work_dir);
    benchmark::Shutdown();
    return rc;
}
