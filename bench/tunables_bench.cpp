// The allocator setting the runner gives every tool (platform/process.h): ImageMagick's GIF step
// (the editor's default command) on 100 and 1000 noisy 160 x 120 frames (3000 as well with
// VZ_BENCH_TUNABLES_LONG=1, which takes several minutes untuned) and on 300 noisy 500 x 281
// frames (the worked example's size), run through the program's own runner as it runs it, and the
// same command with the setting removed, and with the settings once used and dropped because of
// memory (a fixed mmap threshold; with trim_threshold and top_pad) in its place. How the heap's
// first blocks fall, and so whether a setting that keeps freed blocks fragments it, moves with the
// environment: at 500 x 281 each setting runs under a few environments that differ only by one
// short variable. Prints each run's wall time and the tool's peak resident memory (wait4's rusage,
// in a helper process of its own so that the tool is its only child), and the ratios to the
// untuned run; the target is the runner's setting within 1.5 times the untuned peak everywhere.
// The tools run under an address-space cap, so a runaway fails instead of taking the shared
// machine's memory; a dropped setting that fails so is printed as such, not counted.
#include <benchmark/benchmark.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/bench_quick.h"
#include "platform/process.h"
#include "platform/system.h"

namespace {

struct measured {
    int status = -1;
    double seconds = 0, peak_mb = 0;
};

// Runs the command through the program's runner in a helper process and measures it.
measured run_measured(const std::string &command) {
    measured m;
    int fds[2];
    if (pipe(fds) != 0) return m;
    auto start = std::chrono::steady_clock::now();
    pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
#if !defined(__SANITIZE_ADDRESS__)  // the sanitizer's shadow memory does not fit under such a cap
        struct rlimit cap;
        cap.rlim_cur = cap.rlim_max = (rlim_t)system_get_memory_kb() * 1024 / 10 * 4;
        setrlimit(RLIMIT_AS, &cap);
#endif
        mfstr out = mfstr_new(1024);
        int started = console_execute_command_with_output_silently(command.c_str(), &out);
        struct rusage usage = {};
        getrusage(RUSAGE_CHILDREN, &usage);
        long result[2] = {started == 0 ? (long)process_last_exit_status() : 127L, (long)usage.ru_maxrss};
        (void)!write(fds[1], result, sizeof result);
        _exit(0);
    }
    close(fds[1]);
    long result[2] = {-1, 0};
    (void)!read(fds[0], result, sizeof result);
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    m.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    m.status = (int)result[0];
    m.peak_mb = (double)result[1] / 1024.0;
    return m;
}

std::string work;

struct variant {
    const char *name, *prefix;
    bool ours;  // the runner's own setting: judged against the target
};
const variant VARIANTS[] = {
    {"runner's setting (hugetlb)", "", true},
    {"untuned", "env -u GLIBC_TUNABLES ", false},
    {"dropped: mmap_threshold", "env GLIBC_TUNABLES=glibc.malloc.mmap_threshold=1073741824 ", false},
    {"dropped: with trim_threshold, top_pad",
     "env GLIBC_TUNABLES=glibc.malloc.mmap_threshold=1073741824:glibc.malloc.trim_threshold=1073741824:"
     "glibc.malloc.top_pad=268435456 ",
     false},
};
const int VARIANT_COUNT = (int)(sizeof VARIANTS / sizeof VARIANTS[0]);
const int UNTUNED = 1;

// The environments the settings run under at the larger size: the same but for one short variable.
const char *const PADS[] = {"", "env Y=1 ", "env XX=1 "};

}  // namespace

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    work = (std::filesystem::temp_directory_path() / ("vz-tunables-bench-" + std::to_string(getpid()))).string();
    std::filesystem::create_directories(work);
    struct frames_case {
        int count, w, h;
    };
    std::vector<frames_case> cases = bench_quick::on() ? std::vector<frames_case>{{20, 160, 120}}
                                                       : std::vector<frames_case>{{100, 160, 120}, {1000, 160, 120}};
    const char *long_run = getenv("VZ_BENCH_TUNABLES_LONG");
    if (long_run && *long_run == '1' && !bench_quick::on()) cases.push_back({3000, 160, 120});
    cases.push_back(bench_quick::on() ? frames_case{10, 500, 281} : frames_case{300, 500, 281});
    bool all_within = true, all_ran = true;
    printf("%6s  %-9s  %-40s  %-12s  %8s  %9s  %10s  %10s\n", "frames", "size", "allocator", "environment", "time s",
           "peak MB", "time ratio", "peak ratio");
    for (const frames_case &fc : cases) {
        std::string size = std::to_string(fc.w) + "x" + std::to_string(fc.h);
        std::string frames = work + "/f" + std::to_string(fc.count) + "-" + size + "/";
        std::filesystem::create_directories(frames);
        std::string make = "ffmpeg -v error -y -f lavfi -i color=s=" + size +
                           ":r=30,noise=alls=100:allf=t+u -frames:v " + std::to_string(fc.count) + " \"" + frames +
                           "frame_%04d.png\"";
        if (system(make.c_str()) != 0) {
            printf("could not make the frames\n");
            return 1;
        }
        std::string gif_command = "convert  -delay 1x30  \"" + frames + "frame_*.png\"  -fuzz 2%  -layers " +
                                  "OptimizeTransparency  +fuzz  \"" + work + "/out.gif\"";
        bool padded = fc.w > 160;
        int pads = padded ? (int)(sizeof PADS / sizeof PADS[0]) : 1;
        measured untuned = run_measured(VARIANTS[UNTUNED].prefix + gif_command);
        for (int v = 0; v < VARIANT_COUNT; v++) {
            // At the larger size the last dropped setting adds nothing the one before does not show.
            if (padded && v == VARIANT_COUNT - 1) continue;
            for (int p = 0; p < (v == UNTUNED ? 1 : pads); p++) {
                measured m =
                    v == UNTUNED ? untuned : run_measured(std::string(PADS[p]) + VARIANTS[v].prefix + gif_command);
                double tr = untuned.seconds > 0 ? m.seconds / untuned.seconds : 0;
                double pr = untuned.peak_mb > 0 ? m.peak_mb / untuned.peak_mb : 0;
                std::string pad = PADS[p][0] ? std::string(PADS[p] + 4) : std::string("as it is");
                const char *failed = m.status == 0                      ? ""
                                     : VARIANTS[v].ours || v == UNTUNED ? "  (the tool failed)"
                                                                        : "  (the tool failed: out of the cap)";
                printf("%6d  %-9s  %-40s  %-12s  %8.2f  %9.1f  %10.2f  %10.2f%s\n", fc.count, size.c_str(),
                       VARIANTS[v].name, pad.c_str(), m.seconds, m.peak_mb, tr, pr, failed);
                if (VARIANTS[v].ours && (m.status != 0 || pr > 1.5)) all_within = false;
                if (m.status != 0 && (VARIANTS[v].ours || v == UNTUNED)) all_ran = false;
                fflush(stdout);
            }
        }
    }
    printf("runner's setting: peak within 1.5 x the untuned peak on every count (target): %s\n",
           bench_quick::verdict(all_within));
    std::filesystem::remove_all(work);
    benchmark::Shutdown();
    return all_ran ? 0 : 1;
}
