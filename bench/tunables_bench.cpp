// The allocator setting the runner gives every tool (platform/process.h): ImageMagick's GIF step
// (the editor's default command) on 100 and 1000 noisy 160 x 120 frames (3000 as well with
// VZ_BENCH_TUNABLES_LONG=1, which takes several minutes untuned), run through the program's own
// runner as it runs it, and the same command with the setting removed, and with the two settings
// dropped because of memory (trim_threshold, top_pad) added back. Prints each run's wall time and
// the tool's peak resident memory (wait4's rusage, in a helper process of its own so that the
// tool is its only child), and the ratios to the untuned run; the target is a peak within 1.5
// times the untuned peak. The tools run under an address-space cap, so a runaway fails instead of
// taking the shared machine's memory.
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
};
const variant VARIANTS[] = {
    {"runner's setting (mmap_threshold)", ""},
    {"untuned", "env -u GLIBC_TUNABLES "},
    {"all three (with trim_threshold, top_pad)",
     "env GLIBC_TUNABLES=glibc.malloc.mmap_threshold=1073741824:glibc.malloc.trim_threshold=1073741824:"
     "glibc.malloc.top_pad=268435456 "},
};

}  // namespace

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    work = (std::filesystem::temp_directory_path() / ("vz-tunables-bench-" + std::to_string(getpid()))).string();
    std::filesystem::create_directories(work);
    std::vector<int> counts = bench_quick::on() ? std::vector<int>{20} : std::vector<int>{100, 1000};
    const char *long_run = getenv("VZ_BENCH_TUNABLES_LONG");
    if (long_run && *long_run == '1' && !bench_quick::on()) counts.push_back(3000);
    bool all_within = true, all_ran = true;
    printf("%6s  %-42s  %8s  %9s  %10s  %10s\n", "frames", "allocator", "time s", "peak MB", "time ratio",
           "peak ratio");
    for (int n : counts) {
        std::string frames = work + "/f" + std::to_string(n) + "/";
        std::filesystem::create_directories(frames);
        std::string make = "ffmpeg -v error -y -f lavfi -i color=s=160x120:r=30,noise=alls=100:allf=t+u -frames:v " +
                           std::to_string(n) + " \"" + frames + "frame_%04d.png\"";
        if (system(make.c_str()) != 0) {
            printf("could not make the frames\n");
            return 1;
        }
        std::string gif_command = "convert  -delay 1x30  \"" + frames + "frame_*.png\"  -fuzz 2%  -layers " +
                                  "OptimizeTransparency  +fuzz  \"" + work + "/out.gif\"";
        measured results[3];
        for (int v = 0; v < 3; v++) results[v] = run_measured(VARIANTS[v].prefix + gif_command);
        for (int v = 0; v < 3; v++) {
            const measured &m = results[v];
            double tr = results[1].seconds > 0 ? m.seconds / results[1].seconds : 0;
            double pr = results[1].peak_mb > 0 ? m.peak_mb / results[1].peak_mb : 0;
            printf("%6d  %-42s  %8.2f  %9.1f  %10.2f  %10.2f%s\n", n, VARIANTS[v].name, m.seconds, m.peak_mb, tr, pr,
                   m.status == 0 ? "" : "  (the tool failed)");
            if (v == 0 && (m.status != 0 || pr > 1.5)) all_within = false;
            if (m.status != 0) all_ran = false;
        }
        fflush(stdout);
    }
    printf("runner's setting: peak within 1.5 x the untuned peak on every count (target): %s\n",
           bench_quick::verdict(all_within));
    std::filesystem::remove_all(work);
    benchmark::Shutdown();
    return all_ran ? 0 : 1;
}
