""""Fit under" in the real window: with a size typed into the box, "1+2: Create gif" finds the
largest output under it (the size estimate being off in Settings.txt does not stop it), the file
comes out under the cap, and afterwards the size limit, the rate and the commands in their boxes are
the ones that ran; the outcome says "(under ...)". Escape while it estimates and Escape while a try
exports each end with "Cancelled", the choices back as they were and no file; asked whether to
replace the file of the first run, Escape keeps it; a text that is no size is refused on screen."""
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import cli_harness as c  # noqa: E402
import editor_harness as h  # noqa: E402
from editor_harness import check, check_eq, finish  # noqa: E402


def status_showing(ed):
    """The export's status screen covers the editor."""
    return ed.pixel(*ed.panel_spot()) != (0x2d, 0x2d, 0x2d)


def start_fit(ed, cap):
    mark = len(ed.stdout())
    ed.set_box("FITUNDER", cap)
    ed.click("BGEN2ALL")
    return mark


def main():
    ed = h.Editor(settings="size_estimate 0\n")
    try:
        clip = c.make_clip(os.path.join(ed.root, "clip.mp4"), "flat", 2)
        # What the export comes to without a cap, from the command line beside the window.
        p = c.Program(root=os.path.join(ed.root, "cli"))
        full_path = p.desktop + "full.gif"
        check_eq(p.run(["--export", clip, "-o", full_path]).returncode, 0, "the output without a cap")
        cap_kb = os.path.getsize(full_path) * 6 // 10 // 1000
        cap = "%d kB" % cap_kb

        check_eq(ed.drop(clip).returncode, 0, "clip dropped")
        check_eq(ed.read_box("SRCHPATH", 20), clip, "the clip is loaded")
        before = ed.read_box("SCALEEEW"), ed.read_box("SCALEEEH"), ed.read_box("FPSOUTTT")
        target = ed.desktop + "clip.gif"

        # Escape while the estimates run: nothing is written, the choices stay.
        mark = start_fit(ed, cap)
        check(ed.wait_for(lambda: status_showing(ed), 10), "the status screen shows")
        ed.key("Escape")
        check(ed.wait_for(lambda: "Fit under %s: Cancelled" % cap in ed.stdout()[mark:], 30),
              "Escape while it estimates cancels (%r)" % ed.stdout()[mark:])
        ed.dismiss_outcome()
        check(not os.path.exists(target), "no file was written")
        check_eq((ed.read_box("SCALEEEW"), ed.read_box("SCALEEEH"), ed.read_box("FPSOUTTT")), before,
                 "the choices are as they were")

        # Escape while a try exports.
        mark = start_fit(ed, cap)
        check(ed.wait_for(lambda: "try 1 of 3" in ed.stdout()[mark:], 120), "the first try starts")
        ed.key("Escape")
        check(ed.wait_for(lambda: "Export cancelled" in ed.stdout()[mark:], 30), "Escape while it exports cancels")
        ed.dismiss_outcome()
        check(not os.path.exists(target) and not [f for f in os.listdir(ed.desktop) if ".vodirudez-part-" in f],
              "no file and no temporary file")
        check_eq((ed.read_box("SCALEEEW"), ed.read_box("SCALEEEH"), ed.read_box("FPSOUTTT")), before,
                 "the choices are as they were again")

        # The whole fit.
        mark = start_fit(ed, cap)
        done = lambda: re.search(r"Fit under %s: .*(under|over) " % cap, ed.stdout()[mark:])
        check(ed.wait_for(done, 240), "the fit ends (%r)" % ed.stdout()[mark:][-400:])
        said = ed.stdout()[mark:]
        check("(under %s)" % cap in said, "the outcome says it is under the cap (%r)" % said[-300:])
        size = os.path.getsize(target) if os.path.exists(target) else -1
        check(0 < size <= cap_kb * 1000, "the file is under the cap (%d bytes)" % size)
        ed.dismiss_outcome()
        chosen = re.findall(r"try \d of 3: (\d+) x (\d+) at ([\d.]+) fps", said)
        check(len(chosen) >= 1, "the tries are named (%r)" % said)
        w, hh, rate = chosen[-1] if chosen else ("?", "?", "?")
        got = c.probe(target)
        check(got is not None and got[:2] == (int(w), int(hh)), "the file has the size of the last try (%r)" % (got,))
        boxes = ed.read_box("SCALEEEW"), ed.read_box("SCALEEEH"), ed.read_box("FPSOUTTT")
        check(boxes[0] == w and boxes[1] == hh, "the size limit boxes show it (%r)" % (boxes,))
        # The clip's own rate (25) stays as the box's 0.
        check_eq(boxes[2], "0" if rate == "25" else rate, "the rate box shows it")
        frames_command = ed.read_box("CMDDDDD1") or ""
        check("scale=%s:%s" % (w, hh) in frames_command, "the frames command scales to it (%r)" % frames_command)

        # Again, now that the file is there: asked, Escape keeps it.
        kept = os.path.getmtime(target)
        mark = start_fit(ed, cap)
        check(ed.wait_for(lambda: "already exists" in ed.stdout()[mark:], 10), "asked whether to replace it")
        ed.key("Escape")
        check(ed.wait_for(lambda: "was kept" in ed.stdout()[mark:] or status_showing(ed), 10), "Escape answers no")
        ed.dismiss_outcome()
        check_eq(os.path.getmtime(target), kept, "the file is kept")

        # A text that is no size.
        mark = start_fit(ed, "lots")
        check(ed.wait_for(lambda: 'Fit under: "lots" is not a size' in ed.stdout()[mark:], 10), "a wrong size is refused")
        check(not status_showing(ed), "and nothing starts")
    finally:
        ed.cleanup()
    finish()


if __name__ == "__main__":
    main()
