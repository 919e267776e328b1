"""Drives a real run of the editor under the test's own X server, as a person would.

The program is copied into a private program directory (fonts beside it, an optional
Settings.txt), with HOME pointing at a private home that has a Desktop folder, so runs never
share temporary files. Input goes through xdotool, pixels come back from `import`, texts of
text inputs come back through the clipboard (click, Ctrl+A, Ctrl+C, xclip).

Widgets are found where the program's own layout put them: the program runs with VZ_LAYOUT_FILE
set and writes every node's id and box to that file after each layout pass, and every position
here is taken from it (a node's centre, or a point at an offset inside its box).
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

failures = []
passes = []

# Every wait below is for a condition and ends as soon as the condition holds: its time is a
# safety net against a hang, never what a check measures. A machine loaded with other work,
# running the sanitizers on two cores, is many times slower than a quiet one, so each such time
# is stretched by VZ_TEST_SLOWDOWN (5 unless set); a check that something does NOT happen within
# a time uses `within`, which is not stretched.
SLOWDOWN = max(1.0, float(os.environ.get("VZ_TEST_SLOWDOWN") or 5))


def patience(seconds):
    """The safety-net time for a wait that takes a fraction of `seconds` on a quiet machine."""
    return seconds * SLOWDOWN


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


def read_layout(path):
    """The layout file as (pass, (width, height), nodes); each node a dict with its index in tree
    order, id, type, depth, x, y, w, h and text. None while the file is not there yet."""
    try:
        with open(path, encoding="utf-8", errors="replace") as f:
            lines = f.read().split("\n")
    except OSError:
        return None
    head = lines[0].split()
    if len(head) != 4 or head[0] != "layout":
        return None
    nodes = []
    for i, line in enumerate(l for l in lines[1:] if l):
        fields = line.split(" ", 7)
        text = fields[7] if len(fields) > 7 else ""
        text = text.replace("\\\\", "\0").replace("\\n", "\n").replace("\\r", "\r").replace("\\t", "\t")
        nodes.append({"index": i, "id": fields[0], "type": int(fields[1]), "depth": int(fields[2]),
                      "x": float(fields[3]), "y": float(fields[4]), "w": float(fields[5]), "h": float(fields[6]),
                      "text": text.replace("\0", "\\")})
    return int(head[1]), (float(head[2]), float(head[3])), nodes


def clipboard_bytes():
    """The clipboard's text as bytes, or None when its owner does not answer within a few seconds
    (a program busy in a modal dialog serves no requests; xclip would wait for it forever)."""
    try:
        return subprocess.run(["xclip", "-o", "-selection", "clipboard"], stdout=subprocess.PIPE,
                              stderr=subprocess.DEVNULL, timeout=patience(5)).stdout
    except subprocess.TimeoutExpired:
        return None


def make_clip(path, w, h, seconds, rate=25):
    """A small test clip made by ffmpeg's own test source."""
    r = run(["ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
             "testsrc=size=%dx%d:rate=%d:duration=%s" % (w, h, rate, seconds),
             "-c:v", "mpeg4", "-q:v", "5", path])
    assert r.returncode == 0, r.stdout
    return path


