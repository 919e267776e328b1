#!/usr/bin/env python3
"""vodirudez.exe --export under Wine, with the Windows media tools beside it: the windowed
program writes to the standard streams it was given (here pipes), a wrong command line ends with
one line and exit status 2, --print-commands prints the commands of the quoted tools beside the
program, an export writes the GIF and exits 0, and a second one without --force refuses to replace
it (exit status 1). Also: vodirudez-cli.exe, its console twin, waited for by cmd in a batch file with
%ERRORLEVEL% its exit status; gifski's bounce and its command-line limit; a target another program
holds open, names counted in UTF-16 units and a path too long, each refused before step 1. Runs in
the Wine prefix its command line sets up (wine-prefix.sh)."""
import os
import re
import shutil
import subprocess
import sys
import tempfile

SOURCE = os.environ["VZ_SOURCE_DIR"]
BUILD = os.environ["VZ_BUILD_DIR"]
WINE = os.environ["WINE"]
HOLD = os.path.join(os.environ["VZ_TEST_TOOLS"], "vzhold_win32.exe")
sys.path.insert(0, os.path.join(SOURCE, "tests/app"))
import editor_harness as h  # noqa: E402
from editor_harness import check, check_eq, finish  # noqa: E402


def run(prog, args):
    return subprocess.run([WINE, prog + "vodirudez.exe"] + args, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                          stdin=subprocess.DEVNULL, text=True, errors="replace", timeout=300)


def windows_path(path):
    """A path of this machine as the Windows programs see it: drive Z: and backslashes."""
    return "Z:" + path.replace("/", "\\")


def gif_frames(data):
    """The frames of a GIF: its image descriptors, found by walking its blocks."""
    at = 13 + ((3 << ((data[10] & 7) + 1)) if data[10] & 0x80 else 0)
    frames = 0
    while at < len(data) and data[at] != 0x3B:
        if data[at] == 0x21:
            at += 2
        else:
            frames += 1
            flags = data[at + 9]
            at += 10 + ((3 << ((flags & 7) + 1)) if flags & 0x80 else 0) + 1
        while data[at]:
            at += data[at] + 1
        at += 1
    return frames


