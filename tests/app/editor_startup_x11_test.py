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
                           stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL, text=True, timeout=h.patience(30))
    except subprocess.TimeoutExpired:
        check(False, "without a display the program ends by itself")
        return
    check(r.returncode != 0, "without a display the exit code is non-zero (%d)" % r.returncode)
    # "At once": long before the guard above, however slow the machine (nothing waited for).
    check(time.time() - start < h.patience(15), "without a display the program ends at once")
    check("display" in r.stdout.lower(), "without a display the reason is printed")


def normal_start():
    ed = h.Editor()
    try:
        pos, size = ed.geometry()
        check_eq(size, (920, 740), "window size")
        hints = h.run(["xprop", "-id", ed.wid, "WM_NORMAL_HINTS"]).stdout
        check("program specified minimum size: 920 by 739" in hints,
              "the window asks the desktop for its minimum size (%s)" % hints.strip().replace("\n", "; "))
        sw, sh = (int(v) for v in h.run(["xdotool", "getdisplaygeometry"]).stdout.split())
        check_eq(pos, (sw // 2 - 460, sh // 2 - 370), "window centred on the screen")
        shot = ed.shot()
        source_row = ed.parent("SRCHPATH")
        time_box = ed.parent("Time  |--|")  # the group box: frame and title bar
        time_content = ed.parent(ed.parent("TIMESTRT"))
        check_eq(ed.pixel(*ed.rest(), shot), BG, "window background")
        check_eq(ed.pixel(*ed.at(source_row, 3, 3), shot), PANEL, "source row fill")
        check_eq(ed.pixel(*ed.at(source_row, 0, 0), shot), FRAME, "source row border")
        check_eq(ed.pixel(*ed.at(time_box, 184, 10), shot), FRAME, "group box frame and title bar")
        check_eq(ed.pixel(*ed.at(time_content, 3, -3), shot), PANEL, "group box content")
        check_eq(ed.pixel(*ed.at("VIDEOPRV", 100, 15), shot), BLACK, "empty preview is black")

        check_eq(ed.read_box("SCALEEEW"), "500", "max width box")
        check_eq(ed.read_box("SCALEEEH"), "500", "max height box")
        check_eq(ed.read_box("OUTPPATH"), ed.desktop, "output path box shows the desktop folder")
        check_eq(ed.read_box("GIFFUZZP"), "2", "fuzz box")
        check_eq(ed.read_box("ANIMSPED"), "100", "speed box")
        ed.click("BOUTOUTP")
        check_eq(ed.read_box("OUTPNAME"), "output", "fixed-name button puts the fixed name")

        # Help screen: painted by "?", closed by the next click, which reaches nothing else. The
        # help text is drawn in a column of the window's width less 80 (at most 800), centred.
        panel_spot = ed.panel_spot()
        ed.click("SHOWTIPS")
        check(ed.wait_for(lambda: ed.pixel(*panel_spot) == BG), "help screen replaces the editor")
        shot = ed.shot()
        left = shot[0] // 2 - (min(shot[0], 880) - 80) // 2
        bright = [ed.pixel(x, y, shot) for y in range(20, 45) for x in range(left, left + 340)]
        check(any(p[0] > 200 for p in bright), "help text is drawn from x %d, y 20" % left)
        check(all(ed.pixel(x, 30, shot)[0] < 0x30 for x in range(0, left - 5)), "nothing left of the help text")
        ed.click("BSRCBRWS")  # would open the file dialog if it reached the button
        check(ed.wait_for(lambda: ed.pixel(*panel_spot) == PANEL), "a later click closes the help screen")
        # A pressed Browse would block the program in its file dialog.
        check_eq(ed.read_box("SCALEEEW"), "500", "the closing click pressed nothing; the editor answers")

        # Debug screen, toggled by D while a non-input node has the focus.
        ed.click("Arrow keys loop")
        ed.key("d")
        inside_row = ed.at(source_row, 30, 29)
        check(ed.wait_for(lambda: ed.pixel(*inside_row) == BG), "D shows the debug screen (no fills)")
        ed.key("d")
        check(ed.wait_for(lambda: ed.pixel(*inside_row) == PANEL), "D again shows the editor")

        # The two Browse buttons open the desktop's dialogs; what is chosen comes into the editor.
        clip = h.make_clip(os.path.join(ed.root, "picked.mp4"), 64, 48, 1)
        ed.click("BSRCBRWS")
        args = ed.dialog_args("Open") or []
        check("--filename=%s/" % ed.home in args, "with no video yet the file dialog opens at home (%r)" % args)
        check(any(a.startswith("--file-filter=Video files | *.mp4 ") for a in args) and
              "--file-filter=All files | *" in args, "it offers video files, and all files")
        mark = len(ed.stdout())
        check(ed.answer_dialog("Open", clip, "Return"), "Browse opens the file dialog")
        ed.wait_loaded(mark)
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

        # A taller window: the preview grows by the 110 pixels, so that the screen ends at the
        # bottom edge.
        preview_h = ed.box("VIDEOPRV")[3]
        h.run(["xdotool", "windowsize", ed.wid, "920", "850"])
        check(ed.wait_for(lambda: ed.geometry()[1] == (920, 850)), "window resized to 920 x 850")
        check(ed.wait_layout(920, 850), "laid out for 920 x 850")
        check(abs(ed.box("VIDEOPRV")[3] - (preview_h + 110)) < 0.02, "the preview takes the new height")
        seek_area = ed.parent("SEEKBARR")
        check(abs(ed.box(seek_area)[1] - sum(ed.box("VIDEOPRV")[1::2])) < 0.02, "the seek area right below it")
        check(abs(sum(ed.box("CMDDDDD2")[1::2]) - (850 - 16)) < 0.02, "last command box ends 16 px above the bottom")
        check(ed.wait_for(lambda: ed.pixel(*ed.at("VIDEOPRV", 5, -3)) == BLACK), "preview fills the new height")
        shot = ed.shot()
        check_eq(ed.pixel(*ed.at(seek_area, 5, 0), shot), FRAME, "seek area border right below the taller preview")
        check_eq(ed.pixel(*ed.at(seek_area, 5, 4), shot), PANEL, "seek area fill")
        check_eq(ed.pixel(*ed.at("CMDDDDD2", 4, -1), shot), (0x5a, 0x5a, 0x5a), "last command box outline")
        check_eq(ed.pixel(*ed.at("WINDOWSS", 5, -5), shot), BG, "background below the last box")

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
        check_eq(ed.pixel(*ed.at("GIFOPTCL"), shot), (0xdc, 0xdc, 0xdc), "optimize colors starts checked from the settings")
        x0, y0 = ed.at("CMDDDDD1", 8, 8)  # the text inside the padding of the first command box
        boxes = [ed.pixel(x, y, shot) for y in range(y0, y0 + 20) for x in range(x0, x0 + 56)]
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
