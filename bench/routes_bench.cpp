// Output routes: every route's whole export (step 1's frames command as the editor builds it for
// that route, then the route's step 2 command, both run by the program's own runner) on 1000
// frames of the grainy generated 1080p clip (a slow zoom over testsrc2 with strong grain, x264
// crf 23) at the worked example's size (at most 500 x 500), beside two yardsticks measured in the
// same run: the one-pass ffmpeg palette GIF of the same stretch (-t before -i, palettegen and
// paletteuse in one graph) and the floor (the same decode and scale into -f null). Printed per
// route: step 1 and step 2 apart, their sum as a multiple of the one-pass GIF and of the floor,
// the peak memory of each step's tool, the output's size and its SSIM against the frames. The
// other routes' step 1 is judged against the floor from turns of each taken one after the other
// (the least time of each), at 500 px and at 1080p, and the default ImageMagick route's memory per frame
// at 500 px and at 1080p. With VZ_BENCH_ROUTES_LONG=1 (or =only for that pass alone) every route
// also on 3000 frames at 500 x 282 for completion and peak memory, side by side. Each target is
// printed with met / not met.
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/commands/commands.h"
#include "app/commands/routes.h"
#include "app/editor/screen.h"
#include "app/model/paths.h"
#include "app/model/route_table.h"
#include "app/model/state.h"
#include "app/tasks/magick_policy.h"
#include "bench/bench_media.h"
#include "bench/bench_quick.h"

