"""What the outcome screen says, against what was written, in the real window. On a search path
without xdg-open (every other program there as it is): "2: Frames to gif" from a hand-edited box 2
with no video loaded runs that command and names what it made, and "Open folder" then says on
screen which program is missing. Step 2's bar (found by its id in the layout file) fills as
ImageMagick's GIF grows, not only at the end. Then every route the program lists (--help), with
bounce and a size limit that gives an odd height: the outcome line's frames and size are the
written file's as ImageMagick or ffprobe read it, twice the stretch's frames less the two turning
ones, and an MP4's size is even."""
import os
import re
import shutil
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import editor_harness as h
from editor_harness import check, check_eq

BAR_FILL = (0xcc, 0xcc, 0xcc)
made_folders = []


def path_without(program):
    """The search path with `program` taken out: each folder that holds it is replaced by a folder
    of links to everything else in it."""
    folders = []
    for d in os.environ.get("PATH", "").split(":"):
        if d and os.path.exists(os.path.join(d, program)):
            copy = tempfile.mkdtemp(prefix="vz-path-")
            made_folders.append(copy)
            for name in os.listdir(d):
                if name != program:
                    os.symlink(os.path.join(d, name), os.path.join(copy, name))
            d = copy
        folders.append(d)
    return ":".join(folders)


def routes():
    """The routes' names as the program's --help lists them ("--route NAME ...: a, b or c")."""
    text = h.run([os.path.join(h.BUILD, "vodirudez"), "--help"]).stdout
    line = next(l for l in text.split("\n") if l.strip().startswith("--route"))
    return re.findall(r"[a-z0-9_]+", line.split(":", 1)[1].replace(" or ", ", "))


def file_facts(path):
    """(frames, width, height) of a written file as the tools read it: ImageMagick for a GIF or
    WebP (every frame's canvas), ffprobe's decoded frames for anything else."""
    if path.endswith((".gif", ".webp")):
        sizes = h.run(["identify", "-format", "%W %H\n", path]).stdout.split()
        return len(sizes) // 2, int(sizes[0]), int(sizes[1])
    out = h.run(["ffprobe", "-v", "error", "-count_frames", "-select_streams", "v:0", "-show_entries",
                 "stream=nb_read_frames,width,height", "-of", "csv=p=0", path]).stdout.strip().split(",")
    return int(out[2]), int(out[0]), int(out[1])


def outcome_of(ed, mark):
    """After an export: what it printed, and the outcome's result line once it names frames."""
    ok = ed.wait_for(lambda: any(s in ed.stdout()[mark:] for s in ("Saved ", "failed", "cancelled")), 90)
    ed.wait_for(lambda: any(n["id"] == "RESULTLN" and " frames, " in n["text"]
                            for n in (ed.layout() or (0, 0, []))[2]), 30)
    result = [n["text"] for n in ed.layout()[2] if n["id"] == "RESULTLN"]
    return (ed.stdout()[mark:] if ok else ""), (result[0] if result else "")


def screen_text(ed, name):
    texts = [n["text"] for n in (ed.layout() or (0, 0, []))[2] if n["id"] == name]
    return texts[0] if texts else None


