"""Playing the stretch in the preview of the real window: Space or the Play button starts and
stops it, the frames change over time while the crop frame stays where it is and the seek bar's
passed part follows, one decoder runs at a time, and an edit, a seek or a click elsewhere stops
it; Play clicked while the first clip is being loaded plays it once its still is there. Space
typed into a text box is a space, not a start."""
import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import editor_harness as h
from editor_harness import check, check_eq

WHITE = (255, 255, 255)
PASSED = (0x99, 0x99, 0x99)


def region(shot, x0, y0, x1, y1, step=3):
    w, _, data = shot
    return bytes(b for y in range(y0, y1, step) for x in range(x0, x1, step) for b in data[(y * w + x) * 3:(y * w + x) * 3 + 3])


def white_columns(ed, shot, row):
    return [x for x in range(0, shot[0]) if ed.pixel(x, row, shot) == WHITE]


def passed_width(ed, shot, row):
    return sum(1 for x in range(0, shot[0]) if ed.pixel(x, row, shot) == PASSED)


def distinct_frames(ed, box, count, seconds=40):
    """Screenshots of the box until `count` different pictures were seen (or time is up)."""
    seen = set()
    deadline = time.time() + h.patience(seconds)
    while len(seen) < count and time.time() < deadline:
        seen.add(region(ed.shot(), *box))
    return len(seen)


def stands_still(ed, box, seconds=10):
    """True once two screenshots in a row, a quarter second apart, show the same picture."""
    last = region(ed.shot(), *box)
    deadline = time.time() + h.patience(seconds)
    while time.time() < deadline:
        time.sleep(0.25)
        now = region(ed.shot(), *box)
        if now == last:
            return True
        last = now
    return False


def main():
    ed = h.Editor()
    try:
        clip = h.make_clip(os.path.join(ed.root, "clip.mp4"), 640, 360, 6)
        # Play asked for while the first clip is being loaded (no still yet) plays it once its
        # still is there.
        mark = len(ed.stdout())
        ed.drop(clip, wait=False)
        ed.click("BPLAYSTR")
        check(ed.wait_for(lambda: "Loaded %s" % clip in ed.stdout()[mark:], 30), "the clip loads")
        check(ed.wait_for(lambda: ed.node("BPLAYSTR")["text"] == "Stop" and
                          not ed.node("SEEKTIME")["text"].startswith("00:00:00.000"), 20),
              "Play clicked during its load plays it once its still is there (%r, %r)"
              % (ed.node("BPLAYSTR")["text"], ed.node("SEEKTIME")["text"]))
        ed.click("BPLAYSTR")
        check(ed.wait_for(lambda: not ed.children("ffmpeg", "rawvideo"), 10), "and stops")
        check(ed.wait_for(lambda: ed.read_box("SRCHPATH") == clip, 20), "clip loaded")
        # Once the settings rest, the size estimate shows on the last line of "Final size".
        check(ed.wait_for(lambda: "\u2248 " in ed.node("FINLSIZE")["text"], 60),
              "the size estimate shows next to the final size (%r)" % ed.node("FINLSIZE")["text"])
        # A crop, so that its frame stands inside the still: the left quarter cut off.
        ed.set_box("CROPOFFL", "160")
        ed.click("Arrow keys loop")  # no text box has the focus now
        px, py, pw, ph = (int(v) for v in ed.box("VIDEOPRV"))
        mid = py + ph // 2  # a row through the middle of the preview
        check(ed.wait_for(lambda: len(white_columns(ed, ed.shot(), mid)) >= 2, 15), "still and crop frame shown")
        shot = ed.shot()
        frame_cols = white_columns(ed, shot, mid)
        left, right = frame_cols[0], frame_cols[-1]
        box = (left + 3, py + 12, right - 2, py + ph - 12)
        bar_row = ed.at("SEEKBARR")[1]
        still = region(shot, *box)

        ed.key("space")
        check(distinct_frames(ed, box, 4) >= 4, "Space plays: the preview shows changing frames")
        widths = set()
        crop_kept = True
        deadline = time.time() + h.patience(30)
        shots = 0
        while (len(widths) < 3 or shots < 6) and time.time() < deadline:
            s = ed.shot()
            shots += 1
            cols = white_columns(ed, s, mid)
            crop_kept = crop_kept and left in cols and right in cols
            widths.add(passed_width(ed, s, bar_row))
        check(crop_kept, "the crop frame stays drawn over the frames")
        check(len(widths) >= 2, "the seek bar's passed part follows the frames (%r)" % sorted(widths))
        decoders = [len(ed.children("ffmpeg", "rawvideo")) for _ in range(10)]
        check(max(decoders) <= 2, "one decoder plays, the next pass's waits (%r)" % decoders)

        ed.key("space")
        check(stands_still(ed, box), "Space again stops")
        check(ed.wait_for(lambda: not ed.children("ffmpeg", "rawvideo"), 10), "and the decoder is gone")

        ed.click("BPLAYSTR")
        check(distinct_frames(ed, box, 3) >= 3, "the Play button plays")
        ed.click("BPLAYSTR")
        check(stands_still(ed, box), "and stops")

        ed.key("space")
        check(distinct_frames(ed, box, 2) >= 2, "playing again")
        ed.set_box("CROPOFFR", "0")  # an edit
        check(stands_still(ed, box), "an edit stops playing")

        ed.click("Arrow keys loop")
        ed.key("space")
        check(distinct_frames(ed, box, 2) >= 2, "playing again")
        ed.key("Right")  # a seek
        check(stands_still(ed, box), "a seek stops playing")

        # Space typed into a text box goes into the box.
        ed.set_box("OUTPNAME", "a")
        ed.key("space")
        ed.type("b")
        check_eq(ed.read_box("OUTPNAME"), "a b", "Space in a text box is a space")
        check(stands_still(ed, box), "and plays nothing")
        check_eq(ed.close(), 0, "the program ends normally")
        check(not ed.children("ffmpeg", "rawvideo"), "no decoder is left behind")
    finally:
        ed.cleanup()
    h.finish()


if __name__ == "__main__":
    main()
