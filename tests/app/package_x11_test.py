"""The Debian package that the deb test built (<build>/deb/), installed with apt as a user would
install it, then purged, so the machine is left as it was: nothing under /usr but the package's
own files (and the desktop's caches that its triggers refresh) changes while it is installed, and
nothing at all once it is purged. Installed, its manual page shows, its copyright file covers the
program, the fonts and gifski, its program starts under this test's X server from the menu
entry's command with a clip and a private HOME, finds its fonts, exports a GIF, and on the
gifski route shows the line that says where to get gifski (the package leaves it out); with a
gifski on the search path, as the line advises, that route exports too. Needs root (it installs
into /usr); without it the test says so in one line and passes. Runs of this test on one
machine take their turns (a lock in /tmp), so that one never removes the package under
another's program."""
import fcntl
import glob
import hashlib
import os
import re
import shutil
import stat
import subprocess
import sys
import tempfile
import traceback

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import editor_harness as h
from editor_harness import check, check_eq

APT = ["apt-get", "-y", "-q", "-o", "DPkg::Lock::Timeout=300", "--no-install-recommends"]
# Caches that other packages' triggers rewrite when a package adds or removes their kind of file.
CACHES = ("usr/share/applications/mimeinfo.cache", "usr/share/icons/hicolor/icon-theme.cache")
GIFSKI_LINE = "gifski was not found beside vodirudez or on PATH; get it from https://gif.ski"


def installed():
    r = h.run(["dpkg-query", "-W", "-f=${Status}", "vodirudez"])
    return "install ok installed" in r.stdout


def usr_state():
    """Every path below /usr with its kind, mode, size and time (its content's hash for the
    caches; only the mode of a folder), leaving out the __pycache__ folders that Python fills as it
    runs."""
    state = {}
    for base, dirs, files in os.walk("/usr"):
        dirs[:] = [d for d in dirs if d != "__pycache__"]
        for name in dirs + files:
            p = os.path.join(base, name)
            st = os.lstat(p)
            rel = p[1:]
            if rel in CACHES:
                with open(p, "rb") as f:
                    state[rel] = (st.st_mode, hashlib.sha256(f.read()).hexdigest())
            elif stat.S_ISDIR(st.st_mode):  # a folder's time changes with what comes and goes in it
                state[rel] = (st.st_mode,)
            else:
                state[rel] = (st.st_mode, st.st_size, st.st_mtime_ns, os.readlink(p) if stat.S_ISLNK(st.st_mode) else "")
    return state


def changes(before, after):
    return sorted(p for p in set(before) | set(after) if before.get(p) != after.get(p))


def check_copyright():
    text = open("/usr/share/doc/vodirudez/copyright", encoding="utf-8").read()
    paragraphs = [p for p in text.split("\n\n") if p.strip()]
    check(paragraphs[0].startswith("Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"),
          "the copyright file is machine-readable")
    files = {}
    for p in paragraphs:
        m = re.match(r"Files: (.*)\n(?:.*\n)*?License: (\S+)", p)
        if m:
            files[m.group(1)] = m.group(2)
    check_eq(files, {"*": "MIT", "usr/share/vodirudez/fonts/roboto-medium.ttf": "Apache-2.0",
                     "usr/share/vodirudez/fonts/sourcecodepro-semibold.otf": "OFL-1.1"},
             "it covers the program, Roboto and Source Code Pro")
    licences = [re.match(r"License: (\S+)\n", p).group(1) for p in paragraphs if re.match(r"License: \S+\n ", p)]
    check_eq(sorted(licences), ["Apache-2.0", "MIT", "OFL-1.1"], "each licence's text is there")
    check("Copyright: 2026 the Vodirudez developers" in text, "the program's copyright")
    header = re.sub(r"\n +", " ", paragraphs[0])
    check("gifski" in header and "AGPL-3.0-or-later" in header and "https://github.com/ImageOptim/gifski" in header,
          "and it says gifski's licence and where its source is")
    for path in glob.glob("/usr/share/vodirudez/fonts/*"):
        check(os.path.isfile(path), "the font %s is there (its link resolves)" % path)


def check_manual():
    env = dict(os.environ, MANPAGER="cat", MANWIDTH="80", LC_ALL="C.UTF-8")
    r = subprocess.run(["man", "vodirudez"], stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, env=env)
    page = re.sub(".\b", "", r.stdout)
    check(r.returncode == 0 and page.lstrip().startswith("VODIRUDEZ(1)") and
          "vodirudez - turn a stretch of a video into an animated GIF, WebP, APNG" in page,
          "man vodirudez shows the manual page (%s)" % r.stderr.strip())
    for section in ("SYNOPSIS", "DESCRIPTION", "OPTIONS", "FILES", "ENVIRONMENT", "EXIT STATUS", "EXAMPLES"):
        check(re.search(r"^%s$" % section, page, re.M) is not None, "with its section " + section)


def export(ed, gif):
    ed.click("BGEN2ALL")
    return ed.wait_for(lambda: "Saved %s" % gif in ed.stdout(), 90)


