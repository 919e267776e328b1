"""Drives a real run of the editor under the test's own X server, as a person would.

The program is copied into a private program directory (fonts beside it, an optional
Settings.txt), with HOME pointing at a private home that has a Desktop folder, so runs never
share temporary files. Input goes through xdotool, pixels come back from `import`, texts of
text inputs come back through the clipboard (click, Ctrl+A, Ctrl+C, xclip).
"""
import os
import shutil
import subprocess
import sys
import tempfile
import time

BUILD = os.environ.get("VZ_BUILD_DIR", "")
SOURCE = os.environ.get("VZ_SOURCE_DIR", "")
FONTS = ("roboto-medium.ttf", "sourcecodepro-semibold.otf")

# Centres of the editor's widgets in window pixels for the 920 x 740 layout (the boxes are checked
# in tests/app/screen_test.cpp).
AT = {
    "SRCHPATH": (434, 16), "BSRCBRWS": (847, 16), "SHOWTIPS": (905, 15),
    "ARRKLOOP": (115, 219), "LOOPLABEL": (50, 220), "BPLAYSTR": (483, 221),
    "TIMESTRT": (131, 299), "BSETSTRT": (218, 298), "TIMEENDD": (131, 323), "BSETENDD": (218, 323),
    "TIMEDURA": (131, 348), "GOOOSTRT": (78, 380), "GOOOENDD": (179, 380),
    "CROPPOSX": (355, 299), "CROPSIZW": (457, 299), "CROPPOSY": (355, 323), "CROPSIZH": (457, 323),
    "CROPOFFL": (355, 356), "CROPOFFR": (457, 356), "CROPOFFU": (355, 381), "CROPOFFD": (457, 381),
    "SCALEEEW": (614, 335), "SCALEEEH": (614, 360),
    "BSCALEOR": (543, 384), "BSCALEMI": (588, 384), "BSCALEPL": (635, 384),
    "FPSOUTTT": (756, 345), "ANIMSPED": (834, 369), "GIFFUZZP": (854, 394), "GIFOPTCL": (813, 415),
    "OUTPPATH": (210, 521), "BOUT1DSK": (62, 545), "BOUT2ZEZ": (152, 545), "BOUT3BRS": (245, 545),
    "OUTPNAME": (493, 521), "BOUTVNAM": (435, 545), "BOUTOUTP": (510, 545),
    "BGEN1FRA": (705, 520), "BGEN2GIF": (824, 520), "BGEN2ALL": (760, 544),
    "CMDDDDD1": (460, 633), "CMDDDDD2": (460, 694),
}

failures = []
passes = []


def check(condition, what):
    """Records a failed expectation and goes on, so one run reports every fault."""
    if condition:
        passes.append(what)
        print("ok   " + what)
    else:
        print("FAIL " + what)
        failures.append(what)
    sys.stdout.flush()


def check_eq(actual, expected, what):
    check(actual == expected, "%s: %r == %r" % (what, actual, expected))


def finish():
    print("%d passed, %d failed" % (len(passes), len(failures)))
    sys.exit(1 if failures else 0)


def run(args, **kw):
    return subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, **kw)


def make_clip(path, w, h, seconds, rate=25):
    """A small test clip made by ffmpeg's own test source."""
    r = run(["ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
             "testsrc=size=%dx%d:rate=%d:duration=%s" % (w, h, rate, seconds),
             "-c:v", "mpeg4", "-q:v", "5", path])
    assert r.returncode == 0, r.stdout
    return path


