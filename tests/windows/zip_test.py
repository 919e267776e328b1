#!/usr/bin/env python3
"""The Windows zip as a Windows user gets it, under Wine: its contents (the program, every tool, font
and licence, README and Settings.txt), unpacked into "C:/Vidéo Tools/" for a user whose profile is
"josé". In the program as unpacked: a clip with a non-ASCII name dropped on the window shows its
still, both commands have the worked example's form, Play plays, a crop drag crops; names with "\\"
or ":" are refused before step 1; every route exports a file that ffprobe reads with the stretch's
frames and duration, and the first one's "Play result" plays it; the open-file dialog loads a clip;
Escape and closing the window during an export leave no tool running and no temporary file. Then the
command line: a non-ASCII path with backslashes loads, with "/" in the box and the right file name;
a per-user Settings.txt (with a byte-order mark) wins over the one beside the program, whose first
key is read too when it has a byte-order mark; without ffprobe.exe a drop names it on screen with
where the program looked. One prefix and one unpacked zip serve every case."""
import os
import shutil
import subprocess
import sys
import time
import zipfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import wine_editor as w  # noqa: E402
from wine_editor import h, windows_path  # noqa: E402
from editor_harness import check, check_eq  # noqa: E402

ZIP = os.environ["VZ_ZIP"]
TOOLS = ("ffprobe.exe", "ffmpeg.exe", "magick.exe", "gifski.exe")
LICENSES = ("FFmpeg-GPL-3.0.txt", "ImageMagick-License.txt", "gifski-AGPL-3.0.txt", "Roboto-Apache-2.0.txt",
            "Roboto-copyright.txt", "SourceCodePro-OFL-1.1.txt", "Vodirudez-MIT.txt")
FONTS = ("roboto-medium.ttf", "sourcecodepro-semibold.otf")
# Every route in the order of the route button, with the extension it writes.
ROUTES = (("gif_imagemagick", ".gif"), ("gif_ffmpeg", ".gif"), ("gif_gifski", ".gif"), ("gif_parallel", ".gif"),
          ("webp", ".webp"), ("apng", ".png"), ("mp4", ".mp4"), ("webm", ".webm"))
RATE, SECONDS = 10, 2  # the clip: 20 frames


def check_contents():
    with zipfile.ZipFile(ZIP) as z:
        names = {n for n in z.namelist() if not n.endswith("/")}
        expected = {"vodirudez/" + n for n in ("vodirudez.exe", "vodirudez-cli.exe", "Settings.txt", "README.txt")
                    + TOOLS}
        expected |= {"vodirudez/fonts/" + n for n in FONTS} | {"vodirudez/licenses/" + n for n in LICENSES}
        check_eq(sorted(names), sorted(expected), "the zip holds the program, every tool, font and licence")
        readme = z.read("vodirudez/README.txt").decode()
        for piece in TOOLS + ("Animated image (.gif)", "GIF, ffmpeg (.gif)", "GIF, gifski (.gif)", "GIF, fast (.gif)", "WebP (.webp)",
                              "APNG (.png)", "MP4 video (.mp4)", "WebM video (.webm)", "%APPDATA%\\vodirudez\\",
                              "%LOCALAPPDATA%\\vodirudez\\", "licenses\\", "vodirudez-cli.exe"):
            check(piece in readme, "README.txt names %s" % piece)
        check("\r\n" in readme and "\n" not in readme.replace("\r\n", ""), "README.txt has Windows line ends")
        ffmpeg = z.read("vodirudez/ffmpeg.exe")
        for lib in (b"--enable-libwebp", b"--enable-libx264", b"--enable-libvpx"):
            check(lib in ffmpeg, "ffmpeg.exe is built with %s" % lib.decode())
        # The window program is a windowed one, its twin a console one (the PE header's subsystem).
        for name, subsystem in (("vodirudez.exe", 2), ("vodirudez-cli.exe", 3)):
            pe = z.read("vodirudez/" + name)
            at = int.from_bytes(pe[0x3C:0x40], "little") + 24 + 68
            check_eq(int.from_bytes(pe[at:at + 2], "little"), subsystem, "%s's subsystem" % name)
        exe = z.read("vodirudez/vodirudez.exe")
        check(b"PerMonitorV2" in exe and b"<activeCodePage" in exe, "the exe's manifest: per-monitor DPI, UTF-8")
        check("FileVersion".encode("utf-16-le") in exe and "0.1".encode("utf-16-le") in exe,
              "the exe has version information")
        for n in LICENSES:
            check(len(z.read("vodirudez/licenses/" + n)) > 1000, "licence %s has its text" % n)


