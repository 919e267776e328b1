"""The controls while a second clip is being loaded, in the real window. A blue clip is loaded,
then a red one (and so on, each drop the other colour) is dropped while its probe is held: the
program's ffprobe is found through a folder on the search path whose ffprobe runs the real one,
a probe waiting first on a FIFO that the test opens once it has acted. Play (the button or
Space) pressed meanwhile waits and plays the new clip once it is in, never the old one; a load
refused meanwhile drops that wait; a Play running when the drop comes stops; an arrow key, a
click on the seek bar, Set start, a crop drag and an export are refused with the reason on
screen (none moves the old clip), and once the clip is in the position, the still and the boxes
are the new clip's."""
import os
import shutil
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import editor_harness as h
from editor_harness import check, check_eq

BLUE, RED = "blue", "red"


def make_colour_clip(path, colour):
    """Two seconds of one colour, 320 x 180 (the preview still fits it whole)."""
    r = h.run(["ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
               "color=c=%s:size=320x180:rate=25:duration=2" % colour, "-c:v", "mpeg4", "-q:v", "2", path])
    assert r.returncode == 0, r.stdout
    return path


def gated_ffprobe(folder, gate):
    """A folder whose ffprobe is the real one, except that while `gate` (a FIFO) exists a probe
    first waits until the test opens it."""
    real = shutil.which("ffprobe")
    os.makedirs(folder)
    with open(os.path.join(folder, "ffprobe"), "w") as f:
        f.write('#!/bin/sh\n[ -p "%s" ] && cat "%s" >/dev/null\nexec "%s" "$@"\n' % (gate, gate, real))
    os.chmod(os.path.join(folder, "ffprobe"), 0o755)


def release(ed, gate):
    """Lets the held probe go on: the FIFO is opened for writing (possible once the probe reads
    it), removed, so the next probe does not wait, and closed (the probe reads its end)."""
    fd = []

    def opened():
        try:
            fd.append(os.open(gate, os.O_WRONLY | os.O_NONBLOCK))
            return True
        except OSError:
            return False
    check(ed.wait_for(opened, 20), "the held probe waits on its gate")
    os.unlink(gate)
    if fd:
        os.close(fd[0])


def colour_at(ed, where):
    p = ed.pixel(*where)
    if not p:
        return None
    r, g, b = p
    return RED if r > 150 and g < 90 and b < 90 else BLUE if b > 150 and r < 90 and g < 90 else None


def notice(ed):
    return " ".join(n["text"] for n in ed.layout()[2] if n["id"] == "NOTICELN")


def decoders(ed, clip):
    """The playing decoders (raw frames on a pipe) reading `clip`."""
    return sorted(set(ed.children("ffmpeg", "rawvideo")) & set(ed.children("ffmpeg", clip)))


