"""The program as `make install` installs it and `make uninstall` removes it, both in folders
whose names hold blanks and non-ASCII letters: staged (DESTDIR) and into a real prefix in a
temporary folder. The staged prefix is made read-only (a read-only bind mount in a mount namespace
of this test's own when run as root, else the write bits taken away) and run with a private HOME:
the installed program finds its fonts in <prefix>/share/vodirudez/fonts/, loads the clip named on
its command line, shows the still, offers its own list of video types in the file dialog (which the
desktop entry's MimeType list must equal), exports a GIF to the Desktop, keeps its still and frames
in the user's cache folder, gives a second instance a frames folder of its own, puts "Vodirudez
folder" in the user's Pictures folder (as a read-only program folder does), refuses its own bin/
folder as output before anything runs, and leaves the prefix as it was. The desktop entry (its Icon an installed file), the AppStream file, the manual
page, the hardening and the command line are checked; the real install refreshes the desktop's
caches; each uninstall removes exactly what its install wrote, and no other installation."""
import hashlib
import os
import re
import shutil
import subprocess
import sys
import tempfile
import traceback

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import editor_harness as h
from editor_harness import check, check_eq

PREFIX = "/usr/local"  # make install's default
MAKE_ENV = {k: v for k, v in os.environ.items() if not k.startswith("MAKE") and k != "MFLAGS"}
BUILD = os.path.join(h.BUILD, "install build é")  # make install's build folder for this test


def in_private_mount_namespace():
    """As root, runs this script again in a mount namespace of its own, so that its read-only
    mounts vanish with it whatever happens. Returns False in the re-run (and when not root)."""
    if os.geteuid() != 0 or os.environ.get("VZ_INSTALL_TEST_NS"):
        return False
    env = dict(os.environ, VZ_INSTALL_TEST_NS="1")
    r = subprocess.run(["unshare", "--mount", "--propagation", "private", sys.executable] + sys.argv, env=env)
    sys.exit(r.returncode)


def checksums(top):
    """Every file, link and folder below top with its content's hash and its mode."""
    out = {}
    for base, dirs, files in os.walk(top):
        for name in dirs + files:
            p = os.path.join(base, name)
            st = os.lstat(p)
            digest = ""
            if os.path.isfile(p) and not os.path.islink(p):
                with open(p, "rb") as f:
                    digest = hashlib.sha256(f.read()).hexdigest()
            out[os.path.relpath(p, top)] = (st.st_mode, digest)
    return out


def make_read_only(top):
    if os.geteuid() == 0:
        r = h.run(["mount", "--bind", top, top])
        check(r.returncode == 0, "bind mount of the prefix (%s)" % r.stdout.strip())
        r = h.run(["mount", "-o", "remount,ro,bind", top])
        check(r.returncode == 0, "prefix remounted read-only (%s)" % r.stdout.strip())
    else:
        h.run(["chmod", "-R", "a-w", top])
    probe = os.path.join(top, "probe")
    try:
        open(probe, "w").close()
        os.unlink(probe)
        check(False, "the prefix is read-only")
    except OSError:
        check(True, "the prefix is read-only")


def undo_read_only(top):
    if os.geteuid() == 0:
        h.run(["umount", top])
    else:
        h.run(["chmod", "-R", "u+w", top])


def banner_value(out, label):
    m = re.search(r"^%s: \((.*)\)(.*)$" % re.escape(label), out, re.M)
    return (m.group(1), m.group(2)) if m else (None, None)


def command_line(exe):
    version = re.search(r"project\(vodirudez VERSION ([0-9.]+)", open(os.path.join(h.SOURCE, "CMakeLists.txt")).read())
    r = subprocess.run([exe, "--version"], stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, timeout=h.patience(30))
    check_eq((r.returncode, r.stdout), (0, "vodirudez %s\n" % version.group(1)), "--version prints the version")
    r = subprocess.run([exe, "--help"], stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, timeout=h.patience(30))
    check(r.returncode == 0 and r.stderr == "" and r.stdout.startswith("Usage: vodirudez [VIDEO]\n") and
          "--help" in r.stdout and "--version" in r.stdout, "--help prints the usage to standard output: %r" % (r,))
    for args in (["a.mp4", "b.mp4"], ["-x"], ["--version", "x"], ["--help", "x"], ["-h"]):
        r = subprocess.run([exe] + args, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, timeout=h.patience(30))
        check_eq((r.returncode, r.stdout, r.stderr), (2, "", "Usage: vodirudez [VIDEO] | --export CLIP... [options] -o OUTPUT | "
                                                              "--help | --version\n"),
                 "%s: one usage line and exit code 2" % " ".join(args))