def lit(ed):
    """Samples inside the preview still's box (within its crop frame): (lit, all)."""
    sx, sy, sw, sh = ed.still_box()
    shot = ed.shot()
    samples = [ed.pixel(x, y, shot) for y in range(sy + 5, sy + sh - 4, 6) for x in range(sx + 5, sx + sw - 4, 6)]
    return sum(1 for p in samples if p != (0, 0, 0)), len(samples)


def lit_enough(ed):
    n, total = lit(ed)
    return total > 50 and n > 0.83 * total


def still_picture(ed):
    sx, sy, sw, sh = ed.still_box()
    w_, _, data = ed.shot()
    return bytes(b for y in range(sy + 4, sy + sh - 4, 4) for x in range(sx + 4, sx + sw - 4, 4)
                 for b in data[(y * w_ + x) * 3:(y * w_ + x) * 3 + 3])


def distinct_pictures(ed, count, seconds=30):
    seen = set()
    deadline = time.time() + h.patience(seconds)
    while len(seen) < count and time.time() < deadline:
        seen.add(still_picture(ed))
    return len(seen)


def stands_still(ed, seconds=10):
    last = still_picture(ed)
    deadline = time.time() + h.patience(seconds)
    while time.time() < deadline:
        time.sleep(0.3)
        now = still_picture(ed)
        if now == last:
            return True
        last = now
    return False


def outcome_line(ed):
    """The export's outcome line as the outcome screen shows it (None while none is shown)."""
    return next((n["text"] for n in (ed.layout() or (0, 0, []))[2] if n["id"] == "OUTCOMLN"), None)


def export(ed, seconds=180, on_outcome=None):
    """Exports and waits until the outcome is on screen and its line in standard output (written
    in one go at the end). Gives (standard output since the click, the outcome line shown)."""
    mark = len(ed.stdout())
    ed.click("BGEN2ALL")
    ok = ed.wait_for(lambda: outcome_line(ed) is not None and
                     any(s in ed.stdout()[mark:] for s in ("Saved ", "failed", "cancelled")), seconds)
    out = ed.stdout()[mark:]
    shown = outcome_line(ed) if ok else None
    if ok and on_outcome:
        on_outcome()
    ed.dismiss_outcome()
    return out, shown


def result_plays(ed, count=4, seconds=30):
    """"Play result" on the outcome screen: the pictures that show in the area below its buttons
    (other than the empty area) until `count` of them have been seen."""
    ed.wait_for(lambda: any(n["id"] == "BPLAYRES" for n in (ed.layout() or (0, 0, []))[2]), 30)
    x, y, bw, bh = (int(v) for v in ed.box("RESULTPV"))

    def area():
        w_, _, data = ed.shot()
        return bytes(b for py in range(y, y + bh, 4) for px in range(x, x + bw, 4)
                     for b in data[(py * w_ + px) * 3:(py * w_ + px) * 3 + 3])

    empty = area()
    ed.click("BPLAYRES")
    seen = set()
    deadline = time.time() + h.patience(seconds)
    while len(seen) < count and time.time() < deadline:
        picture = area()
        if picture != empty:
            seen.add(picture)
    return len(seen)


def tools_running():
    return [t for t in TOOLS if w.windows_processes(t)]


def tool_pids():
    return [pid for t in TOOLS for pid in w.windows_processes(t)]


def part_files(folder):
    return [n for n in os.listdir(folder) if n.startswith(".vodirudez-part-")]


