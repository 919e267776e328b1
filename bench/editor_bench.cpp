// The editor's frame budget: one whole editor frame (main_stuff with a 16:9 video loaded and its
// still on screen, 920 x 740, no layout pending) and one layout pass of the editor (both passes
// that a resize or a debug toggle runs), each against one fill of the same frame buffer, printed
// as ratios measured in the same run with their targets. The still comes from a real ffmpeg run
// on a generated clip, as it does in the program.
#include <benchmark/benchmark.h>

#include "bench/bench_quick.h"

#include "bench_ratio.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "app/commands/preview.h"
#include "app/commands/probe_parse.h"
#include "app/editor/draw.h"
#include "app/editor/load_video.h"
#include "app/editor/preview.h"
#include "app/editor/screen.h"
#include "app/frame.h"
#include "app/model/paths.h"
#include "app/model/route_table.h"
#include "app/model/settings.h"
#include "app/model/state.h"
#include "app/model/time_text.h"
#include "app/startup.h"
#include "app/tasks/thumb.h"
#include "graphics/font.h"
#include "platform/input.h"
#include "ui/layout.h"
#include "window/window.h"

namespace {

const int FRAME_W = 920, FRAME_H = 740;
platform_window bench_window;  // a record with a frame buffer and no native window
std::string work_dir;

bool set_up() {
    work_dir = (std::filesystem::temp_directory_path() / ("vz-editor-bench-" + std::to_string(getpid()))).string();
    std::filesystem::create_directories(work_dir);
    std::string clip = work_dir + "/clip.mp4";
    std::string make = "ffmpeg -v error -y -f lavfi -i testsrc2=size=" + bench_quick::clip_size("1920x1080") +
                       ":rate=30:duration=2 -c:v mpeg4 -q:v 4 '" + clip + "'";
    if (system(make.c_str()) != 0) {
        printf("could not generate the test clip with ffmpeg\n");
        return false;
    }
    program_paths_set((work_dir + "/vodirudez").c_str());
    state_init();
    if (!font_load(&font, VZ_BUILD_DIR "/fonts/roboto-medium.ttf") ||
        !font_load(&font_mono, VZ_BUILD_DIR "/fonts/sourcecodepro-semibold.otf")) {
        printf("could not load the fonts from %s/fonts\n", VZ_BUILD_DIR);
        return false;
    }
    input_init();
    ui = sui_new((float)FRAME_W, (float)FRAME_H);
    ui_init_id_variables();
    ui_init_nodes();
    push_settings_into_screen();
    if (load_video(clip.c_str()) != 0) {
        printf("could not load the generated clip\n");
        return false;
    }
    image_new(&bench_window.frame_buffer, FRAME_W, FRAME_H);
    main_window = &bench_window;
    refresh_ui = true;
    get_new_thumb = true;
    frame_advance();  // layout, still extraction
    thumb_finish();
    main_stuff();  // first use of every glyph size
    main_stuff();
    if (!thumb_image.pixels || refresh_ui || get_new_thumb) {
        printf("the still was not extracted (%d x %d)\n", thumb_image.w, thumb_image.h);
        return false;
    }
    return true;
}

void BM_EditorFrame(benchmark::State &state) {
    for (auto _ : state) {
        main_stuff();
        benchmark::DoNotOptimize(bench_window.frame_buffer.pixels);
        benchmark::ClobberMemory();
    }
    state.counters["still_w"] = thumb_image.w;
    state.counters["still_h"] = thumb_image.h;
}
BENCHMARK(BM_EditorFrame);

void BM_EditorLayout(benchmark::State &state) {
    for (auto _ : state) {
        ui_layout_editor();
        benchmark::ClobberMemory();
    }
    state.counters["nodes"] = ui.nodes.count;
}
BENCHMARK(BM_EditorLayout);

void BM_FillFrame(benchmark::State &state) {
    uint32_t color = 0xff1a1a1a;
    for (auto _ : state) {
        image_clear_with_color(&bench_window.frame_buffer, color);
        color ^= 0x00010101;
        benchmark::DoNotOptimize(bench_window.frame_buffer.pixels);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_FillFrame);

void print_ratio(ratio_reporter &r, const char *what, const char *name, double target) {
    double a = r.time_of(name), fill = r.time_of("BM_FillFrame");
    if (a <= 0 || fill <= 0) return;
    double ratio = a / fill;
    printf("%s / one fill of the %d x %d frame buffer: %.2f (target <= %.0f: %s)\n", what, FRAME_W, FRAME_H, ratio,
           target, bench_quick::verdict(ratio <= target));
}

}  // namespace

int main(int argc, char **argv) {
    bench_quick::initialize(&argc, argv);
    if (!set_up()) return 1;
    ratio_reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    print_ratio(reporter, "editor frame (main_stuff, still loaded, no layout)", "BM_EditorFrame", 6.0);
    print_ratio(reporter, "editor layout (both passes)", "BM_EditorLayout", 1.0);
    fflush(stdout);
    main_window = nullptr;
    image_free(&bench_window.frame_buffer);
    std::filesystem::remove_all(work_dir);
    benchmark::Shutdown();
    return 0;
}
