// Playback: a generated 1920 x 1080 clip at 30 frames a second played in the editor's preview at
// the default window size (920 x 740), in a real window on a private X server, with the frame
// loop's own steps (events, the pass's work, a whole editor frame drawn and presented when one is
// wanted, the rest of the refresh period slept). Prints the frames presented per second divided
// by the clip's rate, with its target.
#include <benchmark/benchmark.h>

#include "app/commands/preview.h"
#include "app/commands/probe_parse.h"
#include "app/editor/draw.h"
#include "app/editor/load_video.h"
#include "app/editor/preview.h"
#include "app/editor/screen.h"
#include "app/editor/screen_mode.h"
#include "app/frame.h"
#include "app/model/paths.h"
#include "app/model/route_table.h"
#include "app/model/settings.h"
#include "app/model/state.h"
#include "app/model/time_text.h"
#include "app/startup.h"
#include "app/tasks/playback.h"
#include "app/tasks/thumb.h"
#include "bench/bench_x11.h"
#include "graphics/font.h"
#include "platform/input.h"
#include "platform/system.h"
#include "window/window.h"

namespace {

const double SECONDS = bench_quick::pick(8.0, 1.0);
std::string work_dir, clip;
double presented_fps = 0, clip_rate = 0;

bool make_clip() {
    clip = work_dir + "/clip.mp4";
    return bench_x11::make_turning_clip(clip, bench_quick::pick(12, 3));
}

// One pass of the frame loop; true when a frame was presented that showed a new played frame (one
// the playback task took for showing since the last frame presented: the outcome screen draws the
// result only with an export's result, which this benchmark does not make).
int64_t shown_at_present = 0;

bool pass(frame_timer *t) {
    timer_update(t);
    int handled = window_handle_events();
    frame_advance();
    bool fresh = playback_frames_shown() != shown_at_present;
    if (frame_wanted(handled, true, true)) {
        shown_at_present = playback_frames_shown();
        update_window = false;
        main_stuff();
        (void)playback_frame();  // taken as the screen showing it takes it
        window_display_image(main_window, &main_window->frame_buffer);
        int32_t sleep_ms = timer_get_sleep_time(t);
        if (sleep_ms > 0) sleep_for(sleep_ms);
        return fresh;
    }
    window_wait_events(2);
    return false;
}

bool set_up() {
    std::string prog = work_dir + "/prog/";
    std::filesystem::create_directories(prog);
    program_paths_set((prog + "vodirudez").c_str());
    state_init();
    if (!font_load(&font, VZ_BUILD_DIR "/fonts/roboto-medium.ttf") ||
        !font_load(&font_mono, VZ_BUILD_DIR "/fonts/sourcecodepro-semibold.otf"))
        return false;
    input_init();
    main_window = window_open(win_w, win_h, "Vodirudez", 0);
    if (!main_window) return false;
    window_init_graphics_software(main_window);
    ui = sui_new((float)win_w, (float)win_h);
    ui_init_id_variables();
    ui_init_nodes();
    refresh_ui = true;
    if (load_video(clip.c_str()) != 0) return false;
    frame_timer t = timer_new(60.0);
    double deadline = bench_x11::now_ms() + 20000;
    while (bench_x11::now_ms() < deadline && (thumb_pending() || get_new_thumb || !thumb_image.pixels)) pass(&t);
    return thumb_image.pixels != nullptr;
}

void BM_PlaybackPresentedFrame(benchmark::State &state) {
    for (auto _ : state) {
        start_time = 0;
        end_time = video.duration;
        if (playback_start_stretch() != 0) {
            state.SkipWithError("playback did not start");
            break;
        }
        frame_timer t = timer_new(60.0);
        // The first frames come once the decoder runs; the clock starts at the first one.
        double deadline = bench_x11::now_ms() + 20000;
        while (bench_x11::now_ms() < deadline && !pass(&t)) {}
        double t0 = bench_x11::now_ms();
        int64_t presented = 0;
        while (bench_x11::now_ms() - t0 < SECONDS * 1000.0) presented += pass(&t) ? 1 : 0;
        double elapsed = (bench_x11::now_ms() - t0) / 1000.0;
        playback_stop();
        presented_fps = (double)presented / elapsed;
        clip_rate = video.fps;
        state.SetIterationTime(presented > 0 ? elapsed / (double)presented : elapsed);
    }
}
BENCHMARK(BM_PlaybackPresentedFrame)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

// The editor's Play of a short stretch, looping: the longest wait between two frames presented,
// loop restarts included (a restart must keep within one frame interval).
double stretch_loop_gap_ms = 0, stretch_interval_ms = 0;

void play_stretch_looping() {
    start_time = 0;
    end_time = 1500;
    if (playback_start_stretch() != 0) return;
    frame_timer t = timer_new(60.0);
    double deadline = bench_x11::now_ms() + 20000;
    while (bench_x11::now_ms() < deadline && !pass(&t)) {}
    double t0 = bench_x11::now_ms(), last = t0, seconds = bench_quick::pick(6.0, 2.0);
    while (bench_x11::now_ms() - t0 < seconds * 1000.0) {
        if (pass(&t)) {
            double now = bench_x11::now_ms();
            if (now - last > stretch_loop_gap_ms) stretch_loop_gap_ms = now - last;
            last = now;
        }
    }
    stretch_interval_ms = 1000.0 / playback_rate();
    playback_stop();
}

// "Play result" of a finished output: a file made by ffmpeg at a rate, played as the outcome
// screen plays it (fitted 480 wide, the screen's 60 refreshes a second), looping. Measured: the
// file's time played through per second of the clock (its frames taken, shown or dropped as late,
// times their interval), and the longest wait between two frames presented, which a loop's
// restart must keep within one frame interval.
struct result_run {
    const char *what;
    std::string file;
    double rate;  // the file's own frames per second
    double timing = 0, longest_gap_ms = 0, interval_ms = 0;
};

bool make_result(result_run *r, const char *codec_args) {
    std::string c = "ffmpeg -v error -y -f lavfi -i testsrc2=s=480x270:r=" + std::to_string((int)r->rate) + ":d=1.5 " +
                    codec_args + " '" + r->file + "'";
    return system(c.c_str()) == 0;
}

void play_result(result_run *r) {
    screen_mode_set(SCREEN_EXPORT_OUTCOME);  // where a result plays
    if (playback_start_result(r->file.c_str(), 480, 270, r->rate, 60.0) != 0) return;
    frame_timer t = timer_new(60.0);
    double deadline = bench_x11::now_ms() + 20000;
    while (bench_x11::now_ms() < deadline && !pass(&t)) {}
    int64_t taken0 = playback_frames_taken();
    double t0 = bench_x11::now_ms(), last = t0, seconds = bench_quick::pick(6.0, 2.0);
    while (bench_x11::now_ms() - t0 < seconds * 1000.0) {
        if (pass(&t)) {
            double now = bench_x11::now_ms();
            if (now - last > r->longest_gap_ms) r->longest_gap_ms = now - last;
            last = now;
        }
    }
    double elapsed = bench_x11::now_ms() - t0;
    r->interval_ms = 1000.0 / playback_rate();
    r->timing = (double)(playback_frames_taken() - taken0) * r->interval_ms / elapsed;
    playback_stop();
    screen_mode_set(SCREEN_EDITOR);
}

}  // namespace

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    bench_x11::xserver x;
    if (!x.start()) return 1;
    work_dir = bench_x11::make_work_dir("vz-playback-bench");
    int rc = 1;
    if (!make_clip() || !set_up()) {
        printf("could not set up the clip and the editor\n");
    } else {
        benchmark::RunSpecifiedBenchmarks();
        result_run results[] = {
            {"100 fps GIF", work_dir + "/r100.gif", 100.0},
            {"50 fps GIF", work_dir + "/r50.gif", 50.0},
            {"60 fps MP4", work_dir + "/r60.mp4", 60.0},
        };
        bool all = true;
        for (result_run &r : results) {
            bool made = make_result(&r, r.file.size() > 4 && r.file.substr(r.file.size() - 4) == ".mp4"
                                            ? "-c:v libx264 -pix_fmt yuv420p"
                                            : "");
            if (made) play_result(&r);
            bool met = r.timing >= 0.95 && r.longest_gap_ms <= r.interval_ms + 1000.0 / 60.0;
            all = all && made && r.timing > 0;
            printf("Play result, %s looping: %.3f of its own time (target >= 0.95: %s); longest wait between "
                   "frames %.1f ms, a frame interval %.1f ms plus one refresh (target: %s)\n",
                   r.what, r.timing, bench_quick::verdict(r.timing >= 0.95), r.longest_gap_ms, r.interval_ms,
                   bench_quick::verdict(met));
        }
        play_stretch_looping();
        if (stretch_interval_ms > 0) {
            bool met = stretch_loop_gap_ms <= stretch_interval_ms + 1000.0 / 60.0;
            printf("Play, a 1.5 s stretch looping: longest wait between frames %.1f ms, a frame interval %.1f ms plus "
                   "one refresh (target: %s)\n",
                   stretch_loop_gap_ms, stretch_interval_ms, bench_quick::verdict(met));
        } else all = false;
        if (!all) printf("Play result could not be measured\n");
        if (presented_fps > 0 && clip_rate > 0) {
            double ratio = presented_fps / clip_rate;
            printf("playback, 1920 x 1080 clip in the 920 x 740 editor: presented %.1f frames/s / clip rate %.1f: "
                   "%.3f (target >= 0.95: %s)\n",
                   presented_fps, clip_rate, ratio, bench_quick::verdict(ratio >= 0.95));
            rc = all ? 0 : 1;
        }
    }
    fflush(stdout);
    playback_stop();
    thumb_cancel();
    x.stop();
    std::filesystem::remove_all(work_dir);
    benchmark::Shutdown();
    return rc;
}