def paste_into_dialog(title, text):
    """Answers Wine's open-file dialog titled `title`: the text goes into its focused file name
    field through the clipboard (typing non-ASCII text with xdotool loses characters)."""
    r = h.run(["timeout", str(int(h.patience(60))), "xdotool", "search", "--sync", "--onlyvisible", "--name",
               "^%s$" % title])
    ids = r.stdout.split()
    if not ids:
        return False
    xclip = subprocess.Popen(["xclip", "-i", "-selection", "clipboard"], stdin=subprocess.PIPE)
    xclip.communicate(text.encode())
    deadline = time.time() + h.patience(20)
    while time.time() < deadline and h.clipboard_bytes() != text.encode():
        time.sleep(0.05)
    h.run(["xdotool", "windowfocus", "--sync", ids[0]])
    time.sleep(0.5)  # Wine's dialog takes keys only once its own focus handling has run
    h.run(["xdotool", "key", "--delay", "50", "ctrl+a", "ctrl+v"])
    time.sleep(0.5)
    h.run(["xdotool", "key", "Return"])
    return True


def wait_export_tool(ed, seconds=60):
    """Waits until the export's step 1 runs (its ffmpeg.exe is there and the status screen shows)."""
    return ed.wait_for(lambda: w.windows_processes("ffmpeg.exe") and ed.pixel(*ed.panel_spot()) != (0x2d, 0x2d, 0x2d),
                       seconds)


