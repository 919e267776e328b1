"""Undo, redo and remembered choices in the real window. Twenty scripted changes of every kind of
choice (times, crop, size, rate, speed, colours, route, output options, captions, name, folder),
each state recorded from the two command boxes; Ctrl+Z walks back through every recorded state
and Ctrl+Shift+Z / Ctrl+Y forward again; in a text box being typed in the keys take back its own
typing only; undo after an export leaves the written file as it is. The plays and bounce set on
screen write the same file as the same values in Settings.txt. Remembered choices: closed and
started again in the same home the choices are back; a damaged file is ignored with one line;
remember_choices 0 neither reads nor writes it."""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import editor_harness as h
from editor_harness import check, check_eq

NO_ESTIMATE = "size_estimate 0\n"  # the size estimate's tools would run beside the export


def state(ed):
    """What the choices come to: the two commands as the boxes show them."""
    ed.click(ed.rest())  # typing in a box ends: its text is applied and its step closed
    one, two = ed.read_box("CMDDDDD1"), ed.read_box("CMDDDDD2")
    ed.click(ed.rest())  # the keys reach the editor, not the command box
    return one, two


def export(ed, name):
    mark = len(ed.stdout())
    ed.click("BGEN2ALL")
    ok = ed.wait_for(lambda: ("Saved %s%s" % (ed.desktop, name)) in ed.stdout()[mark:], 60)
    ed.dismiss_outcome()
    return ok


def typed(box, text):
    return lambda ed: ed.set_box(box, text)


def clicked(node, times=1):
    def act(ed):
        for _ in range(times):
            ed.click(node)
    return act


CHANGES = [
    ("start time", typed("TIMESTRT", "0.4")),
    ("end time", typed("TIMEENDD", "1.6")),
    ("crop x", typed("CROPPOSX", "8")),
    ("crop width", typed("CROPSIZW", "120")),
    ("max width", typed("SCALEEEW", "100")),
    ("+100", clicked("BSCALEPL")),
    ("fps", typed("FPSOUTTT", "10")),
    ("speed", typed("ANIMSPED", "150")),
    ("colour threshold", typed("GIFFUZZP", "5")),
    ("optimize colors", clicked("GIFOPTCL")),
    ("plays", typed("OUTLOOPN", "3")),
    ("bounce", clicked("OUTBOUNC")),
    ("reverse", clicked("OUTREVRS")),
    ("top caption", typed("CAPTTOPT", "Top: it's 100%")),
    ("bottom caption text", typed("CAPTBOTT", "Bottom")),
    ("bottom caption size", typed("CAPTBOTS", "12")),
    ("route to the ffmpeg GIF", clicked("OUTROUTE")),
    ("dithering", clicked("OUTDITHR")),
    ("file name", typed("OUTPNAME", "undone")),
    ("folder", typed("OUTPPATH", "/tmp/")),
]


def undo_and_redo(ed, clip):
    recorded = [state(ed)]
    for what, act in CHANGES:
        act(ed)
        recorded.append(state(ed))
        check(recorded[-1] != recorded[-2], "the change of the %s shows in the commands" % what)
    check_eq(len(recorded), 21, "twenty changes recorded")

    for i in range(20, 0, -1):
        ed.key("ctrl+z")
        now = state(ed)
        check(now == recorded[i - 1], "Ctrl+Z back to the state before the change of the %s" % CHANGES[i - 1][0])
        if now != recorded[i - 1]:
            print("   now  %r\n   want %r" % (now, recorded[i - 1]))
    ed.key("ctrl+z")
    check(state(ed) == recorded[0], "Ctrl+Z at the first state changes nothing")
    for i in range(1, 21):
        ed.key("ctrl+shift+z" if i % 2 else "ctrl+y")
        if i % 5 == 0 or i == 1:
            check(state(ed) == recorded[i], "redo %d (Ctrl+Shift+Z and Ctrl+Y in turn) gives the recorded state" % i)
    ed.key("ctrl+y")
    check(state(ed) == recorded[20], "redo past the last state changes nothing")

    # A new change after some undos drops the steps after it.
    ed.key("ctrl+z")
    ed.key("ctrl+z")
    ed.set_box("OUTPNAME", "branch")
    branched = state(ed)
    ed.key("ctrl+y")
    check(state(ed) == branched, "after a new change there is nothing to redo")
    ed.key("ctrl+z")
    check(state(ed) == recorded[18], "undo of the new change gives the state it was made in")

    # In a text box the keys are the box's own: they take back the typing since it got the focus.
    before = state(ed)
    ed.set_box("CAPTTOPT", "typed here")
    ed.key("ctrl+z")
    check_eq(ed.copy_focused(), "Top: it's 100%", "Ctrl+Z in a caption box gives back its text of before")
    ed.key("ctrl+shift+z")
    check_eq(ed.copy_focused(), "typed here", "Ctrl+Shift+Z in it the typing again")
    ed.key("ctrl+z")
    check(state(ed) == before, "and the other choices stay as they were")


