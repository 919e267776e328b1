"""Clips with hostile file names, dropped on the real window and exported with "1+2: Create gif".

Each name holds characters that a shell, ffmpeg or ImageMagick could take as syntax. The GIF must
be written for exactly that clip (its own size, frame count and name), and nothing else may be
created, changed or deleted anywhere in the test's folders: several names would create a file
named pwned* in the program's working folder if any piece of a command line were run by a shell.
"""
import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import editor_harness as h
NO_ESTIMATE = "size_estimate 0\n"  # the size estimate's tools and files would mix with those this test accounts for
from editor_harness import check, check_eq

SHELLY = ('a b "c" \'d\' $HOME ${PATH} $(touch pwned1) `touch pwned2` ; touch pwned3 ; '
          '& touch pwned4 & | touch pwned5 | * ? ü ñ ж 日本')
# (file name, clip width, height, frames at 10 per second)
NAMES = [
    (SHELLY + ".mp4", 40, 30, 4),
    ("-leading dash -y --help.mp4", 36, 20, 3),
    ("é" * 125 + "z.mp4", 30, 40, 5),          # 255 bytes, the longest name a folder entry takes
    # ImageMagick and ffmpeg pattern characters, and escapes of file URIs
    ("100%d %s %04d %20 %41 [1] {a,b} ~x @y.mp4", 44, 28, 2),
    ("back\\slash \\\" + plus  .mp4", 24, 24, 2),  # backslashes, a plus and two spaces
]


def snapshot(top):
    """Every path under `top` with its size and modification time."""
    seen = {}
    for folder, dirs, files in os.walk(top):
        for name in dirs + files:
            p = os.path.join(folder, name)
            st = os.lstat(p)
            # A folder's own time changes with its entries, which are compared one by one.
            seen[os.path.relpath(p, top)] = (st.st_size, st.st_mtime_ns) if name in files else "folder"
    return seen


def gif_frames(path):
    """Canvas size of every frame; the file goes in on standard input, since ImageMagick reads
    wildcards and brackets in file names as its own syntax."""
    with open(path, "rb") as f:
        r = subprocess.run(["identify", "-format", "%W %H\n", "gif:-"], stdin=f, stdout=subprocess.PIPE,
                           stderr=subprocess.STDOUT, text=True)
    return [line for line in r.stdout.splitlines() if line.strip()]


def tool_wrappers(top):
    """A folder of stand-ins for ffprobe, ffmpeg and ImageMagick that write their argument vector to
    a log and then run the real tool with it unchanged, so the test sees exactly what was started."""
    folder = os.path.join(top, "wrapped-tools")
    os.makedirs(folder)
    log = os.path.join(top, "runs.log")
    for name in ("ffprobe", "ffmpeg", "convert", "magick"):
        real = shutil.which(name)
        if not real:
            continue
        with open(os.path.join(folder, name), "w") as f:
            f.write('#!/bin/sh\nprintf "%%s\\001" "%s" "$@" >> "%s"\nprintf "\\n" >> "%s"\nexec "%s" "$@"\n'
                    % (name, log, log, real))
        os.chmod(os.path.join(folder, name), 0o755)
    return folder, log


def runs_since(log, mark):
    """The argument vectors logged from byte `mark` on, and the new end of the log."""
    if not os.path.exists(log):
        return [], mark
    with open(log, "rb") as f:
        data = f.read()
    runs = [[a.decode("utf-8", "replace") for a in line.split(b"\x01")[:-1]]
            for line in data[mark:].split(b"\n") if line]
    return runs, len(data)


