"""The editor with a real clip: dropping it, the commands, size limits, Tab, seeking with the
arrow keys, "Set current" and "Go to", cropping by dragging on the preview and by typing, colour
optimisation and the GIF written by "1+2: Create gif"."""
import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import editor_harness as h
from editor_harness import check, check_eq

WHITE = (255, 255, 255)


def commands(ed, clip, scale="scale=432:324", start="", duration="00:00:14.000", gif_extra=""):
    frames = ed.prog + "temp_frames/"
    cmd1 = 'ffmpeg%s  -i "%s"  -t %s  -filter:v %s  -y "%sframe_%%04d.png"' % (start, clip, duration, scale, frames)
    cmd2 = ('convert  -delay 1x25  "%sframe_*.png"  -fuzz 2%%  -layers OptimizeTransparency  +fuzz%s  "%sclip.gif"'
            % (frames, gif_extra, ed.desktop))
    return cmd1, cmd2


def seek_from(ed, start_text, keys):
    """Seeks to the start time typed, presses the keys on a non-input node and gives the position
    read back through "Set current" of the start time."""
    ed.set_box("TIMESTRT", start_text)
    ed.click("GOOOSTRT")
    ed.click("Arrow keys loop")
    for k in keys:
        ed.key(k)
    ed.click("BSETSTRT")
    return ed.read_box("TIMESTRT")


