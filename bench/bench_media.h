// The benchmarks' generated clips, made once into build/bench/bench-media/ (or $VZ_BENCH_MEDIA)
// and kept, and a runner that measures a command as the program runs it: wall time, the tool's
// peak resident memory and its processor time (the rusage of the reaped children of a helper
// process of its own, so that they are just that command's tools).
#pragma once

#include <dirent.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/bench_quick.h"
#include "foundation/cmdline.h"
#include "platform/process.h"
#include "platform/system.h"

namespace bench_media {

struct measured {
    int status = -1;  // the tool's exit status, 127 when it did not start
    double seconds = 0, peak_mb = 0, cpu_seconds = 0;
    // With run_sampled: the peak over time of the sum over every process the command ran at
    // once, of their resident memory (each counting the shared libraries in full) and of their
    // proportional memory (each shared page split among the processes that map it).
    double sum_rss_mb = 0, sum_pss_mb = 0;
    std::string output;  // the end of what it wrote
};

struct started {
    pid_t pid = -1;
    int fd = -1;
    std::chrono::steady_clock::time_point start;
};

// Starts the command through the program's own runner (so that the tool gets the environment
// the program gives it) in a helper process; a tool that runs away fails under the address-space
// cap instead of taking the shared machine's memory.
inline started start(const std::string &command) {
    started c;
    int fds[2];
    if (pipe(fds) != 0) return c;
    c.start = std::chrono::steady_clock::now();
    c.pid = fork();
    if (c.pid == 0) {
        close(fds[0]);
#if !defined(__SANITIZE_ADDRESS__)  // the sanitizer's shadow memory does not fit under such a cap
        struct rlimit cap;
        cap.rlim_cur = cap.rlim_max = (rlim_t)system_get_memory_kb() * 1024 / 10 * 6;
        setrlimit(RLIMIT_AS, &cap);
#endif
        mfstr out = mfstr_new(1024);
        int ran = console_execute_command_with_output_silently(command.c_str(), &out);
        struct rusage usage = {};
        getrusage(RUSAGE_CHILDREN, &usage);
        double cpu = (double)usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + (double)usage.ru_stime.tv_sec +
                     usage.ru_stime.tv_usec / 1e6;
        char head[96];
        int n = snprintf(head, sizeof head, "%d %ld %.6f\n", ran == 0 ? process_last_exit_status() : 127,
                         (long)usage.ru_maxrss, cpu);
        (void)!write(fds[1], head, (size_t)n);
        int32_t from = out.length > 4000 ? out.length - 4000 : 0;
        if (out.data) (void)!write(fds[1], out.data + from, (size_t)(out.length - from));
        _exit(0);
    }
    close(fds[1]);
    c.fd = fds[0];
    return c;
}

inline measured finish(started c) {
    measured r;
    if (c.pid < 0) return r;
    std::string all;
    char buf[4096];
    ssize_t n;
    while ((n = read(c.fd, buf, sizeof buf)) > 0) all.append(buf, (size_t)n);
    close(c.fd);
    int status = 0;
    waitpid(c.pid, &status, 0);
    r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - c.start).count();
    long peak_kb = 0;
    if (sscanf(all.c_str(), "%d %ld %lf", &r.status, &peak_kb, &r.cpu_seconds) == 3) r.peak_mb = peak_kb / 1024.0;
    size_t nl = all.find('\n');
    r.output = nl == std::string::npos ? "" : all.substr(nl + 1);
    return r;
}

inline measured run(const std::string &command) { return finish(start(command)); }

// The processes below `pid` (its children, theirs, ...), not `pid` itself.
inline void descendants(pid_t pid, std::vector<pid_t> *out) {
    std::string tasks = "/proc/" + std::to_string(pid) + "/task/";
    DIR *d = opendir(tasks.c_str());
    if (!d) return;
    while (struct dirent *e = readdir(d)) {
        if (e->d_name[0] == '.') continue;
        FILE *f = fopen((tasks + e->d_name + "/children").c_str(), "r");
        if (!f) continue;
        long child;
        while (fscanf(f, "%ld", &child) == 1) {
            out->push_back((pid_t)child);
            descendants((pid_t)child, out);
        }
        fclose(f);
    }
    closedir(d);
}

// The sums of Rss and Pss (kB) over the processes.
inline void memory_of(const std::vector<pid_t> &pids, long *rss_kb, long *pss_kb) {
    *rss_kb = *pss_kb = 0;
    for (pid_t p : pids) {
        FILE *f = fopen(("/proc/" + std::to_string(p) + "/smaps_rollup").c_str(), "r");
        if (!f) continue;
        char line[256];
        long v;
        while (fgets(line, sizeof line, f)) {
            if (sscanf(line, "Rss: %ld", &v) == 1) *rss_kb += v;
            else if (sscanf(line, "Pss: %ld", &v) == 1) *pss_kb += v;
        }
        fclose(f);
    }
}

// As run, and meanwhile every 20 ms the memory of every process the command runs at that
// moment, summed (the peaks of those sums are kept): the honest figure for a command that runs
// several tools side by side, which the peak of the largest single tool is not.
inline measured run_sampled(const std::string &command) {
    started c = start(command);
    long peak_rss = 0, peak_pss = 0;
    if (c.pid > 0) {
        for (;;) {
            struct pollfd p = {c.fd, POLLIN, 0};
            if (poll(&p, 1, 20) != 0) break;  // the helper's report: the command is over
            std::vector<pid_t> pids;
            descendants(c.pid, &pids);
            long rss = 0, pss = 0;
            memory_of(pids, &rss, &pss);
            if (rss > peak_rss) peak_rss = rss;
            if (pss > peak_pss) peak_pss = pss;
        }
    }
    measured m = finish(c);
    m.sum_rss_mb = peak_rss / 1024.0;
    m.sum_pss_mb = peak_pss / 1024.0;
    return m;
}

