"""The editor harness (tests/app/editor_harness.py) for vodirudez.exe under Wine: the program runs
from where it lies (an unpacked zip, an installed copy) in the Wine prefix and on the X server that
wine-prefix.sh and with-xvfb.sh set up, and is driven as a Windows user drives it. Also: the Wine
prefix's folders as this machine sees them, Windows processes by name, and what ffprobe reads of
an output file."""
import json
import os
import struct
import subprocess
import sys
import tempfile
import time

SOURCE = os.environ["VZ_SOURCE_DIR"]
WINE = os.environ["WINE"]
PREFIX = os.environ["WINEPREFIX"]
sys.path.insert(0, os.path.join(SOURCE, "tests/app"))
import editor_harness as h  # noqa: E402


def windows_path(unix_path):
    """A path of this machine as a Windows program sees it: the prefix's drive_c is C:, the rest
    of the machine is Z:."""
    c = os.path.join(PREFIX, "drive_c")
    if unix_path.startswith(c + "/"):
        return "C:" + unix_path[len(c):]
    return "Z:" + unix_path


def prefix_user():
    users = os.path.join(PREFIX, "drive_c/users")
    return [u for u in os.listdir(users) if u != "Public"][0]


def user_folder(*parts):
    """A folder of the prefix's user profile as this machine sees it."""
    return os.path.join(PREFIX, "drive_c/users", prefix_user(), *parts)


def in_this_prefix(pid):
    """False for a process of another Wine prefix (other Windows tests run beside this one, each
    in a prefix of its own, with programs of the same names); a process that names no prefix
    counts as this one's."""
    try:
        with open("/proc/%s/environ" % pid, "rb") as f:
            named = [v for v in f.read().split(b"\0") if v.startswith(b"WINEPREFIX=")]
    except OSError:
        return True
    return not named or named[0] == ("WINEPREFIX=" + PREFIX).encode()


def windows_processes(name):
    """Process ids of running Windows programs of this prefix whose file is `name` (Wine shows
    each Windows program as a process whose command line starts with its Windows path)."""
    found = []
    for pid in os.listdir("/proc"):
        if not pid.isdigit():
            continue
        try:
            with open("/proc/%s/cmdline" % pid, "rb") as f:
                first = f.read().split(b"\0")[0].decode("utf-8", "replace")
        except OSError:
            continue
        if first.replace("\\", "/").lower().endswith("/" + name.lower()) and in_this_prefix(pid):
            found.append(int(pid))
    return found


def wine(args, timeout=300, **kw):
    """Runs a Windows program under the prefix's Wine and waits for it."""
    return subprocess.run([WINE] + list(args), stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                          timeout=timeout, **kw)


class WineEditor(h.Editor):
    """vodirudez.exe at `exe` (a Unix path inside the prefix or the machine), with the harness's
    ways of acting and looking. `args`: its command-line words (Windows text)."""

    def __init__(self, exe, args=(), env=None):
        self.root = tempfile.mkdtemp(prefix="vz-wine-")
        self.prog = os.path.dirname(exe) + "/"
        self.win_prog = windows_path(self.prog)
        self.desktop = os.environ["WINE_DESKTOP"] + "/"
        self.win_desktop = "C:/users/%s/Desktop/" % prefix_user()
        self._others = set(h.run(["xdotool", "search", "--name", "^Vodirudez$"]).stdout.split())
        self.layout_path = os.path.join(tempfile.mkdtemp(prefix="vz-layout-"), "layout.txt")
        e = dict(os.environ)
        e["VZ_LAYOUT_FILE"] = windows_path(self.layout_path)
        e.update(env or {})
        self.out_path = os.path.join(self.root, "stdout.txt")
        self.out = open(self.out_path, "w")
        self.started = time.time()
        self.proc = subprocess.Popen([WINE, exe] + list(args), stdout=self.out, stderr=subprocess.STDOUT,
                                     stdin=subprocess.DEVNULL, env=e, cwd=self.root)
        self.wid = self._wait_window()
        h.run(["xdotool", "windowfocus", "--sync", self.wid])
        assert self.wait_for(lambda: h.read_layout(self.layout_path) is not None, 60), "no layout:\n" + self.stdout()
        assert self.wait_for(lambda: self.pixel(*self.panel_spot()) == (0x2d, 0x2d, 0x2d), 60), \
            "editor not drawn:\n" + self.stdout()
        self.startup_seconds = time.time() - self.started
        assert self._takes_keys(), "the window takes no keys:\n" + self.stdout()

    def _takes_keys(self):
        """Waits until the window takes keys: a Ctrl+C in its Width box reaches the clipboard. Keys
        sent just after Wine showed the window may be lost while Wine makes it the active one (a
        click and the keys then do nothing), so the click and the copy are made again until one
        arrives; then a click on the background leaves no box focused."""
        sentinel = b"__vz_no_keys_yet__"
        deadline = time.time() + h.patience(60)
        while time.time() < deadline:
            xclip = subprocess.Popen(["xclip", "-selection", "clipboard", "-i"], stdin=subprocess.PIPE,
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            xclip.communicate(sentinel)
            if not self.wait_for(lambda: h.clipboard_bytes() == sentinel, 10):
                continue
            h.run(["xdotool", "windowfocus", "--sync", self.wid])
            self.click("SCALEEEW")
            self.key("ctrl+a", "ctrl+c")
            # Unstretched: a copy that is slow only costs another try.
            if self.within(lambda: h.clipboard_bytes() not in (sentinel, None), 5):
                self.click(self.rest())
                return True
        return False

    def cleanup(self):
        super().cleanup()


# ---- What an output file holds ----

def webp_frames(path):
    """(frames, seconds) of an animated WebP, from its ANMF chunks (the ffprobe of this machine
    cannot decode animated WebP)."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:4] != b"RIFF" or data[8:12] != b"WEBP":
        return 0, 0.0
    at, frames, ms = 12, 0, 0
    while at + 8 <= len(data):
        kind, size = data[at:at + 4], struct.unpack("<I", data[at + 4:at + 8])[0]
        if kind == b"ANMF":
            frames += 1
            ms += int.from_bytes(data[at + 8 + 12:at + 8 + 15], "little")
        at += 8 + size + (size & 1)
    return frames, ms / 1000.0


def probe(path):
    """(frames, seconds, width, height) of an output as ffprobe reads it (decoding every frame)."""
    if path.endswith(".webp"):
        frames, seconds = webp_frames(path)
        return frames, seconds, None, None
    # A .png is read as an APNG (ffprobe would take it for one still picture).
    named = ["-f", "apng"] if path.endswith(".png") else []
    r = subprocess.run(["ffprobe", "-v", "error"] + named + ["-count_frames", "-select_streams", "v:0", "-show_entries",
                        "stream=nb_read_frames,width,height:format=duration", "-of", "json", path],
                       stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    try:
        info = json.loads(r.stdout)
        s = info["streams"][0]
        frames, width, height = int(s["nb_read_frames"]), s["width"], s["height"]
    except (ValueError, KeyError, IndexError):
        return 0, 0.0, None, None
    seconds = info.get("format", {}).get("duration")
    if seconds is None:  # an APNG has no duration of its own: its frames' durations add up to it
        r = subprocess.run(["ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries", "packet=duration_time",
                            "-of", "csv=p=0", path], stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        seconds = sum(float(x) for x in r.stdout.decode().split() if x.replace(".", "", 1).isdigit())
    return frames, float(seconds), width, height