def main():
    top = tempfile.mkdtemp(prefix="vz-second-load-")
    gate = os.path.join(top, "gate")
    gated_ffprobe(os.path.join(top, "bin"), gate)
    clips = {BLUE: make_colour_clip(os.path.join(top, "blue.mp4"), BLUE),
             RED: make_colour_clip(os.path.join(top, "red.mp4"), RED)}
    junk = os.path.join(top, "notes.mp4")
    with open(junk, "w") as f:
        f.write("not a video\n")
    ed = h.Editor(settings="size_estimate 0\n", env={"PATH": os.path.join(top, "bin") + ":" + os.environ["PATH"]})
    try:
        ed.drop(clips[BLUE])
        check_eq(ed.read_box("SRCHPATH"), clips[BLUE], "the blue clip is loaded")
        middle = ed.at("VIDEOPRV")
        check(ed.wait_for(lambda: ed.still_current() and colour_at(ed, middle) == BLUE, 20), "its still is blue")
        shown = BLUE

        def plays(colour):
            other = RED if colour == BLUE else BLUE
            return (ed.node("BPLAYSTR")["text"] == "Stop" and decoders(ed, clips[colour]) and
                    not decoders(ed, clips[other]) and colour_at(ed, middle) == colour and
                    not ed.node("SEEKTIME")["text"].startswith("00:00:00.000"))

        def play_waits(old):
            # The button says Stop at once; nothing decodes meanwhile, the old clip least of all.
            return ed.node("BPLAYSTR")["text"] == "Stop" and not ed.children("ffmpeg", "rawvideo")

        def refused(line):
            # The line on screen, and the old clip not moved. (Neighbouring rows refuse with other
            # lines, so a line still shown from the row before is never taken for this one's.)
            return lambda old: line in notice(ed) and ed.node("SEEKTIME")["text"].startswith("00:00:00.000")

        seek_refused = refused("A video is being loaded: seek once it is there")

        def export_refused(old):
            return "A video is being loaded: export once it is there" in notice(ed) and not ed.children("ffmpeg")

        def stopped(old):
            return ed.node("BPLAYSTR")["text"] == "Play" and not ed.children("ffmpeg", "rawvideo")

        def still_of(colour):
            return (ed.node("BPLAYSTR")["text"] == "Play" and not ed.children("ffmpeg", "rawvideo") and
                    ed.node("SEEKTIME")["text"].startswith("00:00:00.000") and ed.still_current() and
                    colour_at(ed, middle) == colour)

        def refused_kept(colour):
            return "That file is not a video" in notice(ed) and still_of(colour)

        def boxes_of(colour):
            other = RED if colour == BLUE else BLUE
            if not still_of(colour):
                return False
            box = ed.read_box("CMDDDDD1") or ""
            return clips[colour] in box and clips[other] not in box

        def play_first():
            ed.click("BPLAYSTR")
            check(ed.wait_for(lambda: plays(shown), 20), "the %s clip plays before the drop" % shown)

        # what; done before the drop; dropped (None: the other colour); done while the probe is
        # held; what holds meanwhile (given the old colour); what holds once the load is over
        # (given the colour then loaded).
        cases = [
            ("Play clicked", None, None, lambda: ed.click("BPLAYSTR"), play_waits, plays),
            ("Space", None, None, lambda: ed.key("space"), play_waits, plays),
            ("Play, the load refused", None, junk, lambda: ed.click("BPLAYSTR"), play_waits, refused_kept),
            ("Playing when dropped", play_first, None, None, stopped, still_of),
            ("Right arrow", None, None, lambda: ed.key("Right"), seek_refused, still_of),
            ("Set start", None, None, lambda: ed.click("BSETSTRT"),
             refused("A video is being loaded: set the stretch once it is there"), still_of),
            ("Seek bar clicked", None, None, lambda: ed.click("SEEKBARR"), seek_refused, still_of),
            ("Crop dragged", None, None, lambda: ed.drag(ed.at("VIDEOPRV"), ed.at("VIDEOPRV", 20, 20)),
             refused("A video is being loaded: crop once it is there"), still_of),
            ("Export 1+2", None, None, lambda: ed.click("BGEN2ALL"), export_refused, boxes_of),
        ]
        for what, before, dropped, action, meanwhile, after in cases:
            ed.click(ed.rest())  # stops what plays; the window itself has the keys
            check(ed.wait_for(lambda: still_of(shown), 20), "%s: the %s clip rests" % (what, shown))
            if before:
                before()
            new = shown if dropped == junk else RED if shown == BLUE else BLUE
            os.mkfifo(gate)
            mark = len(ed.stdout())
            ed.drop(dropped or clips[new], wait=False)
            if action:
                action()
            # (Soon: the held probe is given up after 10 s.)
            check(ed.wait_for(lambda: meanwhile(shown), 1.5),
                  "%s: while the %s clip loads (%r, %r, %r)" % (what, new, ed.node("BPLAYSTR")["text"],
                                                               ed.node("SEEKTIME")["text"], notice(ed)))
            release(ed, gate)
            check(ed.wait_loaded(mark), "%s: the load ends" % what)
            check(ed.wait_for(lambda: after(new), 20),
                  "%s: once it is over, the %s clip's (%r, %r, %s)" % (what, new, ed.node("BPLAYSTR")["text"],
                                                                      ed.node("SEEKTIME")["text"], colour_at(ed, middle)))
            shown = new
        check_eq(ed.close(), 0, "the program ends normally")
    finally:
        if os.path.exists(gate):
            os.unlink(gate)
        ed.cleanup()
        shutil.rmtree(top, ignore_errors=True)
    h.finish()


if __name__ == "__main__":
    main()