// Processor time of this process's reaped children so far, in seconds (the tools that the
// program's own tasks started and waited for).
inline double children_cpu_seconds() {
    struct rusage u = {};
    getrusage(RUSAGE_CHILDREN, &u);
    return (double)u.ru_utime.tv_sec + u.ru_utime.tv_usec / 1e6 + (double)u.ru_stime.tv_sec + u.ru_stime.tv_usec / 1e6;
}

inline std::string arg_quoted(const std::string &s) {
    mfstr q = mfstr_new(64);
    cmdline_add_quoted(&q, s.c_str(), (int32_t)s.size());
    std::string r(q.data, (size_t)q.length);
    mfstr_free(&q);
    return r;
}

inline long long file_size(const std::string &path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? (long long)st.st_size : -1;
}

// The output decoded to PNG pages when ffmpeg cannot read it (animated WebP): ImageMagick does.
inline std::string decodable_copy(const std::string &magick, const std::string &path, const std::string &work) {
    if (path.size() < 5 || path.compare(path.size() - 5, 5, ".webp") != 0) return path;
    std::string pages = work + "webp_pages/";
    std::filesystem::remove_all(pages);
    std::filesystem::create_directories(pages);
    run(magick + " " + arg_quoted(path) + " -coalesce " + arg_quoted(pages + "page_%05d.png"));
    return pages + "page_*.png";
}

// SSIM of an output against the frames it was made from (`frames`, a glob), frame by frame in
// order; for an MP4 the frames are cut to its even sides as it was. -1 when it failed.
inline double ssim(const std::string &ffmpeg, const std::string &magick, const std::string &output,
                   const std::string &frames, const std::string &work, int w, int h) {
    std::string input = decodable_copy(magick, output, work);
    bool pages = input.find('*') != std::string::npos;
    bool even = output.size() > 4 && output.compare(output.size() - 4, 4, ".mp4") == 0;
    std::string cut = even ? "crop=" + std::to_string(w & ~1) + ":" + std::to_string(h & ~1) + ":0:0," : "";
    std::string cmd = ffmpeg + " -hide_banner -nostats" + (pages ? " -pattern_type glob" : "") + " -i " +
                      arg_quoted(input) + " -pattern_type glob -i " + arg_quoted(frames) +
                      " -filter_complex [0:v]format=rgb24,settb=1/30,setpts=N[a];[1:v]" + cut +
                      "format=rgb24,settb=1/30,setpts=N[b];[a][b]ssim -f null -";
    measured r = run(cmd);
    size_t p = r.output.rfind("All:");
    return p == std::string::npos ? -1 : atof(r.output.c_str() + p + 4);
}

inline std::string folder() {
    const char *dir = getenv("VZ_BENCH_MEDIA");
    std::string media = dir && *dir ? std::string(dir) + "/" : std::string(VZ_BUILD_DIR) + "/bench-media/";
    std::filesystem::create_directories(media);
    return media;
}

// The kinds of generated clip, all at 30 frames per second with a keyframe every 2 s. x264's output
// depends on its thread count, which by default follows the machine's cores: the clips are made
// with a fixed count, so that every machine and build folder measures the same files (the name
// says so; clips made before, at the machine's count, are not taken).
enum clip_kind {
    CLIP_GRAINY,   // testsrc2 2400 x 1350 slowly zoomed to 1920 x 1080, strong grain (x264 crf 23)
    CLIP_ZOOMING,  // the same zoom without grain
    CLIP_CLEAN,    // plain testsrc2 at 1920 x 1080 (a moving pattern on flat colour)
};

// The clip of that kind, `frames` long (at 320 x 180 in quick mode), made once and kept beside
// the benchmarks (the grainy 1080p one takes half a minute). "" when it could not be made.
inline std::string clip(clip_kind kind, int frames) {
    static const char *names[] = {"grainy", "zooming", "clean"};
    bool quick = bench_quick::on();
    std::string size = quick ? "320x180" : "1920x1080", source_size = quick ? "400x225" : "2400x1350";
    std::string path = folder() + names[kind] + "-" + size + "-" + std::to_string(frames) + "-t8.mp4";
    if (file_size(path) > 0) return path;
    std::string zoom = "zoompan=z='1+0.25*on/" + std::to_string(frames) +
                       "':x='iw/2-(iw/zoom/2)':y='ih/2-(ih/zoom/2)':d=1:s=" + size + ":fps=30,";
    std::string source =
        kind == CLIP_CLEAN ? "testsrc2=size=" + size + ":rate=30" : "testsrc2=size=" + source_size + ":rate=30";
    std::string filters = kind == CLIP_CLEAN     ? std::string("format=yuv420p")
                          : kind == CLIP_ZOOMING ? zoom + "format=yuv420p"
                                                 : zoom + "noise=alls=20:allf=t,format=yuv420p";
    std::string part = path + "." + std::to_string(getpid()) + ".part.mp4";  // benchmarks may make it at once
    std::string cmd = "ffmpeg -v error -y -f lavfi -i " + source + " -vf " + arg_quoted(filters) + " -frames:v " +
                      std::to_string(frames) + " -c:v libx264 -threads 8 -preset veryfast -crf 23 -g 60 " +
                      arg_quoted(part);
    printf("Making %s (%d frames), once...\n", path.c_str(), frames);
    fflush(stdout);
    measured r = run(cmd);
    if (r.status != 0) {
        printf("%s\n", r.output.c_str());
        return "";
    }
    return rename(part.c_str(), path.c_str()) == 0 ? path : "";
}

}  // namespace bench_media
