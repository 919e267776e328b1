#!/usr/bin/env python3
"""The Win32 window backend under Wine on Xvfb, with a purpose-built window program
(vzwindow_win32.exe): the frame buffer shows exactly (alpha ignored), keys and characters arrive
as the window procedure gives them (Return types 10, Backspace types nothing, Alt alone is a key
of the program's), mouse buttons find the pointer where they happened, a resize sends its size
change and the frame fills the new size, two files dropped from the X side arrive as one text of
Z:/ paths joined by a line feed, and closing through the window manager's protocol runs the close
sequence once. Runs in the Wine prefix and on the Xvfb server its command line sets up."""
import os
import subprocess
import sys
import tempfile
import time

SOURCE = os.environ["VZ_SOURCE_DIR"]
WINE = os.environ["WINE"]
TOOL = os.path.join(os.environ["VZ_TEST_TOOLS"], "vzwindow_win32.exe")
sys.path.insert(0, os.path.join(SOURCE, "tests/app"))
from editor_harness import check, check_eq, finish, patience, run  # noqa: E402

TITLE = "vz window \u00e4"


class Window:
    def __init__(self):
        self.root = tempfile.mkdtemp(prefix="vz-wine-window-")
        self.out_path = os.path.join(self.root, "out.txt")
        self.out = open(self.out_path, "w")
        self.proc = subprocess.Popen([WINE, TOOL], stdout=self.out, stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL,
                                     cwd=self.root)
        r = run(["timeout", str(int(patience(60))), "xdotool", "search", "--sync", "--name", "^%s$" % TITLE])
        ids = r.stdout.split()
        assert ids, "no window:\n" + self.lines_text()
        self.wid = ids[0]
        assert self.wait_line("ready 320 200"), "no first frame:\n" + self.lines_text()
        run(["xdotool", "windowfocus", "--sync", self.wid])

    def lines_text(self):
        self.out.flush()
        with open(self.out_path, encoding="utf-8", errors="replace") as f:
            return f.read()

    def lines(self):
        return self.lines_text().splitlines()

    def wait_for(self, condition, seconds=20):
        deadline = time.time() + patience(seconds)  # a guard only: it ends once the condition holds
        while time.time() < deadline:
            if condition():
                return True
            time.sleep(0.05)
        return condition()

    def wait_line(self, line, seconds=20):
        return self.wait_for(lambda: line in self.lines(), seconds)

    def mark(self):
        return len(self.lines())

    def since(self, mark, prefixes=("key", "char", "button")):
        return [l for l in self.lines()[mark:] if l.split(" ")[0] in prefixes]

    def shot(self):
        r = run(["xdotool", "getwindowgeometry", self.wid])
        pos = size = None
        for line in r.stdout.splitlines():
            line = line.strip()
            if line.startswith("Position:"):
                pos = tuple(int(v) for v in line.split()[1].split(","))
            if line.startswith("Geometry:"):
                size = tuple(int(v) for v in line.split()[1].split("x"))
        w, h = size
        data = subprocess.run(["import", "-window", "root", "-crop", "%dx%d+%d+%d" % (w, h, pos[0], pos[1]), "+repage",
                               "-depth", "8", "rgb:-"], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL).stdout
        return w, h, data


