// Start-up: from the moment the program is started to its first frame on screen under a private
// X server (the editor's source row, colour 0x2d2d2d at 3, 3), against a minimal SDL program that
// opens a window of the same size and presents one frame of that colour (this program itself,
// run as `startup_bench --minimal-sdl`). Both are timed by the same X client; the ratio of the
// medians is printed with its target.
#include <benchmark/benchmark.h>

#include <SDL.h>

#include "bench/bench_x11.h"

namespace {

std::string work_dir, watcher, self_path;
std::vector<double> program_ms, minimal_ms;

// One start of `command`; the time to its first frame in milliseconds, or a negative number.
double time_first_frame(const std::string &command) {
    std::string out;
    bench_x11::run(watcher + " startup 3 3 2d2d2d " + command, &out);
    std::vector<double> t = bench_x11::watcher_times(out);
    if (t.empty()) {
        printf("no first frame seen: %s\n", out.c_str());
        return -1;
    }
    return t[0];
}

void measure(benchmark::State &state, const std::string &command, std::vector<double> *times) {
    for (auto _ : state) {
        double ms = time_first_frame(command);
        if (ms < 0) {
            state.SkipWithError("no first frame");
            break;
        }
        times->push_back(ms);
        state.SetIterationTime(ms / 1000.0);
    }
}

void BM_StartupProgram(benchmark::State &state) {
    measure(state, bench_x11::arg_quoted(VZ_BUILD_DIR "/vodirudez"), &program_ms);
}
BENCHMARK(BM_StartupProgram)->UseManualTime()->Iterations(bench_quick::pick(7, 1))->Unit(benchmark::kMillisecond);

void BM_StartupMinimalSdl(benchmark::State &state) {
    measure(state, bench_x11::arg_quoted(self_path) + " --minimal-sdl", &minimal_ms);
}
BENCHMARK(BM_StartupMinimalSdl)->UseManualTime()->Iterations(bench_quick::pick(7, 1))->Unit(benchmark::kMillisecond);

// The yardstick: a window of the editor's size and one presented frame, then wait to be ended.
int minimal_sdl(void) {
    // The same display driver and presentation path as the program (a plain window surface, no
    // GPU context behind it), so that neither side pays for something the other skips.
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (SDL_Init(SDL_INIT_VIDEO) != 0) return 1;
    SDL_Window *w = SDL_CreateWindow("minimal", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 920, 740, 0);
    if (!w) return 1;
    SDL_Surface *s = SDL_GetWindowSurface(w);
    SDL_FillRect(s, nullptr, SDL_MapRGB(s->format, 0x2d, 0x2d, 0x2d));
    SDL_UpdateWindowSurface(w);
    SDL_Event e;
    Uint32 start = SDL_GetTicks();
    while (SDL_GetTicks() - start < 30000) {
        if (SDL_WaitEventTimeout(&e, 100) && e.type == SDL_QUIT) break;
    }
    SDL_DestroyWindow(w);
    SDL_Quit();
    return 0;
}

}  // namespace

int main(int argc, char **argv) {
    if (argc > 1 && strcmp(argv[1], "--minimal-sdl") == 0) return minimal_sdl();
    buffer self = process_get_executable_path();
    if (!self.data) return 1;
    self_path = self.data;
    mem_free(self.data);

    benchmark::Initialize(&argc, argv);
    bench_x11::xserver x;
    if (!x.start()) return 1;
    work_dir = bench_x11::make_work_dir("vz-startup-bench");
    watcher = bench_x11::watcher_command(work_dir);
    benchmark::RunSpecifiedBenchmarks();
    double p = bench_x11::median(program_ms), m = bench_x11::median(minimal_ms);
    if (p > 0 && m > 0)
        printf("start-up to first frame, vodirudez %.1f ms / minimal SDL program %.1f ms (medians): %.2f "
               "(target <= 3: %s)\n",
               p, m, p / m, bench_quick::verdict(p / m <= 3.0));
    fflush(stdout);
    x.stop();
    std::filesystem::remove_all(work_dir);
    benchmark::Shutdown();
    return 0;
}
