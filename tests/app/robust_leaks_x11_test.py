"""A whole session under LeakSanitizer: start, a refused drop, a drop, seeking, edits, the help
screen, an export, closing the window. No suppressions are used; instead every reported leak is
judged by who allocated it: a block whose allocating frame (the first frame above the allocator)
lies in this program's own sources is ours and fails the test; blocks that the system's display
libraries allocate themselves are not ours to report.
"""
import os
import re
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import editor_harness as h
from editor_harness import check, check_eq

ALLOCATORS = re.compile(r" in (malloc|calloc|realloc|reallocarray|posix_memalign|aligned_alloc|memalign|valloc|"
                        r"strdup|strndup|operator new|operator new\[\]|__interceptor_\w+|__libc_\w+)\b")
OWN_FOLDERS = ("foundation/", "platform/", "graphics/", "window/", "ui/", "app/")


def leaks_in(report):
    """(ours, others): each leak as its header line and allocating frame."""
    ours, others = [], []
    for block in re.split(r"\n(?=(?:Direct|Indirect) leak of )", report):
        if not re.match(r"(Direct|Indirect) leak of ", block):
            continue
        lines = block.splitlines()
        frames = [l.strip() for l in lines if re.match(r"\s*#\d+ ", l)]
        caller = next((f for f in frames if not ALLOCATORS.search(f)), "")
        src = h.SOURCE.rstrip("/") + "/"
        own = caller and any((src + d) in caller for d in OWN_FOLDERS)
        (ours if own else others).append(lines[0] + "  <-  " + caller)
    return ours, others


def self_check():
    sample = ("Direct leak of 8 byte(s) in 1 object(s) allocated from:\n"
              "    #0 0x4a in malloc (/x/vodirudez+0x4a)\n"
              "    #1 0x4b in mem_alloc %sfoundation/memory.cpp:10:5\n"
              "\n"
              "Direct leak of 1032 byte(s) in 1 object(s) allocated from:\n"
              "    #0 0x4a in calloc (/x/vodirudez+0x4a)\n"
              "    #1 0x7f in dbus_malloc0 (/lib/x86_64-linux-gnu/libdbus-1.so.3+0x2f)\n"
              "    #2 0x55 in window_open %swindow/sdl2/window_sdl.cpp:40:1\n") % (h.SOURCE + "/", h.SOURCE + "/")
    ours, others = leaks_in(sample)
    check_eq((len(ours), len(others)), (1, 1), "the report reader tells our blocks from the system's")


def main():
    self_check()
    real_popen = subprocess.Popen

    def popen(args, **kw):
        # The program alone runs with a full leak report and no suppressions.
        if kw.get("env") is not None and args and str(args[0]).endswith("/vodirudez"):
            kw["env"]["LSAN_OPTIONS"] = "exitcode=0:print_suppressions=0:report_objects=0"
            kw["env"]["ASAN_OPTIONS"] = "detect_leaks=1:halt_on_error=1:abort_on_error=0"
        return real_popen(args, **kw)

    subprocess.Popen = popen
    try:
        ed = h.Editor()
    finally:
        subprocess.Popen = real_popen
    try:
        clip = h.make_clip(os.path.join(ed.root, "clip.mp4"), 64, 48, 0.6, rate=10)
        not_video = os.path.join(ed.root, "notes.mp4")
        with open(not_video, "w") as f:
            f.write("not a video\n")
        ed.drop(not_video)
        ed.drop(clip, not_video)
        check_eq(ed.drop(clip).returncode, 0, "drop of the clip")
        ed.click("Arrow keys loop")
        ed.key("Right", "Right", "shift+Right", "Up", "Down")
        ed.set_box("TIMEENDD", "00:00:00.400")
        ed.set_box("CROPSIZW", "40")
        cx, cy = ed.at("VIDEOPRV")  # a crop drag from the middle of the still
        ed.drag((cx, cy), (cx - 30, cy - 10))
        ed.set_box("OUTPNAME", "leak check")
        ed.click("BSCALEMI")
        ed.click("GIFOPTCL")
        panel_spot = ed.at(ed.parent("SRCHPATH"), 3, 3)
        ed.click("SHOWTIPS")
        check(ed.wait_for(lambda: ed.pixel(*panel_spot) == (0x1a, 0x1a, 0x1a)), "the help screen shows")
        ed.click(ed.rest())
        check(ed.wait_for(lambda: ed.pixel(*panel_spot) == (0x2d, 0x2d, 0x2d)), "a click closes it")
        mark = len(ed.stdout())
        ed.click("BGEN2ALL")
        check(ed.wait_for(lambda: "Saved " in ed.stdout()[mark:], 40), "the export ran")
        ed.dismiss_outcome()
        for button, line in (("BGEN1FRA", "Saved 4 frames"), ("BGEN2GIF", "leak check.gif (")):
            mark = len(ed.stdout())
            ed.click(button)
            if button == "BGEN2GIF":  # the GIF is there from the first export: it asks first
                check(ed.wait_for(lambda: "already exists: Enter replaces it" in ed.stdout()[mark:], 20),
                      "the export asks before replacing the GIF")
                ed.key("Return")
            check(ed.wait_for(lambda: line in ed.stdout()[mark:], 40), "%s ran" % button)
            ed.dismiss_outcome()
        rc = ed.close()
        check_eq(rc, 0, "the program closes normally")
        out = ed.stdout()
        check("ERROR: AddressSanitizer" not in out and "runtime error" not in out, "no other sanitizer report")
        ours, others = leaks_in(out)
        check_eq(ours, [], "no block allocated by our own code is left unreleased")
        if others:
            print("not ours (allocated inside system libraries):\n  " + "\n  ".join(others))
    finally:
        if h.failures:
            print(ed.stdout()[-6000:])
        ed.cleanup()


main()
h.finish()
