#!/usr/bin/env python3
"""vodirudez.exe --export under Wine, with the Windows media tools beside it: the windowed
program writes to the standard streams it was given (here pipes), a wrong command line ends with
one line and exit status 2, --print-commands prints the commands of the quoted tools beside the
program, an export writes the GIF and exits 0, and a second one without --force refuses to replace
it (exit status 1). Runs in the Wine prefix its command line sets up (wine-prefix.sh)."""
import os
import shutil
import subprocess
import sys
import tempfile

SOURCE = os.environ["VZ_SOURCE_DIR"]
BUILD = os.environ["VZ_BUILD_DIR"]
WINE = os.environ["WINE"]
sys.path.insert(0, os.path.join(SOURCE, "tests/app"))
import editor_harness as h  # noqa: E402
from editor_harness import check, check_eq, finish  # noqa: E402


def run(prog, args):
    return subprocess.run([WINE, prog + "vodirudez.exe"] + args, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                          stdin=subprocess.DEVNULL, text=True, errors="replace", timeout=300)


def main():
    root = tempfile.mkdtemp(prefix="vz-wine-cli-")
    try:
        prog = os.path.join(root, "prog") + "/"
        os.makedirs(prog)
        shutil.copy2(os.path.join(BUILD, "vodirudez.exe"), prog + "vodirudez.exe")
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
    finally:
        shutil.rmtree(root, ignore_errors=True)
    finish()


if __name__ == "__main__":
    main()
