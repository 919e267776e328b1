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
        check_eq(ed.close(), 0, "the program ends normally")
    finally:
        ed.cleanup()
    h.finish()


if __name__ == "__main__":
    main()
