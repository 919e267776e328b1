// Output routes: for each route, the whole export (step 1's frames command, then the route's step
// 2 command, both exactly as the editor builds them and run by the program's own runner) on 100
// and 1000 frames of a generated 1920 x 1080 clip at 30 frames per second with natural-looking
// motion (a slow camera move over a fractal, a drifting hue and grain), at the worked example's
// size (at most 500 x 500), against a one-pass ffmpeg palette GIF of the same stretch read with
// -t before -i. Printed per route: time as a ratio to that one-pass GIF, the peak memory of the
// route's tool (the rusage of the reaped child), the output's size and its SSIM against the
// frames. Then, with VZ_BENCH_ROUTES_LONG=1 (or =only for that pass alone), every route on 3000
// frames at 500 x 282 for completion and peak memory; the routes run side by side there, as their
// times are no target. Each target is checked and a missed one named. The clips are made once
// into build/bench/bench-media/.
#include <fcntl.h>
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

#include "app/commands/commands.h"
#include "app/commands/routes.h"
#include "app/editor/readouts.h"
#include "app/editor/screen.h"
#include "app/model/paths.h"
#include "app/model/route_table.h"
#include "app/model/settings.h"
#include "app/model/state.h"
#include "app/model/time_text.h"
#include "app/tasks/magick_policy.h"
#include "foundation/cmdline.h"
#include "platform/process.h"
#include "platform/system.h"

