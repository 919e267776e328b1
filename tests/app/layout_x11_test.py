"""The editor's layout holds in the real window: a 300-character file name and a 100 kB command,
both pasted, leave every box where it was (the layout file says so), nothing of the pasted text
is drawn outside its box, and the buttons below still do what they do when clicked; at the
window's minimum size every control is inside the window and answers."""
import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import editor_harness as h
from editor_harness import check, check_eq


def boxes(ed):
    return {n["id"]: (n["x"], n["y"], n["w"], n["h"]) for n in ed.layout()[2] if not n["id"].startswith("#")}


def to_clipboard(ed, text):
    p = subprocess.Popen(["xclip", "-selection", "clipboard", "-i"], stdin=subprocess.PIPE,
                         stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    p.communicate(text.encode())
    return ed.wait_for(lambda: subprocess.run(["xclip", "-o", "-selection", "clipboard"], stdout=subprocess.PIPE,
                                              stderr=subprocess.DEVNULL).stdout == text.encode(), 20)


def paste_into(ed, where, text):
    check(to_clipboard(ed, text), "clipboard holds %d bytes" % len(text))
    ed.click(where)
    ed.key("ctrl+a", "ctrl+v")


def main():
    ed = h.Editor(settings="size_estimate 0\n")
    try:
        clip = h.make_clip(os.path.join(ed.root, "clip.mp4"), 320, 240, 2)
        ed.drop(clip)
        check(ed.wait_for(lambda: ed.read_box("SRCHPATH") == clip, 20), "clip loaded")
        ed.rest_pointer()
        time.sleep(0.3)
        before = boxes(ed)

        name = "".join(chr(ord("a") + i % 26) for i in range(300))
        paste_into(ed, "OUTPNAME", name)
        check(ed.wait_for(lambda: ed.read_box("OUTPNAME") == name, 20), "the 300-character name is in its box")
        big = ("ffmpeg -i \"some video.mp4\" -vf scale=320:-1 " * 3000)[:100000]
        paste_into(ed, "CMDDDDD1", big)
        check(ed.wait_for(lambda: ed.read_box("CMDDDDD1") == big, 30), "the 100 kB command is in its box")
        ed.rest_pointer()
        time.sleep(0.3)
        after = boxes(ed)
        moved = [k for k in before if before[k] != after.get(k)]
        check_eq(moved, [], "every box is where it was")

        # Nothing of the texts outside their boxes: the window's background right of the name box
        # and below the first command box.
        shot = ed.shot()
        x, y, w, hh = after["OUTPNAME"]
        check_eq(ed.pixel(int(x + w + 3), int(y + hh / 2), shot), (0x2d, 0x2d, 0x2d), "nothing right of the name box")
        x, y, w, hh = after["CMDDDDD1"]
        check_eq(ed.pixel(int(x + w / 2), int(y + hh + 1), shot), (0x1a, 0x1a, 0x1a), "nothing below the command box")

        # The buttons below the long texts still work where the layout puts them.
        ed.click("BSCALEPL")
        check(ed.wait_for(lambda: ed.read_box("SCALEEEW") == "600", 10), "+100 below them works")
        ed.click("BOUTOUTP")
        check(ed.wait_for(lambda: ed.read_box("OUTPNAME") == "output", 10), "the fixed-name button works")
        ed.click("BOUT2ZEZ")
        check(ed.wait_for(lambda: ed.read_box("OUTPPATH") == ed.prog, 10), "the Vodirudez folder button works")

        # At the smallest size the window asks for, every control is inside the window and works.
        hints = h.run(["xprop", "-id", ed.wid, "WM_NORMAL_HINTS"]).stdout
        check("program specified minimum size: 920 by 739" in hints, "the window's minimum size is 920 x 739")
        h.run(["xdotool", "windowsize", ed.wid, "920", "739"])
        check(ed.wait_layout(920, 739), "laid out for 920 x 739")
        nodes = ed.layout()[2]
        outside = [n["id"] for n in nodes if n["x"] + n["w"] > 920.01 or n["y"] + n["h"] > 739.01]
        check_eq(outside, [], "every node lies inside the window")
        preview = ed.box("VIDEOPRV")
        check(preview[3] >= 60, "the preview keeps its smallest height (%r)" % (preview,))
        ed.click("BSCALEMI")
        check(ed.wait_for(lambda: ed.read_box("SCALEEEW") == "500", 10), "-100 works at the smallest size")
        ed.click("BOUT1DSK")
        check(ed.wait_for(lambda: ed.read_box("OUTPPATH") == ed.desktop, 10), "the Desktop button works there")
        check_eq(ed.close(), 0, "the program ends normally")
    finally:
        ed.cleanup()
    h.finish()


if __name__ == "__main__":
    main()
