// Size estimate: what the estimate costs and how near it comes, on every route, for 300 frames
// (10 s) of three generated 1080p clips (grainy, zooming, clean) at the worked example's size (at
// most 500 x 500): the estimate's processor time (its tools', from the rusage of the reaped
// children, and the program's own while it runs) against the export's, and the estimated size
// against the size the export wrote. Each route's estimate is measured in two ways: first, as after
// a load (the clip's packets and the sample's frames are read), and after a change of the route
// (they are kept); each twice, the lesser time kept. Then a 60 s 1080p clip loaded (the stretch is
// the whole clip) and a change of the size after it: the estimate's processor time for each. How
// many tools each first estimate starts, and what a start alone costs here, are printed beside
// the share: the part of it no sampling can take off. Targets: at most 5 % of the export's processor time, at most 2 s after a load or
// a change, within 15 % of the real size. While working on the estimate, VZ_ESTIMATE_ONLY lists the
// cases to run ("clean:mp4,grainy:webm", "clean" for every route of a clip, "gif_gifski" for every
// clip of a route; the long clip's figures are left out then), and VZ_ESTIMATE_KEEP names a folder
// into which each case's sample and export are copied; VZ_ESTIMATE_CLIPS lists clips of one's own
// (paths, comma-separated) to take in place of the generated ones, each from its start for at most
// 10 s.
#include <benchmark/benchmark.h>

#include <math.h>

#include <vector>

#include "app/commands/commands.h"
#include "app/editor/export_screen.h"
#include "app/editor/load_video.h"
#include "app/editor/readouts.h"
#include "app/editor/screen.h"
#include "app/model/paths.h"
#include "app/model/route_table.h"
#include "app/model/state.h"
#include "app/tasks/estimate.h"
#include "app/tasks/export.h"
#include "app/tasks/magick_policy.h"
#include "bench/bench_media.h"
#include "bench/bench_quick.h"
#include "platform/files.h"

