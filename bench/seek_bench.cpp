// Seek: in the real program under a private X server, with a generated 1920 x 1080 clip dropped
// (2 s between keyframes) on its window, the time from a Right arrow key (sent through XTEST) until the new still is on
// screen, against the bare ffmpeg still command for the same frame, as the program builds it
// (same seek time, same preview size). The ratio of the medians is printed with its target.
#include <benchmark/benchmark.h>

#include "app/commands/commands.h"
#include "app/commands/preview.h"
#include "app/commands/probe_parse.h"
#include "app/editor/load_video.h"
#include "app/editor/preview.h"
#include "app/editor/readouts.h"
#include "app/editor/screen.h"
#include "app/model/paths.h"
#include "app/model/route_table.h"
#include "app/model/settings.h"
#include "app/model/state.h"
#include "app/model/time_text.h"
#include "app/tasks/thumb.h"
#include "bench/bench_editor.h"
#include "bench/bench_x11.h"
#include "graphics/font.h"
#include "ui/layout.h"

namespace {

const int SEEKS = bench_quick::pick(20, 3);
std::string work_dir, clip, watcher, window_id;
std::vector<double> program_ms, bare_ms;
int32_t inner_w, inner_h, row_x, row_y, row_w;
int32_t label_x, label_y;  // the middle of the "Arrow keys loop" label
int64_t frame_step;

bool make_clip() {
    clip = work_dir + "/clip.mp4";
    return bench_x11::make_turning_clip(clip, 6, 360, 2);  // 2 s between keyframes
}

// The editor's layout at 920 x 740 in this process: the preview's inner size for the still
// command, and a row across the middle of the still to watch on screen.
bool editor_geometry() {
    sui_node *preview = bench_editor::lay_out(work_dir, clip, &inner_w, &inner_h);
    if (!preview) return false;
    row_y = (int32_t)(preview->y + preview->h / 2);
    row_w = 120;
    row_x = (int32_t)(preview->x + preview->w / 2) - row_w / 2;
    sui_node *label = nullptr;
    for (int32_t i = 0; i < ui.nodes.count && !label; i++) {
        sui_node *n = sui_node_at(&ui, i);
        if (n->text.content.data && strcmp(n->text.content.data, "Arrow keys loop") == 0) label = n;
    }
    if (!label) return false;
    label_x = (int32_t)(label->x + label->w / 2);
    label_y = (int32_t)(label->y + label->h / 2);
    frame_step = (int64_t)(1000.0 / video.fps);
    return true;
}

// The two are measured in turns, one seek of the program and then the bare command for the frame
// it went to, so that a busy moment of the machine weighs on both alike.
void measure_in_turns() {
    program_ms.clear();
    bare_ms.clear();
    for (int i = 1; i <= SEEKS; i++) {
        std::string out;
        bench_x11::run(watcher + " seek " + window_id + " " + std::to_string(row_x) + " " + std::to_string(row_y) +
                           " " + std::to_string(row_w) + " Right 1",
                       &out);
        std::vector<double> t = bench_x11::watcher_times(out);
        if (t.size() != 1) {
            printf("seek %d not seen: %s\n", i, out.c_str());
            program_ms.clear();
            return;
        }
        program_ms.push_back(t[0]);
        seek_time = i * frame_step;
        build_thumb_command(&cmd, inner_w, inner_h);
        double t0 = bench_x11::now_ms();
        bench_x11::run(cmd.data);
        bare_ms.push_back(bench_x11::now_ms() - t0);
    }
}

void BM_SeekInProgram(benchmark::State &state) {
    for (auto _ : state) {
        measure_in_turns();
        if (program_ms.empty()) {
            state.SkipWithError("seeks not seen");
            break;
        }
        state.SetIterationTime(bench_x11::median(program_ms) / 1000.0);
    }
}
BENCHMARK(BM_SeekInProgram)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

// Reports the bare command's times taken in turns with the program's seeks above.
void BM_BareStillCommand(benchmark::State &state) {
    for (auto _ : state) {
        if (bare_ms.empty()) {
            state.SkipWithError("no seek measured");
            break;
        }
        state.SetIterationTime(bench_x11::median(bare_ms) / 1000.0);
    }
}
BENCHMARK(BM_BareStillCommand)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    bench_x11::xserver x;
    if (!x.start()) return 1;
    work_dir = bench_x11::make_work_dir("vz-seek-bench");
    watcher = bench_x11::watcher_command(work_dir);
    int rc = 1;
    bench_x11::child program;
    std::string out;
    if (!make_clip() || !editor_geometry()) {
        printf("could not set up the clip and the editor's geometry\n");
    } else if (!program.start(bench_x11::arg_quoted(bench_editor::install_program(work_dir))) ||
               (window_id = bench_x11::find_window("Vodirudez")).empty()) {
        printf("the program's window did not come up\n");
    } else {
        bench_x11::run(watcher + " wait " + window_id + " 3 3 2d2d2d 20");
        bench_x11::run("/usr/bin/python3 " + bench_x11::arg_quoted(VZ_SOURCE_DIR "/tests/support/xdnd_send.py") + " " +
                           window_id + " " + bench_x11::arg_quoted(clip),
                       &out);
        // The first still is on screen once the middle of the preview is no longer black.
        double deadline = bench_x11::now_ms() + 20000;
        while (bench_x11::now_ms() < deadline) {
            bench_x11::run(watcher + " wait " + window_id + " " + std::to_string(row_x + row_w / 2) + " " +
                               std::to_string(row_y) + " 000000 0.01",
                           &out);
            if (out.find("timeout") == 0) break;
            program.poll(0);
        }
        // Focus a label, so that the arrow keys seek; the pointer stays off the preview.
        bench_x11::run("xdotool mousemove --window " + window_id + " " + std::to_string(label_x) + " " +
                       std::to_string(label_y) + " click 1");
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        benchmark::RunSpecifiedBenchmarks();
        double p = bench_x11::median(program_ms), b = bench_x11::median(bare_ms);
        if (p > 0 && b > 0) {
            printf(
                "seek, arrow key to new still on screen %.1f ms / bare ffmpeg still command %.1f ms (medians of %d): "
                "%.3f (target <= 1.15: %s)\n",
                p, b, SEEKS, p / b, bench_quick::verdict(p / b <= 1.15));
            rc = 0;
        }
    }
    fflush(stdout);
    program.stop();
    x.stop();
    std::filesystem::remove_all(work_dir);
    benchmark::Shutdown();
    return rc;
}
