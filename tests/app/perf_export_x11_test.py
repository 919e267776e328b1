"""The export while the window keeps answering, in a real run under X: the status screen's bar
fills as step 1 writes its frames and is full when they are all there; clicks during the export
reach nothing; the outcome stays until the next click, which does nothing else; a resize redraws
the status screen at the new size; Escape stops the running tool (no child left, no GIF); closing
the window during an export ends the program normally."""
import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import editor_harness as h
NO_ESTIMATE = "size_estimate 0\n"  # the size estimate's tools would count among the children left
from editor_harness import check, check_eq
from Xlib import X, display

PANEL, FILL, OUTLINE = (0x2d, 0x2d, 0x2d), (0xcc, 0xcc, 0xcc), (0x66, 0x66, 0x66)
BAR_TOP = 88  # the status screen's bar spans rows 88 .. 95, the window's width less 80 (at most 800)
BAR_Y = BAR_TOP + 3  # a row inside the bar's fill


def bar_columns(win_w):
    """The first and last column of the status screen's bar outline for a window win_w wide."""
    bar_w = min(win_w, 880) - 80
    x = win_w // 2 - bar_w // 2
    return x, x + bar_w - 1


class Rows:
    """Fast reads of single window rows straight from the X server."""

    def __init__(self, wid):
        self.d = display.Display()
        self.win = self.d.create_resource_object("window", int(wid))

    def row(self, y, x0, x1):
        data = self.win.get_image(x0, y, x1 - x0, 1, X.ZPixmap, 0xffffffff).data
        return [(data[i + 2], data[i + 1], data[i]) for i in range(0, len(data), 4)]

    def bar_fraction(self, win_w=920):
        left, right = bar_columns(win_w)
        row = self.row(BAR_Y, left + 1, right)
        return sum(1 for p in row if p == FILL) / float(len(row))


def children(pid):
    """Processes whose parent is pid."""
    found = []
    for name in os.listdir("/proc"):
        if not name.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % name) as f:
                fields = f.read().rsplit(")", 1)[1].split()
            if int(fields[1]) == pid:
                found.append(int(name))
        except (OSError, IndexError, ValueError):
            pass
    return found


def alive_pid(pid):
    try:
        with open("/proc/%d/stat" % pid) as f:
            return f.read().rsplit(")", 1)[1].split()[0] != "Z"
    except OSError:
        return False


def wait_result(ed, mark, seconds):
    ok = ed.wait_for(lambda: any(s in ed.stdout()[mark:] for s in ("Saved ", "failed", "Export cancelled")), seconds)
    return ed.stdout()[mark:] if ok else None


def progress_and_outcome(root):
    clip = h.make_clip(os.path.join(root, "clip.mp4"), 640, 360, 10)  # 250 frames at 25 per second
    ed = h.Editor(settings=NO_ESTIMATE)
    try:
        rows = Rows(ed.wid)
        check_eq(ed.drop(clip).returncode, 0, "clip dropped")
        ed.set_box("SCALEEEW", "240")
        ed.key("Return")
        mark = len(ed.stdout())
        orig = ed.at("BSCALEOR")
        ed.click("BGEN2ALL")
        fractions = []
        clicked = False
        deadline = time.time() + 300  # a machine under heavy load takes its time; the loop ends at "Saved"
        while time.time() < deadline and "Saved " not in ed.stdout()[mark:]:
            try:
                fractions.append(rows.bar_fraction())
            except Exception:
                pass
            if not clicked and fractions and fractions[-1] > 0:
                # A click on "Orig" during the export must reach nothing.
                h.run(["xdotool", "mousemove", "--window", ed.wid, str(orig[0]), str(orig[1]), "click", "1"])
                clicked = True
            time.sleep(0.01)
        out = ed.stdout()[mark:]
        gif = ed.desktop + "clip.gif"
        check(("Saved %s (" % gif) in out, "the export saved the GIF")
        check(any(0 < f < 1 for f in fractions), "the bar was seen partly filled during step 1")
        check(sorted(fractions) == fractions, "the bar only grows")
        check(ed.wait_for(lambda: rows.bar_fraction() == 1.0, 5), "the bar is full: every expected frame was written")
        check(ed.pixel(*ed.panel_spot()) != PANEL, "the status screen is still up")

        def outcome_drawn():
            # The outcome line's box as the layout file gives it, once it is there, holds bright ink.
            nodes = (ed.layout() or (0, 0, []))[2]
            said = [n for n in nodes if n["id"] == "OUTCOMLN"]
            if not said:
                return False
            x, y, w, hh = (int(said[0][k]) for k in ("x", "y", "w", "h"))
            shot = ed.shot()
            return any((ed.pixel(px, py, shot) or (0, 0, 0))[0] > 200
                       for py in range(y, y + hh) for px in range(x, x + w, 2))

        check(ed.wait_for(outcome_drawn, 10), "the outcome line is drawn")
        time.sleep(1.0)
        check(ed.pixel(*ed.panel_spot()) != PANEL, "the outcome stays without input")
        ed.click("BSCALEOR")  # "Orig": closes the outcome and does nothing else
        check(ed.wait_for(lambda: ed.pixel(*ed.panel_spot()) == PANEL), "a click returns to the editor")
        check_eq(ed.read_box("SCALEEEW"), "240", "neither click reached the Orig button")
        check_eq(ed.close(), 0, "closes normally")
        check("Sanitizer" not in ed.stdout(), "no sanitizer report")
    finally:
        ed.cleanup()