namespace {

std::string work_dir;

bool set_up() {
    work_dir = bench_media::folder() + "estimate-run-" + std::to_string(getpid()) + "/";
    std::filesystem::remove_all(work_dir);
    std::filesystem::create_directories(work_dir + "prog");
    std::filesystem::create_directories(work_dir + "out");
    std::error_code ec;
    std::filesystem::create_symlink(std::string(VZ_BUILD_DIR) + "/gifski", work_dir + "prog/gifski", ec);
    // The program itself, which the parallel GIF route's command runs.
    std::filesystem::create_symlink(std::string(VZ_BUILD_DIR) + "/vodirudez", work_dir + "prog/vodirudez", ec);
    program_paths_set((work_dir + "prog/vodirudez").c_str());
    state_init();
    routes_use_magick_policy();
    ui = sui_new(920, 740);
    ui_init_id_variables();
    ui_init_nodes();
    return true;
}

bool load(const std::string &clip) {
    if (load_video(clip.c_str()) != 0) return false;
    mfstr_assign_cstr(&output_path, (work_dir + "out/").c_str());
    mfstr_assign_cstr(&output_name, "estimated");
    return true;
}

struct outcome {
    double estimate_cpu = -1, kept_cpu = -1, export_cpu = -1;
    int64_t estimated = -1, written = -1;
    int32_t tools = 0;  // the processes the first estimate started
};

// Processor time of this process so far (the estimate's own work: reading a clip's index, the
// sample's files).
double own_cpu_seconds() {
    struct rusage u = {};
    getrusage(RUSAGE_SELF, &u);
    return (double)u.ru_utime.tv_sec + u.ru_utime.tv_usec / 1e6 + (double)u.ru_stime.tv_sec + u.ru_stime.tv_usec / 1e6;
}

// One estimate for the present choices and its processor time: its tools' and its own.
double timed_estimate(int64_t *bytes) {
    ui_update_output_cmd(1);
    estimate_cancel();
    estimate_settings_changed();
    double c0 = bench_media::children_cpu_seconds() + own_cpu_seconds();
    *bytes = estimate_now();
    return bench_media::children_cpu_seconds() + own_cpu_seconds() - c0;
}

// The estimate for the present choices as after a load, again after a change of the route to
// another and back, then the export; each one's processor time. Each estimate is measured twice
// and the lesser time kept: what the machine's other work adds to a second of processor time (a
// shared core, a cold cache) only ever adds.
outcome estimate_and_export() {
    outcome o;
    int32_t route = output_route;
    for (int turn = 0; turn < 2; turn++) {
        estimate_forget();
        int64_t bytes = 0;
        double cpu = timed_estimate(&bytes);
        if (turn == 0 || cpu < o.estimate_cpu) o.estimate_cpu = cpu;
        if (turn == 0) o.estimated = bytes, o.tools = estimate_last_sample().tools;
        else if (bytes != o.estimated)  // the same sample should give the same estimate
            printf("  (%s: the estimate as after a load was %lld the second time)\n", route_info_of(route)->key,
                   (long long)bytes);
    }
    for (int turn = 0; turn < 2; turn++) {
        output_route = route_next(route);
        int64_t other = 0, again = 0;
        timed_estimate(&other);
        output_route = route;
        double cpu = timed_estimate(&again);
        if (turn == 0 || cpu < o.kept_cpu) o.kept_cpu = cpu;
        if (again != o.estimated)  // the same sample should give the same estimate
            printf("  (%s: the estimate after a change of the route was %lld)\n", route_info_of(route)->key,
                   (long long)again);
    }
    double c1 = bench_media::children_cpu_seconds();
    if (save_video_gif_answering(1, 1, true) != 0) return o;  // every turn replaces the file
    o.export_cpu = bench_media::children_cpu_seconds() - c1;
    std::string path = work_dir + "out/estimated" + route_info_of(output_route)->extension;
    int64_t modified = 0;
    if (fs_get_file_stamp(path.c_str(), &o.written, &modified) != 0) o.written = -1;
    return o;
}

// True when VZ_ESTIMATE_ONLY is unset or names this clip and route (or one of them alone).
bool wanted(const char *clip, const char *route) {
    const char *only = getenv("VZ_ESTIMATE_ONLY");
    if (!only || !*only) return true;
    std::string list = std::string(only) + ",", pair = std::string(clip) + ":" + route;
    for (size_t at = 0, comma; (comma = list.find(',', at)) != std::string::npos; at = comma + 1) {
        std::string item = list.substr(at, comma - at);
        if (item == pair || item == clip || item == route) return true;
    }
    return false;
}

// With VZ_ESTIMATE_KEEP: the sample's folder and the written file, copied for a look by hand.
void keep_case(const char *clip, const char *route) {
    const char *keep = getenv("VZ_ESTIMATE_KEEP");
    if (!keep || !*keep) return;
    std::string to = std::string(keep) + "/" + clip + "-" + route + "/";
    std::error_code ec;
    std::filesystem::remove_all(to, ec);
    std::filesystem::create_directories(to, ec);
    std::string frames = frames_path.data ? frames_path.data : "";
    while (!frames.empty() && frames.back() == '/') frames.pop_back();
    std::filesystem::copy(frames + "_estimate", to + "sample", std::filesystem::copy_options::recursive, ec);
    std::string ext = route_info_of(output_route)->extension;
    std::filesystem::copy_file(work_dir + "out/estimated" + ext, to + "written" + ext, ec);
    estimate_sample s = estimate_last_sample();
    FILE *f = fopen((to + "sample.txt").c_str(), "w");
    if (!f) return;
    fprintf(f,
            "runs_bytes %lld leads_bytes %lld runs %d run_frames %d frames %lld scale %.4f started %d keyframes %lld\n",
            (long long)s.runs_bytes, (long long)s.firsts_bytes, (int)s.runs, (int)s.run_frames, (long long)s.frames,
            s.motion_scale, (int)s.started, (long long)s.keyframes);
    for (int32_t r = 0; r < s.runs; r++)
        fprintf(f, "at %lld key %d share %.3f scale %.3f\n", (long long)s.at[r].us, (int)s.at[r].at_key, s.share[r],
                s.scale[r]);
    fclose(f);
}

}  // namespace