namespace {

struct child_run {
    int status = -1;
    double seconds = 0;
    double peak_mb = 0;
    std::string output;
};

// Runs a command line with the program's own runner (so the tool gets the environment the
// program gives it), in a helper process of its own: the helper's reaped children are then just
// that tool, and getrusage(RUSAGE_CHILDREN) gives the tool's peak resident memory. Measures the
// wall time; keeps the end of the tool's output.
struct child_started {
    pid_t pid = -1;
    int fd = -1;
    std::chrono::steady_clock::time_point start;
};

child_started start_command(const std::string &command) {
    child_started c;
    int fds[2];
    if (pipe(fds) != 0) return c;
    c.start = std::chrono::steady_clock::now();
    c.pid = fork();
    if (c.pid == 0) {
        close(fds[0]);
        // A tool that runs away (the allocator settings can make ImageMagick keep every freed
        // block) fails here instead of taking the shared machine's memory.
        struct rlimit cap;
        cap.rlim_cur = cap.rlim_max = (rlim_t)system_get_memory_kb() * 1024 / 10 * 6;
        setrlimit(RLIMIT_AS, &cap);
        mfstr out = mfstr_new(1024);
        int started = console_execute_command_with_output_silently(command.c_str(), &out);
        struct rusage usage = {};
        getrusage(RUSAGE_CHILDREN, &usage);
        char head[64];
        int n = snprintf(head, sizeof head, "%d %ld\n", started == 0 ? process_last_exit_status() : 127,
                         (long)usage.ru_maxrss);
        (void)!write(fds[1], head, (size_t)n);
        int32_t from = out.length > 4000 ? out.length - 4000 : 0;
        if (out.data) (void)!write(fds[1], out.data + from, (size_t)(out.length - from));
        _exit(0);
    }
    close(fds[1]);
    c.fd = fds[0];
    return c;
}

child_run finish_command(child_started c) {
    child_run r;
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
    if (sscanf(all.c_str(), "%d %ld", &r.status, &peak_kb) == 2) r.peak_mb = peak_kb / 1024.0;
    size_t nl = all.find('\n');
    r.output = nl == std::string::npos ? "" : all.substr(nl + 1);
    return r;
}

child_run run_command(const std::string &command) { return finish_command(start_command(command)); }

std::string arg_q(const std::string &s) {
    mfstr q = mfstr_new(64);
    cmdline_add_quoted(&q, s.c_str(), (int32_t)s.size());
    std::string r = q.data;
    mfstr_free(&q);
    return r;
}

void set_string(mfstr *s, const std::string &text) {
    mfstr_clear(s);
    mfstr_add_to_end(s, (int32_t)text.size(), text.data());
}

long long file_size(const std::string &path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? (long long)st.st_size : -1;
}

int count_frames(const std::string &folder) {
    int n = 0;
    std::error_code ec;
    for (auto &e : std::filesystem::directory_iterator(folder, ec))
        if (e.path().filename().string().rfind("frame_", 0) == 0) n++;
    return n;
}

// A clip made once and kept beside the benchmark (generating 1080p costs half a minute).
bool make_clip(const std::string &path, const char *size, int frames) {
    if (file_size(path) > 0) return true;
    std::string tmp = path + ".part.mp4";
    std::string still = path + ".still.png";
    std::string cmd = "ffmpeg -v error -y -f lavfi -i mandelbrot=s=2880x1620:end_pts=1:rate=1,format=rgb24 "
                      "-frames:v 1 " +
                      arg_q(still);
    if (run_command(cmd).status != 0) return false;
    cmd = std::string("ffmpeg -v error -y -loop 1 -framerate 30 -i ") + arg_q(still) +
          " -filter_complex zoompan=z='1.15+0.1*sin(on/90)':x='(iw-iw/zoom)/2+300*sin(on/70)':"
          "y='(ih-ih/zoom)/2+150*sin(on/55)':d=1:s=" +
          size + ":fps=30,hue=h='20*sin(t/3)',noise=alls=6:allf=t,format=yuv420p -frames:v " + std::to_string(frames) +
          " -c:v libx264 -preset veryfast -crf 20 " + arg_q(tmp);
    printf("Making %s (%d frames at %s), once...\n", path.c_str(), frames, size);
    fflush(stdout);
    child_run r = run_command(cmd);
    if (r.status != 0) {
        printf("%s\n", r.output.c_str());
        return false;
    }
    return rename(tmp.c_str(), path.c_str()) == 0;
}

// The output decoded to PNG pages when ffmpeg cannot read it (animated WebP): ImageMagick does.
std::string decodable_copy(const std::string &path, const std::string &work) {
    if (path.size() < 5 || path.compare(path.size() - 5, 5, ".webp") != 0) return path;
    std::string folder = work + "webp_pages/";
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    run_command(std::string(cmd_magick_path.data) + " " + arg_q(path) + " -coalesce " +
                arg_q(folder + "page_%05d.png"));
    return folder + "page_*.png";
}

// SSIM of the output against the frames it was made from, frame by frame in order; for the MP4
// the frames are cut to its even sides as it was.
double ssim_against_frames(const std::string &output, const std::string &work, int w, int h) {
    std::string input = decodable_copy(output, work);
    bool pages = input.find('*') != std::string::npos;
    bool even = output.size() > 4 && output.compare(output.size() - 4, 4, ".mp4") == 0;
    std::string cut = even ? "crop=" + std::to_string(w & ~1) + ":" + std::to_string(h & ~1) + ":0:0," : "";
    std::string cmd = std::string(cmd_ffmpeg_path.data) + " -hide_banner -nostats" +
                      (pages ? " -pattern_type glob" : "") + " -i " + arg_q(input) + " -pattern_type glob -i " +
                      arg_q(std::string(frames_path.data) + "frame_*.png") +
                      " -filter_complex [0:v]format=rgb24,settb=1/30,setpts=N[a];[1:v]" + cut +
                      "format=rgb24,settb=1/30,setpts=N[b];[a][b]ssim -f null -";
    child_run r = run_command(cmd);
    size_t p = r.output.rfind("All:");
    return p == std::string::npos ? -1 : atof(r.output.c_str() + p + 4);
}

struct result {
    std::string name;
    int frames;
    bool ok;
    double seconds, step2_seconds, peak_mb;
    long long bytes;
    double ssim;
};

const char *BASELINE = "one-pass ffmpeg GIF";

void print_row(const result &r, double base_seconds) {
    printf("  %-22s %5d  %s  %7.2f s  %5.2fx  %8.1f MB  %9.1f KB  %6.4f\n", r.name.c_str(), r.frames,
           r.ok ? "ok  " : "FAIL", r.seconds, base_seconds > 0 ? r.seconds / base_seconds : 0, r.peak_mb,
           r.bytes / 1024.0, r.ssim);
    fflush(stdout);
}

}  // namespace