def main():
    ed = h.Editor(size=(920, 900))  # a preview tall enough to drag the crop on
    try:
        media = os.path.join(ed.root, "media")
        os.makedirs(media)
        clip = h.make_clip(os.path.join(media, "clip.mp4"), 432, 324, 14)

        # In the background the editor draws nothing, but a dropped file is loaded and shown once.
        ed.focus_elsewhere()
        orig_edge = ed.at("BSCALEOR", 0, 7)  # a pixel of the "Orig" button's outline
        ed.move(*ed.at("BSCALEOR", 1, 7))
        time.sleep(0.3)  # nothing may change, so there is nothing to wait for
        check_eq(ed.pixel(*orig_edge), (0xaf, 0xaf, 0xaf), "no redraw (no hover look) in the background")
        r = ed.drop(clip)
        check(r.returncode == 0, "drop sent (%s)" % r.stdout.strip())

        def lit():
            # Samples inside the still's box, off the crop's guide lines: (lit, all).
            sx, sy, sw, sh = ed.still_box()
            shot = ed.shot()
            samples = [ed.pixel(x, y, shot) for y in range(sy + 5, sy + sh - 4, 6) for x in range(sx + 5, sx + sw - 4, 6)]
            return sum(1 for p in samples if p != (0, 0, 0)), len(samples)
        def lit_enough():
            n, total = lit()
            return total > 100 and n > 0.83 * total
        check(ed.wait_for(lit_enough, 15), "preview shows the still (%d of %d samples lit)" % lit())
        shot = ed.shot()
        check_eq(ed.pixel(*orig_edge, shot), (0xdc, 0xdc, 0xdc), "the drop drew one frame in the background")
        ed.focus_back()
        sx, sy, sw, sh = ed.still_box()
        beside = ((int(ed.box("VIDEOPRV")[0]) + sx) // 2, sy + sh // 2)
        check_eq(ed.pixel(*beside, shot), (0, 0, 0), "black beside the still")
        check_eq(ed.read_box("SRCHPATH"), clip, "source path box")
        cmd1, cmd2 = commands(ed, clip)
        check_eq(ed.read_box("CMDDDDD1"), cmd1, "frames command")
        check_eq(ed.read_box("CMDDDDD2"), cmd2, "gif command")
        check_eq(ed.read_box("OUTPNAME"), "clip", "output name from the video")

        # Size limits.
        ed.set_box("SCALEEEW", "300")
        check_eq(ed.read_box("CMDDDDD1"), commands(ed, clip, "scale=300:225")[0], "max width 300 scales")
        ed.click("BSCALEOR")
        check_eq((ed.read_box("SCALEEEW"), ed.read_box("SCALEEEH")), ("0", "0"), "Orig lifts the limit")
        check(ed.node("FINLSIZE")["text"].startswith("Final size: 432 x 324"), "Final size shows the real size")
        check_eq(ed.read_box("CMDDDDD1"), cmd1, "Orig keeps the video's size")
        ed.set_box("SCALEEEW", "0")
        ed.set_box("SCALEEEH", "0")
        check_eq(ed.read_box("CMDDDDD1"), cmd1, "0 is no limit")
        ed.click("BSCALEPL")
        check_eq(ed.read_box("SCALEEEH"), "100", "+100")
        check_eq(ed.read_box("CMDDDDD1"), commands(ed, clip, "scale=100:75")[0], "+100 scales to 100 x 75")
        ed.click("BSCALEMI")
        ed.click("BSCALEMI")
        check_eq((ed.read_box("SCALEEEW"), ed.read_box("SCALEEEH")), ("0", "0"), "-100 stops at 0")
        for _ in range(5):
            ed.click("BSCALEPL")
        check_eq(ed.read_box("SCALEEEW"), "500", "five times +100")

        # Tab moves between text inputs in screen order, Shift+Tab back.
        ed.click("TIMESTRT")
        check_eq(ed.copy_focused(lambda: ed.key("Tab")), "00:00:14.000", "Tab goes to the end time")
        check_eq(ed.copy_focused(lambda: ed.key("shift+Tab")), "00:00:00.000", "Shift+Tab back to the start time")
        ed.click("CROPPOSX")
        check_eq(ed.copy_focused(lambda: ed.key("Tab")), "432", "Tab from X goes to Width")

        # Arrow keys on a non-input node, from 12345 ms.
        check_eq(seek_from(ed, "00:00:12.345", ["Up", "Down", "ctrl+Right"]), "00:00:12.350", "Ctrl+Right")
        check_eq(seek_from(ed, "00:00:12.345", ["shift+Right"]), "00:00:12.440", "Shift+Right")
        check_eq(seek_from(ed, "00:00:12.345", ["ctrl+shift+Left"]), "00:00:11.340", "Ctrl+Shift+Left")
        check_eq(seek_from(ed, "00:00:12.345", ["Right"]), "00:00:12.385", "Right at 25 frames per second")
        out = ed.stdout()
        check(all("offset %d\n" % n in out for n in (5, 95, -1005, 40)), "offset lines printed")

        # "Arrow keys loop": from the end, Right goes to the start.
        ed.click("ARRKLOOP")
        ed.set_box("TIMESTRT", "00:00:01.000")
        ed.set_box("TIMEENDD", "00:00:05.000")
        ed.click("GOOOENDD")
        ed.click("Arrow keys loop")
        ed.key("Right")
        ed.key("ctrl+Right")
        ed.click("BSETSTRT")
        check_eq(ed.read_box("TIMESTRT"), "00:00:01.010", "looping Right from the end lands on the start")
        check_eq(ed.read_box("TIMEDURA"), "00:00:03.990", "duration follows")
        ed.click("ARRKLOOP")

        # Cropping on the preview. The still's box is found by the crop frame drawn one pixel
        # outside it (the crop is the whole frame now).
        tx, ty, tw, th = ed.still_box()
        check(tw > 100 and th > 80, "the still's box is found (%d x %d at %d, %d)" % (tw, th, tx, ty))
        scale = tw / 432.0
        cx, cy = tx + tw // 2, ty + th // 2
        ed.drag((cx + 40, cy + 30), (cx, cy + 30))
        cut = int(40 / scale)
        check_eq((ed.read_box("CROPSIZW"), ed.read_box("CROPOFFR"), ed.read_box("CROPSIZH")),
                 (str(432 - cut), str(cut), "324"), "dragging right of the centre moves the right edge")
        right = tx + int((432 - cut) * scale)
        check(ed.wait_for(lambda: ed.pixel(right, cy) == WHITE), "crop frame follows the right edge")
        ed.drag((cx - 60, cy - 20), (cx - 40, cy - 20))
        moved = int(20 / scale)
        check_eq((ed.read_box("CROPPOSX"), ed.read_box("CROPSIZW"), ed.read_box("CROPOFFL")),
                 (str(moved), str(432 - cut - moved), str(moved)), "dragging left of the centre moves the left edge")
        ed.drag((tx + tw - 5, cy - 20), (tx - 60, cy - 20))
        check_eq(ed.read_box("CROPSIZW"), "0", "dragging past the left edge gives width 0")
        ed.set_box("CROPPOSX", "40")
        ed.set_box("CROPSIZW", "312")
        ed.set_box("CROPOFFD", "24")
        check_eq(ed.read_box("CROPSIZH"), "300", "typing a bottom margin")
        ed.set_box("CROPOFFL", "50")
        check_eq((ed.read_box("CROPPOSX"), ed.read_box("CROPSIZW")), ("50", "302"), "typing a left margin")

        # Colour optimisation and the GIF.
        ed.click("GIFOPTCL")
        ed.set_box("TIMESTRT", "00:00:01.000")
        ed.set_box("TIMEENDD", "00:00:01.400")
        c1, c2 = commands(ed, clip, "crop=302:300:50:0,scale=302:300", "  -ss 00:00:01.000", "00:00:00.400",
                          "  (  -clone 0--1  -sample 25%  +append  -colors 255  -unique-colors  -write mpr:palette"
                          "  +delete  )  -remap mpr:palette")
        ed.click("OUTPNAME")
        ed.key("Return")  # applies the name; the line feed of Enter goes into no box
        check_eq(ed.read_box("OUTPNAME"), "clip", "Enter leaves the file name as it was")
        check_eq(ed.read_box("CMDDDDD2"), c2, "Optimize colors adds the one palette")
        check_eq(ed.read_box("CMDDDDD1"), c1, "frames command with stretch and crop")
        gif = ed.desktop + "clip.gif"
        ed.click("BGEN2ALL")
        check(ed.wait_for(lambda: "Saved %s" % gif in ed.stdout(), 90), "export reports the saved GIF")
        check(ed.dismiss_outcome(), "a click puts the editor back after the export")
        check_eq(ed.read_box("OUTPNAME"), "clip", "editor answers after the export")
        check(os.path.exists(gif), "GIF written")
        r = h.run(["identify", "-format", "%W %H\n", gif])
        frames = r.stdout.split("\n")
        check_eq(frames[0] if frames else "", "302 300", "GIF size")
        check_eq(len([f for f in frames if f.strip()]), 10, "GIF frames for 0.4 s at 25 per second")

        # A file that is no video.
        bad = os.path.join(media, "notes.txt")
        with open(bad, "w") as f:
            f.write("not a video\n")
        ed.drop(bad)
        check(ed.wait_for(lambda: "Failed to load the video file" in ed.stdout(), 10), "failed drop is reported")
        check_eq(ed.close(), 0, "program closes normally")
    finally:
        ed.cleanup()


main()
h.finish()