def editor_session(prog, media, figures):
    ed = w.WineEditor(prog + "vodirudez.exe")
    figures["startup"] = [ed.startup_seconds]
    try:
        check_eq(ed.read_box("OUTPPATH"), ed.win_desktop, "output folder is the Windows Desktop")
        clip = h.make_clip(os.path.join(media, "clip \u00e4 \u00f6.mp4"), 320, 240, SECONDS, rate=RATE)
        win_clip = windows_path(clip)
        check(win_clip.startswith("C:/Vid\u00e9o Tools/"), "the clip is on drive C: (%s)" % win_clip)
        check_eq(ed.drop(clip).returncode, 0, "drop sent")
        check(ed.wait_for(lambda: lit_enough(ed), 60), "the dropped clip's still shows (%d of %d samples lit)" % lit(ed))
        sx, sy, sw, sh = ed.still_box()
        check(abs(sw * 3 - sh * 4) <= 8, "the still has the clip's shape (%d x %d)" % (sw, sh))
        check_eq(ed.read_box("SRCHPATH"), win_clip, "source path box, with \"/\"")
        name = "clip \u00e4 \u00f6"
        check_eq(ed.read_box("OUTPNAME"), name, "file name from the clip")
        frames = ed.win_prog + "temp_frames/"
        check_eq(ed.read_box("CMDDDDD1"), '"%sffmpeg.exe"  -i "%s"  -t 00:00:02.000  -filter:v scale=320:240  -y '
                 '"%sframe_%%04d.png"' % (ed.win_prog, win_clip, frames), "frames command, tools beside the program")
        check_eq(ed.read_box("CMDDDDD2"), '"%smagick.exe"  -delay 1x10  "%sframe_*.png"  -fuzz 2%%  -layers '
                 'OptimizeTransparency  +fuzz  "%s%s.gif"' % (ed.win_prog, frames, ed.win_desktop, name), "GIF command")

        ed.click("BPLAYSTR")
        check(distinct_pictures(ed, 3) >= 3, "Play plays")
        ed.click("BPLAYSTR")
        check(stands_still(ed), "and stops")

        tx, ty, tw, th = ed.still_box()
        cx, cy = tx + tw // 2, ty + th // 2
        ed.drag((cx + 40, cy + 30), (cx, cy + 30))
        cut = int(40 / (tw / 320.0))
        check_eq((ed.read_box("CROPSIZW"), ed.read_box("CROPOFFR")), (str(320 - cut), str(cut)),
                 "a crop drag moves the right edge")
        check("crop=%d:240:0:0" % (320 - cut) in (ed.read_box("CMDDDDD1") or ""), "and the frames command crops")
        ed.set_box("CROPOFFR", "0")
        check(ed.wait_for(lambda: "crop=" not in (ed.read_box("CMDDDDD1") or ""), 10), "the crop is undone")

        # Names Windows cannot hold are refused before anything runs.
        for bad, shown in (("a\\b", '"\\"'), ("a:b", '":"')):
            ed.set_box("OUTPNAME", bad)
            mark = len(ed.stdout())
            ed.click("BGEN2ALL")
            check(ed.wait_for(lambda: "A file name cannot hold %s" % shown in ed.stdout()[mark:], 10),
                  "the name %r is refused with a line saying which (%r)" % (bad, ed.stdout()[mark:][-200:]))
            check("Export step" not in ed.stdout()[mark:] and not os.path.exists(ed.prog + "temp_frames"),
                  "and step 1 does not run")

        # Every route, each under a name of its own.
        for i, (key, extension) in enumerate(ROUTES):
            if i > 0:
                ed.click("OUTROUTE")
            out_name = "r%d %s" % (i, key)
            ed.set_box("OUTPNAME", out_name)
            check(ed.wait_for(lambda: ed.node("OUTPEXTN")["text"].startswith(extension), 10),
                  "route %s writes %s (%r)" % (key, extension, ed.node("OUTPEXTN")["text"]))
            # The size estimate runs with the Windows tools too: the MP4 clip's packets from its own
            # index, every tool on one thread, the MP4 route's two samples in one ffmpeg.exe.
            check(ed.wait_for(lambda: "\u2248 " in ed.node("FINLSIZE")["text"], 90),
                  "%s: the size estimate is shown (%r)" % (key, ed.node("FINLSIZE")["text"]))
            played = []
            out, shown = export(ed, on_outcome=(lambda: played.append(result_plays(ed))) if i == 0 else None)
            if i == 0:
                check(played and played[0] >= 4, "%s: Play result plays the written file (%r pictures)" % (key, played))
            target = ed.desktop + out_name + extension
            saved = "Saved %s%s%s (" % (ed.win_desktop, out_name, extension)
            was_saved = saved in out and (shown or "").startswith(saved)
            check(was_saved, "%s: saved" % key if was_saved else "%s: saved (on screen %r; the Desktop holds %r; "
                  "standard output: %r)" % (key, shown, sorted(os.listdir(ed.desktop)), out[-1500:]))
            n, seconds, width, height = w.probe(target) if os.path.exists(target) else (0, 0.0, None, None)
            size = os.path.getsize(target) if os.path.exists(target) else 0
            figures.setdefault("routes", []).append((key, n, seconds, size))
            check_eq(n, RATE * SECONDS, "%s: frames that ffprobe reads" % key)
            check(abs(seconds - SECONDS) < 0.11, "%s: lasts %s s (%.3f)" % (key, SECONDS, seconds))
            if width is not None:
                check_eq((width, height), (320, 240), "%s: size" % key)
        check_eq(part_files(ed.desktop), [], "no temporary output is left on the Desktop")

        # The open-file dialog (Wine's common dialog) loads a clip long enough to cancel.
        long_clip = h.make_clip(os.path.join(media, "lang \u00fc.mp4"), 1280, 720, 8)
        ed.click("BSRCBRWS")
        check(paste_into_dialog("Open", windows_path(long_clip).replace("/", "\\")), "the open-file dialog showed")
        ed.focus_back()
        check(ed.wait_for(lambda: ed.read_box("SRCHPATH", 2) == windows_path(long_clip), 60),
              "the chosen clip is loaded (%s)" % ed.read_box("SRCHPATH", 2))
        ed.click("OUTROUTE")  # back to the first route
        check(ed.wait_for(lambda: ed.node("OUTPEXTN")["text"].startswith(".gif"), 10), "the ImageMagick route again")
        check(ed.wait_for(lambda: not tools_running(), 60), "no tool runs before the export")

        mark = len(ed.stdout())
        ed.click("BGEN2ALL")
        check(wait_export_tool(ed), "the export runs ffmpeg.exe")
        # The size estimate waits while an export runs: what runs now is the export's.
        export_tools = set(tool_pids())
        ed.key("Escape")
        check(ed.wait_for(lambda: "cancelled" in ed.stdout()[mark:], 30), "Escape cancels the export")
        # Afterwards the size estimate may go on with tools of its own.
        ed.wait_for(lambda: not export_tools & set(tool_pids()), 10)
        check_eq(sorted(export_tools & set(tool_pids())), [], "Escape leaves none of the export's tools running")
        check_eq(part_files(ed.desktop), [], "nor a temporary file")
        ed.dismiss_outcome()

        ed.click("BGEN2ALL")
        check(wait_export_tool(ed), "a second export runs ffmpeg.exe")
        check_eq(ed.close(), 0, "closing the window during the export ends the program with code 0")
        ed.wait_for(lambda: not tools_running(), 10)
        check_eq(tools_running(), [], "no tool outlives the program")
        check_eq(part_files(ed.desktop), [], "and no temporary file")
    finally:
        if ed.alive():
            print(ed.stdout())
        ed.cleanup()
    return clip


