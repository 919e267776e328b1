#!/usr/bin/env python3
"""The Windows installer as a Windows user runs it, under Wine, for a user whose profile is "josé":
a silent install (/S) for every user puts the zip's files into Program Files with the uninstaller,
a Start-menu entry, "Open with" for video types and an entry in Apps & features; the installed
program exports a GIF and keeps its temporary files in %LOCALAPPDATA%\\vodirudez\\, not in Program
Files; the uninstaller (silent) leaves nothing behind. The same for a per-user install into
%LOCALAPPDATA%\\Programs\\."""
import os
import sys
import time
import zipfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import wine_editor as w  # noqa: E402
from wine_editor import h, windows_path  # noqa: E402
from editor_harness import check, check_eq  # noqa: E402

SETUP = os.environ["VZ_SETUP"]
ZIP = os.environ["VZ_ZIP"]
UNINSTALL_KEY = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Vodirudez"


def zip_files():
    with zipfile.ZipFile(ZIP) as z:
        return sorted(n[len("vodirudez/"):] for n in z.namelist() if not n.endswith("/"))


def files_under(folder):
    found = []
    for here, _, names in os.walk(folder):
        for n in names:
            found.append(os.path.relpath(os.path.join(here, n), folder).replace(os.sep, "/"))
    return sorted(found)


def reg_query(hive_key, value=None):
    """The text `reg query` gives for the key (and value), or None when there is none."""
    args = ["reg", "query", hive_key] + (["/v", value] if value else [])
    r = w.wine(args, timeout=60)
    return r.stdout.decode("utf-8", "replace") if r.returncode == 0 else None


def install_and_check(mode, folder, start_menu, hive):
    r = w.wine([SETUP, "/S", "/" + mode], timeout=300)
    check_eq(r.returncode, 0, "%s: the silent install ends well" % mode)
    check_eq(files_under(folder), sorted(zip_files() + ["uninstall.exe"]),
             "%s: the zip's files and the uninstaller are installed in %s" % (mode, windows_path(folder)))
    check(os.path.exists(os.path.join(start_menu, "Vodirudez.lnk")), "%s: the Start-menu entry" % mode)
    entry = reg_query(hive + "\\" + UNINSTALL_KEY) or ""
    for piece in ("DisplayName", "Vodirudez", "UninstallString", "uninstall.exe", "DisplayIcon", "DisplayVersion"):
        check(piece in entry, "%s: Apps & features entry holds %s" % (mode, piece))
    check(reg_query(hive + "\\Software\\Classes\\.mp4\\OpenWithProgids", "Vodirudez.Video") is not None,
          "%s: \"Open with\" lists the program for .mp4" % mode)
    command = reg_query(hive + "\\Software\\Classes\\Vodirudez.Video\\shell\\open\\command") or ""
    check("vodirudez.exe\" \"%1\"" in command, "%s: and opens the file with it (%r)" % (mode, command[-120:]))


def uninstall_and_check(mode, folder, start_menu, hive):
    r = w.wine([os.path.join(folder, "uninstall.exe"), "/S"], timeout=120)
    check_eq(r.returncode, 0, "%s: the silent uninstall starts" % mode)
    # The uninstaller runs from a copy of itself, so that it can remove its own folder.
    gone = lambda: not os.path.exists(folder) and not os.path.exists(os.path.join(start_menu, "Vodirudez.lnk"))  # noqa
    deadline = time.time() + 120
    while time.time() < deadline and not gone():
        time.sleep(0.2)
    check(not os.path.exists(folder), "%s: the program folder is gone (%r)" % (
        mode, files_under(folder) if os.path.exists(folder) else None))
    check(not os.path.exists(os.path.join(start_menu, "Vodirudez.lnk")), "%s: the Start-menu entry is gone" % mode)
    check(reg_query(hive + "\\" + UNINSTALL_KEY) is None, "%s: the Apps & features entry is gone" % mode)
    check(reg_query(hive + "\\Software\\Classes\\Vodirudez.Video") is None, "%s: the file type is gone" % mode)
    check(reg_query(hive + "\\Software\\Classes\\.mp4\\OpenWithProgids", "Vodirudez.Video") is None,
          "%s: \"Open with\" no longer lists it" % mode)
    check(reg_query(hive + "\\Software\\Vodirudez") is None, "%s: its own key is gone" % mode)
    check(not os.path.exists(w.user_folder("AppData/Local/vodirudez")), "%s: the temporary files are gone" % mode)


def installed_program_exports(folder):
    ed = w.WineEditor(os.path.join(folder, "vodirudez.exe"))
    try:
        media = os.path.join(w.PREFIX, "drive_c", "m\u00e9dia")
        os.makedirs(media, exist_ok=True)
        clip = h.make_clip(os.path.join(media, "kurz \u00e4.mp4"), 160, 120, 1, rate=10)
        check_eq(ed.drop(clip).returncode, 0, "drop sent")
        check(ed.wait_for(lambda: ed.read_box("SRCHPATH", 2) == windows_path(clip), 60), "the installed program loads it")
        mark = len(ed.stdout())
        ed.click("BGEN2ALL")
        check(ed.wait_for(lambda: "Saved " in ed.stdout()[mark:] or "failed" in ed.stdout()[mark:], 180),
              "the export ends")
        gif = ed.desktop + "kurz \u00e4.gif"
        check(("Saved %skurz \u00e4.gif (" % ed.win_desktop) in ed.stdout()[mark:], "the installed program exports "
              "(%r)" % ed.stdout()[mark:][-300:])
        check_eq(w.probe(gif)[0], 10, "a GIF of the stretch's 10 frames")
        cache = w.user_folder("AppData/Local/vodirudez")
        check(os.path.exists(os.path.join(cache, "temp_thumbnail.bmp")) and os.path.isdir(
            os.path.join(cache, "temp_frames")), "the temporary files are in %LOCALAPPDATA%\\vodirudez\\")
        check(not any(n.startswith("temp_") for n in os.listdir(folder)), "none in the program folder")
        check_eq(ed.close(), 0, "closes normally")
        os.remove(gif)
    finally:
        if ed.alive():
            print(ed.stdout())
        ed.cleanup()


def main():
    check_eq(w.prefix_user(), "jos\u00e9", "the user profile's name")
    programs = os.path.join(w.PREFIX, "drive_c/Program Files/Vodirudez")
    all_menu = os.path.join(w.PREFIX, "drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs")
    install_and_check("AllUsers", programs, all_menu, "HKLM")
    installed_program_exports(programs)
    uninstall_and_check("AllUsers", programs, all_menu, "HKLM")

    mine = w.user_folder("AppData/Local/Programs/Vodirudez")
    my_menu = w.user_folder("AppData/Roaming/Microsoft/Windows/Start Menu/Programs")
    install_and_check("CurrentUser", mine, my_menu, "HKCU")
    uninstall_and_check("CurrentUser", mine, my_menu, "HKCU")


main()
h.finish()