namespace {

using bench_media::arg_quoted;
using bench_media::measured;

void set_string(mfstr *s, const std::string &text) {
    mfstr_clear(s);
    mfstr_add_to_end(s, (int32_t)text.size(), text.data());
}

int count_frames(const std::string &folder) {
    int n = 0;
    std::error_code ec;
    for (auto &e : std::filesystem::directory_iterator(folder, ec))
        if (e.path().filename().string().rfind("frame_", 0) == 0) n++;
    return n;
}

void erase_frames() {
    std::error_code ec;
    for (auto &e : std::filesystem::directory_iterator(frames_path.data, ec))
        if (e.path().filename().string().rfind("frame_", 0) == 0) std::filesystem::remove(e.path(), ec);
}

double ssim_against_frames(const std::string &output, const std::string &work, int w, int h) {
    return bench_media::ssim(cmd_ffmpeg_path.data, cmd_magick_path.data, output,
                             std::string(frames_path.data) + "frame_*.png", work, w, h);
}

struct row {
    std::string name;
    bool ok = false;
    double step1 = 0, step2 = 0, peak1 = 0, peak2 = 0;
    long long bytes = 0;
    double ssim = 0;
    double sum_pss2 = 0, sum_rss2 = 0;  // step 2's tools side by side (0: not sampled)
    // Step 2's memory as the machine gives it: the sum over its tools at once (proportional), or
    // its largest tool's peak when that is more (a sample may miss a short peak).
    double memory2() const { return sum_pss2 > peak2 ? sum_pss2 : peak2; }
    double total() const { return step1 + step2; }
};

void print_header() {
    printf("  %-26s %-4s %8s %8s %8s %7s %7s %9s %9s %10s %7s  %s\n", "route", "", "step 1", "step 2", "total",
           "x 1-pass", "x floor", "peak 1", "peak 2", "size", "SSIM",
           "step 2's tools at once: proportional / resident");
}

void print_row(const row &r, double one_pass, double floor) {
    printf("  %-26s %-4s %7.2fs %7.2fs %7.2fs %7.2fx %7.2fx %6.0f MB %6.0f MB %7.0f KB %7.4f", r.name.c_str(),
           r.ok ? "ok" : "FAIL", r.step1, r.step2, r.total(), one_pass > 0 ? r.total() / one_pass : 0,
           floor > 0 ? r.total() / floor : 0, r.peak1, r.peak2, r.bytes / 1024.0, r.ssim);
    if (r.sum_pss2 > 0) printf("  %6.0f / %4.0f MB", r.sum_pss2, r.sum_rss2);
    printf("\n");
    fflush(stdout);
}

// Step 1 for `route` into the frames folder (erased first): its time, peak and frame count.
measured run_step1(int32_t route, int *written) {
    output_route = route;
    mfstr c = mfstr_new(1000);
    folder_create(frames_path.data);
    erase_frames();
    build_frames_command(&c);
    measured m = bench_media::run(c.data);
    mfstr_free(&c);
    *written = count_frames(frames_path.data);
    return m;
}

// Step 2 of `route` as its box would hold it, writing out/<output_name><extension>.
measured run_step2(int32_t route, const std::string &target) {
    output_route = route;
    mfstr c = mfstr_new(1000), expanded = mfstr_new(1000);
    build_route_command(route, &c);
    route_expand_wildcards(c.data, &expanded);
    std::error_code ec;
    std::filesystem::remove(target, ec);
    measured m = bench_media::run_sampled(expanded.data);
    mfstr_free(&c);
    mfstr_free(&expanded);
    return m;
}

// The stretch from the start of the clip: exactly `frames` frames at 30 per second, at most
// `limit` x `limit`.
void choose_stretch(const std::string &clip, int w, int h, int frames, int limit) {
    set_string(&video.path, clip);
    video.width = w, video.height = h, video.fps = 30, video.duration = 1000000;
    video.stream_index = 0, video.variable_rate = 0;
    crop = {0, 0, w, h};
    start_time = 0, end_time = (int64_t)frames * 1000 / 30;
    output_fps = 0, anim_speed_modifier = 1;
    output_size = {limit, limit};
}

// The floor: ffmpeg's decode and scale of the stretch into nothing.
measured run_floor(const std::string &clip, int frames, video_dimensions d) {
    char t[32];
    snprintf(t, sizeof t, "%.3f", frames / 30.0);
    return bench_media::run(std::string(cmd_ffmpeg_path.data) + " -v error -i " + arg_quoted(clip) + " -t " + t +
                            " -vf scale=" + std::to_string(d.w) + ":" + std::to_string(d.h) + " -f null -");
}

const char *verdict(bool met) { return bench_quick::verdict(met); }

// Step 1 of `route` against the floor, taken in turn `turns` times (floor, step 1, floor, ...):
// the least time of each. A busy machine only ever adds time, and taken in turn both meet it
// alike; the frames of the last turn stay in the frames folder.
struct against_floor {
    measured floor, step1;
    bool ok = true;
    int written = 0;
};

against_floor step1_against_floor(const std::string &clip, int frames, video_dimensions d, int32_t route, int turns) {
    against_floor a;
    for (int turn = 0; turn < turns; turn++) {
        measured f = run_floor(clip, frames, d);
        measured s = run_step1(route, &a.written);
        a.ok = a.ok && f.status == 0 && s.status == 0 && a.written == frames;
        if (turn == 0 || f.seconds < a.floor.seconds) a.floor = f;
        if (turn == 0 || s.seconds < a.step1.seconds) a.step1 = s;
    }
    return a;
}

}  // namespace

