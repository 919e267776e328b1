"""The time boxes and the size limit in the real window. A time is read as typed ("1m2s", "0:05",
"7" and the full form), a text that is no time ("abc", "-3") changes nothing and says how to type
one, an End before Start shows a negative duration, clicking into Duration and out again changes
nothing, and an export of such a stretch is refused with the reason before anything runs. "Orig"
lifts the size limit (both boxes 0), so a second, larger clip loaded next keeps its own size."""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import editor_harness as h
from editor_harness import check, check_eq


def notice(ed):
    return [n["text"] for n in ed.layout()[2] if n["id"] == "NOTICELN"]


def times(ed):
    return ed.read_box("TIMESTRT"), ed.read_box("TIMEENDD"), ed.read_box("TIMEDURA")


def main():
    ed = h.Editor(settings="size_estimate 0\n")
    try:
        # 70 seconds at 2 frames a second: long enough for minutes, quick to make.
        clip = h.make_clip(os.path.join(ed.root, "long.mp4"), 160, 120, 70, rate=2)
        ed.drop(clip)
        check(ed.wait_for(lambda: ed.read_box("SRCHPATH") == clip, 20), "clip loaded")

        # box, typed, then Start, End, Duration as the boxes show them once Enter applied it, and
        # whether a notice says the text is no time.
        cases = [
            ("TIMESTRT", "1m2s", ("00:01:02.000", "00:01:10.000", "00:00:08.000"), False),
            ("TIMESTRT", "0:05", ("00:00:05.000", "00:01:10.000", "00:01:05.000"), False),
            ("TIMEENDD", "abc", ("00:00:05.000", "00:01:10.000", "00:01:05.000"), True),
            ("TIMEENDD", "-3", ("00:00:05.000", "00:01:10.000", "00:01:05.000"), True),
            ("TIMEENDD", "1h2m", ("00:00:05.000", "00:01:10.000", "00:01:05.000"), False),  # clamped to the clip
            ("TIMEDURA", "1.5s", ("00:00:05.000", "00:00:06.500", "00:00:01.500"), False),
            ("TIMEENDD", "2", ("00:00:05.000", "00:00:02.000", "-00:00:03.000"), False),
        ]
        for box, typed, expected, refused in cases:
            ed.set_box(box, typed)
            ed.key("Return")
            check_eq(times(ed), expected, "%s typed %r" % (box, typed))
            said = notice(ed)
            if refused:
                check(said and said[0].startswith('"%s" is not a time: type it as' % typed),
                      "%r: the notice says how to type a time (%r)" % (typed, said))
            ed.click("Arrow keys loop")  # the focus leaves the box

        # Into Duration and out again: nothing moves.
        ed.click("TIMEDURA")
        ed.click("Arrow keys loop")
        check_eq(times(ed), cases[-1][2], "clicking into Duration and out changes nothing")

        # An export of a stretch that ends before it starts is refused before anything runs.
        frames = ed.prog + "temp_frames/"
        ed.click("BGEN2ALL")
        reason = "End (00:00:02.000) lies before Start (00:00:05.000): set End after Start"
        check(ed.wait_for(lambda: notice(ed) == [reason], 10), "the export is refused with the reason (%r)" % notice(ed))
        check(not os.path.exists(frames) and not os.path.exists(ed.desktop + "long.gif"), "and nothing ran")
        check(reason in ed.stdout(), "the reason is on standard output too")

        # "Orig": no limit; a larger clip loaded next keeps its size.
        ed.click("BSCALEOR")
        check_eq((ed.read_box("SCALEEEW"), ed.read_box("SCALEEEH")), ("0", "0"), "Orig sets both limits to 0")
        check(ed.wait_for(lambda: ed.node("FINLSIZE")["text"].startswith("Final size: 160 x 120"), 10),
              "Final size shows the clip's own size (%r)" % ed.node("FINLSIZE")["text"])
        big = h.make_clip(os.path.join(ed.root, "big.mp4"), 640, 360, 1)
        ed.drop(big)
        check(ed.wait_for(lambda: ed.read_box("SRCHPATH") == big, 20), "a larger clip loaded")
        check(ed.wait_for(lambda: ed.node("FINLSIZE")["text"].startswith("Final size: 640 x 360"), 10),
              "it keeps its own size (%r)" % ed.node("FINLSIZE")["text"])
        check("scale=640:360" in (ed.read_box("CMDDDDD1") or ""), "and the frames command scales to it")
        check_eq(ed.close(), 0, "the program ends normally")
        check("Sanitizer" not in ed.stdout(), "no sanitizer report")
    finally:
        ed.cleanup()
    h.finish()


if __name__ == "__main__":
    main()
