"""Window faults on the real editor: resizing to 1 x 1 and back, hiding and showing the window (what
minimising does without a window manager), several drops in a row, a drop while an export runs,
and the help and debug screens while the window changes size. After each, the window must show
exactly what it showed before (compared pixel by pixel) or what the new state asks for.
"""
import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import editor_harness as h
NO_ESTIMATE = "size_estimate 0\n"  # the size estimate's line would change pixels compared before and after
from editor_harness import check, check_eq

BG, PANEL = (0x1a, 0x1a, 0x1a), (0x2d, 0x2d, 0x2d)


def resize(ed, w, hgt, editor=True):
    """Resizes the window; with the editor showing, also waits for its layout at the new size
    (where the widgets are, the background spot the pointer rests on among them)."""
    h.run(["xdotool", "windowsize", ed.wid, str(w), str(hgt)])
    return ed.wait_for(lambda: ed.geometry()[1] == (w, hgt), 5) and (not editor or ed.wait_layout(w, hgt))


def settle(ed, like):
    """Waits until the window shows exactly `like` (a shot); True when it does."""
    ed.rest_pointer()  # the pointer waits over plain background, so nothing is drawn as hovered
    return ed.wait_for(lambda: ed.shot() == like, 6)


def unfocus():
    """Gives the keyboard focus to the screen's root, as when the user works in another window."""
    from Xlib import X, display
    d = display.Display()
    d.set_input_focus(X.PointerRoot, X.RevertToPointerRoot, X.CurrentTime)
    d.sync()
    d.close()
    # The window toolkit takes a focus change as made only a fixed 0.2 s after it arrives; nothing
    # shows from outside when it has, so this one pause outlasts it (with room for a loaded
    # machine, where the program may read the change only a while after it was sent).
    time.sleep(1.0)