int main() {
    signal(SIGPIPE, SIG_IGN);
    bool quick = bench_quick::on();
    std::string media = bench_media::folder();
    std::string work = media + "routes-run-" + std::to_string(getpid()) + "/";
    std::error_code ec;
    std::filesystem::remove_all(work, ec);
    std::filesystem::create_directories(work + "prog");
    std::filesystem::create_directories(work + "out");
    // gifski as the build placed it beside the executable.
    std::filesystem::create_symlink(std::string(VZ_BUILD_DIR) + "/gifski", work + "prog/gifski", ec);
    // The program itself, which the parallel GIF route's command runs.
    std::filesystem::create_symlink(std::string(VZ_BUILD_DIR) + "/vodirudez", work + "prog/vodirudez", ec);

    program_paths_set((work + "prog/vodirudez").c_str());
    state_init();
    routes_use_magick_policy();
    ui = sui_new(920, 740);
    ui_init_id_variables();
    ui_init_nodes();

    const int FRAMES = quick ? 30 : 1000;
    const int W = quick ? 320 : 1920, H = quick ? 180 : 1080;
    std::string clip = bench_media::clip(bench_media::CLIP_GRAINY, quick ? 45 : 1020);
    if (clip.empty()) return 1;
    const char *long_pass = getenv("VZ_BENCH_ROUTES_LONG");
    bool with_long = !quick && long_pass && (atoi(long_pass) != 0 || strcmp(long_pass, "only") == 0);
    bool only_long = with_long && strcmp(long_pass, "only") == 0;

    set_string(&output_path, work + "out/");
    set_string(&output_name, "bench");
    gif_alpha_fuzz_amount = 2;
    gif_OptimizeTransparency = 1;
    bool could_run = true;

    if (!only_long) {
        choose_stretch(clip, W, H, FRAMES, 500);
        video_dimensions d = get_final_video_dimensions();
        printf("Routes on %d frames of the grainy clip (%d x %d, 30 fps), whole export at %d x %d:\n", FRAMES, W, H,
               d.w, d.h);

        measured floor = run_floor(clip, FRAMES, d);
        std::string base_gif = work + "out/one-pass.gif";
        char t[32];
        snprintf(t, sizeof t, "%.3f", FRAMES / 30.0);
        measured one =
            bench_media::run(std::string(cmd_ffmpeg_path.data) + " -v error -t " + t + " -i " + arg_quoted(clip) +
                             " -filter_complex scale=" + std::to_string(d.w) + ":" + std::to_string(d.h) +
                             ",split[a][b];[a]palettegen[p];[b][p]paletteuse -y " + arg_quoted(base_gif));
        print_header();
        std::vector<row> rows;
        row floor_row{"floor (decode+scale, null)", floor.status == 0, floor.seconds, 0, floor.peak_mb, 0, 0, 0};

        // Step 1 as each route has it: the default route's frames, then the others' (they share
        // one command); each route's step 2 runs on its own route's frames.
        int written = 0;
        measured s1_default = run_step1(ROUTE_GIF_MAGICK, &written);
        bool s1_default_ok = s1_default.status == 0 && written == FRAMES;
        row one_row{"one-pass ffmpeg GIF", one.status == 0, 0, one.seconds, 0, one.peak_mb, 0, 0};
        one_row.bytes = bench_media::file_size(base_gif);
        one_row.ssim = ssim_against_frames(base_gif, work, d.w, d.h);
        print_row(floor_row, one.seconds, floor.seconds);
        print_row(one_row, one.seconds, floor.seconds);
        row step1_default{"step 1, default route", s1_default_ok, s1_default.seconds, 0, s1_default.peak_mb, 0, 0, 0};
        print_row(step1_default, one.seconds, floor.seconds);

        auto step2_row = [&](int32_t route, const measured &s1) {
            std::string target = work + "out/bench" + route_info_of(route)->extension;
            measured s2 = run_step2(route, target);
            row r{route_info_of(route)->key,
                  s2.status == 0 && bench_media::file_size(target) > 0,
                  s1.seconds,
                  s2.seconds,
                  s1.peak_mb,
                  s2.peak_mb,
                  bench_media::file_size(target)};
            r.sum_pss2 = s2.sum_pss_mb;
            r.sum_rss2 = s2.sum_rss_mb;
            if (r.ok) r.ssim = ssim_against_frames(target, work, d.w, d.h);
            else printf("%s\n", s2.output.substr(s2.output.size() > 600 ? s2.output.size() - 600 : 0).c_str());
            print_row(r, one.seconds, floor.seconds);
            if (!r.ok) could_run = false;
            return r;
        };
        row magick = step2_row(ROUTE_GIF_MAGICK, s1_default);
        rows.push_back(magick);

        // The other routes' step 1 against the floor, in turns; their frames stay for step 2.
        against_floor turns = step1_against_floor(clip, FRAMES, d, ROUTE_GIF_FFMPEG, quick ? 1 : 3);
        measured s1_streaming = turns.step1;
        bool s1_streaming_ok = turns.ok;
        row step1_streaming{
            "step 1, the other routes", s1_streaming_ok, s1_streaming.seconds, 0, s1_streaming.peak_mb, 0, 0, 0};
        print_row(step1_streaming, one.seconds, floor.seconds);
        for (int32_t route = 0; route < ROUTE_COUNT; route++)
            if (route != ROUTE_GIF_MAGICK) rows.push_back(step2_row(route, s1_streaming));
        if (!s1_default_ok || !s1_streaming_ok || one.status != 0 || floor.status != 0) could_run = false;

        printf("Targets at %d frames:\n", FRAMES);
        const row *best = nullptr;
        for (const row &r : rows)
            if (r.ok && r.name.rfind("gif_", 0) == 0 && (!best || r.total() < best->total())) best = &r;
        if (best) {
            double ratio = best->total() / one.seconds;
            bool met = ratio <= 0.6 && best->ssim >= one_row.ssim && best->peak1 <= 300 && best->memory2() <= 300;
            printf("  fastest GIF route <= 0.6x one-pass at SSIM >= one-pass, <= 300 MB: %s (%s: %.3fx the one-pass "
                   "GIF, SSIM %.4f against its %.4f, peak step 1 %.0f MB, step 2 %.0f MB for its tools at once, each "
                   "shared page counted once; %.0f MB counting each tool's shared libraries in full)\n",
                   verdict(met), best->name.c_str(), ratio, best->ssim, one_row.ssim, best->peak1, best->memory2(),
                   best->sum_rss2 > best->peak2 ? best->sum_rss2 : best->peak2);
        }
        double r500 = turns.floor.seconds > 0 ? s1_streaming.seconds / turns.floor.seconds : 0;
        printf("  step 1 of the routes other than the default at %d x %d: %.2f s / floor %.2f s = %.2fx, the least of "
               "%d turn(s) each, taken in turn (target <= 1.30): %s (the default route's: %.2fx the first floor)\n",
               d.w, d.h, s1_streaming.seconds, turns.floor.seconds, r500, quick ? 1 : 3, verdict(r500 <= 1.3),
               floor.seconds > 0 ? s1_default.seconds / floor.seconds : 0);
        if (magick.ok && magick.total() > 2.0 * one.seconds) {
            printf("  gif_imagemagick: %.2fx the one-pass GIF (target <= 2.00): %s\n", magick.total() / one.seconds,
                   verdict(false));
        } else if (magick.ok) {
            printf("  gif_imagemagick: %.2fx the one-pass GIF (target <= 2.00): %s\n", magick.total() / one.seconds,
                   verdict(true));
        }
        double per_frame_500 = magick.peak2 / FRAMES;

        // Step 1 at the clip's own size, where writing the frames weighs most.
        const int BIG_FRAMES = quick ? 10 : 300;
        choose_stretch(clip, W, H, BIG_FRAMES, 0);
        video_dimensions big = get_final_video_dimensions();
        measured big_default = run_step1(ROUTE_GIF_MAGICK, &written);
        against_floor big_turns = step1_against_floor(clip, BIG_FRAMES, big, ROUTE_GIF_FFMPEG, quick ? 1 : 2);
        measured floor_big = big_turns.floor, big_streaming = big_turns.step1;
        double r1080 = floor_big.seconds > 0 ? big_streaming.seconds / floor_big.seconds : 0;
        printf("  step 1 of the routes other than the default, %d frames at %d x %d: %.2f s / floor %.2f s = %.2fx, "
               "the least of %d turn(s) each (target <= 3.00): %s (the default route's: %.2fx)\n",
               BIG_FRAMES, big.w, big.h, big_streaming.seconds, floor_big.seconds, r1080, quick ? 1 : 2,
               verdict(r1080 <= 3.0), floor_big.seconds > 0 ? big_default.seconds / floor_big.seconds : 0);
        if (big_default.status != 0 || !big_turns.ok) could_run = false;

        // The default route's memory per frame at 1080p, on a short stretch of the default frames.
        const int MAGICK_BIG_FRAMES = quick ? 5 : 30;
        choose_stretch(clip, W, H, MAGICK_BIG_FRAMES, 0);
        run_step1(ROUTE_GIF_MAGICK, &written);
        measured magick_big = run_step2(ROUTE_GIF_MAGICK, work + "out/bench.gif");
        printf("  gif_imagemagick's step 2 holds every frame: %.2f MB per frame at %d x %d (%d frames), %.2f MB per "
               "frame at %d x %d (%d frames, peak %.0f MB); the program refuses a stretch past three quarters of "
               "the memory counting %d bytes a pixel: %.2f and %.2f MB per frame\n",
               per_frame_500, d.w, d.h, FRAMES, magick_big.peak_mb / MAGICK_BIG_FRAMES, big.w, big.h, MAGICK_BIG_FRAMES,
               magick_big.peak_mb, (int)MAGICK_BYTES_PER_PIXEL, (double)MAGICK_BYTES_PER_PIXEL * d.w * d.h / 1048576.0,
               (double)MAGICK_BYTES_PER_PIXEL * big.w * big.h / 1048576.0);
        if (magick_big.status != 0) could_run = false;
    }

    if (with_long) {
        printf(
            "Every route on 3000 frames at 500 x 282 (step 2 alone, side by side; streaming routes at most 1 GB):\n");
        std::string small = bench_media::clip(bench_media::CLIP_GRAINY, 3005);
        if (small.empty()) return 1;
        choose_stretch(small, 1920, 1080, 3000, 500);
        bool all_ok = true;
        for (int pass = 0; pass < 2; pass++) {
            // The default route on its own frames, then the others side by side on theirs.
            int written = 0;
            measured s1 = run_step1(pass == 0 ? ROUTE_GIF_MAGICK : ROUTE_GIF_FFMPEG, &written);
            printf("  %-26s %5d  %s  %7.2f s  %8.1f MB\n", pass == 0 ? "step 1, default" : "step 1, the others",
                   written, s1.status == 0 ? "ok  " : "FAIL", s1.seconds, s1.peak_mb);
            std::vector<bench_media::started> running;
            std::vector<int32_t> routes;
            mfstr c = mfstr_new(1000), expanded = mfstr_new(1000);
            for (int32_t route = 0; route < ROUTE_COUNT; route++) {
                if ((route == ROUTE_GIF_MAGICK) != (pass == 0)) continue;
                output_route = route;
                set_string(&output_name, std::string("long_") + route_info_of(route)->key);
                build_route_command(route, &c);
                route_expand_wildcards(c.data, &expanded);
                running.push_back(bench_media::start(expanded.data));
                routes.push_back(route);
            }
            for (size_t i = 0; i < routes.size(); i++) {
                measured s2 = bench_media::finish(running[i]);
                const route_info *info = route_info_of(routes[i]);
                std::string target = work + "out/long_" + info->key + info->extension;
                bool ok = s2.status == 0 && bench_media::file_size(target) > 0;
                printf("  %-26s %5d  %s  %8.1f MB  %9.1f KB\n", info->key, 3000, ok ? "ok  " : "FAIL", s2.peak_mb,
                       bench_media::file_size(target) / 1024.0);
                if (!ok) printf("%s\n", s2.output.substr(s2.output.size() > 600 ? s2.output.size() - 600 : 0).c_str());
                if (!ok || (routes[i] != ROUTE_GIF_MAGICK && s2.peak_mb > 1024)) all_ok = false;
                fflush(stdout);
            }
            mfstr_free(&c);
            mfstr_free(&expanded);
        }
        printf("  every route completes 3000 frames, the streaming ones within 1 GB (target): %s\n", verdict(all_ok));
        set_string(&output_name, "bench");
    }
    std::filesystem::remove_all(work, ec);
    return could_run ? 0 : 1;
}
