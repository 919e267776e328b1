"""The export's outcome screen after a successful export, in the real window: it names the result's
frames, size and real rate; "Play result" plays the written GIF in the area below the buttons
(the picture changes over time, one decoder runs); "Open folder" hands the output folder to the
desktop's file manager (xdg-open; a stand-in on the search path records what it is given, since
this test's desktop has no file manager); any other click returns to the editor and stops it."""
import os
import stat
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import editor_harness as h
from editor_harness import check, check_eq


def region(shot, box, step=2):
    w, _, data = shot
    x0, y0, bw, bh = (int(v) for v in box)
    return bytes(b for y in range(y0, y0 + bh, step) for x in range(x0, x0 + bw, step)
                 for b in data[(y * w + x) * 3:(y * w + x) * 3 + 3])


PANEL = (0x14, 0x14, 0x14)


def look(ed, what, lines):
    """The outcome's text on its own opaque panel, the result line in the messages' column and
    below the outcome line however many lines that wraps to; the line that says how to return
    below it, and no letter of the outcome's lines drawn beyond its box (into that line)."""
    # The outcome's texts reach the layout file one by one: wait until all three are there.
    ids = ("OUTCOMLN", "RETURNLN", "RESULTLN")
    ed.wait_for(lambda: all(any(n["id"] == i for n in (ed.layout() or (0, 0, []))[2]) for i in ids), 20)
    said, back, result = (ed.node(i) for i in ids)
    check_eq(result["x"], said["x"], "%s: the result line starts where the messages do" % what)
    check(back["y"] >= said["y"] + said["h"],
          "%s: the return line (y %r) is below the outcome line (%r + %r)" % (what, back["y"], said["y"], said["h"]))
    check(result["y"] >= back["y"] + back["h"],
          "%s: the result line (y %r) is below the return line (%r + %r)" % (what, result["y"], back["y"], back["h"]))
    # Its height is that of `lines` lines of 15 px text (12.75 px, then 1.2 of it a line).
    check_eq(int(said["h"]), int(-(-(12.75 + (lines - 1) * 12.75 * 1.2) // 1)),
             "%s: the outcome line's box holds %d lines" % (what, lines))
    x, y, w, h = (int(v) for v in ed.box(said))
    pixels, gap = [], []

    def sample():  # the frame with this layout may reach the screen a pass later
        shot = ed.shot()
        pixels[:] = [ed.pixel(px, py, shot) for py in range(y, y + h) for px in range(x, x + w, 3)]
        # Between the box and the return line (whose letters may rise two rows above its top).
        gap[:] = [ed.pixel(px, py, shot) for py in range(y + h, int(back["y"]) - 2) for px in range(x, x + w)]
        return pixels.count(PANEL) * 2 > len(pixels)

    ed.wait_for(sample, 5)
    ground = max(set(pixels), key=pixels.count)
    check_eq(ground, PANEL, "%s: the text's ground is the panel" % what)
    check(pixels.count(PANEL) * 2 > len(pixels), "%s: and the panel fills the text's box between the letters" % what)
    check(gap and gap.count(PANEL) == len(gap),
          "%s: nothing is drawn between the outcome's box and the return line (%d of %d pixels)"
          % (what, len(gap) - gap.count(PANEL), len(gap)))


def main():
    tools = tempfile.mkdtemp(prefix="vz-standin-")
    record = os.path.join(tools, "xdg-open.args")
    with open(os.path.join(tools, "xdg-open"), "w") as f:
        f.write("#!/bin/sh\nfor a in \"$@\"; do printf '%%s\\n' \"$a\"; done > '%s'\n" % record)
    os.chmod(os.path.join(tools, "xdg-open"), 0o755)
    os.environ["PATH"] = tools + ":" + os.environ.get("PATH", "")
    ed = h.Editor(settings="size_estimate 0\n")
    try:
        clip = h.make_clip(os.path.join(ed.root, "clip.mp4"), 240, 180, 3)
        ed.drop(clip)
        check(ed.wait_for(lambda: ed.read_box("SRCHPATH") == clip, 20), "clip loaded")
        ed.set_box("TIMEENDD", "2")
        ed.click("Arrow keys loop")
        ed.click("BGEN2ALL")
        gif = ed.desktop + "clip.gif"
        check(ed.wait_for(lambda: "Saved %s" % gif in ed.stdout(), 90), "the export saved the GIF")
        check(ed.wait_for(lambda: any(n["id"] == "BPLAYRES" for n in (ed.layout() or (0, 0, []))[2]), 20),
              "the outcome shows its buttons")
        check_eq(ed.node("RESULTLN")["text"], "50 frames, 240 x 180, plays at 25 fps",
                 "the outcome names the result's frames, size and real rate")

        look(ed, "a short name", 1)

        area = ed.box("RESULTPV")
        before = region(ed.shot(), area)
        ed.click("BPLAYRES")
        seen = set()
        deadline = time.time() + h.patience(20)
        while len(seen) < 4 and time.time() < deadline:
            picture = region(ed.shot(), area)
            if picture != before:
                seen.add(picture)
        check(len(seen) >= 4, "Play result plays the GIF below the buttons (%d pictures)" % len(seen))
        decoders = [len(ed.children("ffmpeg", "rawvideo")) for _ in range(5)]
        check(1 <= max(decoders) <= 2, "one decoder plays it, the next pass's waits (%r)" % decoders)

        ed.click("BOPENDIR")
        check(ed.wait_for(lambda: os.path.exists(record), 10), "Open folder starts the file manager")
        with open(record) as f:
            check_eq(f.read(), ed.desktop + "\n", "with the output folder")
        check(ed.pixel(3, 3) != (0x2d, 0x2d, 0x2d), "the outcome still shows")

        ed.click((5, 5))
        check(ed.wait_for(lambda: ed.pixel(3, 3) == (0x2d, 0x2d, 0x2d), 10), "another click returns to the editor")
        check(ed.wait_for(lambda: not ed.children("ffmpeg", "rawvideo"), 10), "and the result stops playing")
        # A long name in a long-named folder wraps the outcome line to three lines; the lines
        # below stay below it, the result line in its column.
        long_name = ("a rather long output name that wraps the saved line " * 4).strip()
        folder = ed.desktop + "a folder whose name is long enough to wrap the saved line once more/"
        os.makedirs(folder)
        ed.set_box("OUTPPATH", folder)
        ed.set_box("OUTPNAME", long_name)
        ed.set_box("TIMEENDD", "0.4")
        ed.click("BGEN2ALL")
        check(ed.wait_for(lambda: "Saved %s%s.gif" % (folder, long_name) in ed.stdout(), 90),
              "the export saved the long-named GIF")
        check(ed.wait_for(lambda: any(n["id"] == "OUTCOMLN" and long_name in n["text"]
                                      for n in (ed.layout() or (0, 0, []))[2]), 20), "the outcome names it")
        look(ed, "a long name", 3)
        check_eq(ed.close(), 0, "the program ends normally")
    finally:
        ed.cleanup()
    h.finish()


if __name__ == "__main__":
    main()
