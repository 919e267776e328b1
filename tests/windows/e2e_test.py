#!/usr/bin/env python3
"""vodirudez.exe end to end under Wine, as a Windows user would run it: the Windows builds of
ffprobe.exe, ffmpeg.exe and magick.exe lie beside it; a clip with a non-ASCII name is dropped on
the window from the X side (it arrives as a Z:/ path); the still is drawn; both commands, read
back through the clipboard, have the form of the worked example (quoted full tool paths); "1+2:
Create gif" writes a GIF of the right size and frame count onto the Desktop; the open-file
dialog, driven with xdotool, loads a second clip; closing through the window manager's protocol
ends the program with code 0. Runs in the Wine prefix and on the Xvfb server its command line
sets up (wine-prefix.sh under with-xvfb.sh)."""
import os
import shutil
import subprocess
import sys
import tempfile
import time

SOURCE = os.environ["VZ_SOURCE_DIR"]
BUILD = os.environ["VZ_BUILD_DIR"]
WINE = os.environ["WINE"]
sys.path.insert(0, os.path.join(SOURCE, "tests/app"))
import editor_harness as h  # noqa: E402
from editor_harness import check, check_eq  # noqa: E402


def windows_path(unix_path):
    """A path of this machine as the Windows program sees it: Wine's drive Z: is the root."""
    return "Z:" + unix_path


def prefix_user():
    users = os.path.join(os.environ["WINEPREFIX"], "drive_c/users")
    return [u for u in os.listdir(users) if u != "Public"][0]


class WineEditor(h.Editor):
    """The harness's editor, started as vodirudez.exe under Wine from a program folder of its own
    with the Windows media tools beside it."""

    def __init__(self):
        self.root = tempfile.mkdtemp(prefix="vz-wine-e2e-")
        self.prog = os.path.join(self.root, "prog") + "/"
        os.makedirs(self.prog + "fonts")
        shutil.copy2(os.path.join(BUILD, "vodirudez.exe"), self.prog + "vodirudez.exe")
        for name in h.FONTS:
            os.symlink(os.path.join(BUILD, "fonts", name), self.prog + "fonts/" + name)
        r = h.run(["bash", os.path.join(SOURCE, "scripts/fetch-windows-tools.sh"), self.prog])
        assert r.returncode == 0, r.stdout
        self.win_prog = windows_path(self.prog)
        self.desktop = os.environ["WINE_DESKTOP"] + "/"
        self.win_desktop = "C:/users/%s/Desktop/" % prefix_user()
        self._others = set(h.run(["xdotool", "search", "--name", "^Vodirudez$"]).stdout.split())
        # The program writes its layout (every node's id and box) where the harness reads it.
        self.layout_path = os.path.join(tempfile.mkdtemp(prefix="vz-layout-"), "layout.txt")
        env = dict(os.environ)
        env["VZ_LAYOUT_FILE"] = windows_path(self.layout_path)
        self.out_path = os.path.join(self.root, "stdout.txt")
        self.out = open(self.out_path, "w")
        self.proc = subprocess.Popen([WINE, self.prog + "vodirudez.exe"], stdout=self.out, stderr=subprocess.STDOUT,
                                     stdin=subprocess.DEVNULL, env=env, cwd=self.root)
        self.wid = self._wait_window()
        h.run(["xdotool", "windowfocus", "--sync", self.wid])
        assert self.wait_for(lambda: h.read_layout(self.layout_path) is not None, 60), "no layout:\n" + self.stdout()
        assert self.wait_for(lambda: self.pixel(*self.panel_spot()) == (0x2d, 0x2d, 0x2d), 60), \
            "editor not drawn:\n" + self.stdout()

    def cleanup(self):
        super().cleanup()
        shutil.rmtree(self.root, ignore_errors=True)


def commands(ed, clip, scale, duration, rate, name):
    frames = ed.win_prog + "temp_frames/"
    cmd1 = '"%sffmpeg.exe"  -i "%s"  -t %s  -filter:v %s  -y "%sframe_%%04d.png"' % (ed.win_prog, clip, duration, scale,
                                                                                   frames)
    cmd2 = ('"%smagick.exe"  -delay 1x%d  "%sframe_*.png"  -fuzz 2%%  -layers OptimizeTransparency  +fuzz  "%s%s.gif"'
            % (ed.win_prog, rate, frames, ed.win_desktop, name))
    return cmd1, cmd2


def lit(ed):
    """Samples inside the preview still's box (within its white crop frame), off the crop's guide
    lines: (lit, all)."""
    sx, sy, sw, sh = ed.still_box()
    shot = ed.shot()
    samples = [ed.pixel(x, y, shot) for y in range(sy + 5, sy + sh - 4, 6) for x in range(sx + 5, sx + sw - 4, 6)]
    return sum(1 for p in samples if p != (0, 0, 0)), len(samples)


