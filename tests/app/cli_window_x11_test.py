"""The command line builds what the window shows: for each row of choices, the two command boxes of
the real window (the choices typed into its boxes, the route button clicked, Settings.txt where the
window has no box) and `vodirudez --export ... --print-commands` with the same choices as options
print the same two commands, byte for byte. The worked examples' choices are rows A and B, and
their commands keep the worked examples' form. The window runs and closes before the command line
runs, so both use the same temporary folder."""
import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import cli_harness as c  # noqa: E402
import editor_harness as h  # noqa: E402
from editor_harness import check, check_eq, finish  # noqa: E402


def make(path, size, rate, seconds):
    r = subprocess.run(["ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                        "testsrc2=size=%s:rate=%s:duration=%s" % (size, rate, seconds), "-c:v", "libx264",
                        "-preset", "ultrafast", "-pix_fmt", "yuv420p", path], stdout=subprocess.PIPE,
                       stderr=subprocess.STDOUT, text=True)
    assert r.returncode == 0, r.stdout
    return path


# name, clip (file, size, rate, seconds), Settings.txt of the window, what is done in the window
# (a box and its text, or a click), Settings.txt of the command line, its options.
ROWS = [
    ("A: the first worked example", ("beach.mp4", "1920x1080", "30", 9), "",
     [("TIMESTRT", "5"), ("TIMEENDD", "8.5")], "", ["--start", "5", "--end", "8.5"]),
    ("B: the second worked example", ("clip.mp4", "1280x720", "30000/1001", 3),
     "gif_color_change_treshold 0\ngif_OptimizeFrame 1\ngif_optimize_colors 1\n",
     [("TIMEENDD", "2"), ("CROPPOSX", "100"), ("CROPPOSY", "50"), ("CROPSIZW", "640"), ("CROPSIZH", "480"),
      ("SCALEEEW", "0"), ("SCALEEEH", "0"), ("FPSOUTTT", "15"), ("ANIMSPED", "150")],
     "gif_color_change_treshold 0\ngif_OptimizeFrame 1\ngif_optimize_colors 1\n",
     ["--end", "2", "--crop", "100,50,640,480", "--width", "0", "--height", "0", "--fps", "15", "--speed", "150"]),
    ("a route, a loop count and bounce", ("clip.mp4", "640x360", "25", 2), "output_loop 3\noutput_bounce 1\n",
     [("click", "OUTROUTE")] * 4, "",
     ["--route", "webp", "--loop", "3", "--bounce"]),
    ("the route from the output's extension, a duration", ("clip.mp4", "640x360", "25", 3), "",
     [("click", "OUTROUTE")] * 6 + [("TIMESTRT", "0.5"), ("TIMEDURA", "1.25")], "",
     ["--start", "0.5", "--duration", "1.25", "-o", "{desktop}clip.mp4"]),
    ("one size limit, the other from Settings.txt", ("clip.mp4", "640x360", "25", 2), "max_height 200\n",
     [("SCALEEEW", "320")], "max_height 200\n", ["--width", "320"]),
    ("a rate and a speed on the ffmpeg GIF route", ("clip.mp4", "640x360", "25", 2), "output_route gif_ffmpeg\n",
     [("FPSOUTTT", "12"), ("ANIMSPED", "75"), ("CROPSIZH", "300")], "output_route gif_ffmpeg\n",
     ["--fps", "12", "--speed", "75%", "--crop", "0,0,640,300"]),
]


def window_commands(row, clip_dir):
    name, (file, size, rate, seconds), settings, actions, _, _ = row
    ed = h.Editor(settings=settings + "size_estimate 0\n")
    try:
        clip = make(os.path.join(clip_dir, file), size, rate, seconds)
        check_eq(ed.drop(clip).returncode, 0, "%s: clip dropped" % name)
        check_eq(ed.read_box("SRCHPATH", 20), clip, "%s: the clip is loaded" % name)
        # Each action is seen to have landed before the next: a click by the route's command in the
        # second box, a typed box by its text read back once Enter has applied it.
        for what, text in actions:
            if what == "click":
                before = ed.read_box("CMDDDDD2")
                ed.click(text)
                check(ed.wait_for(lambda: ed.read_box("CMDDDDD2") != before, 10), "%s: a click on %s" % (name, text))
            else:
                ed.set_box(what, text)
                ed.key("Return")
                applied = ed.read_box(what)
                check(applied is not None, "%s: %s holds %r" % (name, what, applied))
        ed.click(ed.rest())
        boxes = ed.read_box("CMDDDDD1"), ed.read_box("CMDDDDD2")
    finally:
        code = ed.close()
        check_eq(code, 0, "%s: the window closes" % name)
    return ed, clip, boxes


def main():
    clip_dir = os.path.join(os.environ.get("TMPDIR", "/tmp"), "vz-cli-window-%d" % os.getpid())
    os.makedirs(clip_dir, exist_ok=True)
    try:
        for row in ROWS:
            name, (file, _, _, _), _, _, cli_settings, options = row
            ed, clip, boxes = window_commands(row, clip_dir)
            try:
                # The command line in the same program folder and home, with its own Settings.txt.
                with open(ed.prog + "Settings.txt", "w") as f:
                    f.write(cli_settings)
                p = c.Program(root=ed.root + "/cli")
                p.prog, p.home = ed.prog, ed.home
                p.env["HOME"] = ed.home
                words = [o.format(desktop=ed.desktop) for o in options]
                if "-o" not in words:  # into the folder under the clip's name, as the window does
                    words += ["-o", ed.desktop]
                r = p.run(["--export", clip, "--print-commands"] + words)
                check_eq(r.returncode, 0, "%s: --print-commands (%s)" % (name, r.stderr.strip()))
                printed = tuple(r.stdout.rstrip("\n").split("\n"))
                check_eq(printed, boxes, "%s: the same commands" % name)
                if name.startswith("A:"):
                    check_eq(boxes[0], 'ffmpeg  -ss 00:00:05.000  -i "%s"  -t 00:00:03.500  -filter:v scale=500:281  '
                             '-y "%stemp_frames/frame_%%04d.png"' % (clip, ed.prog), "A: the worked example's form")
                if name.startswith("B:"):
                    check(boxes[0].startswith('ffmpeg  -i "%s"  -t 00:00:02.000  -filter:v '
                                              'fps=15,crop=640:480:100:50,scale=640:480  -y ' % clip),
                          "B: the worked example's form (%r)" % boxes[0])
                    check(" -delay 1x22 " in boxes[1] and "  -layers OptimizeFrame  -layers OptimizeTransparency"
                          in boxes[1], "B: its delay and options (%r)" % boxes[1])
            finally:
                ed.cleanup()
    finally:
        subprocess.run(["rm", "-rf", clip_dir])
    finish()


if __name__ == "__main__":
    main()