def first_difference(a, b):
    if a[:2] != b[:2]:
        return "size %r vs %r" % (a[:2], b[:2])
    w = a[0]
    for i in range(0, min(len(a[2]), len(b[2])), 3):
        if a[2][i:i + 3] != b[2][i:i + 3]:
            return "pixel (%d, %d): %r vs %r" % (i // 3 % w, i // 3 // w, tuple(a[2][i:i + 3]), tuple(b[2][i:i + 3]))
    return "none"


def stable_shot(ed):
    """A shot taken once two in a row agree (the frame loop has caught up)."""
    ed.rest_pointer()
    last = ed.shot()
    deadline = time.time() + h.patience(4)
    while time.time() < deadline:
        time.sleep(0.1)
        now = ed.shot()
        if now == last:
            return now
        last = now
    return last


def main():
    ed = h.Editor(settings=NO_ESTIMATE)
    try:
        top = ed.root
        a = h.make_clip(os.path.join(top, "first.mp4"), 64, 48, 1.0, rate=10)
        b = h.make_clip(os.path.join(top, "second.mp4"), 48, 64, 0.4, rate=10)
        c = h.make_clip(os.path.join(top, "third.mp4"), 80, 40, 0.4, rate=10)
        long_clip = h.make_clip(os.path.join(top, "long.mp4"), 320, 240, 4.0, rate=25)

        empty = stable_shot(ed)
        check_eq(ed.drop(a).returncode, 0, "drop of the first clip")
        # The load runs the probes before the next frame shows it; the still follows once made.
        check(ed.wait_for(lambda: ed.shot() != empty, 10), "the loaded clip is drawn")
        check(ed.wait_still(), "the loaded clip's still is shown")
        loaded = stable_shot(ed)

        # ---- 1 x 1 and back, and a size too small for the preview ----
        for w, hgt in ((1, 1), (300, 120), (1, 740), (920, 1)):
            check(resize(ed, w, hgt), "window resized to %d x %d and laid out" % (w, hgt))
            check(ed.alive(), "alive at %d x %d" % (w, hgt))
            if (w, hgt) == (1, 1):
                # The same clip again, onto a window too small for any preview.
                check_eq(ed.drop(a).returncode, 0, "drop onto the 1 x 1 window")
        check(resize(ed, 920, 740), "window back at 920 x 740")
        ok = settle(ed, loaded)
        check(ok, "after 1 x 1 and back the editor looks exactly as before (%s)" %
              ("" if ok else first_difference(ed.shot(), loaded)))

        # ---- resized while another window has the focus (a window manager tiling it) ----
        unfocus()
        check(resize(ed, 1, 1) and resize(ed, 920, 740), "resized in the background to 1 x 1 and back")
        ok = settle(ed, loaded)
        check(ok, "a resize while another window has the focus redraws the editor (%s)" %
              ("" if ok else first_difference(ed.shot(), loaded)))
        h.run(["xdotool", "windowfocus", "--sync", ed.wid])
        settle(ed, loaded)

        # ---- hidden and shown again ----
        unfocus()
        h.run(["xdotool", "windowunmap", "--sync", ed.wid])
        time.sleep(0.4)
        check(ed.alive(), "alive while hidden")
        h.run(["xdotool", "windowmap", "--sync", ed.wid])
        ok = settle(ed, loaded)
        check(ok, "shown again, the window is redrawn without being focused (%s)" %
              ("" if ok else first_difference(ed.shot(), loaded)))
        h.run(["xdotool", "windowfocus", "--sync", ed.wid])
        ok = settle(ed, loaded)
        check(ok, "shown and focused again, the editor looks as before (%s)" %
              ("" if ok else first_difference(ed.shot(), loaded)))

        # ---- minimised and restored as a window manager does it (state hidden, unmapped) ----
        h.run(["xprop", "-id", ed.wid, "-f", "_NET_WM_STATE", "32a", "-set", "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN"])
        h.run(["xdotool", "windowunmap", "--sync", ed.wid])
        time.sleep(0.5)
        check(ed.alive(), "alive while minimised")
        h.run(["xprop", "-id", ed.wid, "-remove", "_NET_WM_STATE"])
        h.run(["xdotool", "windowmap", "--sync", ed.wid])
        h.run(["xdotool", "windowfocus", "--sync", ed.wid])
        ok = settle(ed, loaded)
        check(ok, "restored, the editor looks as before (%s)" % ("" if ok else first_difference(ed.shot(), loaded)))

        # ---- several drops in a row: the last one wins, and two at once are refused ----
        for clip in (b, c, b, c):
            check_eq(ed.drop(clip).returncode, 0, "drop of %s" % os.path.basename(clip))
        check_eq(ed.read_box("OUTPNAME"), "third", "after four drops the last clip is loaded")
        mark = len(ed.stdout())
        check_eq(ed.drop(a, b).returncode, 0, "two files dropped at once")
        out = ed.stdout()[mark:]
        check("Failed to load the video file" in out, "two paths at once are refused with a line")
        check_eq(ed.read_box("OUTPNAME"), "third", "the refused drop keeps the loaded clip's texts")
        check(ed.alive(), "alive after the drops")

        # ---- a drop while an export runs ----
        check_eq(ed.drop(long_clip).returncode, 0, "drop of the long clip")
        mark = len(ed.stdout())
        ed.click("BGEN2ALL")
        sender = subprocess.Popen(["/usr/bin/python3", os.path.join(h.SOURCE, "tests/support/xdnd_send.py"),
                                   "--timeout", str(h.patience(60)), ed.wid, a], stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        rc = sender.wait(h.patience(90))
        check_eq(rc, 0, "the window takes a drop while the export runs")
        gif = ed.desktop + "long.gif"
        check(ed.wait_for(lambda: ("Saved %s (" % gif) in ed.stdout()[mark:], 60),
              "the export finished with the clip it started with")
        ed.dismiss_outcome()
        r = h.run(["identify", "-format", "%W %H\n", gif])
        frames = [line for line in r.stdout.splitlines() if line.strip()]
        check_eq((len(frames), frames[:1]), (100, ["320 240"]), "the GIF holds the long clip's frames")
        ed.wait_loaded(mark)
        check_eq(ed.read_box("OUTPNAME"), "first", "afterwards the dropped clip is loaded")

        # ---- resizes while an export runs (the window answers meanwhile) ----
        mark = len(ed.stdout())
        ed.click("BGEN2ALL")
        for w, hgt in ((1, 1), (300, 200), (920, 740), (1, 1), (920, 740)):
            h.run(["xdotool", "windowsize", ed.wid, str(w), str(hgt)])
            time.sleep(0.15)
        check(ed.wait_for(lambda: "Saved %sfirst.gif (" % ed.desktop in ed.stdout()[mark:], 60),
              "an export during resizes to 1 x 1 and back still saves its GIF")
        ed.dismiss_outcome()
        check(ed.alive(), "alive after resizing during an export")

        # ---- help screen while resizing ----
        ed.click("SHOWTIPS")
        check(ed.wait_for(lambda: ed.pixel(*ed.panel_spot()) == BG), "help screen shown")
        check(resize(ed, 920, 720, editor=False), "resized to 920 x 720 under the help screen")
        shot = stable_shot(ed)
        check_eq((ed.pixel(*ed.panel_spot(), shot), ed.pixel(shot[0] - 5, shot[1] - 5, shot)), (BG, BG),
                 "the help screen is painted over the whole new size")
        left = shot[0] // 2 - (min(shot[0], 880) - 80) // 2  # the help text's column
        bright = [ed.pixel(x, y, shot) for y in range(20, 60) for x in range(left, shot[0] - left)]
        check(any(p[0] > 200 for p in bright), "the help text is drawn at the new size")
        ed.click(ed.rest())
        check(ed.wait_for(lambda: ed.pixel(*ed.panel_spot()) == PANEL), "a click closes the help screen")
        check(ed.wait_layout(920, 720), "the editor is laid out for 920 x 720")
        check(abs(sum(ed.box("CMDDDDD2")[1::2]) - (720 - 16)) < 0.02, "the last box ends 16 px above the bottom")
        shot = stable_shot(ed)
        check_eq(ed.pixel(*ed.at("CMDDDDD2", 4, -1), shot), (0x5a, 0x5a, 0x5a), "the last box is drawn there")
        check_eq(ed.pixel(*ed.at("WINDOWSS", 5, -5), shot), BG, "background below the last box")
        check_eq(ed.pixel(*ed.at("VIDEOPRV", 100), shot), (0, 0, 0), "the preview, shorter now, is still there")

        # ---- debug screen while resizing ----
        check(resize(ed, 920, 740), "back at 920 x 740")
        inside_row = ed.at(ed.parent("SRCHPATH"), 30, 29)  # filled in the editor, bare on the debug screen
        ed.click("Arrow keys loop")
        ed.key("d")
        check(ed.wait_for(lambda: ed.pixel(*inside_row) == BG), "debug screen shown")
        debug_big = stable_shot(ed)
        check(resize(ed, 400, 300, editor=False), "resized to 400 x 300 under the debug screen")
        check_eq(stable_shot(ed)[:2], (400, 300), "the debug screen follows the new size")
        check(resize(ed, 920, 740, editor=False), "back at 920 x 740 under the debug screen")
        ok = settle(ed, debug_big)
        check(ok, "the debug screen shows the same boxes as before the resize (%s)" %
              ("" if ok else first_difference(ed.shot(), debug_big)))
        ed.key("d")
        check(ed.wait_for(lambda: ed.pixel(*inside_row) == PANEL), "D again shows the editor")

        check_eq(ed.close(), 0, "the program closes normally")
        out = ed.stdout()
        check("ERROR: AddressSanitizer" not in out and "runtime error" not in out, "no sanitizer report")
    finally:
        if h.failures:
            print(ed.stdout()[-3000:])
        ed.cleanup()


def close_during_export():
    """Closing the window while an export runs ends the program cleanly and leaves no tool running."""
    ed = h.Editor(settings=NO_ESTIMATE)
    try:
        clip = h.make_clip(os.path.join(ed.root, "long.mp4"), 320, 240, 4.0, rate=25)
        check_eq(ed.drop(clip).returncode, 0, "drop of the long clip")
        ed.click("BGEN2ALL")
        check_eq(ed.close(), 0, "closing the window during an export ends the program with code 0")
        out = ed.stdout()
        check("ERROR: AddressSanitizer" not in out and "runtime error" not in out,
              "no sanitizer report after a close during an export")
        left = []
        for pid in os.listdir("/proc"):
            try:
                with open("/proc/%s/cmdline" % pid, "rb") as f:
                    if ed.prog.encode() in f.read():
                        left.append(pid)
            except (OSError, ValueError):
                pass
        check_eq(left, [], "no tool of the export is left running")
    finally:
        if h.failures:
            print(ed.stdout()[-3000:])
        ed.cleanup()


main()
close_during_export()
h.finish()