def cancel_and_close(root):
    clip = h.make_clip(os.path.join(root, "big.mp4"), 1280, 720, 12)  # 300 large frames
    ed = h.Editor(settings=NO_ESTIMATE)
    try:
        rows = Rows(ed.wid)
        check_eq(ed.drop(clip).returncode, 0, "big clip dropped")
        ed.click("BSCALEOR")
        gif = ed.desktop + "big.gif"
        mark = len(ed.stdout())
        ed.click("BGEN2ALL")
        pid = ed.proc.pid
        check(ed.wait_for(lambda: children(pid), 10), "step 1 runs its tool as a child")
        tools = children(pid)
        check(ed.wait_for(lambda: rows.bar_fraction() > 0, 20), "step 1 makes progress")

        h.run(["xdotool", "windowsize", ed.wid, "700", "600"])
        check(ed.wait_for(lambda: ed.geometry()[1] == (700, 600)), "resized during the export")
        # At 700 wide the bar is 620 wide from x 40.
        left, right = bar_columns(700)
        check(ed.wait_for(lambda: ed.pixel(left, BAR_TOP) == OUTLINE and ed.pixel(right, BAR_TOP) == OUTLINE, 5),
              "the status screen is drawn again at the new size")

        ed.key("Escape")
        out = wait_result(ed, mark, 10)
        check(out is not None and "Export cancelled" in out, "Escape cancels the export")
        check(ed.wait_for(lambda: not children(pid) and not any(alive_pid(t) for t in tools), 5),
              "the running tool is stopped and no child is left")
        time.sleep(0.5)
        check("Saved " not in ed.stdout()[mark:], "nothing is reported saved")
        check(not os.path.exists(gif), "no GIF is written")
        check(ed.pixel(*ed.panel_spot()) != PANEL, "the outcome (Cancelled) is shown")
        ed.key("shift")
        check(ed.wait_for(lambda: ed.pixel(*ed.panel_spot()) == PANEL), "a key returns to the editor")

        # Closing the window during an export ends the program as a close always does.
        mark = len(ed.stdout())
        ed.click(ed.rest())  # reaches nothing
        h.run(["xdotool", "windowsize", ed.wid, "920", "740"])
        check(ed.wait_for(lambda: ed.geometry()[1] == (920, 740)), "back to 920 x 740")
        check(ed.wait_layout(920, 740), "laid out for 920 x 740 again")
        ed.click("BGEN2ALL")
        check(ed.wait_for(lambda: children(pid), 10), "the second export runs its tool")
        tools = children(pid)
        check_eq(ed.close(), 0, "closing during the export ends the program with code 0")
        check(not any(alive_pid(t) for t in tools), "no tool outlives the program")
        check(not os.path.exists(gif), "the cut-off export wrote no GIF")
        check("Sanitizer" not in ed.stdout(), "no sanitizer report")
    finally:
        ed.cleanup()


def main():
    root = h.tempfile.mkdtemp(prefix="vz-perf-export-")
    try:
        progress_and_outcome(root)
        cancel_and_close(root)
    finally:
        h.shutil.rmtree(root, ignore_errors=True)
    h.finish()


main()
