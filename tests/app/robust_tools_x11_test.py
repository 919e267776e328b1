"""The editor with ffprobe, ffmpeg or ImageMagick missing from the search path.

The program runs with PATH set to a folder of links to only some tools (the test's own helpers
xdotool, xclip and ImageMagick's `import` for screenshots stay, and `import` alone does not make
ImageMagick usable for the program, which looks for `magick` or `convert`). Every action then
prints its line, nothing crashes, and the editor goes on answering.
"""
import os
import shutil
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import editor_harness as h
from editor_harness import check, check_eq

HELPERS = ["xdotool", "xclip", "import"]
MEDIA = ["ffprobe", "ffmpeg", "convert", "magick"]


def bin_without(missing, top):
    folder = tempfile.mkdtemp(prefix="bin-", dir=top)
    for name in HELPERS + MEDIA:
        if name in missing:
            continue
        where = shutil.which(name)
        if where:
            os.symlink(where, os.path.join(folder, name))
    return folder


def usable(ed, what):
    """The dialog buttons say that no dialog program is there (none is on this PATH), and the
    editor still edits and reads back a text box."""
    mark = len(ed.stdout())
    ed.click("BSRCBRWS")
    ed.click("BOUT3BRS")  # "Browse" of the output folder
    said = '"Browse..." needs zenity or kdialog to show its dialog: neither is installed'
    out = ed.stdout()[mark:] if ed.wait_for(lambda: ed.stdout()[mark:].count(said) == 2, 10) else ""
    check(out.count(said) == 2, "%s: both dialog buttons say why no dialog opens" % what)
    check(any(n["id"] == "NOTICELN" and n["text"] == said for n in ed.layout()[2]), "%s: on screen too" % what)
    ed.set_box("OUTPNAME", "still here")
    check_eq(ed.read_box("OUTPNAME"), "still here", "%s: the editor still edits its boxes" % what)
    check(ed.alive(), "%s: the program is still running" % what)


def lines_after(ed, mark, wanted, seconds=30):
    ed.wait_for(lambda: wanted in ed.stdout()[mark:], seconds)
    return ed.stdout()[mark:]


def case(missing, clip, top):
    what = "without " + "/".join(missing)
    saved_path = os.environ["PATH"]
    os.environ["PATH"] = bin_without(missing, top)
    ed = None
    try:
        ed = h.Editor()
        mark = len(ed.stdout())
        check_eq(ed.drop(clip).returncode, 0, "%s: drop accepted" % what)

        if "ffprobe" in missing:
            out = lines_after(ed, mark, "Failed to load the video file")
            check_eq(out.count("Error starting process!!, 2 (ERROR_FILE_NOT_FOUND)"), 2,
                     "%s: the runner says twice that it cannot start the probe" % what)
            check('Failed to ffprobe! (ffprobe -hide_banner -i "%s")' % clip in out,
                  "%s: the general probe's line names the command" % what)
            check("Failed to ffprobe! (ffprobe -hide_banner -v quiet -select_streams v -show_streams" in out,
                  "%s: the stream probe's line names the command" % what)
            check("!!! Failed to get the required info for file\nFailed to load the video file\n" in out,
                  "%s: the load fails with its lines" % what)
        else:
            if "ffmpeg" in missing:
                out = lines_after(ed, mark, "FAILED TO LOAD IMAGE")
            else:  # nothing to wait for: the failure must not come within a while
                ed.within(lambda: "Failed to load the video file" in ed.stdout()[mark:], 3)
                out = ed.stdout()[mark:]
            check("Failed to load the video file" not in out, "%s: the clip loads" % what)
            if "ffmpeg" in missing:
                check("Error starting process!!, 2 (ERROR_FILE_NOT_FOUND)\nFAILED TO LOAD IMAGE DANGAR" in out,
                      "%s: the still cannot be made and says so" % what)
                # Seeking asks for new stills: each fails the same way.
                ed.click("Arrow keys loop")
                ed.key("Right", "Right")
                check(ed.wait_for(lambda: ed.stdout()[mark:].count("FAILED TO LOAD IMAGE DANGAR") >= 2, 10),
                      "%s: seeking asks again and fails again, without harm" % what)

        mark = len(ed.stdout())
        ed.click("BGEN2ALL")
        if "ffprobe" in missing:
            out = lines_after(ed, mark, "Drop a video first", 20)
            check("Drop a video first\n" in out and "Export step" not in out,
                  "%s: an export with nothing loaded runs nothing and asks for a video" % what)
        elif "convert" in missing:
            # Box 2's program is not there: refused before anything runs, with the reason.
            out = lines_after(ed, mark, "was not found: box 2 cannot run", 20)
        else:  # ffmpeg missing: step 1 cannot start
            out = lines_after(ed, mark, "Export step 1: Generate frames failed", 40)
            ed.dismiss_outcome()
        if "ffmpeg" in missing:
            check("Export step 1: Generate frames failed: the command could not be started" in out,
                  "%s: step 1 says its command could not be started" % what)
        if "convert" in missing:
            check("Export step" not in out and not os.path.exists(ed.prog + "temp_frames"),
                  "%s: nothing runs" % what)
            check("convert was not found: box 2 cannot run" in out or "magick was not found: box 2 cannot run" in out,
                  "%s: the export is refused and says why (%r)" % (what, out[-200:]))
            check(not os.path.exists(ed.desktop + "clip.gif"), "%s: no GIF is claimed" % what)
        check("Saved " not in out, "%s: no success is reported" % what)

        usable(ed, what)
        check_eq(ed.close(), 0, "%s: the program closes normally" % what)
        out = ed.stdout()
        check("ERROR: AddressSanitizer" not in out and "runtime error" not in out, "%s: no sanitizer report" % what)
    finally:
        os.environ["PATH"] = saved_path
        if ed:
            if h.failures:
                print(ed.stdout()[-3000:])
            ed.cleanup()


def main():
    top = tempfile.mkdtemp(prefix="vz-tools-")
    try:
        clip = h.make_clip(os.path.join(top, "clip.mp4"), 48, 32, 0.4, rate=10)
        case(["ffprobe"], clip, top)
        case(["ffmpeg"], clip, top)
        case(["convert", "magick"], clip, top)
    finally:
        shutil.rmtree(top, ignore_errors=True)


main()
h.finish()