def make(*args):
    """make in the source folder with the install test's own build folder, at a lower priority than
    the other tests, so that the timed ones keep their share of the machine."""
    return h.run(["nice", "-n", "10", "make", "--no-print-directory", "-C", h.SOURCE] + list(args) +
                 ["BUILD=" + BUILD, "JOBS=4"], env=MAKE_ENV)


def mime_types_of(patterns):
    """The MIME types the desktop gives files of these patterns ("*.mp4"), as the shared MIME
    database's globs list them (only video and image types: ".ts" is also a translation file)."""
    globs = {}
    for line in open("/usr/share/mime/globs2", encoding="utf-8"):
        if line.startswith("#"):
            continue
        weight, mime, glob = line.rstrip("\n").split(":", 2)[:3]
        globs.setdefault(glob.lower(), set()).add(mime)
    found = set()
    for p in patterns:
        found |= {m for m in globs.get(p.lower(), ()) if m.startswith(("video/", "image/"))}
    return found


def canonical(types):
    aliases = dict(line.split() for line in open("/usr/share/mime/aliases", encoding="utf-8") if line.strip())
    return {aliases.get(t, t) for t in types}


def check_desktop_files(top):
    """The desktop entry, its icon, the AppStream file, the manual page and the hardening, as installed."""
    desktop_path = top + "/share/applications/vodirudez.desktop"
    r = h.run(["desktop-file-validate", desktop_path])
    check_eq((r.returncode, r.stdout), (0, ""), "desktop entry validates")
    desktop = open(desktop_path, encoding="utf-8").read()
    check("\nExec=vodirudez %f\n" in desktop and "\nCategories=AudioVideo;Video;\n" in desktop, "desktop entry opens videos")
    icon = re.search(r"^Icon=(.*)$", desktop, re.M).group(1)
    themed = [top + "/share/icons/hicolor/%s/apps/%s.%s" % (size, icon, ext)
              for size in ("48x48", "128x128", "256x256", "scalable") for ext in ("png", "svg")]
    check("/" not in icon and any(os.path.isfile(p) for p in themed),
          "the entry's Icon=%s is an installed icon of the theme" % icon)
    for size in (48, 128, 256):
        r = h.run(["identify", "-format", "%m %W %H", top + "/share/icons/hicolor/%dx%d/apps/vodirudez.png" % (size, size)])
        check_eq(r.stdout, "PNG %d %d" % (size, size), "icon %d is a PNG of its size" % size)
    metainfo = top + "/share/metainfo/org.vodirudez.vodirudez.metainfo.xml"
    r = h.run(["appstreamcli", "validate", "--no-net", "--pedantic", metainfo])
    check(r.returncode == 0 and "✔ Validation was successful." in r.stdout, "AppStream file validates (%s)" % r.stdout.strip())
    xml = open(metainfo, encoding="utf-8").read()
    check("<project_license>MIT</project_license>" in xml and "<developer_name>" in xml, "with licence and developer")
    check(all(f in xml for f in ("GIF", "WebP", "APNG", "MP4", "WebM")), "and the formats")
    desktop_types = re.search(r"^MimeType=(.*)$", desktop, re.M).group(1).strip(";").split(";")
    check_eq(re.findall(r"<mediatype>([^<]*)</mediatype>", xml), desktop_types, "its media types are the entry's")
    r = h.run(["identify", "-format", "%m %W %H", top + "/share/vodirudez/screenshot.png"])
    check_eq(r.stdout, "PNG 920 740", "the screenshot is a PNG of the window")
    r = subprocess.run(["man", "-l", top + "/share/man/man1/vodirudez.1.gz"], stdout=subprocess.PIPE,
                       stderr=subprocess.PIPE, text=True, env=dict(os.environ, MANPAGER="cat", MANWIDTH="80"))
    page = re.sub(".\b", "", r.stdout)
    check(r.returncode == 0 and r.stderr == "" and
          all(s in page for s in ("NAME", "SYNOPSIS", "DESCRIPTION", "OPTIONS", "FILES", "ENVIRONMENT",
                                  "EXAMPLES", "EXIT STATUS")), "the manual page shows every section")
    exe = top + "/bin/vodirudez"
    header = h.run(["readelf", "-hdlW", exe]).stdout
    symbols = h.run(["readelf", "--dyn-syms", "-W", exe]).stdout
    check("DYN (Position-Independent Executable file)" in header and "GNU_RELRO" in header and
          re.search(r"\(FLAGS\)\s+BIND_NOW", header) is not None and "__stack_chk_fail" in symbols and
          re.search(r"__\w+_chk@", symbols) is not None, "built hardened (PIE, full RELRO, stack protector, fortify)")
    copyright = open(top + "/share/doc/vodirudez/copyright", encoding="utf-8").read()
    check(copyright.startswith("Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"),
          "the machine-readable copyright file")
    return desktop_types


