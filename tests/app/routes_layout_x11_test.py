"""Every output route as the user meets it in the real window. Started on the WebP route (the
widest texts), the window asks for the same minimum size as on the default route. At the minimum
size and at larger ones every route lays out exactly as the default route (only the route's texts
change, no box moves), every node lies inside the window and the preview keeps 60 pixels of
picture, in which a crop drag still works. The save buttons name the route's format (the GIF
routes keep "2: Frames to gif" and "1+2: Create gif"), the options a route ignores are drawn dimmed,
and a click on one changes nothing and says why. The command boxes show whole lines only, and the
help screen tells what the program does now."""
import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import editor_harness as h
from editor_harness import check, check_eq

GIF2, GIF12 = "2: Frames to gif", "1+2: Create gif"
# route label, extension, the two save buttons, whether the colour options are used; in the order
# of the route button's clicks from the WebP route.
ROUTES = [
    ("  WebP (.webp)", ".webp", "2: Frames to webp", "1+2: Create webp", False),
    ("  APNG (.png)", ".png", "2: Frames to apng", "1+2: Create apng", False),
    ("  MP4 video (.mp4)", ".mp4", "2: Frames to mp4", "1+2: Create mp4", False),
    ("  WebM video (.webm)", ".webm", "2: Frames to webm", "1+2: Create webm", False),
    ("  Animated image (.gif)", ".gif", GIF2, GIF12, True),
    ("  GIF, ffmpeg (.gif)", ".gif", GIF2, GIF12, False),
    ("  GIF, gifski (.gif)", ".gif", GIF2, GIF12, False),
]
SIZES = [(920, 739), (1010, 760), (1600, 1000)]
OPTIONS = ("GIFFUZLB", "GIFFUZZP", "GIFFUZPC", "GIFOPTLB", "GIFOPTCL")


def boxes(ed):
    return [(n["id"], n["x"], n["y"], n["w"], n["h"]) for n in ed.layout()[2] if n["id"] != "NOTICELN"]


def brightest(ed, shot, name):
    """The brightest grey level drawn inside a node's box (its text or check mark)."""
    x, y, w, hh = (int(v) for v in ed.box(name))
    return max(max(ed.pixel(px, py, shot)) for px in range(x + 2, x + w - 2) for py in range(y + 2, y + hh - 2))


def choose(ed, label):
    """Clicks the route button until it shows `label`."""
    for _ in range(len(ROUTES)):
        now = ed.node("OUTROUTE")["text"]
        if now == label:
            return True
        ed.click("OUTROUTE")
        ed.wait_for(lambda: ed.node("OUTROUTE")["text"] != now, 5)
    return ed.node("OUTROUTE")["text"] == label