def expected_frame(w, h):
    """The gradient the program draws, as RGB bytes: what shows of 0xAARRGGBB is RRGGBB."""
    out = bytearray()
    for y in range(h):
        g = y * 255 // (h - 1)
        for x in range(w):
            out += bytes((x * 255 // (w - 1), g, 0x80))
    return bytes(out)


def frame_matches(win, w, h):
    sw, sh, data = win.shot()
    return (sw, sh) == (w, h) and data == expected_frame(w, h)


def main():
    win = Window()
    try:
        check(win.wait_for(lambda: frame_matches(win, 320, 200)), "the window shows the frame buffer exactly, alpha ignored")

        # Keys, one at a time, each waited for.
        cases = [
            ("Return", ["key 13 2", "char 10", "key 13 3"]),
            ("BackSpace", ["key 8 2", "key 8 3"]),
            ("a", ["key 65 2", "char 97", "key 65 3"]),
            ("shift+a", ["key 16 2", "key 65 2", "char 65", "key 65 3", "key 16 3"]),
            ("ctrl+v", ["key 17 2", "key 86 2", "char 22", "key 86 3", "key 17 3"]),
            ("Escape", ["key 27 2", "char 27", "key 27 3"]),
            ("alt", ["key 18 2", "key 18 3"]),
            # After Alt alone no window menu holds the keyboard: the next key is the program's.
            ("b", ["key 66 2", "char 98", "key 66 3"]),
        ]
        for keys, expected in cases:
            m = win.mark()
            if "+" in keys:  # pressed in order, released in the reverse order
                parts = keys.split("+")
                args = [a for k in parts for a in ("keydown", k)] + [a for k in reversed(parts) for a in ("keyup", k)]
                run(["xdotool"] + args)
            else:
                run(["xdotool", "key", keys])
            win.wait_for(lambda: len(win.since(m)) >= len(expected), 10)
            time.sleep(0.2)  # nothing more may follow
            check_eq(win.since(m), expected, "key %s" % keys)
        check("SYS DN 18" in win.lines() and "SYS UP 18" in win.lines(), "Alt comes as system-key messages")

        # A click: the button finds the pointer where it was pressed.
        m = win.mark()
        run(["xdotool", "mousemove", "--window", win.wid, "40", "30", "click", "1"])
        win.wait_for(lambda: len(win.since(m)) >= 2)
        check_eq(win.since(m), ["button 260 2 40 30", "button 260 3 40 30"], "left click")

        # Two files dropped from the X side.
        folder = os.path.join(win.root, "fold\u00e9r")
        os.makedirs(folder)
        a, b = os.path.join(folder, "a \u00f6.mp4"), os.path.join(folder, "b.mkv")
        for p in (a, b):
            open(p, "w").close()
        r = run(["/usr/bin/python3", os.path.join(SOURCE, "tests/support/xdnd_send.py"), "--at", "100", "50", win.wid, a, b])
        check(r.returncode == 0, "drop sent (%s)" % r.stdout.strip())
        text = ("Z:" + a + "\nZ:" + b).encode().hex()
        check(win.wait_line("dropped 2 100 50 " + text), "two files arrive as one text of Z:/ paths joined by \\n")

        # A resize: its change is sent, and the next frame fills the new size.
        run(["xdotool", "windowsize", win.wid, "400", "260"])
        check(win.wait_line("resized 80 60 400 260"), "resize event with the change and the new size")
        check(win.wait_line("ready 400 260"), "the frame buffer follows the size")
        check(win.wait_for(lambda: frame_matches(win, 400, 260)), "the resized window shows the new frame exactly")

        # Closing as a window manager does.
        from Xlib import X, display, protocol
        d = display.Display()
        xw = d.create_resource_object("window", int(win.wid))
        ev = protocol.event.ClientMessage(window=xw, client_type=d.intern_atom("WM_PROTOCOLS"),
                                          data=(32, [d.intern_atom("WM_DELETE_WINDOW"), X.CurrentTime, 0, 0, 0]))
        xw.send_event(ev, event_mask=X.NoEventMask)
        d.sync()
        d.close()
        try:
            code = win.proc.wait(patience(30))
        except subprocess.TimeoutExpired:
            code = None
        check_eq(code, 0, "the program ends after the close")
        lines = win.lines()
        check_eq((lines.count("Window closed..."), lines.count("closed"), lines.count("...window closed")), (1, 1, 1),
                 "the close sequence runs once")
    finally:
        if win.proc.poll() is None:
            win.proc.kill()
            win.proc.wait()
            print(win.lines_text())
        win.out.close()


main()
finish()