def main():
    env = {"PATH": h.BUILD + ":" + path_without("xdg-open")}  # gifski where the build put it
    ed = h.Editor(settings="size_estimate 0\nmax_width 250\n", env=env)
    try:
        # Step 2 alone: no video, box 2 typed by hand to read frames made elsewhere.
        frames = os.path.join(ed.root, "frames made before")
        os.makedirs(frames)
        h.run(["ffmpeg", "-v", "error", "-f", "lavfi", "-i", "testsrc=size=160x120:rate=10:duration=2",
               os.path.join(frames, "frame_%04d.png")])
        alone = ed.desktop + "alone.gif"
        program = (ed.read_box("CMDDDDD2") or "convert").split()[0]
        ed.set_box("CMDDDDD2", '%s -delay 1x10 "%s/frame_*.png" "%s"' % (program, frames, alone))
        mark = len(ed.stdout())
        ed.click("BGEN2GIF")
        out, result = outcome_of(ed, mark)
        check(("Saved %s (" % alone) in out, "step 2 alone runs box 2 without a video (%r)" % out[-300:])
        # The outcome's lines reach the layout file one at a time: the result line may be there first.
        check(ed.wait_for(lambda: (screen_text(ed, "OUTCOMLN") or "").startswith("Saved %s (" % alone), 10),
              "and says on screen what it made (%r)" % screen_text(ed, "OUTCOMLN"))
        if os.path.exists(alone):
            check_eq(result, "%d frames, %d x %d, plays at 10 fps" % file_facts(alone),
                     "step 2 alone: the result line is the file's")

        ed.click("BOPENDIR")
        missing = "\"Open folder\" needs xdg-open (package xdg-utils): it is not installed"
        check(ed.wait_for(lambda: screen_text(ed, "NOTICELN") == missing, 10),
              "Open folder without xdg-open names it on screen (%r)" % screen_text(ed, "NOTICELN"))
        ed.dismiss_outcome()

        clip = h.make_clip(os.path.join(ed.root, "clip.mp4"), 320, 180, 2)
        check_eq(ed.drop(clip).returncode, 0, "clip dropped")
        check_eq(ed.read_box("SRCHPATH", 20), clip, "the clip is loaded")

        # Step 2's bar while ImageMagick writes 50 frames: its fill as drawn, sampled until the
        # outcome shows.
        mark = len(ed.stdout())
        ed.click("BGEN2ALL")
        fills = []
        deadline = time.time() + h.patience(60)
        while time.time() < deadline and "Saved " not in ed.stdout()[mark:]:
            nodes = (ed.layout() or (0, 0, []))[2]
            bar = [n for n in nodes if n["id"] == "STEP2BAR"]
            if not bar or any(n["id"] == "BPLAYRES" for n in nodes):
                continue
            x, y, w, _ = (int(v) for v in ed.box(bar[0]))
            shot = ed.shot()
            fills.append(sum(1 for px in range(x + 1, x + w - 1) if ed.pixel(px, y + 4, shot) == BAR_FILL))
        out, result = outcome_of(ed, mark)
        check("Saved " in out, "the 50-frame GIF is saved (%r)" % out[-300:])
        partial = sorted(set(f for f in fills if 0 < f < w - 2)) if fills else []
        check(len(partial) >= 2, "step 2's bar fills as the GIF grows (%d widths between empty and full: %r of "
              "%d samples)" % (len(partial), partial, len(fills)))
        check_eq(screen_text(ed, "STEP2BAR"), "50 / 50", "and is full at the end")
        ed.dismiss_outcome()

        # Every route with bounce: 25 frames become 48.
        ed.click("OUTBOUNC")
        ed.set_box("TIMEENDD", "1")
        names = routes()
        check(len(names) >= 7, "the program lists its routes (%r)" % names)
        box2 = ed.read_box("CMDDDDD2")
        for i, name in enumerate(names):
            if i > 0:
                before = box2
                ed.click("OUTROUTE")
                ed.wait_for(lambda: ed.read_box("CMDDDDD2") != before, 10)
                box2 = ed.read_box("CMDDDDD2")
            ext = ed.node("OUTPEXTN")["text"].strip()
            check(ext and ext in box2, "%s: box 2 writes the extension beside the name (%r)" % (name, ext))
            ed.set_box("OUTPNAME", "r%d" % i)
            target = ed.desktop + "r%d%s" % (i, ext)
            mark = len(ed.stdout())
            ed.click("BGEN2ALL")
            out, result = outcome_of(ed, mark)
            check(("Saved %s (" % target) in out, "%s: saved %s (%r)" % (name, target, out[-300:]))
            if os.path.exists(target):
                frames_in, w, hgt = file_facts(target)
                check(result.startswith("%d frames, %d x %d" % (frames_in, w, hgt)),
                      "%s: the result line %r is the file's (%d frames, %d x %d)" % (name, result, frames_in, w, hgt))
                check_eq(frames_in, 2 * 25 - 2, "%s: bounce gives twice the frames less the two turning ones" % name)
                if ext == ".mp4":  # H.264 in 4:2:0 takes even sizes only (VP9 takes odd ones)
                    check(w % 2 == 0 and hgt % 2 == 0, "%s: the video's size is even (%d x %d)" % (name, w, hgt))
            ed.dismiss_outcome()
        check_eq(ed.close(), 0, "closes normally")
    finally:
        ed.cleanup()
        for d in made_folders:
            shutil.rmtree(d, ignore_errors=True)
    h.finish()


main()
