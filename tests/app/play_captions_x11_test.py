"""Play shows the captions in the real window as the still and the export draw them: on a clip of
one flat colour with a white square moving along its bottom, a top caption's white letters stand in
the picture's top part while the stretch plays (frames in which the square has moved), about as
many as in the still; without the caption the same part of the playing frames holds none."""
import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import editor_harness as h
from editor_harness import check, check_eq

GROUND = (0x1f, 0x2e, 0x4e)  # the clip's colour as the window shows it


def near(a, b, by=12):
    return all(abs(x - y) <= by for x, y in zip(a, b))


def picture(ed, shot):
    """The clip's picture inside the preview box: the bounds of its ground colour."""
    px, py, pw, ph = (int(v) for v in ed.box("VIDEOPRV"))
    xs, ys = [], []
    for y in range(py, py + ph, 2):
        for x in range(px, px + pw, 2):
            if near(ed.pixel(x, y, shot), GROUND):
                xs.append(x)
                ys.append(y)
    return (min(xs), min(ys), max(xs), max(ys)) if xs else None


def bright(ed, shot, box):
    x0, y0, x1, y1 = box
    return sum(1 for y in range(y0, y1) for x in range(x0, x1) if min(ed.pixel(x, y, shot)) > 200)


def region(shot, box):
    w, _, data = shot
    x0, y0, x1, y1 = box
    return b"".join(data[(y * w + x0) * 3:(y * w + x1) * 3] for y in range(y0, y1))


def playing_shots(ed, motion, still_motion, count):
    """Screenshots taken while the stretch plays: the square is elsewhere than in the still."""
    shots = []
    deadline = time.time() + h.patience(30)
    while len(shots) < count and time.time() < deadline:
        shot = ed.shot()
        if region(shot, motion) != still_motion:
            shots.append(shot)
    return shots


def main():
    ed = h.Editor(settings="size_estimate 0\n", size=(920, 900))  # a preview of some height
    try:
        clip = os.path.join(ed.root, "square.mp4")
        r = h.run(["ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                   "color=c=0x203050:s=320x240:r=25:d=4[bg];color=c=white:s=30x30:r=25[sq];"
                   "[bg][sq]overlay=x='mod(t*120,280)':y=190:shortest=1", "-pix_fmt", "yuv420p", clip])
        check_eq(r.returncode, 0, "clip made")
        ed.drop(clip)
        check(ed.wait_for(lambda: ed.read_box("SRCHPATH") == clip, 20), "clip loaded")
        ed.set_box("CAPTTOPS", "25")
        ed.set_box("CAPTTOPT", "CAPTION")
        ed.click("Arrow keys loop")  # no text box has the focus now: Space plays

        pic = None
        still = None

        def captioned_still():
            nonlocal pic, still
            still = ed.shot()
            pic = picture(ed, still)
            return pic is not None and bright(ed, still, top_part(pic)) > 100

        def top_part(p):
            x0, y0, x1, y1 = p
            return (x0 + 4, y0 + 4, x1 - 4, y0 + (y1 - y0) * 3 // 10)

        check(ed.wait_for(captioned_still, 20), "the still shows the caption's letters in the picture's top part")
        x0, y0, x1, y1 = pic
        motion = (x0 + 4, y0 + (y1 - y0) * 3 // 4, x1 - 4, y1 - 4)
        caption = top_part(pic)
        in_still = bright(ed, still, caption)
        still_motion = region(still, motion)

        ed.key("space")
        shots = playing_shots(ed, motion, still_motion, 3)
        check_eq(len(shots), 3, "Space plays: the square moves")
        counts = [bright(ed, s, caption) for s in shots]
        check(all(abs(c - in_still) <= in_still // 5 for c in counts),
              "while it plays the caption stands as in the still (%d in the still, %r playing)" % (in_still, counts))
        ed.key("space")
        check(ed.wait_for(lambda: not ed.children("ffmpeg", "rawvideo"), 10), "Space stops it")

        # Without the caption, the same part of the playing frames is the clip's ground only.
        ed.click("CAPTTOPT")
        ed.key("ctrl+a", "BackSpace")
        ed.click("Arrow keys loop")
        check(ed.wait_for(lambda: bright(ed, ed.shot(), caption) == 0, 20), "the still without the caption")
        still_motion = region(ed.shot(), motion)
        ed.key("space")
        shots = playing_shots(ed, motion, still_motion, 3)
        check_eq(len(shots), 3, "it plays again")
        counts = [bright(ed, s, caption) for s in shots]
        check(all(c == 0 for c in counts), "and no letters stand where the caption stood (%r)" % counts)
        ed.key("space")
        check_eq(ed.close(), 0, "closes normally")
    finally:
        ed.cleanup()
    h.finish()


if __name__ == "__main__":
    main()
