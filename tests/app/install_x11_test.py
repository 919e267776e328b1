"""The program as installed: `cmake --install` into a private DESTDIR, the prefix made read-only
(a read-only bind mount in a mount namespace of this test's own when run as root, else the write
bits taken away), a private HOME. The installed program starts from there, finds its fonts in
<prefix>/share/vodirudez/fonts/, loads the clip named on its command line, shows the still,
exports a GIF to the Desktop, keeps its still and frames in the user's cache folder, gives a
second instance a frames folder of its own, and leaves the prefix as it was. The desktop entry
and the AppStream file validate, the command line is checked, and uninstalling removes it all."""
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

PREFIX = "/usr/local"  # the test build's CMAKE_INSTALL_PREFIX (the default)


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
    r = subprocess.run([exe, "--version"], stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, timeout=30)
    check_eq((r.returncode, r.stdout), (0, "vodirudez %s\n" % version.group(1)), "--version prints the version")
    for args in (["a.mp4", "b.mp4"], ["--help"], ["-x"], ["--version", "x"]):
        r = subprocess.run([exe] + args, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, timeout=30)
        check_eq((r.returncode, r.stdout, r.stderr), (2, "", "Usage: vodirudez [VIDEO] | --version\n"),
                 "%s: one usage line and exit code 2" % " ".join(args))


def main():
    work = tempfile.mkdtemp(prefix="vz-install-")
    dest = os.path.join(work, "dest")
    top = dest + PREFIX
    env = dict(os.environ, DESTDIR=dest)
    r = h.run(["cmake", "--install", h.BUILD], env=env)
    check(r.returncode == 0, "cmake --install into DESTDIR")
    if r.returncode != 0:
        print(r.stdout)
        return
    exe = top + "/bin/vodirudez"
    fonts = top + "/share/vodirudez/fonts/"
    for rel in ("bin/vodirudez", "share/vodirudez/fonts/roboto-medium.ttf",
                "share/vodirudez/fonts/sourcecodepro-semibold.otf", "share/applications/vodirudez.desktop",
                "share/icons/hicolor/48x48/apps/vodirudez.png", "share/icons/hicolor/128x128/apps/vodirudez.png",
                "share/icons/hicolor/256x256/apps/vodirudez.png", "share/icons/hicolor/scalable/apps/vodirudez.svg",
                "share/metainfo/org.vodirudez.vodirudez.metainfo.xml", "share/doc/vodirudez/fonts/roboto-copyright",
                "share/doc/vodirudez/fonts/source-code-pro-LICENSE.md"):
        check(os.path.isfile(os.path.join(top, rel)), "installed: " + rel)
    for size in (48, 128, 256):
        r = h.run(["identify", "-format", "%m %W %H", top + "/share/icons/hicolor/%dx%d/apps/vodirudez.png" % (size, size)])
        check_eq(r.stdout, "PNG %d %d" % (size, size), "icon %d is a PNG of its size" % size)
    r = h.run(["desktop-file-validate", top + "/share/applications/vodirudez.desktop"])
    check_eq((r.returncode, r.stdout), (0, ""), "desktop entry validates")
    desktop = open(top + "/share/applications/vodirudez.desktop").read()
    check("\nExec=vodirudez %f\n" in desktop and "\nMimeType=video/mp4;" in desktop and
          "\nCategories=AudioVideo;Video;\n" in desktop, "desktop entry opens videos")
    r = h.run(["appstreamcli", "validate", "--no-net", top + "/share/metainfo/org.vodirudez.vodirudez.metainfo.xml"])
    check(r.returncode == 0, "AppStream file validates (%s)" % r.stdout.strip())

    before = checksums(top)
    make_read_only(top)
    home = os.path.join(work, "home")
    media = os.path.join(work, "my media")
    os.makedirs(media)
    clip = h.make_clip(os.path.join(media, "clip.mp4"), 320, 240, 2)
    cache = home + "/.cache/vodirudez/"
    try:
        command_line(exe)

        ed = h.Editor(exe=exe, args=[clip], home=home)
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
            check_eq(ed.read_box("SRCHPATH", 20), clip, "the clip named on the command line is loaded")
            check(ed.wait_for(lambda: os.path.isfile(cache + "temp_thumbnail.bmp"), 20), "the still is in the cache")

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
                check_eq(ro.close(), 0, "read-only folder: closes")
            finally:
                ro.cleanup()
        finally:
            undo_read_only(portable)
    finally:
        undo_read_only(top)

    check(before == checksums(top), "the prefix is unchanged")
    r = h.run(["cmake", "-DMANIFEST=%s/install_manifest.txt" % h.BUILD, "-P",
               os.path.join(h.SOURCE, "packaging/uninstall.cmake")], env=env)
    left = [p for p, (mode, _) in checksums(dest).items() if not os.path.isdir(os.path.join(dest, p))]
    check_eq((r.returncode, left), (0, []), "uninstalling removes every installed file")
    check(not os.path.exists(top + "/share/vodirudez") and not os.path.exists(top + "/share/doc/vodirudez"),
          "and the program's own folders")
    shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    in_private_mount_namespace()
    try:
        main()
    except Exception:  # reported as a failure, not hidden by the summary's exit
        traceback.print_exc()
        check(False, "the test ran to its end")
    h.finish()
