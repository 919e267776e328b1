// Shared pieces of the benchmarks that drive the real program under a private X server: the
// server itself (Xvfb on a free display, found with -displayfd), running helper commands, finding
// the program's window, and a small X client (python3-xlib) that watches window pixels and sends
// real key presses through the XTEST extension, so that the times it reports are taken next to
// the X server rather than around the start of a helper program.
#pragma once

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_quick.h"
#include "foundation/cmdline.h"
#include "foundation/memory.h"
#include "platform/process.h"

namespace bench_x11 {

inline double now_ms() {
    using namespace std::chrono;
    return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

inline std::string arg_quoted(const std::string &s) {
    mfstr q = mfstr_new(64);
    cmdline_add_quoted(&q, s.c_str(), (int32_t)s.size());
    std::string r(q.data, (size_t)q.length);
    mfstr_free(&q);
    return r;
}

// Runs a command to its end; gives its exit status (-1 when it did not start) and its output.
inline int run(const std::string &command, std::string *output = nullptr) {
    mfstr out = {};
    int started = console_execute_command_with_output_silently(command.c_str(), &out);
    if (output) *output = out.data ? std::string(out.data, (size_t)out.length) : std::string();
    mfstr_free(&out);
    return started == 0 ? process_last_exit_status() : -1;
}

// A long-running child whose output is collected while it runs.
struct child {
    process_captured p = {};
    mfstr out = {};
    bool live = false;
    bool start(const std::string &command) {
        live = process_start_captured(&p, command.c_str()) == 0;
        return live;
    }
    void poll(int timeout_ms = 0) {
        if (live && process_poll(&p, &out, timeout_ms)) live = false;
    }
    std::string output() { return out.data ? std::string(out.data, (size_t)out.length) : std::string(); }
    void stop() {
        if (live) process_kill(&p);
        live = false;
        mfstr_free(&out);
    }
};

// A private X server; sets DISPLAY for this process and every child started afterwards.
struct xserver {
    child server;
    std::string display;
    bool start(const char *screen = "1600x1000x24") {
        if (!server.start(std::string("Xvfb -displayfd 1 -screen 0 ") + screen + " -nolisten tcp -noreset"))
            return false;
        double deadline = now_ms() + 20000;
        while (now_ms() < deadline && server.live) {
            server.poll(50);
            // The server's complaints share the pipe; the display number is a line of digits.
            std::string text = server.output();
            size_t start = 0, nl;
            while ((nl = text.find('\n', start)) != std::string::npos) {
                std::string line = text.substr(start, nl - start);
                start = nl + 1;
                if (!line.empty() && line.find_first_not_of("0123456789") == std::string::npos) {
                    display = ":" + line;
                    setenv("DISPLAY", display.c_str(), 1);
                    return true;
                }
            }
        }
        printf("Xvfb did not start\n");
        return false;
    }
    void stop() { server.stop(); }
};

// The first window named exactly `name`, as an id for xdotool and the watcher; "" when none
// appears within the time.
inline std::string find_window(const char *name, double timeout_ms = 20000) {
    double deadline = now_ms() + timeout_ms;
    while (now_ms() < deadline) {
        std::string out;
        if (run(std::string("xdotool search --name ") + arg_quoted(std::string("^") + name + "$"), &out) == 0) {
            size_t end = out.find_first_of("\r\n");
            std::string id = out.substr(0, end);
            if (!id.empty()) return id;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return "";
}

// The X client. Modes (times in milliseconds, one "ms <value>" line per measurement):
//   startup X Y RRGGBB COMMAND...  start COMMAND and report the time until its first window is
//                                  mapped and shows colour RRGGBB at client pixel X, Y
//   seek WINDOW X Y W KEY COUNT    COUNT times: press and release KEY, report the time until the
//                                  row of W pixels at X, Y of the window changes
//   wait WINDOW X Y RRGGBB SECONDS wait until the pixel shows the colour ("ok" or "timeout")
inline const char *WATCHER_SCRIPT = R"PY(
import subprocess, sys, time
from Xlib import X, XK, display, error
from Xlib.ext import xtest

d = display.Display()
root = d.screen().root

def row(win, x, y, w):
    try:
        return win.get_image(x, y, w, 1, X.ZPixmap, 0xffffffff).data
    except (error.BadMatch, error.BadDrawable, error.BadWindow):
        return None

def colour_is(data, rgb):
    return data is not None and len(data) >= 3 and (data[2], data[1], data[0]) == rgb

def parse_rgb(text):
    v = int(text, 16)
    return ((v >> 16) & 255, (v >> 8) & 255, v & 255)

mode = sys.argv[1]
if mode == "startup":
    x, y, rgb = int(sys.argv[2]), int(sys.argv[3]), parse_rgb(sys.argv[4])
    root.change_attributes(event_mask=X.SubstructureNotifyMask)
    d.sync()
    t0 = time.perf_counter()
    p = subprocess.Popen(sys.argv[5:], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    win = None
    deadline = t0 + 30
    while time.perf_counter() < deadline:
        # Toolkits may map and destroy a helper window first: follow the latest mapped one.
        while d.pending_events():
            e = d.next_event()
            if e.type == X.MapNotify:
                win = e.window
            elif e.type in (X.UnmapNotify, X.DestroyNotify) and win is not None and e.window.id == win.id:
                win = None
        if win is not None and colour_is(row(win, x, y, 1), rgb):
            break
        time.sleep(0.0005)
    t1 = time.perf_counter()
    print("ms %.3f" % ((t1 - t0) * 1000.0) if t1 < deadline else "timeout", flush=True)
    p.terminate()
    try:
        p.wait(10)
    except subprocess.TimeoutExpired:
        p.kill()
        p.wait()
elif mode == "seek":
    win = d.create_resource_object("window", int(sys.argv[2], 0))
    x, y, w = int(sys.argv[3]), int(sys.argv[4]), int(sys.argv[5])
    code = d.keysym_to_keycode(XK.string_to_keysym(sys.argv[6]))
    for i in range(int(sys.argv[7])):
        before = row(win, x, y, w)
        t0 = time.perf_counter()
        xtest.fake_input(d, X.KeyPress, code)
        xtest.fake_input(d, X.KeyRelease, code)
        d.sync()
        deadline = t0 + 20
        while time.perf_counter() < deadline and row(win, x, y, w) == before:
            time.sleep(0.0005)
        t1 = time.perf_counter()
        print("ms %.3f" % ((t1 - t0) * 1000.0) if t1 < deadline else "timeout", flush=True)
        time.sleep(0.4)
elif mode == "wait":
    win = d.create_resource_object("window", int(sys.argv[2], 0))
    x, y, rgb = int(sys.argv[3]), int(sys.argv[4]), parse_rgb(sys.argv[5])
    deadline = time.time() + float(sys.argv[6])
    while time.time() < deadline and not colour_is(row(win, x, y, 1), rgb):
        time.sleep(0.01)
    print("ok" if time.time() < deadline else "timeout", flush=True)
)PY";

// Writes the watcher into `folder` and gives the command prefix that runs it.
inline std::string watcher_command(const std::string &folder) {
    std::string path = folder + "/watch.py";
    std::ofstream(path) << WATCHER_SCRIPT;
    return "/usr/bin/python3 " + arg_quoted(path);
}

// Every "ms <value>" of a watcher's output.
inline std::vector<double> watcher_times(const std::string &output) {
    std::vector<double> times;
    size_t at = 0;
    while ((at = output.find("ms ", at)) != std::string::npos) {
        times.push_back(strtod(output.c_str() + at + 3, nullptr));
        at += 3;
    }
    return times;
}

inline double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// A generated 1920 x 1080 clip (320 x 180 in quick mode) at 30 frames per second, `seconds` long,
// whose every frame differs everywhere (the hue turns by `hue_turn` degrees a second) with a
// keyframe every `keyframe_seconds`: H.264 when this ffmpeg has it, else MPEG-4. True when it was
// written.
inline bool make_turning_clip(const std::string &path, int seconds, int hue_turn = 360, int keyframe_seconds = 1) {
    std::string gop = std::to_string(30 * keyframe_seconds);
    std::string source = "ffmpeg -v error -y -f lavfi -i testsrc2=size=" + bench_quick::clip_size("1920x1080") +
                         ":rate=30:duration=" + std::to_string(seconds) + " -vf hue=h=t*" + std::to_string(hue_turn) +
                         " ";
    if (run(source + "-c:v libx264 -preset veryfast -g " + gop + " -pix_fmt yuv420p " + arg_quoted(path)) == 0)
        return true;
    return run(source + "-c:v mpeg4 -q:v 4 -g " + gop + " " + arg_quoted(path)) == 0;
}

inline std::string make_work_dir(const char *name) {
    std::string dir =
        (std::filesystem::temp_directory_path() / (std::string(name) + "-" + std::to_string((long long)now_ms())))
            .string();
    std::filesystem::create_directories(dir);
    return dir;
}

}  // namespace bench_x11
