"""Faults injected into real runs of the program under X: the program killed outright (kill -9)
in step 1 and in step 2 and started again, SIGQUIT in step 2, the frames folder's lock made a
folder, two instances writing to one name, and a clip that makes ffprobe wait forever. Whatever
happens, no tool runs on without the program, no export mixes frames of another, no file is
replaced without the user's word, and the window goes on answering and closes.
"""
import os
import signal
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import editor_harness as h
from editor_harness import check, check_eq

NO_ESTIMATE = "size_estimate 0\n"  # the size estimate's tools would count among the tools


def frame_files(folder):
    try:
        return [n for n in os.listdir(folder) if n.startswith("frame_")]
    except OSError:
        return []


def part_files(folder):
    return [n for n in os.listdir(folder) if n.startswith(".vodirudez-part-")]


def gone(pids):
    def dead(pid):
        try:
            with open("/proc/%d/stat" % pid) as f:
                return f.read().rsplit(")", 1)[1].split()[0] == "Z"
        except OSError:
            return True
    return all(dead(p) for p in pids)


def gif_frames(path):
    r = h.run(["identify", "-format", "%W %H\n", path])
    return [line for line in r.stdout.splitlines() if line.strip()] if r.returncode == 0 else []


def front(ed, *others):
    """Brings ed's window to the front (instances open at the same place): the others' are taken
    off the screen meanwhile."""
    for o in others:
        h.run(["xdotool", "windowunmap", "--sync", o.wid])
    h.run(["xdotool", "windowmap", "--sync", ed.wid])
    h.run(["xdotool", "windowfocus", "--sync", ed.wid])
    ed.wait_for(lambda: ed.pixel(*ed.panel_spot()) is not None, 5)


def again(ed):
    """The same program folder and home started anew."""
    return h.Editor(exe=ed.prog + "vodirudez", home=ed.home)


def killed_in_step1(top):
    """kill -9 while ffmpeg writes frames: ffmpeg ends with the program; the next start empties the
    frames it left, and its own export holds only its own frames."""
    big = h.make_clip(os.path.join(top, "big.mp4"), 320, 240, 30, rate=25)  # 750 frames: ffmpeg writes for a while
    small = h.make_clip(os.path.join(top, "small.mp4"), 48, 32, 0.4, rate=10)
    ed = h.Editor(settings=NO_ESTIMATE)
    second = None
    try:
        ed.drop(big)
        ed.click("BGEN2ALL")
        frames = ed.prog + "temp_frames/"
        check(ed.wait_for(lambda: len(frame_files(frames)) >= 20, 60), "step 1 writes frames")
        tools = ed.children("ffmpeg")
        check(len(tools) > 0, "ffmpeg runs")
        ed.kill()
        check(ed.wait_for(lambda: gone(tools), 2), "ffmpeg ends with the killed program")
        written = len(frame_files(frames))
        check(ed.wait_for(lambda: len(frame_files(frames)) != written, 1.5) is False,
              "and no frame is written after the kill")
        second = again(ed)
        check_eq(frame_files(frames), [], "the next start empties the frames the killed one left")
        second.drop(small)
        mark = len(second.stdout())
        second.click("BGEN2ALL")
        gif = second.desktop + "small.gif"
        check(second.wait_for(lambda: ("Saved %s (" % gif) in second.stdout()[mark:], 60), "the new export is saved")
        check_eq(gif_frames(gif), ["48 32"] * 4, "its GIF holds its own 4 frames and nothing else")
        check_eq(second.close(), 0, "the second start closes")
    finally:
        if second:
            second.cleanup()
        ed.cleanup()


