// Idle cost: the real program under a private X server, its window active and nothing happening,
// watched for 5 seconds; the processor time it used (from /proc/<pid>/schedstat, the time the
// scheduler ran it) is printed as a share of one core with its target. For scale the same is
// measured while the pointer moves over the window, when every frame must be drawn.
#include <benchmark/benchmark.h>

#include "bench/bench_x11.h"

namespace {

bench_x11::child program;
std::string window_id;
double idle_percent = -1, moving_percent = -1;

// Nanoseconds the process has spent on a processor so far; -1 when unreadable.
const double IDLE_SECONDS = bench_quick::pick(5.0, 1.0), MOVING_SECONDS = bench_quick::pick(2.0, 0.5);

double cpu_ns(int pid) {
    std::ifstream f("/proc/" + std::to_string(pid) + "/schedstat");
    double ns = -1;
    if (!(f >> ns)) return -1;
    return ns;
}

double share_of_core_over(double ms, bool move_pointer) {
    double c0 = cpu_ns(program.p.pid), t0 = bench_x11::now_ms();
    int step = 0;
    while (bench_x11::now_ms() - t0 < ms) {
        if (move_pointer) {
            bench_x11::run("xdotool mousemove --window " + window_id + " " + std::to_string(300 + (step % 40) * 5) +
                           " 150");
            step++;
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        program.poll(0);  // keep its output pipe drained
    }
    double c1 = cpu_ns(program.p.pid), t1 = bench_x11::now_ms();
    if (c0 < 0 || c1 < 0) return -1;
    return (c1 - c0) / 1e6 / (t1 - t0) * 100.0;
}

void BM_IdleActiveWindow(benchmark::State &state) {
    for (auto _ : state) {
        idle_percent = share_of_core_over(IDLE_SECONDS * 1000.0, false);
        state.SetIterationTime(IDLE_SECONDS);
    }
    state.counters["cpu_percent"] = idle_percent;
}
BENCHMARK(BM_IdleActiveWindow)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_PointerMovingWindow(benchmark::State &state) {
    for (auto _ : state) {
        moving_percent = share_of_core_over(MOVING_SECONDS * 1000.0, true);
        state.SetIterationTime(MOVING_SECONDS);
    }
    state.counters["cpu_percent"] = moving_percent;
}
BENCHMARK(BM_PointerMovingWindow)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    bench_x11::xserver x;
    if (!x.start()) return 1;
    std::string dir = bench_x11::make_work_dir("vz-idle-bench");
    std::string watcher = bench_x11::watcher_command(dir);
    if (!program.start(bench_x11::arg_quoted(VZ_BUILD_DIR "/vodirudez"))) return 1;
    window_id = bench_x11::find_window("Vodirudez");
    std::string out;
    if (window_id.empty() ||
        (bench_x11::run(watcher + " wait " + window_id + " 3 3 2d2d2d 20", &out), out.find("ok") != 0)) {
        printf("the program's window did not come up\n");
        program.stop();
        x.stop();
        return 1;
    }
    bench_x11::run("xdotool windowfocus --sync " + window_id);
    // The pointer rests outside the window, so nothing under it changes.
    bench_x11::run("xdotool mousemove 1590 990");
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    benchmark::RunSpecifiedBenchmarks();
    if (idle_percent >= 0)
        printf("idle active window: %.2f %% of one core over %.0f s (target <= 1 %%: %s); pointer moving: %.1f %%\n",
               idle_percent, IDLE_SECONDS, bench_quick::verdict(idle_percent <= 1.0), moving_percent);
    fflush(stdout);
    program.stop();
    x.stop();
    std::filesystem::remove_all(dir);
    benchmark::Shutdown();
    return 0;
}
