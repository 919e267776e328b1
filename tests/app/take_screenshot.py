"""The screenshot the package ships (packaging/screenshot.png): the real window, driven by the
test harness as in the tests, with a generated clip loaded, a stretch chosen and a crop set.
Run by scripts/take-screenshot.sh (under a private X server); writes the PNG named as its one
argument."""
import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import editor_harness as h


def main(out):
    home = os.path.join(tempfile.mkdtemp(prefix="vz-screenshot-"), "home")
    os.makedirs(os.path.join(home, "Videos"))
    clip = os.path.join(home, "Videos", "mandelbrot.mp4")
    r = h.run(["ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "mandelbrot=size=640x360:rate=25",
               "-t", "8", "-c:v", "libx264", "-pix_fmt", "yuv420p", clip])
    assert r.returncode == 0, r.stdout
    ed = h.Editor(args=[clip], home=home)
    try:
        assert ed.read_box("SRCHPATH", 20) == clip, "the clip is loaded"
        ed.set_box("TIMESTRT", "00:00:02.000")
        ed.set_box("TIMEENDD", "00:00:05.500")
        ed.set_box("CROPPOSX", "80")
        ed.set_box("CROPSIZW", "480")
        ed.click(ed.rest())  # the last box loses the focus, no caret shows
        ed.rest_pointer()
        assert ed.wait_still(), "the still is shown"
        png = out + ".new"
        r = subprocess.run(["import", "-window", ed.wid, "png:" + png])
        assert r.returncode == 0 and os.path.getsize(png) > 0, "the window is captured"
        # The PNG as small as it goes without losing a pixel, and without time stamps.
        subprocess.run(["convert", "png:" + png, "-strip", "-define", "png:compression-level=9", "png:" + png],
                       check=True)
        os.replace(png, out)
        print("Wrote %s" % out)
        ed.close()
    finally:
        ed.cleanup()
        shutil.rmtree(os.path.dirname(home), ignore_errors=True)


if __name__ == "__main__":
    main(os.path.abspath(sys.argv[1]))