def stopped_in_step2(top):
    """kill -9 while ImageMagick writes the GIF: the tool ends with the program and the next start
    removes the temporary file; SIGQUIT stops the tool and removes it at once."""
    big = h.make_clip(os.path.join(top, "long.mp4"), 320, 240, 6, rate=25)
    for sig in (signal.SIGKILL, signal.SIGQUIT):
        what = signal.Signals(sig).name
        ed = h.Editor(settings=NO_ESTIMATE)
        second = None
        try:
            ed.drop(big)
            ed.click("BGEN2ALL")
            check(ed.wait_for(lambda: part_files(ed.desktop), 90), "%s: step 2 writes its temporary file" % what)
            tools = ed.children("convert") + ed.children("magick")
            check(len(tools) > 0, "%s: ImageMagick runs" % what)
            ed.proc.send_signal(sig)
            ed.proc.wait(h.patience(20))
            check_eq(ed.proc.returncode, -sig, "%s: the program ends by the signal" % what)
            check(ed.wait_for(lambda: gone(tools), 5), "%s: ImageMagick ends with the program" % what)
            if sig == signal.SIGQUIT:
                check_eq(part_files(ed.desktop), [], "%s: the temporary file is removed" % what)
            else:
                second = again(ed)
                check(second.wait_for(lambda: not part_files(ed.desktop), 10),
                      "%s: the next start removes the temporary file" % what)
                check_eq(second.close(), 0, "%s: the next start closes" % what)
            check_eq(os.listdir(ed.desktop), [], "%s: no GIF is claimed" % what)
        finally:
            if second:
                second.cleanup()
            ed.cleanup()


def lock_is_a_folder(top):
    """A lock file that is a folder: both instances say so on screen and export nothing, rather
    than share one frames folder."""
    small = h.make_clip(os.path.join(top, "small.mp4"), 48, 32, 0.4, rate=10)
    first = h.Editor(settings=NO_ESTIMATE)
    runs = []
    try:
        check_eq(first.close(), 0, "a first run closes")
        if os.path.isfile(first.prog + "temp_frames.lock"):
            os.remove(first.prog + "temp_frames.lock")
        os.mkdir(first.prog + "temp_frames.lock")
        runs = [again(first), again(first)]
        for n, ed in enumerate(runs):
            out = ed.stdout()
            check(("The frames folder cannot be used: %stemp_frames.lock cannot be locked (Is a directory)"
                   % ed.prog) in out, "instance %d says why it cannot use the frames folder" % (n + 1))
        for n, ed in enumerate(runs):
            front(ed, *[o for o in runs if o is not ed])
            ed.drop(small)
            mark = len(ed.stdout())
            ed.click("BGEN2ALL")
            check(ed.wait_for(lambda: "Export not started: The frames folder cannot be used" in ed.stdout()[mark:], 20),
                  "instance %d refuses the export with the reason" % (n + 1))
            ed.dismiss_outcome()
        check_eq(frame_files(first.prog + "temp_frames/"), [], "no frames were written")
        check_eq(os.listdir(first.desktop), [], "no GIF was written")
    finally:
        for ed in runs:
            ed.cleanup()
        first.cleanup()


def two_instances_one_name(top):
    """The second of two exports to one name to finish asks before it replaces the first's file
    (the first one's tool waits at a gate until the other has saved, so the order is certain)."""
    for d in ("a", "b"):
        os.mkdir(os.path.join(top, d))
    clip_a = h.make_clip(os.path.join(top, "a", "same.mp4"), 64, 48, 0.4, rate=10)
    clip_b = h.make_clip(os.path.join(top, "b", "same.mp4"), 48, 32, 0.4, rate=10)
    gate = os.path.join(top, "gate")
    os.mkfifo(gate)
    a = h.Editor(settings=NO_ESTIMATE)
    b = h.Editor(settings=NO_ESTIMATE, home=a.home)
    try:
        front(b, a)
        b.drop(clip_b)
        front(a, b)
        a.drop(clip_a)
        command = a.read_box("CMDDDDD2")
        # The program expands nothing: "$@" reaches sh as it is.
        a.set_box("CMDDDDD2", "sh -c \"read x < '%s'; exec \\\"$@\\\"\" sh %s" % (gate, command))
        mark_a = len(a.stdout())
        a.click("BGEN2ALL")
        check(a.wait_for(lambda: a.children("sh"), 60), "the first export's step 2 waits at its gate")
        mark_b = len(b.stdout())
        front(b, a)
        b.click("BGEN2ALL")
        target = a.desktop + "same.gif"
        check(b.wait_for(lambda: ("Saved %s (" % target) in b.stdout()[mark_b:], 60), "the other export saves first")
        theirs = open(target, "rb").read()
        with open(gate, "w") as g:
            g.write("go\n")
        asked = a.wait_for(lambda: "appeared while the export ran" in a.stdout()[mark_a:], 60)
        check(asked, "the first export asks again before it replaces the file that appeared")
        if not asked:
            print(a.stdout()[mark_a:][-3000:])
        front(a, b)
        a.key("Escape")
        check(a.wait_for(lambda: "was not put in its place" in a.stdout()[mark_a:], 20), "told to keep it, it keeps it")
        check("Saved " not in a.stdout()[mark_a:], "the first export claims nothing")
        check(open(target, "rb").read() == theirs, "the other export's file is byte for byte as it was")
        check_eq(part_files(a.desktop), [], "no temporary file stays")
        check_eq(gif_frames(target), ["48 32"] * 4, "it is the other export's GIF")
        for ed in (a, b):
            check_eq(ed.close(), 0, "closes")
        check_eq(sorted(n for n in os.listdir(b.prog) if n.startswith("temp_") and n != "temp_output_folders.txt"), [],
                 "each instance removed its own temporary files at its end")
    finally:
        b.cleanup()
        a.cleanup()