def main():
    ed = h.Editor(settings="size_estimate 0\noutput_route webp\n")
    try:
        hints = h.run(["xprop", "-id", ed.wid, "WM_NORMAL_HINTS"]).stdout
        check("program specified minimum size: 920 by 739" in hints,
              "started on the WebP route, the minimum size is the default route's 920 x 739 (%r)" % hints)
        clip = h.make_clip(os.path.join(ed.root, "clip.mp4"), 320, 240, 2)
        ed.drop(clip)
        check(ed.wait_for(lambda: ed.read_box("SRCHPATH") == clip, 20), "clip loaded")
        ed.click("Arrow keys loop")  # no text box keeps the focus

        for w, hh in SIZES:
            h.run(["xdotool", "windowsize", ed.wid, str(w), str(hh)])
            check(ed.wait_layout(w, hh), "laid out for %d x %d" % (w, hh))
            reference = None
            for label, extension, step2, both, colour_options in ROUTES[4:] + ROUTES[:4]:
                check(choose(ed, label), "%s chosen" % label.strip())
                where = "%s at %d x %d" % (label.strip(), w, hh)
                check_eq((ed.node("OUTPEXTN")["text"], ed.node("BGEN2GIF")["text"], ed.node("BGEN2ALL")["text"]),
                         (extension, step2, both), "%s: the extension and the save buttons" % where)
                now = boxes(ed)
                if reference is None:
                    reference = now
                moved = [a[0] for a, b in zip(now, reference) if a != b]
                check_eq(moved, [], "%s: every box where the default route has it" % where)
                outside = [n["id"] for n in ed.layout()[2] if n["x"] + n["w"] > w + 0.01 or n["y"] + n["h"] > hh + 0.01]
                check_eq(outside, [], "%s: every node inside the window" % where)
                check(ed.box("VIDEOPRV")[3] - 20 >= 60, "%s: 60 pixels of picture (%r)" % (where, ed.box("VIDEOPRV")))
                if w == SIZES[0][0]:
                    ed.rest_pointer()
                    shot = ed.shot()
                    levels = [brightest(ed, shot, o) for o in ("GIFFUZLB", "GIFOPTLB")]
                    dimmed = all(level <= 0x7a for level in levels)
                    check(dimmed != colour_options, "%s: the colour options drawn %s (%r)"
                          % (where, "as usual" if colour_options else "dimmed", levels))

        # A crop drag on the preview at the smallest size, on the WebP route.
        h.run(["xdotool", "windowsize", ed.wid, "920", "739"])
        check(ed.wait_layout(920, 739), "back at the smallest size")
        check(choose(ed, ROUTES[0][0]), "the WebP route")
        x, y, sw, sh = ed.still_box()
        check(sw > 0 and sh >= 55, "the still shows at the smallest size (%r)" % ((x, y, sw, sh),))
        ed.drag((x + sw - 2, y + sh - 2), (x + sw // 2, y + sh // 2))
        width = ed.read_box("CROPSIZW")
        check(width is not None and 0 < int(width) < 320, "a crop drag narrows the crop (%r)" % width)

        # A dimmed option takes no click and says why; the box 2 command stays.
        before = ed.read_box("CMDDDDD2")
        ed.click("GIFOPTCL")
        check(ed.wait_for(lambda: any(n["id"] == "NOTICELN" for n in ed.layout()[2]), 5), "a notice shows")
        notice = [n["text"] for n in ed.layout()[2] if n["id"] == "NOTICELN"]
        check_eq(notice, ['"Optimize colors" is used by the file type "Animated image (.gif)" only'],
                 "it says why the option is dimmed")
        check_eq(ed.read_box("CMDDDDD2"), before, "the command is unchanged")
        ed.rest_pointer()
        shot = ed.shot()
        check(brightest(ed, shot, "GIFOPTCL") < 0x80, "and the box stays unchecked")
        ed.click("GIFFUZZP")
        ed.type("7")
        check(choose(ed, ROUTES[4][0]), "back on the ImageMagick route")
        check_eq(ed.read_box("GIFFUZZP"), "2", "the dimmed box took no typing")
        check("  -fuzz 2%  " in (ed.read_box("CMDDDDD2") or ""), "and the threshold is what it was")

        # The command boxes show their three lines and nothing of a fourth.
        long_command = "ffmpeg " + " ".join("word%03d" % i for i in range(200))
        p = subprocess.Popen(["xclip", "-selection", "clipboard", "-i"], stdin=subprocess.PIPE,
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        p.communicate(long_command.encode())
        ed.click("CMDDDDD1")
        ed.key("ctrl+a", "ctrl+v")
        check(ed.wait_for(lambda: ed.read_box("CMDDDDD1") == long_command, 20), "a long command pasted")
        ed.click("Arrow keys loop")
        ed.rest_pointer()
        time.sleep(0.3)
        x, y, bw, bh = ed.box("CMDDDDD1")
        top = int(y + 8 + 3 * 15.3) + 1  # below the third line: padding 8, line pitch 15 x 1.2 x 0.85
        shot = ed.shot()
        band = [ed.pixel(px, py, shot) for py in range(top, int(y + bh) - 1) for px in range(int(x) + 2, int(x + bw) - 2)]
        check(band and all(p == (0x1a, 0x1a, 0x1a) for p in band), "nothing of a fourth line shows (%d rows)"
              % (int(y + bh) - 1 - top))

        # The help screen says what the program does now.
        ed.click("SHOWTIPS")
        check(ed.wait_for(lambda: any(n["id"] == "HELPTEXT" for n in ed.layout()[2]), 10), "the help screen shows")
        help_text = [n["text"] for n in ed.layout()[2] if n["id"] == "HELPTEXT"][0]
        check("no function yet" not in help_text and "planned" not in help_text, "no outdated line about formats")
        for words in ("Space", '"Play"', "Escape", "Final size", "WebP", "gifski", "dimmed"):
            check(words in help_text, "the help mentions %s" % words)
        check(help_text.startswith("KEYS\n\tPress left/right to seek video by 1 frame"), "its keys paragraph stays")
        ed.click(ed.rest())
        check(ed.wait_for(lambda: not any(n["id"] == "HELPTEXT" for n in ed.layout()[2]), 10), "and closes")
        check_eq(ed.close(), 0, "the program ends normally")
        check("Sanitizer" not in ed.stdout(), "no sanitizer report")
    finally:
        ed.cleanup()
    h.finish()


if __name__ == "__main__":
    main()
