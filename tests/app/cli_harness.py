"""Runs the command-line export of a real build: the program copied into a private program folder
(with gifski beside it when asked, and an optional Settings.txt), a private home with a Desktop,
and clips made by ffmpeg's own test sources. Needs no display."""
import os
import shutil
import subprocess
import tempfile

BUILD = os.environ.get("VZ_BUILD_DIR", "")

# Clip kinds, as ffmpeg's lavfi sources: flat colours with moving shapes, the same with film grain
# (hard to compress), and a portrait clip of smooth gradients.
CLIP_KINDS = {
    "flat": "testsrc2=size=640x360:rate=25:duration={seconds}",
    "grainy": "testsrc2=size=640x360:rate=25:duration={seconds},noise=alls=24:allf=t",
    "portrait": "mandelbrot=size=360x640:rate=25,trim=duration={seconds}",
}


def make_clip(path, kind="flat", seconds=2):
    source = CLIP_KINDS[kind].format(seconds=seconds)
    r = subprocess.run(["ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", source, "-c:v", "libx264", "-preset",
                        "ultrafast", "-pix_fmt", "yuv420p", path], stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                       text=True)
    assert r.returncode == 0, r.stdout
    return path


class Program:
    """A private copy of the program. `run` gives the finished process with standard output and
    error apart; `start` a running one."""

    def __init__(self, settings=None, gifski=False, root=None):
        self.root = root or tempfile.mkdtemp(prefix="vz-cli-")
        self.prog = os.path.join(self.root, "prog") + "/"
        self.home = os.path.join(self.root, "home")
        self.desktop = os.path.join(self.home, "Desktop") + "/"
        os.makedirs(self.desktop, exist_ok=True)
        os.makedirs(self.prog, exist_ok=True)
        shutil.copy2(os.path.join(BUILD, "vodirudez"), self.prog + "vodirudez")
        if gifski and os.path.exists(os.path.join(BUILD, "gifski")):
            os.symlink(os.path.join(BUILD, "gifski"), self.prog + "gifski")
        if settings is not None:
            with open(self.prog + "Settings.txt", "w") as f:
                f.write(settings)
        self.env = dict(os.environ)
        self.env["HOME"] = self.home
        for name in ("XDG_CONFIG_HOME", "XDG_CACHE_HOME", "DISPLAY", "WAYLAND_DISPLAY"):
            self.env.pop(name, None)

    def exe(self):
        return self.prog + "vodirudez"

    def run(self, args, timeout=300, cwd=None):
        return subprocess.run([self.exe()] + list(args), stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                              stdin=subprocess.DEVNULL, text=True, env=self.env, cwd=cwd or self.root,
                              timeout=timeout)

    def start(self, args, cwd=None, **kw):
        return subprocess.Popen([self.exe()] + list(args), stdin=subprocess.DEVNULL, env=self.env,
                                cwd=cwd or self.root, **kw)

    def cleanup(self):
        shutil.rmtree(self.root, ignore_errors=True)


def webp_frames(path):
    """(width, height, frames) of an animated WebP from its chunks (ffmpeg reads no animated WebP)."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:4] != b"RIFF" or data[8:12] != b"WEBP":
        return None
    w = h = frames = 0
    at = 12
    while at + 8 <= len(data):
        kind, size = data[at:at + 4], int.from_bytes(data[at + 4:at + 8], "little")
        if kind == b"VP8X":
            w = 1 + int.from_bytes(data[at + 12:at + 15], "little")
            h = 1 + int.from_bytes(data[at + 15:at + 18], "little")
        elif kind == b"ANMF":
            frames += 1
        at += 8 + size + (size & 1)
    return w, h, frames


def probe(path):
    """(width, height, frames) of an output, read by ffprobe (an animated WebP from its chunks)."""
    if path.endswith(".webp"):
        return webp_frames(path)
    r = subprocess.run(["ffprobe", "-v", "error", "-count_frames", "-select_streams", "v:0", "-show_entries",
                        "stream=width,height,nb_read_frames", "-of", "csv=p=0", path], stdout=subprocess.PIPE,
                       stderr=subprocess.STDOUT, text=True)
    try:
        w, h, n = r.stdout.strip().split("\n")[0].split(",")[:3]
        return int(w), int(h), int(n)
    except ValueError:
        return None