def export_then_undo(ed):
    ed.set_box("OUTPNAME", "kept")
    ed.set_box("OUTPPATH", ed.desktop)
    ed.click(ed.rest())
    check(export(ed, "kept.gif"), "an export writes kept.gif")
    path = ed.desktop + "kept.gif"
    with open(path, "rb") as f:
        written = f.read()
    stamp = os.stat(path).st_mtime_ns
    for _ in range(3):
        ed.key("ctrl+z")
    state(ed)
    with open(path, "rb") as f:
        check(f.read() == written and os.stat(path).st_mtime_ns == stamp, "undo after the export leaves the file as it is")


def plays_and_bounce_on_screen(clip):
    files = []
    for settings, on_screen in ((NO_ESTIMATE + "output_loop 2\noutput_bounce 1\n", False), (NO_ESTIMATE, True)):
        ed = h.Editor(settings=settings)
        try:
            ed.drop(clip)
            check(ed.wait_for(lambda: ed.read_box("SRCHPATH") == clip, 20), "clip loaded")
            if on_screen:
                ed.set_box("OUTLOOPN", "2")
                ed.click("OUTBOUNC")
            else:
                check_eq(ed.read_box("OUTLOOPN"), "2", "Settings.txt's plays show in the box")
            commands = state(ed)
            check(export(ed, "clip.gif"), "exported")
            with open(ed.desktop + "clip.gif", "rb") as f:
                files.append((commands[1].replace(ed.desktop, "DESKTOP/").replace(ed.prog, "PROG/"), f.read()))
        finally:
            ed.close()
            ed.cleanup()
    check(files[0][0] == files[1][0], "plays and bounce on screen give the same command as in Settings.txt")
    check(files[0][1] == files[1][1] and len(files[0][1]) > 100, "and the same file, byte for byte")


def remembered(clip_dir):
    home = os.path.join(clip_dir, "home with space")
    state_file = os.path.join(home, ".local/state/vodirudez/last-choices.txt")
    ed = h.Editor(settings=NO_ESTIMATE, home=home)
    try:
        ed.click("OUTROUTE")
        ed.set_box("OUTLOOPN", "4")
        ed.click("OUTREVRS")
        ed.set_box("CAPTTOPS", "12")
        ed.set_box("CAPTTOPC", "yellow")
        ed.set_box("CAPTTOPT", "not remembered")
        ed.set_box("FPSOUTTT", "12")
        ed.click(ed.rest())
    finally:
        check_eq(ed.close(), 0, "closed")
    check(os.path.isfile(state_file), "the choices are written to ~/.local/state/vodirudez/last-choices.txt")
    with open(state_file) as f:
        text = f.read()
    check(text.startswith("# Vodirudez last choices") and "\noutput_route gif_ffmpeg\n" in text and
          "\noutput_loop 4\n" in text and "\noutput_reverse 1\n" in text, "with the route, plays and reverse")
    check_eq(sorted(os.listdir(os.path.dirname(state_file))), ["last-choices.txt"], "no temporary file left")

    ed = h.Editor(settings=NO_ESTIMATE, home=home)
    try:
        check_eq(ed.node("OUTROUTE")["text"], "  GIF, ffmpeg (.gif)", "started again: the route is back")
        check_eq(ed.read_box("OUTLOOPN"), "4", "the plays")
        check_eq(ed.read_box("CAPTTOPS"), "12", "the caption's size")
        check_eq(ed.read_box("CAPTTOPC"), "yellow", "the caption's colour")
        check("drawtext" not in ed.read_box("CMDDDDD1"), "but not the caption's text")
        check_eq(ed.read_box("FPSOUTTT"), "12", "the rate")
        check("reverse" in ed.read_box("CMDDDDD2"), "reverse in the command")
        check("Remembered choices ignored" not in ed.stdout(), "nothing said about a good file")
    finally:
        ed.close()

    with open(state_file, "w") as f:
        f.write("# Vodirudez last choices\noutput_loop 4\nmax_width lots\n# end\n")
    ed = h.Editor(settings=NO_ESTIMATE, home=home)
    try:
        check_eq(ed.read_box("OUTLOOPN"), "0", "a damaged file is ignored whole")
        lines = [l for l in ed.stdout().splitlines() if "Remembered choices" in l]
        check_eq(lines, ["Remembered choices ignored (%s): a value out of its range" % state_file], "with one line")
    finally:
        ed.close()

    with open(state_file, "w") as f:
        f.write(text)
    ed = h.Editor(settings=NO_ESTIMATE + "remember_choices 0\n", home=home)
    try:
        check_eq(ed.read_box("OUTLOOPN"), "0", "remember_choices 0: the file is not read")
        ed.set_box("OUTLOOPN", "9")
        ed.click(ed.rest())
    finally:
        ed.close()
    with open(state_file) as f:
        check(f.read() == text, "nor written")


def main():
    ed = h.Editor(settings=NO_ESTIMATE)
    clip = None
    try:
        clip = h.make_clip(os.path.join(ed.root, "clip.mp4"), 160, 120, 2)
        check_eq(ed.drop(clip).returncode, 0, "clip dropped")
        check_eq(ed.read_box("SRCHPATH", 20), clip, "the clip is loaded")
        undo_and_redo(ed, clip)
        export_then_undo(ed)
        plays_and_bounce_on_screen(clip)
        remembered(ed.root)
    finally:
        ed.close()
        ed.cleanup()
    h.finish()


if __name__ == "__main__":
    main()