def probe_that_hangs(top):
    """A clip that makes ffprobe wait forever (an ffconcat list naming a FIFO): the window goes on
    answering, after the time limit the line says so and the clip before it stays, and the window
    closes while such a probe runs."""
    clip = h.make_clip(os.path.join(top, "before.mp4"), 48, 32, 0.4, rate=10)
    os.mkfifo(os.path.join(top, "never"))
    hang = os.path.join(top, "hang.ffconcat")
    with open(hang, "w") as f:
        f.write("ffconcat version 1.0\nfile 'never'\n")
    ed = h.Editor(settings=NO_ESTIMATE)
    try:
        ed.drop(clip)
        mark = len(ed.stdout())
        ed.drop(hang, wait=False)
        check_eq(ed.read_box("OUTPNAME"), "before", "the window answers while ffprobe waits")
        check(ed.wait_for(lambda: "ffprobe did not answer within 10 seconds" in ed.stdout()[mark:], 20),
              "after 10 s the probe is given up with its line")
        check(ed.wait_for(lambda: "Failed to load the video file" in ed.stdout()[mark:], 5), "the load is refused")
        check_eq(ed.read_box("SRCHPATH"), clip, "the clip before it stays")
        check_eq(ed.children("ffprobe"), [], "no ffprobe is left")
        ed.drop(hang, wait=False)
        check(ed.wait_for(lambda: ed.children("ffprobe"), 10), "a new probe runs")
        probes = ed.children("ffprobe")
        started = time.time()
        check_eq(ed.close(), 0, "the window closes while ffprobe waits")
        check(time.time() - started < 5, "and closes at once")
        check(ed.wait_for(lambda: gone(probes), 5), "ffprobe ends with the program")
    finally:
        ed.cleanup()


def long_name_button(top):
    """A fixed-name button text of 3000 characters from Settings.txt: the button keeps one line
    inside the window, the export buttons and command boxes stay inside it, and the window asks for
    no minimum size larger than the screen."""
    ed = h.Editor(settings=NO_ESTIMATE + "static_name_button_text " + "x" * 3000 + "\n")
    try:
        _, (w, hgt), _ = ed.layout()
        bx, by, bw, bh = ed.box("BOUTOUTP")
        check(bx + bw <= w and bh < 40, "the name button is one line inside the window (%r)" % ((bx, by, bw, bh),))
        for node in ("BGEN2ALL", "CMDDDDD1", "CMDDDDD2"):
            x, y, nw, nh = ed.box(node)
            check(x + nw <= w and y + nh <= hgt, "%s is inside the window" % node)
        hints = h.run(["xprop", "-id", ed.wid, "WM_NORMAL_HINTS"]).stdout
        found = [l for l in hints.splitlines() if "minimum size" in l]
        size = found[0].split(":")[1].split(" by ") if found else ["99999", "99999"]
        screen = h.run(["xdotool", "getdisplaygeometry"]).stdout.split()
        check(int(size[0]) <= int(screen[0]) and int(size[1]) <= int(screen[1]),
              "the minimum size %s fits the screen %s" % (size, screen))
        mark = len(ed.stdout())
        ed.click("BGEN2ALL")
        check(ed.wait_for(lambda: "Drop a video first" in ed.stdout()[mark:], 10), "the export button answers")
        check_eq(ed.close(), 0, "closes")
    finally:
        ed.cleanup()


def main():
    top = tempfile.mkdtemp(prefix="vz-faults-")
    try:
        killed_in_step1(top)
        stopped_in_step2(top)
        lock_is_a_folder(top)
        two_instances_one_name(top)
        probe_that_hangs(top)
        long_name_button(top)
    finally:
        subprocess.run(["rm", "-rf", top])
    h.finish()


if __name__ == "__main__":
    main()
