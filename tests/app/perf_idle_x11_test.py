"""The frame loop of a real run under X leaves an unchanged window alone but draws again as soon
as something happens: after the window has been idle, moving the pointer onto a button brightens
its outline, moving it off dims it again, each time after an idle pause."""
import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import editor_harness as h
from editor_harness import check, check_eq

NORMAL, HOVERED = (0xaf, 0xaf, 0xaf), (0xdc, 0xdc, 0xdc)


def main():
    ed = h.Editor()
    try:
        cx, cy = ed.at("BSCALEPL")
        rest = ed.rest()
        ed.rest_pointer()

        def find_edge():
            shot = ed.shot()
            return next((x for x in range(cx, cx - 60, -1) if ed.pixel(x, cy, shot) == NORMAL), None)
        ed.wait_for(lambda: find_edge() is not None)
        edge = find_edge()
        check(edge is not None, "the +100 button's outline is found left of its centre")
        if edge is None:
            return
        for round in range(2):
            time.sleep(1.5)  # idle: nothing changes, nothing needs drawing
            ed.move(cx, cy)
            check(ed.wait_for(lambda: ed.pixel(edge, cy) == HOVERED, 3),
                  "round %d: after an idle pause the pointer over the button is drawn" % round)
            time.sleep(1.5)
            ed.move(*rest)
            check(ed.wait_for(lambda: ed.pixel(edge, cy) == NORMAL, 3),
                  "round %d: after an idle pause the pointer leaving it is drawn" % round)
        check(ed.alive(), "still running")
        check_eq(ed.close(), 0, "closes normally")
        check("Sanitizer" not in ed.stdout(), "no sanitizer report")
    finally:
        ed.cleanup()
    h.finish()


main()