int main() {
    signal(SIGPIPE, SIG_IGN);
    std::string base = std::filesystem::current_path().string() + "/";
    const char *build = getenv("VZ_BENCH_MEDIA");
    std::string media = build && *build ? std::string(build) + "/" : std::string(VZ_BUILD_DIR) + "/bench-media/";
    std::filesystem::create_directories(media);
    std::string work = media + "routes-run/";
    std::filesystem::remove_all(work);
    std::filesystem::create_directories(work + "prog");
    std::filesystem::create_directories(work + "out");
    // gifski as the build placed it beside the executable.
    std::error_code ec;
    std::filesystem::create_symlink(std::string(VZ_BUILD_DIR) + "/gifski", work + "prog/gifski", ec);

    program_paths_set((work + "prog/vodirudez").c_str());
    state_init();
    routes_use_magick_policy();
    ui = sui_new(920, 740);
    ui_init_id_variables();
    ui_init_nodes();
    (void)base;

    std::string clip = media + "natural-1080p30.mp4";
    std::string small = media + "natural-500p30.mp4";
    if (!make_clip(clip, "1920x1080", 1005)) return 1;
    const char *long_pass = getenv("VZ_BENCH_ROUTES_LONG");
    bool quick = !(long_pass && (atoi(long_pass) != 0 || strcmp(long_pass, "only") == 0));
    bool only_long = long_pass && strcmp(long_pass, "only") == 0;
    if (!quick && !make_clip(small, "500x282", 3005)) return 1;

    set_string(&output_path, work + "out/");
    set_string(&output_name, "bench");
    output_size = {500, 500};
    gif_alpha_fuzz_amount = 2;
    gif_OptimizeTransparency = 1;

    printf("Routes on a generated 1080p 30 fps clip, whole export (frames + route) at 500 x 281.\n");
    printf("  %-22s %5s  %-4s  %9s  %6s  %11s  %12s  %6s\n", "route", "frames", "", "time", "ratio", "peak", "size",
           "SSIM");
    std::vector<result> all;
    bool targets_met = true;
    for (int frames : {100, 1000}) {
        if (only_long) break;
        // The stretch from the start: exactly `frames` frames at 30 per second.
        set_string(&video.path, clip);
        video.width = 1920, video.height = 1080, video.fps = 30, video.duration = 40000;
        video.stream_index = 0, video.variable_rate = 0;
        crop = {0, 0, 1920, 1080};
        start_time = 0, end_time = frames * 1000 / 30;
        output_fps = 0, anim_speed_modifier = 1;
        video_dimensions d = get_final_video_dimensions();

        // The baseline: one ffmpeg run from the clip, the stretch cut with -t before -i.
        std::string base_gif = work + "out/baseline.gif";
        char t[32];
        snprintf(t, sizeof t, "%.3f", end_time / 1000.0);
        std::string scale = "scale=" + std::to_string(d.w) + ":" + std::to_string(d.h);
        child_run b = run_command(std::string(cmd_ffmpeg_path.data) + " -v error -t " + t + " -i " + arg_q(clip) +
                                  " -filter_complex " + scale + ",split[a][b];[a]palettegen[p];[b][p]paletteuse -y " +
                                  arg_q(base_gif));

        mfstr c = mfstr_new(1000);
        folder_create(frames_path.data);
        for (auto &e : std::filesystem::directory_iterator(frames_path.data, ec))
            if (e.path().filename().string().rfind("frame_", 0) == 0) std::filesystem::remove(e.path(), ec);
        build_frames_command(&c);
        child_run s1 = run_command(c.data);
        int written = count_frames(frames_path.data);
        result base_r = {BASELINE,  frames,    b.status == 0,       b.seconds,
                         b.seconds, b.peak_mb, file_size(base_gif), ssim_against_frames(base_gif, work, d.w, d.h)};
        print_row(base_r, b.seconds);
        result step1 = {
            "frames (step 1)", written, s1.status == 0 && written == frames, s1.seconds, 0, s1.peak_mb, 0, 0};
        print_row(step1, b.seconds);
        all.push_back(base_r);

        for (int32_t route = 0; route < ROUTE_COUNT; route++) {
            build_route_command(route, &c);
            mfstr run = mfstr_new(1000);
            route_expand_wildcards(c.data, &run);
            std::string target = work + "out/bench" + route_info_of(route)->extension;
            std::filesystem::remove(target, ec);
            child_run s2 = run_command(run.data);
            mfstr_free(&run);
            result r = {route_info_of(route)->key, frames,     s2.status == 0 && file_size(target) > 0,
                        s1.seconds + s2.seconds,   s2.seconds, s2.peak_mb,
                        file_size(target),         0};
            if (r.ok) r.ssim = ssim_against_frames(target, work, d.w, d.h);
            else printf("%s\n", s2.output.substr(s2.output.size() > 600 ? s2.output.size() - 600 : 0).c_str());
            print_row(r, b.seconds);
            all.push_back(r);
        }
        mfstr_free(&c);

        // Targets at this length.
        double best = 1e9, best_ssim = 0;
        const char *best_name = "";
        for (const result &r : all) {
            if (r.frames != frames || r.name == BASELINE || !r.ok) continue;
            if (r.name.rfind("gif_", 0) == 0 && r.seconds < best)
                best = r.seconds, best_ssim = r.ssim, best_name = r.name.c_str();
            if (r.name == "gif_imagemagick" && r.seconds > 2.0 * b.seconds) {
                printf("  target missed: gif_imagemagick takes %.2fx the one-pass GIF (at most 2x)\n",
                       r.seconds / b.seconds);
                targets_met = false;
            }
        }
        printf("  fastest GIF route: %s at %.2fx the one-pass GIF (target <= 0.80x), SSIM %.4f against %.4f "
               "(target: at most 0.01 below)\n",
               best_name, best / b.seconds, best_ssim, base_r.ssim);
        if (best / b.seconds > 0.8 || best_ssim < base_r.ssim - 0.01) targets_met = false;
    }

    if (!quick) {
        printf(
            "Every route on 3000 frames at 500 x 282 (step 2 alone, side by side; streaming routes at most 1 GB):\n");
        set_string(&video.path, small);
        video.width = 500, video.height = 282, video.fps = 30, video.duration = 101000;
        video.stream_index = 0, video.variable_rate = 0;
        output_fps = 0, anim_speed_modifier = 1;
        folder_create(frames_path.data);
        crop = {0, 0, 500, 282};
        start_time = 0, end_time = 100000;
        mfstr c = mfstr_new(1000);
        for (auto &e : std::filesystem::directory_iterator(frames_path.data, ec))
            if (e.path().filename().string().rfind("frame_", 0) == 0) std::filesystem::remove(e.path(), ec);
        build_frames_command(&c);
        child_run s1 = run_command(c.data);
        printf("  %-22s %5d  %s  %7.2f s  %8.1f MB\n", "frames (step 1)", count_frames(frames_path.data),
               s1.status == 0 ? "ok  " : "FAIL", s1.seconds, s1.peak_mb);
        // Each route writes a file of its own name, so they can run side by side.
        std::vector<child_started> running;
        std::vector<std::string> targets;
        for (int32_t route = 0; route < ROUTE_COUNT; route++) {
            set_string(&output_name, std::string("long_") + route_info_of(route)->key);
            build_route_command(route, &c);
            mfstr run = mfstr_new(1000);
            route_expand_wildcards(c.data, &run);
            targets.push_back(work + "out/long_" + route_info_of(route)->key + route_info_of(route)->extension);
            running.push_back(start_command(run.data));
            mfstr_free(&run);
        }
        for (int32_t route = 0; route < ROUTE_COUNT; route++) {
            child_run s2 = finish_command(running[(size_t)route]);
            const std::string &target = targets[(size_t)route];
            bool ok = s2.status == 0 && file_size(target) > 0;
            bool streaming = route != ROUTE_GIF_MAGICK;
            // No time: side by side, the routes share the machine.
            printf("  %-22s %5d  %s  %8.1f MB  %9.1f KB\n", route_info_of(route)->key, 3000, ok ? "ok  " : "FAIL",
                   s2.peak_mb, file_size(target) / 1024.0);
            if (!ok) printf("%s\n", s2.output.substr(s2.output.size() > 600 ? s2.output.size() - 600 : 0).c_str());
            if (!ok || (streaming && s2.peak_mb > 1024)) targets_met = false;
            fflush(stdout);
        }
        mfstr_free(&c);
    }
    printf(targets_met ? "All route targets met.\n" : "Some route targets were missed (see above).\n");
    std::filesystem::remove_all(work, ec);
    return 0;
}