def paste_into_box(ed, where, text):
    """Replaces a text input's text through the clipboard (the text may hold non-ASCII letters)."""
    xclip = subprocess.Popen(["xclip", "-i", "-selection", "clipboard"], stdin=subprocess.PIPE)
    xclip.communicate(text.encode())
    ed.wait_for(lambda: h.clipboard_bytes() == text.encode(), 20)
    ed.click(where)
    ed.key("ctrl+a", "ctrl+v")


def wine_run(args, overrides):
    e = dict(os.environ)
    e["WINEDLLOVERRIDES"] = overrides
    return subprocess.run([w.WINE] + args, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL,
                          env=e, timeout=120)


def command_line_and_settings(prog, clip, figures):
    bom = "\ufeff"
    beside = prog + "Settings.txt"
    shipped = open(beside, "rb").read()
    user = w.user_folder("AppData/Roaming/vodirudez")
    os.makedirs(user, exist_ok=True)
    # The choices the sessions before remembered would go over Settings.txt's values.
    remembered = w.user_folder("AppData/Local/vodirudez/last-choices.txt")
    check(os.path.isfile(remembered), "the sessions before left their choices in %LOCALAPPDATA%\\vodirudez")
    os.remove(remembered)
    try:
        with open(beside, "w", encoding="utf-8", newline="") as f:
            f.write(bom + "max_width 200\r\nmax_height 150\r\n")
        with open(os.path.join(user, "Settings.txt"), "w", encoding="utf-8", newline="") as f:
            f.write(bom + "max_width 240\r\nmax_height 180\r\n")
        # "Open with" and a drop onto the exe give the path as Windows writes it.
        backslashed = windows_path(clip).replace("/", "\\")
        ed = w.WineEditor(prog + "vodirudez.exe", args=[backslashed])
        figures["startup"].append(ed.startup_seconds)
        try:
            check(ed.wait_for(lambda: ed.read_box("SRCHPATH", 2) == windows_path(clip), 60),
                  "a non-ASCII path with backslashes on the command line loads, shown with \"/\" (%r)"
                  % ed.read_box("SRCHPATH", 2))
            check_eq(ed.read_box("OUTPNAME"), "clip \u00e4 \u00f6", "and gives the right file name")
            check_eq((ed.read_box("SCALEEEW"), ed.read_box("SCALEEEH")), ("240", "180"),
                     "the per-user Settings.txt wins, its first key read after the byte-order mark")
            check_eq(ed.close(), 0, "closes normally")
        finally:
            ed.cleanup()
        os.remove(os.path.join(user, "Settings.txt"))
        os.remove(remembered)  # that session's size limit came from the per-user Settings.txt
        # This run also lacks ffprobe.exe: a drop then says on screen which tool is missing and where
        # the program looked (standard output is not seen on Windows).
        os.rename(prog + "ffprobe.exe", prog + "ffprobe.exe.away")
        ed = w.WineEditor(prog + "vodirudez.exe")
        figures["startup"].append(ed.startup_seconds)
        try:
            check_eq((ed.read_box("SCALEEEW"), ed.read_box("SCALEEEH")), ("200", "150"),
                     "without one, the Settings.txt beside the program is read, byte-order mark and all")
            check_eq(ed.drop(clip).returncode, 0, "drop sent")
            missing = "ffprobe.exe was not found beside vodirudez.exe or on PATH"
            check(ed.wait_for(lambda: any(n["id"] == "NOTICELN" and n["text"] == missing for n in ed.layout()[2]), 30),
                  "a drop without ffprobe.exe says so on screen: %r" % missing)
            ed.set_box("OUTLOOPN", "5")  # remembered for the next start
            ed.click(ed.rest())
            check_eq(ed.close(), 0, "closes normally")
        finally:
            ed.cleanup()
            os.rename(prog + "ffprobe.exe.away", prog + "ffprobe.exe")
        with open(remembered, encoding="utf-8") as f:
            check("\noutput_loop 5\n" in f.read(), "the plays chosen on screen are remembered")
        # This run lacks the Visual C++ runtime that gifski.exe needs (Wine's own is turned off,
        # as on a Windows without the runtime): the gifski route says so and refuses before step 1,
        # and gifski.exe run anyway from an edited box 2 fails with the loader's status in words.
        overrides = os.environ.get("WINEDLLOVERRIDES", "") + ";vcruntime140=d"
        no_runtime = wine_run([prog + "gifski.exe", "--version"], overrides)
        check(no_runtime.returncode != 0 and b"gifski 1." not in no_runtime.stdout,
              "without the runtime gifski.exe cannot start (%r)" % no_runtime.stdout[-200:])
        ed = w.WineEditor(prog + "vodirudez.exe", env={"WINEDLLOVERRIDES": overrides})
        try:
            check_eq(ed.read_box("OUTLOOPN"), "5", "and back at the next start")
            mark = len(ed.stdout())
            check_eq(ed.drop(clip).returncode, 0, "drop sent")
            ed.wait_loaded(mark)
            for _ in range(len(ROUTES)):
                if "gifski.exe" in (ed.read_box("CMDDDDD2") or ""):
                    break
                before = ed.read_box("CMDDDDD2")
                ed.click("OUTROUTE")
                ed.wait_for(lambda: ed.read_box("CMDDDDD2") != before, 10)
            gifski_command = ed.read_box("CMDDDDD2") or ""
            check("gifski.exe" in gifski_command, "the gifski route is chosen")
            check_eq(ed.node("OUTPTYLB")["text"], "File type: gifski is missing", "the route says gifski is missing")
            mark = len(ed.stdout())
            ed.click("BGEN2ALL")
            refused = "gifski needs VCRUNTIME140.dll, which this computer does not have: install Microsoft's " \
                      "Visual C++ runtime, or choose another File type"
            check(ed.wait_for(lambda: any(n["id"] == "NOTICELN" and n["text"] == refused for n in ed.layout()[2]), 30),
                  "the export is refused on screen with why: %r (%r)" % (refused, ed.stdout()[mark:][-300:]))
            check("Export step" not in ed.stdout()[mark:], "and step 1 does not run")
            paste_into_box(ed, "CMDDDDD2", gifski_command + " ")
            check(ed.wait_for(lambda: ed.read_box("CMDDDDD2") == gifski_command + " ", 10), "box 2 edited")
            ed.click("BGEN2ALL")
            said = "Step 2: Frames to gif failed: gifski could not start: a DLL it needs is missing " \
                   "(STATUS_DLL_NOT_FOUND, 0xC0000135)"
            check(ed.wait_for(lambda: any(n["id"] == "OUTCOMLN" and n["text"] == said for n in ed.layout()[2]), 120),
                  "the outcome on screen says why gifski.exe did not start: %r (%r)"
                  % (said, [n["text"] for n in ed.layout()[2] if n["id"] == "OUTCOMLN"]))
            ed.dismiss_outcome()
            check_eq(ed.close(), 0, "closes normally")
        finally:
            ed.cleanup()
    finally:
        with open(beside, "wb") as f:
            f.write(shipped)


def main():
    check_contents()
    base = os.path.join(w.PREFIX, "drive_c", "Vid\u00e9o Tools")
    os.makedirs(base)
    with zipfile.ZipFile(ZIP) as z:
        z.extractall(base)
    prog = os.path.join(base, "vodirudez") + "/"
    media = os.path.join(base, "media \u00e4")
    os.makedirs(media)
    check_eq(w.prefix_user(), "jos\u00e9", "the user profile's name")
    figures = {}
    clip = editor_session(prog, media, figures)
    command_line_and_settings(prog, clip, figures)
    print("start-up under Wine until the editor is drawn: %s s (the first in a fresh prefix)"
          % ", ".join("%.2f" % s for s in figures.get("startup", [])))
    for key, n, seconds, size in figures.get("routes", []):
        print("route %-16s frames %3d  duration %.3f s  size %d bytes" % (key, n, seconds, size))
    shutil.rmtree(base, ignore_errors=True)


main()
h.finish()