def main():
    top = tempfile.mkdtemp(prefix="vz-names-")
    wrapped, log = tool_wrappers(top)
    saved_path = os.environ["PATH"]
    os.environ["PATH"] = wrapped + os.pathsep + saved_path
    try:
        ed = h.Editor(settings=NO_ESTIMATE)
    finally:
        os.environ["PATH"] = saved_path
    log_mark = 0
    try:
        clips = os.path.join(ed.root, "clips $(touch pwned6) ü;`x`")
        os.makedirs(clips)
        for name, w, hgt, n in NAMES:
            assert len(name.encode()) <= 255, name
            h.make_clip(os.path.join(clips, name), w, hgt, n / 10.0, rate=10)
        check_eq(len(("é" * 125 + "z.mp4").encode()), 255, "the long name is 255 bytes")

        for name, w, hgt, n in NAMES:
            clip = os.path.join(clips, name)
            stem = name[:-4]
            gif = ed.desktop + stem + ".gif"
            short = (stem[:40] + "...") if len(stem) > 40 else stem
            before = snapshot(ed.root)
            out_before = len(ed.stdout())

            r = ed.drop(clip)
            check_eq(r.returncode, 0, "%s: drop accepted" % short)
            ed.within(lambda: "Failed" in ed.stdout()[out_before:], 1)
            check("Failed to load" not in ed.stdout()[out_before:], "%s: loaded" % short)
            # Long names wrap in their boxes and move the lower half of the screen: the button is
            # wherever the last layout put it.
            ed.move(*ed.at("Arrow keys loop"))
            ed.click("BGEN2ALL")
            ok = ed.wait_for(lambda: "Saved " in ed.stdout()[out_before:] or
                             "Export step" in ed.stdout()[out_before:], 40)
            out = ed.stdout()[out_before:]
            ed.dismiss_outcome()
            check(ok and ("Saved %s (" % gif) in out, "%s: the export says it saved exactly %s" % (short, gif))
            check(os.path.isfile(gif), "%s: the GIF is there under the clip's name" % short)
            frames = gif_frames(gif) if os.path.isfile(gif) else []
            check_eq(frames[:1], ["%d %d" % (w, hgt)], "%s: GIF has the clip's size" % short)
            check_eq(len(frames), n, "%s: GIF has the clip's frames" % short)

            # Exactly the three tools ran, each with the clip, the still, the frames or the GIF as
            # one whole argument.
            runs, log_mark = runs_since(log, log_mark)
            tools = sorted(set(r[0] for r in runs))
            check(tools and set(tools) <= {"ffprobe", "ffmpeg", "convert", "magick"}, "%s: only the tools ran: %s" % (short, tools))
            inputs = [r[r.index("-i") + 1] for r in runs if "-i" in r[:-1]]
            check(inputs and all(i == clip for i in inputs),
                  "%s: every probe, still and frames run read exactly the clip (%d runs)" % (short, len(inputs)))
            # ImageMagick writes a temporary file of a plain name beside the GIF, which the
            # program then renames to the clip's name.
            gif_runs = [r for r in runs if r[0] in ("convert", "magick")]
            written = [r[-1] for r in gif_runs]
            check(len(written) == 1 and os.path.dirname(written[0]) == os.path.dirname(gif) and
                  os.path.basename(written[0]).startswith(".vodirudez-part-") and written[0].endswith(".gif") and
                  not any(ch in os.path.basename(written[0]) for ch in "%[]{}~@*? "),
                  "%s: ImageMagick wrote a plainly named temporary file beside the GIF: %r" % (short, written))
            check(not written or not os.path.exists(written[0]), "%s: the temporary file is gone" % short)
            frames_runs = [r for r in runs if r[0] == "ffmpeg" and r[-1].endswith("frame_%04d.png")]
            check_eq([r[-1] for r in frames_runs], [ed.prog + "temp_frames/frame_%04d.png"],
                     "%s: the frames went to the program's frames folder" % short)

            after = snapshot(ed.root)
            made = sorted(set(after) - set(before))
            gone = sorted(set(before) - set(after))
            changed = sorted(p for p in set(before) & set(after) if before[p] != after[p])
            allowed = lambda p: (p == os.path.relpath(gif, ed.root) or p == "stdout.txt" or
                                 p == "prog/temp_thumbnail.bmp" or p == "prog/temp_frames" or
                                 p == "prog/temp_output_folders.txt" or
                                 p.startswith("prog/temp_frames/frame_"))
            check_eq([p for p in made if not allowed(p)], [], "%s: nothing else was created" % short)
            check_eq([p for p in gone if not p.startswith("prog/temp_frames/frame_")], [],
                     "%s: nothing else was deleted" % short)
            check_eq([p for p in changed if not allowed(p)], [], "%s: nothing else was changed" % short)
            check(ed.alive(), "%s: the program is still running" % short)

        check_eq(sorted(p for p in os.listdir(ed.root) if p.startswith("pwned")), [], "no command ran through a shell")
        check_eq(ed.close(), 0, "the program closes normally")
        out = ed.stdout()
        check("ERROR: AddressSanitizer" not in out and "runtime error" not in out, "no sanitizer report")
    finally:
        if h.failures:
            print(ed.stdout()[-4000:])
        ed.cleanup()
        shutil.rmtree(top, ignore_errors=True)


main()
h.finish()
