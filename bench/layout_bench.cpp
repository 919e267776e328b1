// One layout pass over the editor's whole screen (118 nodes, real fonts, text measured) beside a
// memset of one 920 x 740 frame buffer, printed as a ratio measured in the same run.
#include <benchmark/benchmark.h>

#include "bench/bench_quick.h"

#include "bench_ratio.h"

#include <stdio.h>
#include <string.h>

#include <map>
#include <string>
#include <vector>

#include "app/editor/screen.h"
#include "ui/layout.h"

namespace {

const int FRAME_W = 920, FRAME_H = 740;

bool build_screen() {
    if (!font_load(&font, VZ_BUILD_DIR "/fonts/roboto-medium.ttf")) return false;
    if (!font_load(&font_mono, VZ_BUILD_DIR "/fonts/sourcecodepro-semibold.otf")) return false;
    ui = sui_new(FRAME_W, FRAME_H);
    ui_init_id_variables();
    ui_init_nodes();
    sui_refresh(&ui);  // first use of each glyph size rasterises it; keep that out of the timing
    return true;
}

void BM_LayoutPass(benchmark::State &state) {
    for (auto _ : state) {
        sui_refresh(&ui);
        benchmark::ClobberMemory();
    }
    state.counters["nodes"] = ui.nodes.count;
}
BENCHMARK(BM_LayoutPass);

void BM_MemsetFrame(benchmark::State &state) {
    std::vector<uint32_t> frame((size_t)FRAME_W * FRAME_H);
    int value = 0;
    for (auto _ : state) {
        memset(frame.data(), value++ & 0xFF, frame.size() * sizeof(uint32_t));
        benchmark::DoNotOptimize(frame.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_MemsetFrame);

}  // namespace

int main(int argc, char **argv) {
    bench_quick::initialize(&argc, argv);
    if (!build_screen()) {
        printf("could not load the fonts from %s/fonts\n", VZ_BUILD_DIR);
        return 1;
    }
    ratio_reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    double layout = reporter.time_of("BM_LayoutPass"), fill = reporter.time_of("BM_MemsetFrame");
    if (layout > 0 && fill > 0)
        printf("layout pass of %d nodes / memset of a %d x %d x 4 buffer: %.2f\n", ui.nodes.count, FRAME_W, FRAME_H,
               layout / fill);
    sui_free(&ui);
    font_free(&font);
    font_free(&font_mono);
    benchmark::Shutdown();
    return 0;
}