class Editor:
    """exe: start that program where it lies (an installed one) instead of a private copy; args:
    its command-line words; home: a home folder to share with another run (made when missing);
    env: variables to set (or, with the value None, to remove) in the program's environment;
    size: the window's inner size once started (the program opens it at 920 x 740)."""

    def __init__(self, settings=None, fonts=FONTS, size=(920, 740), exe=None, args=(), home=None, env=None):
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
        self.layout_path = os.path.join(tempfile.mkdtemp(prefix="vz-layout-"), "layout.txt")
        child = dict(os.environ)
        child["VZ_LAYOUT_FILE"] = self.layout_path
        child["HOME"] = self.home
        # A fresh home: no settings, cache or remembered choices of another run.
        for name in ("XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"):
            child.pop(name, None)
        # Leaks inside the system's display libraries are not ours to report.
        child["LSAN_OPTIONS"] = "suppressions=%s/tests/app/editor_lsan.supp:print_suppressions=0" % SOURCE
        for name, value in (env or {}).items():
            if value is None:
                child.pop(name, None)
            else:
                child[name] = value
        self.out_path = os.path.join(self.root, "stdout.txt")
        self.out = open(self.out_path, "w")
        self.proc = subprocess.Popen([exe or self.prog + "vodirudez"] + list(args), stdout=self.out, stderr=subprocess.STDOUT,
                                     stdin=subprocess.DEVNULL, env=child, cwd=self.root)
        self.wid = self._wait_window()
        run(["xdotool", "windowfocus", "--sync", self.wid])
        self.wait_for(lambda: read_layout(self.layout_path) is not None, 30)
        self.wait_for(lambda: self.pixel(*self.panel_spot()) == (0x2d, 0x2d, 0x2d), 30)
        if tuple(size) != (920, 740):  # a window other than the default one, laid out for its size
            run(["xdotool", "windowsize", self.wid, str(size[0]), str(size[1])])
            self.wait_layout(size[0], size[1], 30)

    # ---- process ----

    def _wait_window(self):
        deadline = time.time() + patience(60)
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
            return self.proc.wait(patience(20))
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()
            return None

    def kill(self):
        if self.alive():
            self.proc.kill()
            self.proc.wait()

    # ---- where things are ----

    def layout(self):
        """The last layout pass as (pass, (width, height), nodes)."""
        found = read_layout(self.layout_path)
        if found is None:
            raise RuntimeError("no layout file at " + self.layout_path)
        return found

    def node(self, name):
        """A node by its eight-character id, else the first node whose text is exactly `name`.
        A node (dict) passes through."""
        if isinstance(name, dict):
            return name
        nodes = self.layout()[2]
        for n in nodes:
            if n["id"] == name:
                return n
        for n in nodes:
            if n["text"] == name:
                return n
        raise KeyError("no node %r in the layout" % name)

    def parent(self, name):
        """The node's parent: the last node before it in tree order that is one level up."""
        n = self.node(name)
        nodes = self.layout()[2]
        for p in reversed(nodes[:n["index"]]):
            if p["depth"] == n["depth"] - 1:
                return p
        return nodes[0]

    def box(self, name):
        n = self.node(name)
        return n["x"], n["y"], n["w"], n["h"]

    def at(self, name, dx=None, dy=None):
        """A window pixel of a node: its centre, or dx / dy from its left / top edge (a negative
        offset counts from the right / bottom edge: -1 is the last column or row)."""
        x, y, w, h = self.box(name)
        px = x + w / 2 if dx is None else (x + dx if dx >= 0 else x + w + dx)
        py = y + h / 2 if dy is None else (y + dy if dy >= 0 else y + h + dy)
        return int(px), int(py)

    def rest(self):
        """A spot of plain background that no widget takes (the margin left of the group boxes):
        a click there reaches nothing and the pointer there hovers nothing."""
        return self.at("WINDOWSS", 5, 10)

    def panel_spot(self):
        """A pixel of the source row's fill: panel grey while the editor is shown, and covered by
        the help, debug, status and outcome screens."""
        return self.at(self.parent("SRCHPATH"), 3, 3)

    def wait_layout(self, w, h, seconds=10):
        """Waits until a layout pass for a window of w x h has been written."""
        def laid_out():
            found = read_layout(self.layout_path)
            return found is not None and found[1] == (float(w), float(h))
        return self.wait_for(laid_out, seconds)

    def still_current(self):
        """True unless a newer still is being made: the preview then keeps the previous one and
        marks it with three light dots on a dark badge in its top-left corner (inside its padding
        of 10, the first dot 5 pixels further in)."""
        return self.pixel(*self.at("VIDEOPRV", 16, 16)) != (0xdc, 0xdc, 0xdc)

    def wait_still(self, seconds=20):
        """Waits until the still asked for last is the one shown (see still_current)."""
        return self.wait_for(self.still_current, seconds)

    def still_box(self):
        """The preview still's box (x, y, w, h) in window pixels while the crop is the whole frame,
        once the still asked for last is shown: inside the white crop frame drawn one pixel around
        it, found along the preview's middle row and the still's middle column. (0, 0, 0, 0) when
        no frame shows."""
        self.wait_still()
        px, py, pw, ph = (int(v) for v in self.box("VIDEOPRV"))
        shot = self.shot()
        white = (255, 255, 255)
        xs = [x for x in range(px, px + pw) if self.pixel(x, py + ph // 2, shot) == white]
        if len(xs) < 2:
            return 0, 0, 0, 0
        left, right = xs[0] + 1, xs[-1]
        col = (left + right) // 2
        ys = [y for y in range(py, py + ph) if self.pixel(col, y, shot) == white]
        if len(ys) < 2:
            return 0, 0, 0, 0
        return left, ys[0] + 1, right - left, ys[-1] - ys[0] - 1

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
        """Waits until the condition holds; False when it still does not after patience(seconds)."""
        return self.within(condition, patience(seconds))

    def within(self, condition, seconds):
        """True when the condition holds within exactly `seconds` (for a check that something
        does not happen, where the time is the point: not stretched)."""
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

    # The X server hands the window its input in the order it was sent, and the program handles
    # it in that order, so nothing here waits after acting: whatever a test does next (a copy
    # through the clipboard, a drop, a close) reaches the program after it. What a test looks at
    # on the screen it waits for.

    def click(self, where):
        """Clicks a node's centre (by id or label text, see node) or a window pixel (x, y)."""
        x, y = where if isinstance(where, tuple) else self.at(where)
        run(["xdotool", "mousemove", "--window", self.wid, str(x), str(y), "click", "1"])

    def rest_pointer(self):
        """Puts the pointer on the plain background (see rest) so that the program hears of it: a
        pointer that is already there makes no motion, and after resizes the program may still
        hold an older position, so it goes one pixel beside first."""
        x, y = self.rest()
        self.move(x + 1, y)
        self.move(x, y)

    def drag(self, start, end, steps=4):
        run(["xdotool", "mousemove", "--window", self.wid, str(start[0]), str(start[1]), "mousedown", "1"])
        for i in range(1, steps + 1):
            x = start[0] + (end[0] - start[0]) * i // steps
            y = start[1] + (end[1] - start[1]) * i // steps
            self.move(x, y)
        run(["xdotool", "mouseup", "1"])

    def key(self, *keys):
        run(["xdotool", "key", "--delay", "30"] + list(keys))

    def type(self, text):
        """Types ASCII text (xdotool loses other characters under load: paste those)."""
        assert all(ord(c) < 128 for c in text), "type ASCII only; paste other text: %r" % text
        run(["xdotool", "type", "--delay", "25", "--", text])  # "--": a text may begin with "-"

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
        # xclip serves the text from the background; the copy below must not come before it.
        self.wait_for(lambda: clipboard_bytes() == sentinel.encode(), seconds)
        if before:
            before()
        self.key("ctrl+a", "ctrl+c")
        text = sentinel
        deadline = time.time() + patience(seconds)
        while time.time() < deadline:
            got = clipboard_bytes()
            text = got.decode("utf-8", "replace") if got is not None else sentinel
            if text != sentinel:
                return text
            time.sleep(0.05)
        return None

    def dismiss_outcome(self):
        """An export's outcome stays on screen until the next click or key: one click on the
        window's background puts the editor back (and does nothing else)."""
        self.click(self.rest())
        return self.wait_for(lambda: self.pixel(*self.panel_spot()) == (0x2d, 0x2d, 0x2d), 10)

    def focus_elsewhere(self):
        """Gives the keyboard focus to another client's window, so the editor is in the background."""
        from Xlib import X, display
        d = display.Display()
        screen = d.screen()
        w = screen.root.create_window(0, 0, 40, 40, 0, screen.root_depth, X.InputOutput, X.CopyFromParent,
                                      background_pixel=screen.white_pixel)
        w.map()
        d.sync()
        w.set_input_focus(X.RevertToParent, X.CurrentTime)
        d.sync()
        self._other = d  # keeps the window alive
        # The window toolkit takes a focus change as made only a fixed 0.2 s after it arrives (a
        # guard of its own against window managers that pass the focus around); nothing shows
        # from outside when it has, so this one pause outlasts it (with room for a loaded
        # machine, where the program may read the change only a while after it was sent).
        time.sleep(1.0)

    def focus_back(self):
        run(["xdotool", "windowfocus", "--sync", self.wid])
        if getattr(self, "_other", None):
            self._other.close()
            self._other = None

    def answer_dialog(self, title, text, keys):
        """Answers the desktop's file or folder dialog (titled `title`) as a user: pastes `text` into
        its location field when given and, once the field shows it, presses `keys`
        (tests/support/answer_dialog.sh). False when no dialog showed."""
        script = os.path.join(SOURCE, "tests/support/answer_dialog.sh")
        r = run(["bash", script, title, text or "", keys])
        self.focus_back()
        return r.returncode == 0

    def children(self, name, holding=None):
        """The running child processes of this editor whose program is `name` (and, when given,
        one of whose arguments is `holding`)."""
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
                if holding is None or holding.encode() in argv:
                    found.append(int(pid))
        return found

    def dialog_args(self, title, seconds=30):
        """The arguments of the dialog program this editor runs with the given title, once it runs
        (None when none starts). Other tests' editors may run dialogs at the same time: only a
        child of this program counts."""
        deadline = time.time() + patience(seconds)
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

    def drop(self, *paths, wait=True):
        """Drops files on the window through the XDND protocol (the platform tests' sender). The
        program loads a video as a task (ffprobe runs while the window answers): with `wait`, this
        returns once it says how the load ended ("Loaded <path>" or "Failed to load the video
        file"); a drop held while an export runs is loaded only after it, so pass wait=False."""
        sender = os.path.join(SOURCE, "tests/support/xdnd_send.py")
        mark = len(self.stdout())
        # The sender returns once the window has taken the drop (XdndFinished).
        r = run(["/usr/bin/python3", sender, self.wid] + list(paths))
        if wait and r.returncode == 0:
            self.wait_loaded(mark)
        return r

    def wait_loaded(self, mark, seconds=30):
        """Waits until the program has said, after stdout offset `mark`, how a load ended."""
        return self.wait_for(lambda: any(s in self.stdout()[mark:] for s in ("Loaded ", "Failed to load the video file")),
                             seconds)

    def cleanup(self):
        self.kill()
        self.out.close()
        shutil.rmtree(self.root, ignore_errors=True)
        shutil.rmtree(os.path.dirname(self.layout_path), ignore_errors=True)