def main():
    root = tempfile.mkdtemp(prefix="vz-wine-cli-")
    try:
        prog = os.path.join(root, "prog") + "/"
        os.makedirs(prog)
        shutil.copy2(os.path.join(BUILD, "vodirudez.exe"), prog + "vodirudez.exe")
        shutil.copy2(os.path.join(BUILD, "vodirudez-cli.exe"), prog + "vodirudez-cli.exe")
        r = h.run(["bash", os.path.join(SOURCE, "scripts/fetch-windows-tools.sh"), prog])
        assert r.returncode == 0, r.stdout
        clip = h.make_clip(os.path.join(root, "clip.mp4"), 320, 240, 1, rate=10)
        win_clip, win_out = "Z:" + clip, "Z:" + root + "/out.gif"

        r = run(prog, ["--export", win_clip, "-o", win_out, "--bogus"])
        check_eq(r.returncode, 2, "a wrong option: exit status 2")
        check_eq(r.stderr.strip(), "vodirudez: --bogus is no option (vodirudez --help lists them)", "in one line")

        r = run(prog, ["--export", win_clip, "--width", "160", "--print-commands", "-o", win_out])
        check_eq(r.returncode, 0, "--print-commands (%s)" % r.stderr.strip())
        printed = r.stdout.strip().split("\n")
        win_prog = "Z:" + prog
        check(len(printed) == 2 and printed[0].startswith('"%sffmpeg.exe"  -i "%s"' % (win_prog, win_clip))
              and "scale=160:120" in printed[0], "the frames command (%r)" % printed)
        check(len(printed) == 2 and printed[1].startswith('"%smagick.exe"' % win_prog)
              and printed[1].endswith('"%s"' % win_out), "the GIF command (%r)" % printed)

        r = run(prog, ["--export", win_clip, "--width", "160", "-o", win_out])
        check_eq(r.returncode, 0, "the export (%s)" % r.stderr.strip()[-300:])
        check(("Saved " + win_out) in r.stderr, "says where it saved (%r)" % r.stderr[-300:])
        with open(root + "/out.gif", "rb") as f:
            check_eq(f.read(6), b"GIF89a", "a GIF")
        r = run(prog, ["--export", win_clip, "-o", win_out])
        check_eq(r.returncode, 1, "an existing output without --force")
        check("exists (--force replaces it)" in r.stderr, "says so (%r)" % r.stderr)

        # vodirudez-cli.exe, the console twin, in a batch file run by cmd: cmd waits for each
        # export (the file is there on the next line) and %ERRORLEVEL% is its exit status: 0 made,
        # 1 refused (the file exists, no --force), 2 a wrong command line.
        cli, out_cli = windows_path(prog + "vodirudez-cli.exe"), windows_path(root + "/cli.gif")
        export = '"%s" --export "%s" --width 80 -o "%s"' % (cli, windows_path(clip), out_cli)
        batch = ["@echo off", export, "echo EXIT=%ERRORLEVEL%", 'if exist "%s" (echo MADE) else (echo MISSING)' % out_cli,
                 export, "echo EXIT=%ERRORLEVEL%", export + " --bogus", "echo EXIT=%ERRORLEVEL%"]
        with open(root + "/exports.bat", "w", newline="") as f:
            f.write("\r\n".join(batch) + "\r\n")
        r = subprocess.run([WINE, "cmd", "/c", windows_path(root + "/exports.bat")], stdout=subprocess.PIPE,
                           stderr=subprocess.PIPE, stdin=subprocess.DEVNULL, text=True, errors="replace", timeout=300)
        lines = [l.strip() for l in r.stdout.splitlines() if l.strip()]
        check_eq([l for l in lines if l.startswith("EXIT=") or l in ("MADE", "MISSING")],
                 ["EXIT=0", "MADE", "EXIT=1", "EXIT=2"], "cmd waits for each export and gets its status (%r)" % lines)
        check(("Saved " + "Z:" + root + "/cli.gif") in r.stdout + r.stderr, "its lines reach the console's streams")
        check_eq(r.returncode, 2, "the batch file ends with the last status")

        # gifski.exe bounces: the 10 frames forwards, then backwards without the turning frames.
        bounce_out = "Z:" + root + "/bounce.gif"
        r = run(prog, ["--export", win_clip, "--width", "80", "--route", "gif_gifski", "--bounce", "-o", bounce_out])
        check_eq(r.returncode, 0, "a gifski export with bounce (%s)" % r.stderr.strip()[-300:])
        with open(root + "/bounce.gif", "rb") as f:
            check_eq(gif_frames(f.read()), 18, "the GIF has twice the 10 frames less two")

        # Each frame named on gifski's command line: 600 frames named twice are more than the
        # 32767 characters Windows takes, refused before step 1 with how many would fit.
        long_clip = h.make_clip(os.path.join(root, "long.mp4"), 32, 24, 60, rate=10)
        r = run(prog, ["--export", "Z:" + long_clip, "--route", "gif_gifski", "--bounce", "-o", bounce_out,
                       "--force"])
        check_eq(r.returncode, 1, "a stretch too long for gifski's command line")
        check("Step 2's command cannot be started: it names every frame, and with the 600 frames of this stretch "
              "it is too long: " in r.stderr and "more than the system takes (32766)" in r.stderr, "says why (%r)"
              % r.stderr[-400:])
        fit = re.search(r"; (\d+) frames fit \(a shorter stretch or a lower frame rate\)", r.stderr)
        check(fit is not None and 150 < int(fit.group(1)) < 300, "and how many frames fit (%r)" % r.stderr[-200:])
        frames = os.path.join(prog, "temp_frames")
        check(not os.path.isdir(frames) or not [n for n in os.listdir(frames) if n.startswith("frame_")],
              "no frame was written")
        # A target a viewer holds open cannot be replaced: refused before step 1, the file kept.
        with open(root + "/out.gif", "rb") as f:
            before = f.read()
        holder = subprocess.Popen([WINE, HOLD, win_out], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                  stderr=subprocess.DEVNULL, text=True)
        try:
            check_eq(holder.stdout.readline().strip(), "held", "a program holds the GIF open")
            r = run(prog, ["--export", win_clip, "-o", win_out, "--force"])
            check_eq(r.returncode, 1, "an export onto the held file")
            check((win_out + " is open in another program, which keeps it from being replaced (The file is in use by "
                   "another program): close it there, or choose another name") in r.stderr, "says why (%r)"
                  % r.stderr[-300:])
        finally:
            holder.stdin.close()
            holder.wait(60)
        with open(root + "/out.gif", "rb") as f:
            check(f.read() == before, "the held file is unchanged")
        check("step 1:" not in r.stderr, "nothing ran")

        # Names count in UTF-16 units as NTFS counts them: 256 "\u00e9" are too many, 200 are not
        # (under Wine the drive is a Linux file system of 255 bytes a name, so the rename fails
        # there: the new file is kept under a short name and the outcome says where).
        name = "\u00e9" * 252 + ".gif"
        r = run(prog, ["--export", win_clip, "-o", "Z:" + root + "/" + name])
        check_eq(r.returncode, 1, "a name of 256 characters")
        check("The file name is 256 characters long; the folder's file system takes names of at most 255 characters"
              in r.stderr, "is refused before step 1 in characters (%r)" % r.stderr[-300:])
        name = "\u00e9" * 196 + ".gif"
        r = run(prog, ["--export", win_clip, "--width", "80", "-o", "Z:" + root + "/" + name])
        check("The file name is" not in r.stderr, "a name of 200 characters is not refused (%r)" % r.stderr[-300:])
        kept = "Z:" + root + "/vodirudez-new-1.gif"
        check(os.path.exists(root + "/" + name) or ("the new file is kept as " + kept) in r.stderr,
              "it is written, or kept under a short name where the drive cannot hold the name (%r)" % r.stderr[-400:])
        if not os.path.exists(root + "/" + name):
            with open(root + "/vodirudez-new-1.gif", "rb") as f:
                check_eq(f.read(6), b"GIF89a", "the kept file is the GIF")

        # A path beyond the 259 characters of Windows programs: refused before step 1.
        deep = os.path.join(root, "d" * 120, "e" * 120)
        os.makedirs(deep)
        r = run(prog, ["--export", win_clip, "-o", "Z:" + deep + "/clip.gif"])
        check_eq(r.returncode, 1, "a path too long")
        check("The path is too long: " in r.stderr and "the tools open paths of at most 259: choose a shorter folder "
              "or name" in r.stderr, "says why (%r)" % r.stderr[-300:])
        check("step 1:" not in r.stderr, "nothing ran")

        if fit:
            # That many frames do fit: a stretch of them exports.
            seconds = "%.1f" % (int(fit.group(1)) / 10.0)
            r = run(prog, ["--export", "Z:" + long_clip, "--route", "gif_gifski", "--bounce", "--end", seconds,
                           "-o", bounce_out, "--force"])
            check_eq(r.returncode, 0, "the stretch of the frames that fit exports (%s)" % r.stderr.strip()[-300:])
    finally:
        shutil.rmtree(root, ignore_errors=True)
    finish()


if __name__ == "__main__":
    main()