int main(int argc, char **argv) {
    bench_quick::initialize(&argc, argv);
    bool quick = bench_quick::on();
    if (!set_up()) return 1;
    struct clip_case {
        const char *name;
        bench_media::clip_kind kind;
        int frames;
    } clips[] = {
        {"grainy", bench_media::CLIP_GRAINY, 1020},
        {"zooming", bench_media::CLIP_ZOOMING, 330},
        {"clean", bench_media::CLIP_CLEAN, 330},
    };
    int clip_count = quick ? 1 : 3;
    // Clips of one's own: named by their file's name, each stretch from the start.
    std::vector<std::string> own, own_names;
    const char *own_list = getenv("VZ_ESTIMATE_CLIPS");
    if (own_list && *own_list) {
        std::string list = std::string(own_list) + ",";
        for (size_t at = 0, comma; (comma = list.find(',', at)) != std::string::npos; at = comma + 1)
            if (comma > at) own.push_back(list.substr(at, comma - at));
        for (const std::string &path : own) own_names.push_back(std::filesystem::path(path).stem().string());
        clip_count = (int)own.size();
    }
    bool ran = true;
    double worst_share = 0, worst_kept_share = 0, worst_error = 0, worst_cpu = 0;
    // What one tool's start costs before it does anything (loading its libraries): ffmpeg telling
    // its version, the least of three.
    double start_cpu = -1;
    for (int turn = 0; turn < 3; turn++) {
        double c0 = bench_media::children_cpu_seconds();
        bench_media::run(std::string(cmd_ffmpeg_path.data) + " -version");
        double cpu = bench_media::children_cpu_seconds() - c0;
        if (start_cpu < 0 || cpu < start_cpu) start_cpu = cpu;
    }
    double worst_starts_share = 0, worst_beyond_share = 0;
    printf("Estimate against the export, %s frames at most 500 x 500 (processor seconds; \"first\": as after a "
           "load, \"kept\": after a change of the route):\n",
           quick ? "30" : "300");
    printf("  %-8s %-16s %8s %7s %5s %8s %7s %9s %12s %12s %7s\n", "clip", "route", "first", "share", "tools", "kept",
           "share", "export", "estimated", "written", "ratio");
    for (int k = 0; k < clip_count; k++) {
        const char *name = own.empty() ? clips[k].name : own_names[k].c_str();
        bool any = false;
        for (int32_t route = 0; route < ROUTE_COUNT; route++) any = any || wanted(name, route_info_of(route)->key);
        if (!any) continue;
        std::string clip = own.empty() ? bench_media::clip(clips[k].kind, quick ? 45 : clips[k].frames) : own[k];
        if (clip.empty() || !load(clip)) {
            printf("could not make or load the %s clip\n", name);
            return 1;
        }
        for (int32_t route = 0; route < ROUTE_COUNT; route++) {
            if (!wanted(name, route_info_of(route)->key)) continue;
            output_route = route;
            output_size = {500, 500};
            start_time = quick ? 200 : 1000;
            end_time = quick ? 1200 : 11000;
            if (!own.empty()) {
                int64_t length = video.duration;
                start_time = 0;
                end_time = length < 10000 ? length : 10000;
            }
            outcome o = estimate_and_export();
            keep_case(name, route_info_of(route)->key);
            bool ok = o.estimated > 0 && o.written > 0 && o.export_cpu > 0;
            double share = ok ? o.estimate_cpu / o.export_cpu : 0;
            double kept_share = ok ? o.kept_cpu / o.export_cpu : 0;
            double ratio = ok ? (double)o.estimated / (double)o.written : 0;
            printf("  %-8s %-16s %7.2fs %6.1f%% %5d %7.2fs %6.1f%% %8.2fs %12lld %12lld %7.3f%s\n", name,
                   route_info_of(route)->key, o.estimate_cpu, share * 100.0, (int)o.tools, o.kept_cpu,
                   kept_share * 100.0, o.export_cpu, (long long)o.estimated, (long long)o.written, ratio,
                   ok ? "" : "  (did not run)");
            fflush(stdout);
            if (!ok) {
                ran = false;
                continue;
            }
            if (share > worst_share) worst_share = share;
            double starts = o.tools * start_cpu / o.export_cpu;
            if (starts > worst_starts_share) worst_starts_share = starts;
            if (share - starts > worst_beyond_share) worst_beyond_share = share - starts;
            if (kept_share > worst_kept_share) worst_kept_share = kept_share;
            if (fabs(ratio - 1.0) > worst_error) worst_error = fabs(ratio - 1.0);
            if (o.estimate_cpu > worst_cpu) worst_cpu = o.estimate_cpu;
        }
    }
    output_route = ROUTE_GIF_MAGICK;
    const char *only = getenv("VZ_ESTIMATE_ONLY");
    if ((only && *only) || !own.empty()) {
        printf("  (only some cases: the long clip left out, no targets judged)\n");
        std::error_code ec;
        std::filesystem::remove_all(work_dir, ec);
        benchmark::Shutdown();
        return ran ? 0 : 1;
    }

    // A long clip dropped in: its whole length is the stretch.
    std::string long_clip = bench_media::clip(bench_media::CLIP_ZOOMING, quick ? 90 : 1800);
    if (long_clip.empty() || !load(long_clip)) {
        printf("could not make or load the long clip\n");
        return 1;
    }
    // Each measured twice, the lesser kept (as above); the change of the size is made again from
    // the first size, so that it reads the frames anew both times.
    int64_t after_load = 0, after_change = 0;
    double load_cpu = -1, change_cpu = -1;
    for (int turn = 0; turn < 2; turn++) {
        estimate_forget();
        output_size = {500, 500};
        double cpu = timed_estimate(&after_load);
        if (load_cpu < 0 || cpu < load_cpu) load_cpu = cpu;
    }
    for (int turn = 0; turn < 2; turn++) {
        int64_t back = 0;
        output_size = {500, 500};
        if (turn > 0) timed_estimate(&back);
        output_size = {240, 240};
        double cpu = timed_estimate(&after_change);
        if (change_cpu < 0 || cpu < change_cpu) change_cpu = cpu;
    }
    if (after_load <= 0 || after_change <= 0) ran = false;
    printf("  %lld frames of a 1080p clip loaded: estimate %.2f s of processor time; after a change of the size %.2f "
           "s\n",
           (long long)frames_expected_for_stretch(), load_cpu, change_cpu);
    double most_after = load_cpu > change_cpu ? load_cpu : change_cpu;
    if (worst_cpu > most_after) most_after = worst_cpu;

    printf("Targets:\n");
    printf("  the estimate's processor time after a change of the route, at most %.1f%% of the export's (target <= "
           "5%%): %s\n",
           worst_kept_share * 100.0, bench_quick::verdict(worst_kept_share <= 0.05));
    printf("  the estimate's processor time as after a load, at most %.1f%% of the export's (target <= 5%%): %s\n",
           worst_share * 100.0, bench_quick::verdict(worst_share <= 0.05));
    printf("  of which the tools' starts: one start costs %.3f s here (ffmpeg -version, the least of three); the "
           "first estimate's starts alone come to at most %.1f%% of the export's, its work beyond them to at most "
           "%.1f%%\n",
           start_cpu, worst_starts_share * 100.0, worst_beyond_share * 100.0);
    printf("  the estimate's processor time after a load or a change, at most %.2f s (target <= 2 s): %s\n", most_after,
           bench_quick::verdict(most_after <= 2.0));
    printf("  the estimate within %.1f%% of the written size on every clip and route (target <= 15%%): %s\n",
           worst_error * 100.0, bench_quick::verdict(worst_error <= 0.15));
    fflush(stdout);
    std::error_code ec;
    std::filesystem::remove_all(work_dir, ec);
    benchmark::Shutdown();
    return ran ? 0 : 1;
}
