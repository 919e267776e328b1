// Arrow key held for 3 s: in the real program under a private X server, with a generated 1920 x
// 1080 clip dropped on its window, Right is pressed 50 times a second for 3 s (sent through XTEST;
// the editor seeks on each press and leaves auto-repeat alone, so this is what a held key would
// ask of it if every repeat seeked). Measured: the frames the program presents per second during
// the hold (counted next to the X server from the window's damage reports; target >= 30), the
// most still tools (ffmpeg children of the program) alive at any moment (sampled every half
// millisecond; target <= 1), and whether the still shown after the hold is the last position's
// (the window's pixels against the bare still command for that position).
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <atomic>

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
#include "graphics/image.h"
#include "ui/layout.h"

namespace {

const double HOLD_SECONDS = bench_quick::pick(3.0, 0.5);
const int PRESSES_PER_SECOND = 50;

std::string work_dir, clip, script, window_id;
int32_t inner_w, inner_h;
float preview_x, preview_y, preview_w, preview_h;
int64_t frame_step;
int32_t program_pid;

struct hold_result {
    bool measured = false;
    int presses = 0;
    int seeks = 0;
    int presents = 0;
    double seconds = 0;
    int most_stills = 0;
    bool last_still_shown = false;
};
hold_result result;

// The X client: "hold WINDOW KEY SECONDS RATE" presses and releases KEY RATE times a second for
// SECONDS and prints "presses N", "presents N" (damage reports of the window meanwhile) and
// "seconds S"; "match WINDOW X Y HEX SECONDS" waits until the window's row at X, Y shows the
// RGB bytes HEX and prints "match" or "differs".
const char *HOLD_SCRIPT = R"PY(
import sys, time
from Xlib import X, XK, display, error
from Xlib.ext import xtest, damage

d = display.Display()
win = d.create_resource_object("window", int(sys.argv[2], 0))

def row_rgb(x, y, w):
    try:
        data = win.get_image(x, y, w, 1, X.ZPixmap, 0xffffffff).data
    except (error.BadMatch, error.BadDrawable, error.BadWindow):
        return None
    return bytes(b for i in range(0, len(data), 4) for b in (data[i + 2], data[i + 1], data[i]))

if sys.argv[1] == "hold":
    code = d.keysym_to_keycode(XK.string_to_keysym(sys.argv[3]))
    seconds, rate = float(sys.argv[4]), float(sys.argv[5])
    d.damage_query_version()
    win.damage_create(damage.DamageReportRawRectangles)
    d.sync()
    while d.pending_events():
        d.next_event()
    notify = d.extension_event.DamageNotify
    presses = presents = 0
    t0 = time.perf_counter()
    next_press = t0
    while True:
        now = time.perf_counter()
        if now >= t0 + seconds:
            break
        if now >= next_press:
            xtest.fake_input(d, X.KeyPress, code)
            xtest.fake_input(d, X.KeyRelease, code)
            d.flush()
            presses += 1
            # No bursts to catch up after a late wake-up: a press right after a release in the same
            # moment would read as auto-repeat.
            next_press = max(next_press + 1.0 / rate, now + 0.5 / rate)
        while d.pending_events():
            e = d.next_event()
            if e.type == notify:
                presents += 1
        time.sleep(0.0005)
    print("presses %d\npresents %d\nseconds %.4f" % (presses, presents, time.perf_counter() - t0), flush=True)
elif sys.argv[1] == "match":
    x, y, want = int(sys.argv[3]), int(sys.argv[4]), bytes.fromhex(sys.argv[5])
    deadline = time.time() + float(sys.argv[6])
    while time.time() < deadline and row_rgb(x, y, len(want) // 3) != want:
        time.sleep(0.01)
    print("match" if row_rgb(x, y, len(want) // 3) == want else "differs", flush=True)
)PY";

bool make_clip() {
    clip = work_dir + "/clip.mp4";
    return bench_x11::make_turning_clip(clip, 8);
}

// The editor's layout at 920 x 740 in this process, for the still command and where the still lies.
bool editor_geometry() {
    sui_node *preview = bench_editor::lay_out(work_dir, clip, &inner_w, &inner_h);
    if (!preview) return false;
    preview_x = preview->x, preview_y = preview->y, preview_w = preview->w, preview_h = preview->h;
    frame_step = (int64_t)(1000.0 / video.fps);
    return true;
}

// The middle row of the still the bare command makes for `time`, as RGB hex, and where it lies
// in the window.
bool bare_still_row(int64_t time, std::string *hex, int32_t *x, int32_t *y) {
    seek_time = time;
    build_thumb_command(&cmd, inner_w, inner_h);
    if (bench_x11::run(cmd.data) != 0) return false;
    image still = {};
    if (image_load(&still, thumb_path.data) != 0) return false;
    int32_t row = still.h / 2;
    static const char digits[] = "0123456789abcdef";
    hex->clear();
    for (int32_t i = 0; i < still.w; i++) {
        uint32_t p = still.pixels[row * still.w + i];  // as decoded: red in the low byte
        for (uint32_t c : {p & 0xff, (p >> 8) & 0xff, (p >> 16) & 0xff}) {
            hex->push_back(digits[c >> 4]);
            hex->push_back(digits[c & 15]);
        }
    }
    *x = (int32_t)(preview_x + (float)(int32_t)((double)preview_w * 0.5 - (double)still.w * 0.5));
    *y = (int32_t)(preview_y + (float)(int32_t)((double)preview_h * 0.5 - (double)still.h * 0.5)) + row;
    image_free(&still);
    return true;
}

// The whole of a small /proc file ("" when it is gone: a child may end while it is read).
std::string proc_text(const std::string &path) {
    std::string text;
    int fd = open(path.c_str(), O_RDONLY);
    if (fd < 0) return text;
    char buf[4096];
    ssize_t n;
    while ((n = read(fd, buf, sizeof buf)) > 0) text.append(buf, (size_t)n);
    close(fd);
    return text;
}

// Live (not yet ended) still tools of the program: its ffmpeg children that write the still (the
// size estimate's ffmpeg, which may run meanwhile, is another task).
int still_tools_alive() {
    std::string pid = std::to_string(program_pid);
    std::string list = proc_text("/proc/" + pid + "/task/" + pid + "/children");
    int alive = 0;
    const char *p = list.c_str();
    char *end;
    for (long child; (child = strtol(p, &end, 10)), end != p; p = end) {
        std::string text = proc_text("/proc/" + std::to_string(child) + "/stat");
        size_t open_at = text.find('('), close_at = text.rfind(')');
        if (open_at == std::string::npos || close_at == std::string::npos || close_at + 2 >= text.size()) continue;
        if (text.substr(open_at + 1, close_at - open_at - 1) != "ffmpeg" || text[close_at + 2] == 'Z') continue;
        if (proc_text("/proc/" + std::to_string(child) + "/cmdline").find("temp_thumbnail") != std::string::npos)
            alive++;
    }
    return alive;
}

// "offset" lines the program has printed since the hold began (its output is collected meanwhile).
size_t output_mark = 0;
int count_seeks(bench_x11::child &program) {
    program.poll(0);
    std::string out = program.output();
    int n = 0;
    for (size_t at = output_mark; (at = out.find("offset ", at)) != std::string::npos; at += 7) n++;
    return n;
}

void measure_hold(bench_x11::child &program) {
    result = hold_result();
    program.poll(0);
    output_mark = program.output().size();
    std::atomic<bool> sampling(true);
    std::atomic<int> most(0);
    std::thread sampler([&] {
        while (sampling) {
            int n = still_tools_alive();
            if (n > most) most = n;
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
    });
    std::string out;
    bench_x11::run(script + " hold " + window_id + " Right " + std::to_string(HOLD_SECONDS) + " " +
                       std::to_string(PRESSES_PER_SECOND),
                   &out);
    size_t at;
    if ((at = out.find("presses ")) != std::string::npos) result.presses = atoi(out.c_str() + at + 8);
    if ((at = out.find("presents ")) != std::string::npos) result.presents = atoi(out.c_str() + at + 9);
    if ((at = out.find("seconds ")) != std::string::npos) result.seconds = strtod(out.c_str() + at + 8, nullptr);

    // The seeks the program made: it prints one "offset" line for each (a press the window system
    // delivered as auto-repeat seeks nothing). Counted once no more come.
    int seeks = -1;
    for (double deadline = bench_x11::now_ms() + 10000; bench_x11::now_ms() < deadline;) {
        int now = count_seeks(program);
        if (now == seeks) break;
        seeks = now;
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
    result.seeks = seeks;

    // After the hold: the still of the last position is shown (the stills still running finish).
    std::string hex;
    int32_t x = 0, y = 0;
    if (seeks > 0 && bare_still_row(seeks * frame_step, &hex, &x, &y)) {
        bench_x11::run(script + " match " + window_id + " " + std::to_string(x) + " " + std::to_string(y) + " " + hex +
                           " 20",
                       &out);
        result.last_still_shown = out.find("match") == 0;
    }
    sampling = false;
    sampler.join();
    result.most_stills = most;
    result.measured = result.seconds > 0 && result.presses > 0;
    if (!result.last_still_shown)
        printf("after %d seeks the window does not show the still at %lld ms\n", result.seeks,
               (long long)(result.seeks * frame_step));
}

bench_x11::child *the_program;

void BM_HoldArrowKey(benchmark::State &state) {
    for (auto _ : state) {
        measure_hold(*the_program);
        if (!result.measured) {
            state.SkipWithError("the hold was not measured");
            break;
        }
        state.SetIterationTime(result.seconds);
    }
    state.counters["presses"] = result.presses;
    state.counters["seeks"] = result.seeks;
    state.counters["frames_per_s"] = result.seconds > 0 ? result.presents / result.seconds : 0;
    state.counters["most_stills"] = result.most_stills;
    state.counters["last_still"] = result.last_still_shown ? 1 : 0;
}
BENCHMARK(BM_HoldArrowKey)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    bench_x11::xserver x;
    if (!x.start()) return 1;
    work_dir = bench_x11::make_work_dir("vz-hold-bench");
    std::ofstream(work_dir + "/hold.py") << HOLD_SCRIPT;
    script = "/usr/bin/python3 " + bench_x11::arg_quoted(work_dir + "/hold.py");
    std::string watcher = bench_x11::watcher_command(work_dir);
    int rc = 1;
#if defined(__SANITIZE_ADDRESS__)
    // stdbuf preloads its library before the sanitizer's runtime, which the sanitizer refuses.
    std::string asan = getenv("ASAN_OPTIONS") ? getenv("ASAN_OPTIONS") : "";
    setenv("ASAN_OPTIONS", (asan + (asan.empty() ? "" : ":") + "verify_asan_link_order=0").c_str(), 1);
#endif
    bench_x11::child program;
    std::string out;
    if (!make_clip() || !editor_geometry()) {
        printf("could not set up the clip and the editor's geometry\n");
    } else if (!program.start("stdbuf -oL " + bench_x11::arg_quoted(bench_editor::install_program(work_dir))) ||
               (window_id = bench_x11::find_window("Vodirudez")).empty()) {
        printf("the program's window did not come up\n");
    } else {
        program_pid = program.p.pid;  // stdbuf has become the program (its output line by line)
        the_program = &program;
        bench_x11::run(watcher + " wait " + window_id + " 3 3 2d2d2d 20");
        bench_x11::run("/usr/bin/python3 " + bench_x11::arg_quoted(VZ_SOURCE_DIR "/tests/support/xdnd_send.py") + " " +
                           window_id + " " + bench_x11::arg_quoted(clip),
                       &out);
        // The first still is on screen once the window shows the bare still for position 0.
        std::string hex;
        int32_t sx = 0, sy = 0;
        if (bare_still_row(0, &hex, &sx, &sy))
            bench_x11::run(script + " match " + window_id + " " + std::to_string(sx) + " " + std::to_string(sy) + " " +
                               hex + " 20",
                           &out);
        // Focus a label, so that the arrow keys seek; the pointer stays off the preview.
        bench_x11::run("xdotool mousemove --window " + window_id + " 50 255 click 1");
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        program.poll(0);
        benchmark::RunSpecifiedBenchmarks();
        if (result.measured) {
            double fps = result.presents / result.seconds;
            printf(
                "arrow key held %.1f s (%d presses, %d seeks) on a 1920 x 1080 clip: %.1f frames presented per second "
                "(target >= 30: %s), at most %d still tool%s at once (target <= 1: %s), the still after the hold "
                "is the last position's: %s\n",
                result.seconds, result.presses, result.seeks, fps, bench_quick::verdict(fps >= 30), result.most_stills,
                result.most_stills == 1 ? "" : "s", bench_quick::verdict(result.most_stills <= 1),
                result.last_still_shown ? "yes" : "NO");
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