INSTALLED = sorted([
    "bin/vodirudez", "share/applications/vodirudez.desktop", "share/doc/vodirudez/copyright",
    "share/icons/hicolor/128x128/apps/vodirudez.png", "share/icons/hicolor/256x256/apps/vodirudez.png",
    "share/icons/hicolor/48x48/apps/vodirudez.png", "share/icons/hicolor/scalable/apps/vodirudez.svg",
    "share/man/man1/vodirudez.1.gz", "share/metainfo/org.vodirudez.vodirudez.metainfo.xml",
    "share/vodirudez/fonts/roboto-medium.ttf", "share/vodirudez/fonts/sourcecodepro-semibold.otf",
    "share/vodirudez/screenshot.png"])
ROBOTO = "/usr/share/fonts/truetype/roboto/unhinted/RobotoTTF/Roboto-Medium.ttf"


def files_below(top):
    return sorted(p for p in checksums(top) if not os.path.isdir(os.path.join(top, p)) or
                  os.path.islink(os.path.join(top, p)))


def main():
    work = tempfile.mkdtemp(prefix="vz-install é ")
    dest = os.path.join(work, "staged root")
    os.makedirs(dest)
    top = dest + PREFIX
    r = make("install", "DESTDIR=" + dest)
    check(r.returncode == 0, "make install DESTDIR=... into a staging folder")
    if r.returncode != 0:
        print(r.stdout[-5000:])
        return
    check_eq(files_below(dest), [PREFIX[1:] + "/" + f for f in INSTALLED], "it installs the program's files, only")
    roboto = top + "/share/vodirudez/fonts/roboto-medium.ttf"
    check(os.path.islink(roboto) and os.readlink(roboto) == ROBOTO and os.path.isfile(roboto),
          "Roboto is a link to Debian's copy")
    exe = top + "/bin/vodirudez"
    fonts = top + "/share/vodirudez/fonts/"
    desktop_types = check_desktop_files(top)
    desktop = open(top + "/share/applications/vodirudez.desktop", encoding="utf-8").read()
    check_eq(len(set(desktop_types)), len(desktop_types), "the entry names each MIME type once")

    # Into a real prefix (no DESTDIR) in a temporary folder that holds another program's entry
    # and the desktop's cache of it: the install refreshes that cache, the uninstall leaves the
    # folder as it was.
    real_root = os.path.join(work, "real prefix ü")
    real = real_root + "/usr"
    os.makedirs(real + "/share/applications")
    with open(real + "/share/applications/other.desktop", "w") as f:
        f.write("[Desktop Entry]\nType=Application\nName=Other\nExec=other %f\nMimeType=video/mp4;\n")
    h.run(["update-desktop-database", real + "/share/applications"])
    before_real = checksums(real_root)
    r = make("install", "PREFIX=" + real)
    check(r.returncode == 0, "make install PREFIX=... into a real prefix")
    if r.returncode != 0:
        print(r.stdout[-5000:])
        return
    check_eq(sorted(set(files_below(real_root)) - set(before_real)),
             sorted("usr/" + f for f in INSTALLED + ["share/icons/hicolor/icon-theme.cache"]),
             "it installs the program's files and the icon cache")
    mime_cache = open(real + "/share/applications/mimeinfo.cache", encoding="utf-8").read()
    check(re.search(r"^video/mp4=.*vodirudez\.desktop", mime_cache, re.M) is not None and "other.desktop" in mime_cache,
          "the desktop's MIME cache now offers the program for videos")
    check(h.run([real + "/bin/vodirudez", "--version"]).returncode == 0, "the program there runs")
    real_installed = checksums(real_root)

    before = checksums(top)
    make_read_only(top)
    home = os.path.join(work, "home")
    media = os.path.join(work, "my media")
    os.makedirs(media)
    clip = h.make_clip(os.path.join(media, "clip.mp4"), 320, 240, 2)
    cache = home + "/.cache/vodirudez/"
    try:
        command_line(exe)

        ed = h.Editor(exe=exe, args=[clip], home=home, size=(920, 900))
        second = None
        try:
            out = ed.stdout()
            check_eq(banner_value(out, "Fonts"), (fonts, ""), "banner: fonts from the installed data folder")
            check_eq(banner_value(out, "Settings"), (home + "/.config/vodirudez/Settings.txt", " not there: defaults"),
                     "banner: the user's settings file")
            check_eq(banner_value(out, "Temporary files"), (cache, ""), "banner: the user's cache folder")
            check("not found" not in out.replace("not there", ""), "no file went missing:\n" + out)
            wm_class = re.search(r"^StartupWMClass=(.*)$", desktop, re.M).group(1)
            check(('"%s"' % wm_class) in h.run(["xprop", "-id", ed.wid, "WM_CLASS"]).stdout,
                  "the menu entry's window class is the window's")
            ed.wait_loaded(0)
            check_eq(ed.read_box("SRCHPATH", 20), clip, "the clip named on the command line is loaded")
            check(ed.wait_for(lambda: os.path.isfile(cache + "temp_thumbnail.bmp"), 20), "the still is in the cache")

            # The program's own list of video types, as its file dialog offers them.
            ed.click("BSRCBRWS")
            args = ed.dialog_args("Open") or []
            offered = [a.split(" | ", 1)[1].split() for a in args if a.startswith("--file-filter=Video files | ")]
            check(ed.answer_dialog("Open", "", "Escape"), "the file dialog opens, and is cancelled")
            patterns = offered[0] if offered else []
            check(len(patterns) > 10, "it offers the video types: %r" % patterns)
            check_eq(sorted(canonical(desktop_types)), sorted(canonical(mime_types_of(patterns))),
                     "the desktop entry's MIME types are the program's own list of video types")

            def lit():
                sx, sy, sw, sh = ed.still_box()
                shot = ed.shot()
                return sum(1 for y in range(sy + 5, sy + sh - 4, 6) for x in range(sx + 5, sx + sw - 4, 6)
                           if ed.pixel(x, y, shot) != (0, 0, 0))

            check(ed.wait_for(lambda: lit() > 300, 20), "preview shows the still (%d samples lit)" % lit())
            frames_cmd = ed.read_box("CMDDDDD1")
            check(('"%stemp_frames/frame_%%04d.png"' % cache) in frames_cmd, "frames command writes to the cache: " +
                  str(frames_cmd))

            # A second instance at the same time keeps its still and frames apart. The first one's
            # window is out of the way meanwhile (both open at the same place).
            # It also finds the settings the user has written meanwhile.
            h.run(["xdotool", "windowunmap", "--sync", ed.wid])
            os.makedirs(home + "/.config/vodirudez")
            with open(home + "/.config/vodirudez/Settings.txt", "w") as f:
                f.write("max_width 200\n")
            second = h.Editor(exe=exe, args=[clip], home=home)
            check_eq(banner_value(second.stdout(), "Settings"), (home + "/.config/vodirudez/Settings.txt", ""),
                     "second instance: the user's settings file is there")
            check_eq(second.read_box("SCALEEEW", 20), "200", "second instance: the user's setting is in use")
            check_eq(banner_value(second.stdout(), "Temporary files"), (cache, ""), "second instance: same folder")
            second.wait_loaded(0)
            check_eq(second.read_box("SRCHPATH", 20), clip, "second instance: the clip is loaded")
            frames_cmd = second.read_box("CMDDDDD1", 20) or ""
            check(('"%stemp_frames_2/frame_%%04d.png"' % cache) in frames_cmd,
                  "second instance: frames folder of its own: " + frames_cmd)
            check(second.wait_for(lambda: os.path.isfile(cache + "temp_thumbnail_2.bmp"), 20),
                  "second instance: still of its own")
            check_eq(second.close(), 0, "second instance closes")
            second = None
            h.run(["xdotool", "windowmap", "--sync", ed.wid])
            h.run(["xdotool", "windowfocus", "--sync", ed.wid])
            check(ed.wait_for(lambda: ed.pixel(*ed.panel_spot()) == (0x2d, 0x2d, 0x2d), 10), "the first window is back")

            # "Vodirudez folder" of an installed program: a Vodirudez folder in the user's Pictures
            # folder, made when first chosen; the program's own bin/ folder is refused as output
            # (it cannot be written to) before anything runs, and says why.
            pictures = home + "/Pictures/Vodirudez/"
            ed.click("BOUT2ZEZ")
            check_eq(ed.read_box("OUTPPATH"), pictures, "installed: the Vodirudez folder is in Pictures")
            check(os.path.isdir(pictures), "and it is made")
            p = subprocess.Popen(["xclip", "-selection", "clipboard", "-i"], stdin=subprocess.PIPE,
                                 stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            p.communicate((top + "/bin/").encode())  # pasted: the path holds non-ASCII letters
            ed.click("OUTPPATH")
            ed.key("ctrl+a", "ctrl+v")
            check(ed.wait_for(lambda: ed.read_box("OUTPPATH") == top + "/bin/", 20), "the bin/ folder pasted")
            ed.click("BGEN2ALL")
            check(ed.wait_for(lambda: any(n["id"] == "NOTICELN" and "cannot be written to" in n["text"]
                                          for n in ed.layout()[2]), 10),
                  "an output folder it may not write to is refused with its reason: %r"
                  % [n["text"] for n in ed.layout()[2] if n["id"] == "NOTICELN"])
            check(not os.path.exists(cache + "temp_frames"),
                  "before step 1 ran")
            ed.click("BOUT1DSK")
            gif = ed.desktop + "clip.gif"
            ed.click("BGEN2ALL")
            check(ed.wait_for(lambda: "Saved %s" % gif in ed.stdout(), 90), "export reports the GIF on the Desktop")
            r = h.run(["identify", "-format", "%m %W %H\n", gif])
            first = r.stdout.splitlines()[0] if r.stdout else ""
            check(r.returncode == 0 and first == "GIF 320 240", "a GIF of the clip's size: " + first)
            # The frames were made there and went once the GIF was made; the folder of where the
            # export wrote is noted there too.
            check(os.path.isdir(cache + "temp_frames") and not any(n.startswith("frame_") for n in os.listdir(cache + "temp_frames")),
                  "frames were made in the cache and went after the export")
            check(os.path.isfile(cache + "temp_output_folders.txt"), "the output folder is noted in the cache")
            check_eq(ed.close(), 0, "the program closes with code 0")
        finally:
            if second:
                second.cleanup()
            if h.failures:
                print(ed.stdout()[-3000:])
            ed.cleanup()

        # A program folder of its own (fonts beside the program) that is read-only: the program
        # runs from it, its temporary files go to the cache. A missing clip given to it is reported.
        portable = os.path.join(work, "portable")
        shutil.copytree(top + "/bin", portable)
        shutil.copytree(fonts, portable + "/fonts")
        make_read_only(portable)
        try:
            shutil.rmtree(cache)
            missing = os.path.join(media, "no such clip.mp4")
            ro = h.Editor(exe=portable + "/vodirudez", args=[missing], home=home)
            try:
                check(ro.wait_for(lambda: "Failed to load the video file" in ro.stdout(), 20),
                      "a clip on the command line that is not there is reported")
                check(ro.alive(), "and the program goes on")
                out = ro.stdout()
                check_eq(banner_value(out, "Fonts"), (portable + "/fonts/", ""), "read-only folder: fonts beside")
                check_eq(banner_value(out, "Temporary files"), (cache, ""), "read-only folder: the user's cache")
                ro.click("BOUT2ZEZ")
                check_eq(ro.read_box("OUTPPATH"), home + "/Pictures/Vodirudez/",
                         "read-only folder: the Vodirudez folder is in Pictures too")
                check_eq(ro.close(), 0, "read-only folder: closes")
            finally:
                ro.cleanup()
        finally:
            undo_read_only(portable)
    finally:
        undo_read_only(top)

    check(before == checksums(top), "the prefix is unchanged")
    r = make("uninstall", "DESTDIR=" + dest)
    check_eq((r.returncode, os.listdir(dest)), (0, []), "make uninstall DESTDIR=... removes all it installed there")
    check(checksums(real_root) == real_installed, "and nothing of the installation without DESTDIR")
    r = make("uninstall", "DESTDIR=" + dest)
    check(r.returncode != 0 and "nothing recorded for DESTDIR=%s PREFIX=%s" % (dest, PREFIX) in r.stdout,
          "a second make uninstall there finds nothing to remove: " + r.stdout[-300:])
    r = make("uninstall", "PREFIX=" + real)
    check(r.returncode == 0 and checksums(real_root) == before_real,
          "make uninstall PREFIX=... leaves the prefix as it was (the other entry, its cache)")
    shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    in_private_mount_namespace()
    try:
        main()
    except Exception:  # reported as a failure, not hidden by the summary's exit
        traceback.print_exc()
        check(False, "the test ran to its end")
    h.finish()