class Editor:
    """exe: start that program where it lies (an installed one) instead of a private copy; args:
    its command-line words; home: a home folder to share with another run (made when missing)."""

    def __init__(self, settings=None, fonts=FONTS, size=(920, 740), exe=None, args=(), home=None):
        self.root = tempfile.mkdtemp(prefix="vz-e2e-")
        self.prog = os.path.dirname(exe) + "/" if exe else os.path.join(self.root, "prog") + "/"
        self.home = home or os.path.join(self.root, "home")
        self.desktop = os.path.join(self.home, "Desktop") + "/"
        os.makedirs(self.desktop, exist_ok=True)
        if not exe:
            os.makedirs(self.prog + "fonts")
            shutil.copy2(os.path.join(BUILD, "vodirudez"), self.prog + "vodirudez")
            for name in fonts:
                os.symlink(os.path.join(BUILD, "fonts", name), self.prog + "fonts/" + name)
        if settings is not None:
            with open(self.prog + "Settings.txt", "w") as f:
                f.write(settings)
        # Windows already open belong to other runs.
        self._others = set(run(["xdotool", "search", "--name", "^Vodirudez$"]).stdout.split())
        env = dict(os.environ)
        env["HOME"] = self.home
        for name in ("XDG_CONFIG_HOME", "XDG_CACHE_HOME"):
            env.pop(name, None)
        # Leaks inside the system's display libraries are not ours to report.
        env["LSAN_OPTIONS"] = "suppressions=%s/tests/app/editor_lsan.supp:print_suppressions=0" % SOURCE
        self.out_path = os.path.join(self.root, "stdout.txt")
        self.out = open(self.out_path, "w")
        self.proc = subprocess.Popen([exe or self.prog + "vodirudez"] + list(args), stdout=self.out, stderr=subprocess.STDOUT,
                                     stdin=subprocess.DEVNULL, env=env, cwd=self.root)
        self.wid = self._wait_window()
        run(["xdotool", "windowfocus", "--sync", self.wid])
        self.wait_for(lambda: self.pixel(3, 3) == (0x2d, 0x2d, 0x2d), 30)

    # ---- process ----

    def _wait_window(self):
        deadline = time.time() + 60
        while time.time() < deadline:
            if self.proc.poll() is not None:
                raise RuntimeError("program ended at start-up:\n" + self.stdout())
            r = run(["xdotool", "search", "--name", "^Vodirudez$"])
            ids = [i for i in r.stdout.split() if i not in self._others]
            if r.returncode == 0 and ids:
                return ids[0]
            time.sleep(0.1)
        raise RuntimeError("no window:\n" + self.stdout())

    def stdout(self):
        self.out.flush()
        with open(self.out_path, errors="replace") as f:
            return f.read()

    def alive(self):
        return self.proc.poll() is None

    def close(self):
        """Closes the window as a window manager would (WM_DELETE_WINDOW) and gives the exit code."""
        from Xlib import X, display, protocol
        d = display.Display()
        win = d.create_resource_object("window", int(self.wid))
        protocols = d.intern_atom("WM_PROTOCOLS")
        delete = d.intern_atom("WM_DELETE_WINDOW")
        ev = protocol.event.ClientMessage(window=win, client_type=protocols, data=(32, [delete, X.CurrentTime, 0, 0, 0]))
        win.send_event(ev, event_mask=X.NoEventMask)
        d.sync()  # a round trip: the server has the message before the connection ends
        d.close()
        try:
            return self.proc.wait(20)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()
            return None

    def kill(self):
        if self.alive():
            self.proc.kill()
            self.proc.wait()

    # ---- looking ----

    def geometry(self):
        r = run(["xdotool", "getwindowgeometry", self.wid])
        pos = size = None
        for line in r.stdout.splitlines():
            line = line.strip()
            if line.startswith("Position:"):
                x, y = line.split()[1].split(",")
                pos = (int(x), int(y))
            if line.startswith("Geometry:"):
                w, h = line.split()[1].split("x")
                size = (int(w), int(h))
        return pos, size

    def shot(self):
        """The window's pixels as (width, height, bytes RGB)."""
        (x, y), (w, h) = self.geometry()
        r = subprocess.run(["import", "-window", "root", "-crop", "%dx%d+%d+%d" % (w, h, x, y), "+repage",
                            "-depth", "8", "rgb:-"], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        return w, h, r.stdout

    def pixel(self, x, y, shot=None):
        w, h, data = shot or self.shot()
        i = (y * w + x) * 3
        if i + 3 > len(data):
            return None
        return tuple(data[i:i + 3])

    def wait_for(self, condition, seconds=5):
        deadline = time.time() + seconds
        while True:
            if condition():
                return True
            if time.time() > deadline:
                return False
            time.sleep(0.05)

    # ---- acting ----

    def move(self, x, y):
        run(["xdotool", "mousemove", "--window", self.wid, str(x), str(y)])

    def click(self, where, pause=0.12):
        x, y = AT[where] if isinstance(where, str) else where
        run(["xdotool", "mousemove", "--window", self.wid, str(x), str(y), "click", "1"])
        time.sleep(pause)

    def drag(self, start, end, steps=4):
        run(["xdotool", "mousemove", "--window", self.wid, str(start[0]), str(start[1]), "mousedown", "1"])
        time.sleep(0.08)
        for i in range(1, steps + 1):
            x = start[0] + (end[0] - start[0]) * i // steps
            y = start[1] + (end[1] - start[1]) * i // steps
            self.move(x, y)
            time.sleep(0.04)
        run(["xdotool", "mouseup", "1"])
        time.sleep(0.12)

    def key(self, *keys, pause=0.1):
        run(["xdotool", "key", "--delay", "30"] + list(keys))
        time.sleep(pause)

    def type(self, text, pause=0.12):
        run(["xdotool", "type", "--delay", "25", text])
        time.sleep(pause)

    def set_box(self, where, text):
        """Replaces a text input's text as a user would: click, select all, type."""
        self.click(where)
        self.key("ctrl+a")
        self.type(text)

    def read_box(self, where, seconds=10):
        """A text input's text, read back through the clipboard."""
        return self.copy_focused(lambda: self.click(where), seconds)

    def copy_focused(self, before=None, seconds=10):
        """The focused text input's text through the clipboard (after `before` ran)."""
        sentinel = "__vz_nothing_copied__"
        p = subprocess.Popen(["xclip", "-selection", "clipboard", "-i"], stdin=subprocess.PIPE,
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        p.communicate(sentinel.encode())
        if before:
            before()
        self.key("ctrl+a", "ctrl+c")
        text = sentinel
        deadline = time.time() + seconds
        while time.time() < deadline:
            r = subprocess.run(["xclip", "-o", "-selection", "clipboard"], stdout=subprocess.PIPE,
                               stderr=subprocess.DEVNULL)
            text = r.stdout.decode("utf-8", "replace")
            if text != sentinel:
                return text
            time.sleep(0.05)
        return None

    def dismiss_outcome(self):
        """An export's outcome stays on screen until the next click or key: one click on the
        window's background puts the editor back (and does nothing else)."""
        self.click((5, 280))
        return self.wait_for(lambda: self.pixel(3, 3) == (0x2d, 0x2d, 0x2d), 10)

    def focus_elsewhere(self):
        """Gives the keyboard focus to another client's window, so the editor is in the background."""
        from Xlib import X, display
        d = display.Display()
        screen = d.screen()
        w = screen.root.create_window(0, 0, 40, 40, 0, screen.root_depth, X.InputOutput, X.CopyFromParent,
                                      background_pixel=screen.white_pixel)
        w.map()
        d.sync()
        time.sleep(0.1)
        w.set_input_focus(X.RevertToParent, X.CurrentTime)
        d.sync()
        self._other = d  # keeps the window alive
        time.sleep(0.3)

    def focus_back(self):
        run(["xdotool", "windowfocus", "--sync", self.wid])
        if getattr(self, "_other", None):
            self._other.close()
            self._other = None
        time.sleep(0.2)

    def answer_dialog(self, title, text, keys):
        """Answers the desktop's file or folder dialog (titled `title`) as a user: types `text` into
        its location field when given, then presses `keys`. False when no dialog showed."""
        r = run(["timeout", "30", "xdotool", "search", "--sync", "--onlyvisible", "--name", "^%s$" % title])
        ids = r.stdout.split()
        if not ids:
            return False
        time.sleep(0.5)
        run(["xdotool", "windowfocus", "--sync", ids[0]])
        if text:
            run(["xdotool", "key", "ctrl+l"])
            time.sleep(0.3)
            run(["xdotool", "type", "--delay", "15", text])
            time.sleep(0.3)
        run(["xdotool", "key", keys])
        time.sleep(0.5)
        self.focus_back()
        return True

    def children(self, name):
        """The running child processes of this editor whose program is `name`."""
        found = []
        for pid in os.listdir("/proc"):
            if not pid.isdigit():
                continue
            try:
                with open("/proc/%s/stat" % pid) as f:
                    fields = f.read().rsplit(")", 1)[1].split()
                if int(fields[1]) != self.proc.pid or fields[0] == "Z":
                    continue
                with open("/proc/%s/cmdline" % pid, "rb") as f:
                    argv = f.read().split(b"\0")
            except (OSError, ValueError, IndexError):
                continue
            if argv and os.path.basename(argv[0].decode("utf-8", "replace")) == name:
                found.append(int(pid))
        return found

    def dialog_args(self, title, seconds=30):
        """The arguments of the dialog program this editor runs with the given title, once it runs
        (None when none starts). Other tests' editors may run dialogs at the same time: only a
        child of this program counts."""
        deadline = time.time() + seconds
        while time.time() < deadline:
            for pid in os.listdir("/proc"):
                if not pid.isdigit():
                    continue
                try:
                    with open("/proc/%s/stat" % pid) as f:
                        parent = int(f.read().rsplit(")", 1)[1].split()[1])
                    if parent != self.proc.pid:
                        continue
                    with open("/proc/%s/cmdline" % pid, "rb") as f:
                        argv = f.read().split(b"\0")
                except (OSError, ValueError, IndexError):
                    continue
                args = [a.decode("utf-8", "replace") for a in argv if a]
                if args and os.path.basename(args[0]) == "zenity" and "--title=" + title in args:
                    return args[1:]
            time.sleep(0.05)
        return None

    def drop(self, *paths):
        """Drops files on the window through the XDND protocol (the platform tests' sender)."""
        sender = os.path.join(SOURCE, "tests/support/xdnd_send.py")
        r = run(["/usr/bin/python3", sender, self.wid] + list(paths))
        time.sleep(0.3)
        return r

    def cleanup(self):
        self.kill()
        self.out.close()
        shutil.rmtree(self.root, ignore_errors=True)