def lit_enough(ed):
    n, total = lit(ed)
    return total > 100 and n > 0.83 * total


def paste_into_dialog(title, text):
    """Answers the Wine open-file dialog titled `title`: its file name field has the focus, the
    text goes in through the clipboard (typing non-ASCII text with xdotool loses characters)."""
    r = h.run(["timeout", "60", "xdotool", "search", "--sync", "--onlyvisible", "--name", "^%s$" % title])
    ids = r.stdout.split()
    if not ids:
        return False
    xclip = subprocess.Popen(["xclip", "-i", "-selection", "clipboard"], stdin=subprocess.PIPE)
    xclip.communicate(text.encode())
    deadline = time.time() + 20
    while time.time() < deadline:
        got = subprocess.run(["xclip", "-o", "-selection", "clipboard"], stdout=subprocess.PIPE).stdout.decode()
        if got == text:
            break
        time.sleep(0.05)
    h.run(["xdotool", "windowfocus", "--sync", ids[0]])
    time.sleep(0.5)
    h.run(["xdotool", "key", "--delay", "50", "ctrl+a", "ctrl+v"])
    time.sleep(0.5)
    h.run(["xdotool", "key", "Return"])
    return True


def main():
    ed = WineEditor()
    try:
        check_eq(ed.read_box("OUTPPATH"), ed.win_desktop, "output folder is the Windows Desktop")

        media = os.path.join(ed.root, "media \u00e4")
        os.makedirs(media)
        clip = h.make_clip(os.path.join(media, "clip \u00e4 \u00f6.mp4"), 432, 324, 2, rate=10)
        win_clip = windows_path(clip)
        r = ed.drop(clip)
        check(r.returncode == 0, "drop sent (%s)" % r.stdout.strip())
        check(ed.wait_for(lambda: "files dropped" in ed.stdout(), 30), "the drop arrives as WM_DROPFILES")
        check(win_clip in ed.stdout(), "the dropped path is the Z: path with \"/\" (%s)" % win_clip)
        check(ed.wait_for(lambda: lit_enough(ed), 60), "preview shows the still (%d of %d samples lit)" % lit(ed))
        sx, sy, sw, sh = ed.still_box()
        check(abs(sw * 3 - sh * 4) <= 8, "the still has the clip's shape (%d x %d)" % (sw, sh))
        check_eq(ed.read_box("SRCHPATH"), win_clip, "source path box")
        name = "clip \u00e4 \u00f6"
        check_eq(ed.read_box("OUTPNAME"), name, "file name from the clip")
        cmd1, cmd2 = commands(ed, win_clip, "scale=432:324", "00:00:02.000", 10, name)
        check_eq(ed.read_box("CMDDDDD1"), cmd1, "frames command")
        check_eq(ed.read_box("CMDDDDD2"), cmd2, "gif command")

        gif = ed.desktop + name + ".gif"
        ed.click("BGEN2ALL")
        saved = "Saved %s%s.gif" % (ed.win_desktop, name)
        check(ed.wait_for(lambda: saved in ed.stdout(), 180), "export reports the saved GIF (%s)" % saved)
        check(os.path.exists(gif), "GIF written to the Desktop")
        check(ed.dismiss_outcome(), "a click puts the editor back after the export")
        r = h.run(["identify", "-format", "%W %H\n", gif])
        frames = [f for f in r.stdout.split("\n") if f.strip()]
        check_eq(frames[0] if frames else "", "432 324", "GIF size")
        check_eq(len(frames), 20, "GIF frames for 2 s at 10 per second")
        check_eq(sorted(os.listdir(ed.desktop)), [name + ".gif"], "the Desktop holds the GIF and nothing else")

        # The open-file dialog (Wine's common dialog) loads a second clip.
        second = h.make_clip(os.path.join(media, "zweite \u00df.mp4"), 320, 240, 1, rate=10)
        ed.click("BSRCBRWS")
        check(paste_into_dialog("Open", windows_path(second).replace("/", "\\")), "the open-file dialog showed")
        ed.focus_back()
        check(ed.wait_for(lambda: ed.read_box("SRCHPATH", 2) == windows_path(second), 60),
              "the chosen clip is loaded (%s)" % ed.read_box("SRCHPATH", 2))
        cmd1, _ = commands(ed, windows_path(second), "scale=320:240", "00:00:01.000", 10, "zweite \u00df")
        check_eq(ed.read_box("CMDDDDD1"), cmd1, "frames command of the chosen clip")

        check_eq(ed.close(), 0, "closing through the window manager's protocol ends with code 0")
        out = ed.stdout()
        check_eq((out.count("Window closed...\n"), out.count("...window closed\n")), (1, 1), "close sequence once")
    finally:
        if ed.alive():
            print(ed.stdout())
        ed.cleanup()


main()
h.finish()