def run_program(work, clip):
    home = os.path.join(work, "home")
    cache = home + "/.cache/vodirudez/"
    os.makedirs(home + "/.config/vodirudez")
    # PATH without a gifski of its own: the route shows what to do.
    path = os.pathsep.join(d for d in os.environ.get("PATH", "").split(os.pathsep)
                           if d and not os.path.exists(os.path.join(d, "gifski")))
    os.environ["PATH"] = path
    ed = h.Editor(exe="/usr/bin/vodirudez", args=[clip], home=home)
    try:
        out = ed.stdout()
        check("Fonts: (/usr/share/vodirudez/fonts/)\n" in out, "the installed program finds its fonts")
        check("Temporary files: (%s)\n" % cache in out, "and keeps its files in the cache")
        check("not found" not in out.replace("not there", ""), "nothing is missing:\n" + out)
        ed.wait_loaded(0)
        check_eq(ed.read_box("SRCHPATH", 20), clip, "the clip from the command line is loaded")
        check(ed.wait_for(lambda: os.path.isfile(cache + "temp_thumbnail.bmp"), 20), "its still is made")
        gif = ed.desktop + "clip.gif"
        check(export(ed, gif), "it exports a GIF (ImageMagick)")
        check(h.run(["identify", "-format", "%m\n", gif]).stdout.startswith("GIF"), "which is a GIF")
        os.unlink(gif)
        ed.dismiss_outcome()
        ed.click("OUTROUTE")  # ImageMagick -> ffmpeg -> gifski
        ed.click("OUTROUTE")
        check((ed.read_box("CMDDDDD2") or "").startswith("gifski "), "the gifski route is chosen")
        check(ed.wait_for(lambda: ed.node("OUTPTYLB")["text"] == "File type: gifski is missing", 10),
              "the gifski route says on screen that gifski is missing: %r" % ed.node("OUTPTYLB")["text"])
        ed.click("BGEN2ALL")
        check(ed.wait_for(lambda: any(n["id"] == "NOTICELN" and n["text"] == GIFSKI_LINE for n in ed.layout()[2]), 10),
              "and its export, refused, where to get it")
        check_eq(ed.close(), 0, "the program closes with code 0")
    finally:
        ed.cleanup()

    # gifski on the search path, as the line says: the route uses it.
    tools = os.path.join(work, "my tools")
    os.makedirs(tools)
    shutil.copy(os.path.join(h.BUILD, "gifski"), tools)
    os.environ["PATH"] = tools + os.pathsep + path
    with open(home + "/.config/vodirudez/Settings.txt", "w") as f:
        f.write("output_route gif_gifski\n")
    ed = h.Editor(exe="/usr/bin/vodirudez", args=[clip], home=home)
    try:
        check(ed.wait_for(lambda: ed.node("OUTPEXTN")["text"] == ".gif", 10), "with gifski installed the line goes")
        # The command holds the clip's rate and size once the clip is in (an export asked for
        # before that is refused on screen).
        check(ed.wait_loaded(0), "the clip from the command line is loaded again")
        box = ed.read_box("CMDDDDD2", 20) or ""
        check(box.startswith("gifski "), "the command runs the gifski on the search path: " + box[:80])
        gif = ed.desktop + "clip.gif"
        check(export(ed, gif), "the installed program exports a GIF with gifski")
        r = h.run(["identify", "-format", "%m %W %H\n", gif])
        check(r.stdout.startswith("GIF 64 48"), "a GIF of the clip's size: " + r.stdout[:40])
        check_eq(ed.close(), 0, "and closes with code 0")
    finally:
        ed.cleanup()
        os.environ["PATH"] = path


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
    debs = glob.glob(os.path.join(h.BUILD, "deb", "vodirudez_*.deb"))
    check_eq(len(debs), 1, "the deb test's package is there: %r" % debs)
    if len(debs) != 1:
        return
    deb = debs[0]
    listed = [line.split(None, 5)[-1].split(" -> ")[0][2:] for line in h.run(["dpkg-deb", "-c", deb]).stdout.splitlines()]
    work = tempfile.mkdtemp(prefix="vz-package é ")
    before = usr_state()
    try:
        r = h.run(APT + ["install", os.path.abspath(deb)], env=dict(os.environ, DEBIAN_FRONTEND="noninteractive"))
        check(r.returncode == 0 and installed(), "apt installs the package")
        if not installed():
            print(r.stdout[-3000:])
            return
        now = usr_state()
        own = {p.rstrip("/") for p in listed}
        check_eq([p for p in changes(before, now) if p not in own and p not in CACHES], [],
                 "nothing under /usr but the package's own files changed")
        check_eq(sorted("/" + p for p in own if p.startswith("usr/") and p not in before),
                 sorted(p for p in h.run(["dpkg", "-L", "vodirudez"]).stdout.split()
                        if p.startswith("/usr/") and p[1:] not in before),
                 "dpkg lists the files the package added")
        check_manual()
        check_copyright()
        clip = h.make_clip(os.path.join(work, "clip.mp4"), 64, 48, 1)
        run_program(work, clip)
    finally:
        r = h.run(APT + ["purge", "vodirudez"], env=dict(os.environ, DEBIAN_FRONTEND="noninteractive"))
        check(r.returncode == 0 and not installed(), "the package is purged again")
        check(h.run(["dpkg-query", "-W", "vodirudez"]).returncode != 0, "dpkg forgets it")
        check_eq(changes(before, usr_state()), [], "nothing under /usr differs from before")
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    try:
        main()
    except Exception:  # reported as a failure, not hidden by the summary's exit
        traceback.print_exc()
        check(False, "the test ran to its end")
    h.finish()
