"""The Debian package: built as `make deb` builds it, installed with apt as a user would install
it, its program started under this test's X server from the menu entry's command with a clip and
a private HOME, then removed again, so the machine is left as it was. Needs root (it installs into
/usr); without it the test says so in one line and passes. Runs of this test on one machine take
their turns (a lock in /tmp), so that one never removes the package under another's program."""
import fcntl
import os
import subprocess
import sys
import tempfile
import traceback

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import editor_harness as h
from editor_harness import check, check_eq

APT = ["apt-get", "-y", "-q", "-o", "DPkg::Lock::Timeout=300", "--no-install-recommends"]


def installed():
    r = h.run(["dpkg-query", "-W", "-f=${Status}", "vodirudez"])
    return "install ok installed" in r.stdout


def main():
    if os.geteuid() != 0:
        print("SKIP: the package test installs into /usr and needs root (run as root to include it)")
        return
    lock = open("/tmp/vodirudez-package-test.lock", "w")
    fcntl.flock(lock, fcntl.LOCK_EX)
    if installed():
        print("SKIP: a vodirudez package is installed on this machine already; the test leaves it alone "
              "(apt-get remove vodirudez to include the test)")
        return
    work = tempfile.mkdtemp(prefix="vz-package-")
    r = h.run(["bash", os.path.join(h.SOURCE, "scripts/make-deb.sh"), os.path.join(h.BUILD, "deb"), "4"])
    deb = r.stdout.strip().splitlines()[-1] if r.stdout.strip() else ""
    check(r.returncode == 0 and os.path.basename(deb).startswith("vodirudez_") and deb.endswith("_amd64.deb"),
          "the package is built: " + os.path.basename(deb))
    if r.returncode != 0:
        print(r.stdout[-3000:])
        return
    r = h.run(["dpkg-deb", "-f", deb, "Package", "Depends", "Recommends"])
    check("ffmpeg" in r.stdout and "imagemagick" in r.stdout and "libsdl2-2.0-0" in r.stdout,
          "it depends on SDL2, ffmpeg and ImageMagick:\n" + r.stdout)
    check("Recommends: zenity" in r.stdout, "it recommends zenity")
    try:
        r = h.run(APT + ["install", os.path.abspath(deb)], env=dict(os.environ, DEBIAN_FRONTEND="noninteractive"))
        check(r.returncode == 0 and installed(), "apt installs the package")
        if not installed():
            print(r.stdout[-3000:])
            return
        listed = h.run(["dpkg", "-L", "vodirudez"]).stdout.split()
        for path in ("/usr/bin/vodirudez", "/usr/share/applications/vodirudez.desktop",
                     "/usr/share/icons/hicolor/scalable/apps/vodirudez.svg",
                     "/usr/share/metainfo/org.vodirudez.vodirudez.metainfo.xml",
                     "/usr/share/vodirudez/fonts/roboto-medium.ttf", "/usr/share/doc/vodirudez/fonts/roboto-copyright"):
            check(path in listed and os.path.isfile(path), "package holds " + path)

        home = os.path.join(work, "home")
        clip = h.make_clip(os.path.join(work, "clip.mp4"), 64, 48, 1)
        ed = h.Editor(exe="/usr/bin/vodirudez", args=[clip], home=home)
        try:
            out = ed.stdout()
            check("Fonts: (/usr/share/vodirudez/fonts/)\n" in out, "the installed program finds its fonts")
            check("Temporary files: (%s/.cache/vodirudez/)\n" % home in out, "and keeps its files in the cache")
            check("not found" not in out.replace("not there", ""), "nothing is missing:\n" + out)
            check_eq(ed.read_box("SRCHPATH", 20), clip, "the clip from the command line is loaded")
            check(ed.wait_for(lambda: os.path.isfile(home + "/.cache/vodirudez/temp_thumbnail.bmp"), 20),
                  "its still is made")
            check_eq(ed.close(), 0, "the program closes with code 0")
        finally:
            ed.cleanup()
        check_eq([p for p in os.listdir("/usr/bin") if p.startswith("temp_")], [], "nothing was written to /usr/bin")
    finally:
        r = h.run(APT + ["remove", "--purge", "vodirudez"], env=dict(os.environ, DEBIAN_FRONTEND="noninteractive"))
        check(r.returncode == 0 and not installed(), "the package is removed again")
        check(not os.path.exists("/usr/bin/vodirudez") and not os.path.exists("/usr/share/vodirudez"),
              "nothing of it is left")
        h.run(["rm", "-rf", work])


if __name__ == "__main__":
    try:
        main()
    except Exception:  # reported as a failure, not hidden by the summary's exit
        traceback.print_exc()
        check(False, "the test ran to its end")
    h.finish()
