"""The editor as it starts: window, colours, first values, help and debug screens, resizing,
a missing font, a setting shown at start-up, and a start without a display."""
import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import editor_harness as h
from editor_harness import check, check_eq

BG, PANEL, FRAME, BLACK = (0x1a, 0x1a, 0x1a), (0x2d, 0x2d, 0x2d), (0x3c, 0x3c, 0x3c), (0, 0, 0)


def no_display():
    env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
    env["LSAN_OPTIONS"] = "suppressions=%s/tests/app/editor_lsan.supp" % h.SOURCE
    start = time.time()
    try:
        r = subprocess.run([os.path.join(h.BUILD, "vodirudez")], env=env, stdout=subprocess.PIPE,
                           stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL, text=True, timeout=30)
    except subprocess.TimeoutExpired:
        check(False, "without a display the program ends by itself")
        return
    check(r.returncode != 0, "without a display the exit code is non-zero (%d)" % r.returncode)
    check(time.time() - start < 15, "without a display the program ends at once")
    check("display" in r.stdout.lower(), "without a display the reason is printed")


def normal_start():
    ed = h.Editor()
    try:
        pos, size = ed.geometry()
        check_eq(size, (920, 740), "window size")
        sw, sh = (int(v) for v in h.run(["xdotool", "getdisplaygeometry"]).stdout.split())
        check_eq(pos, (sw // 2 - 460, sh // 2 - 370), "window centred on the screen")
        shot = ed.shot()
        check_eq(ed.pixel(5, 280, shot), BG, "window background")
        check_eq(ed.pixel(3, 3, shot), PANEL, "source row fill")
        check_eq(ed.pixel(0, 0, shot), FRAME, "source row border")
        check_eq(ed.pixel(200, 260, shot), FRAME, "group box frame and title bar")
        check_eq(ed.pixel(20, 380, shot), PANEL, "group box content")
        check_eq(ed.pixel(100, 100, shot), BLACK, "empty preview is black")

        check_eq(ed.read_box("SCALEEEW"), "500", "max width box")
        check_eq(ed.read_box("SCALEEEH"), "500", "max height box")
        check_eq(ed.read_box("OUTPPATH"), ed.desktop, "output path box shows the desktop folder")
        check_eq(ed.read_box("GIFFUZZP"), "2", "fuzz box")
        check_eq(ed.read_box("ANIMSPED"), "100", "speed box")
        ed.click("BOUTOUTP")
        check_eq(ed.read_box("OUTPNAME"), "output", "fixed-name button puts the fixed name")

        # Help screen: painted by "?", closed by the next click, which reaches nothing else.
        ed.click("SHOWTIPS")
        check(ed.wait_for(lambda: ed.pixel(3, 3) == BG), "help screen replaces the editor")
        shot = ed.shot()
        bright = [ed.pixel(x, y, shot) for y in range(20, 45) for x in range(60, 400)]
        check(any(p[0] > 200 for p in bright), "help text is drawn from x 60, y 20")
        check(all(ed.pixel(x, 30, shot)[0] < 0x30 for x in range(0, 55)), "nothing left of the help text")
        ed.click("BSRCBRWS")  # would open the file dialog if it reached the button
        check(ed.wait_for(lambda: ed.pixel(3, 3) == PANEL), "a later click closes the help screen")
        time.sleep(0.3)
        # A pressed Browse would block the program in its file dialog.
        check_eq(ed.read_box("SCALEEEW"), "500", "the closing click pressed nothing; the editor answers")

        # Debug screen, toggled by D while a non-input node has the focus.
        ed.click("LOOPLABEL")
        ed.key("d")
        check(ed.wait_for(lambda: ed.pixel(30, 29) == BG), "D shows the debug screen (no fills)")
        ed.key("d")
        check(ed.wait_for(lambda: ed.pixel(30, 29) == PANEL), "D again shows the editor")

        # The two Browse buttons open the desktop's dialogs; what is chosen comes into the editor.
        clip = h.make_clip(os.path.join(ed.root, "picked.mp4"), 64, 48, 1)
        ed.click("BSRCBRWS")
        args = ed.dialog_args("Open") or []
        check("--filename=%s/" % ed.home in args, "with no video yet the file dialog opens at home (%r)" % args)
        check(any(a.startswith("--file-filter=Video files | *.mp4 ") for a in args) and
              "--file-filter=All files | *" in args, "it offers video files, and all files")
        check(ed.answer_dialog("Open", clip, "Return"), "Browse opens the file dialog")
        check_eq(ed.read_box("SRCHPATH", 20), clip, "the chosen video is loaded")
        ed.click("BSRCBRWS")
        args = ed.dialog_args("Open") or []
        check("--filename=%s/" % ed.root in args, "then it opens in the last video's folder (%r)" % args)
        check(ed.answer_dialog("Open", "", "Escape"), "and can be cancelled")
        check_eq(ed.read_box("SRCHPATH", 20), clip, "a cancelled file dialog keeps the video")
        ed.click("BOUT3BRS")
        check(ed.answer_dialog("Select folder", "", "Escape"), "Browse opens the folder dialog")
        check_eq(ed.read_box("OUTPPATH", 20), ed.desktop, "a cancelled folder dialog changes nothing")
        folder = os.path.join(ed.root, "gifs")
        os.makedirs(folder)
        ed.click("BOUT3BRS")
        ed.answer_dialog("Select folder", folder + "/", "Return")
        check_eq(ed.read_box("OUTPPATH", 20), folder + "/", "the chosen folder is the output path")
        check(ed.read_box("CMDDDDD2").endswith('"%s/picked.gif"' % folder), "and the GIF command writes there")
        ed.click("BOUT2ZEZ")
        check_eq(ed.read_box("OUTPPATH"), ed.prog, "Vodirudez folder")
        ed.click("BOUT1DSK")
        check_eq(ed.read_box("OUTPPATH"), ed.desktop, "Desktop")

        # A taller window: the preview grows so that the screen ends at the bottom edge.
        # 850 - 592.7 (everything but the preview) = 257.3: the seek area's border is row 290.
        h.run(["xdotool", "windowsize", ed.wid, "920", "850"])
        check(ed.wait_for(lambda: ed.geometry()[1] == (920, 850)), "window resized to 920 x 850")
        check(ed.wait_for(lambda: ed.pixel(5, 288) == BLACK), "preview fills the new height")
        shot = ed.shot()
        check_eq(ed.pixel(5, 290, shot), FRAME, "seek area border right below the taller preview")
        check_eq(ed.pixel(5, 294, shot), PANEL, "seek area fill")
        check_eq(ed.pixel(20, 832, shot), (0x5a, 0x5a, 0x5a), "last command box ends 16 px above the bottom")
        check_eq(ed.pixel(5, 845, shot), BG, "background below the last box")

        rc = ed.close()
        check_eq(rc, 0, "closing the window ends the program with code 0")
        out = ed.stdout()
        check("---------- vodirudez ----------\nPath: (%s)" % ed.prog in out, "banner names the program")
        check("CPU cores: " in out and "Memory: " in out and "---------- Start ----------" in out,
              "banner lines")
    finally:
        ed.cleanup()


def missing_font_and_setting():
    ed = h.Editor(settings="# test\ngif_optimize_colors 1\n", fonts=("roboto-medium.ttf",))
    try:
        out = ed.stdout()
        check("ERROR: Font file not found! (%sfonts/sourcecodepro-semibold.otf)" % ed.prog in out,
              "missing font is reported")
        check(ed.alive(), "program goes on without the font")
        shot = ed.shot()
        check_eq(ed.pixel(813, 415, shot), (0xdc, 0xdc, 0xdc), "optimize colors starts checked from the settings")
        boxes = [ed.pixel(x, y, shot) for y in range(608, 628) for x in range(24, 80)]
        check(any(p == (255, 255, 255) for p in boxes), "text of the missing font draws as boxes")
        ed.set_box("OUTPNAME", "typed")
        check_eq(ed.read_box("OUTPNAME"), "typed", "inputs of the missing font still edit")
        check_eq(ed.close(), 0, "program closes normally")
    finally:
        ed.cleanup()


no_display()
normal_start()
missing_font_and_setting()
h.finish()
