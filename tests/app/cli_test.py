"""The command-line export of the real program, without a window: a wrong command line or a clip
that cannot be exported ends with one line on standard error and exit status 2 or 1, writing
nothing; every route writes its output (read back by ffprobe), several at once; an existing output
is kept without --force and replaced with it; a folder takes three clips under their own names
and refuses a second clip of the same name; --print-commands runs nothing; on a terminal the
progress is a bar with frames and the time left; Ctrl+C in either step and during a fit's
estimates ends the program by the interrupt, with no tool left running and no temporary file."""
import glob
import os
import pty
import select
import signal
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import cli_harness as c  # noqa: E402
from editor_harness import check, check_eq, finish  # noqa: E402


def lines(text):
    return [l for l in text.split("\n") if l]


def bad_command_lines(p, clip):
    out = p.desktop + "x.gif"
    rows = [
        (["--bogus"], 2, "--bogus is no option"),
        (["-o"], 2, "-o needs a value: OUTPUT"),
        (["--start", "5", "--end", "2"], 2, "--end 00:00:02.000 is not after --start 00:00:05.000"),
        (["--start", "abc"], 2, "is not a time"),
        (["--route", "webp", "-o", p.desktop + "x.mp4"], 2, "does not end in .webp"),
        (["--bottom-color", "chartreuse"], 2, '--bottom-color: "chartreuse" is not a colour'),
        (["--top-size", "51"], 2, '--top-size: "51" is not a size from 1 to 50'),
        (["--start", "30"], 1, "the stretch is empty"),
        (["--crop", "0,0,2000,10"], 1, "reaches beyond the clip's frame of 640 x 360"),
        (["-o", p.root + "/no/such/folder/x.gif"], 1, "no/such/folder/ does not exist"),
    ]
    for extra, code, says in rows:
        args = ["--export", clip, "-o", out] + extra
        r = p.run(args)
        what = " ".join(extra)
        check_eq(r.returncode, code, "%s: exit status" % what)
        check(len(lines(r.stderr)) == 1 and says in r.stderr, "%s: one line saying %r (%r)" % (what, says, r.stderr))
        check_eq(r.stdout, "", "%s: nothing on standard output" % what)
    for args, code, says in ((["--export", p.root + "/missing.mp4", "-o", out], 1, "missing.mp4: that file does not exist"),
                             (["--export", "-o", out], 2, "--export needs a clip"),
                             (["--export", clip, clip, "-o", out], 2, "-o must name a folder"),
                             (["--frobnicate"], 2, "Usage: vodirudez")):
        r = p.run(args)
        check_eq(r.returncode, code, "%s: exit status" % " ".join(args[-2:]))
        check(len(lines(r.stderr)) == 1 and says in r.stderr, "one line saying %r (%r)" % (says, r.stderr))
    check(not os.path.exists(out), "nothing was written")
    r = p.run(["--help"])
    check(r.returncode == 0 and "--fit-under SIZE" in r.stdout and r.stderr == "", "--help lists the options")


def documented(p):
    """Every option that --help lists is in the README's section on the command line, and in the
    man page when the package has one."""
    r = p.run(["--help"])
    options = r.stdout.split("Options of --export", 1)[-1]
    names = [l.split()[0] for l in options.split("\n") if l.startswith("  -")]
    check(len(names) >= 15, "--help lists the options (%d)" % len(names))
    source = os.environ.get("VZ_SOURCE_DIR", "")
    with open(os.path.join(source, "README.md"), encoding="utf-8") as f:
        readme = f.read()
    section = readme.split("## Exporting from the command line", 1)[-1].split("\n## ", 1)[0]
    missing = [n for n in names if "`" + n not in section and n != "--help"]
    check_eq(missing, [], "the README names every option")
    # The man page, once it has its section on --export.
    for man in glob.glob(os.path.join(source, "packaging", "*.1*")):
        with open(man, encoding="utf-8") as f:
            page = f.read().replace("\\-", "-")
        if "--export" in page:
            check_eq([n for n in names if n not in page and n != "--help"], [],
                     "%s names every option" % os.path.basename(man))


def every_route(p, clip):
    routes = [("gif_imagemagick", ".gif"), ("gif_ffmpeg", ".gif"), ("gif_gifski", ".gif"), ("gif_parallel", ".gif"),
              ("webp", ".webp"), ("apng", ".png"), ("mp4", ".mp4"), ("webm", ".webm")]
    # Two at a time: each running instance has a frames folder of its own.
    finished = []
    for pair in (routes[i:i + 2] for i in range(0, len(routes), 2)):
        running = []
        for route, ext in pair:
            out = p.desktop + "route-" + route + ext
            running.append((route, out, p.start(["--export", clip, "--route", route, "--width", "160", "-o", out],
                                                stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)))
        finished += [(route, out, proc, proc.communicate(timeout=300)) for route, out, proc in running]
    for route, out, proc, (stdout, stderr) in finished:
        check_eq(proc.returncode, 0, "%s: exit status (%s)" % (route, stderr.strip()[-300:]))
        check(("Saved " + out) in stderr, "%s: says where it saved" % route)
        got = c.probe(out)
        # 1 s at 25 fps, 160 wide; H.264 takes even sides.
        check(got is not None and got[0] == 160 and got[1] in (90, 91) and 24 <= got[2] <= 26,
              "%s: 160 wide, 25 frames (%r)" % (route, got))
    check_eq(glob.glob(p.prog + "temp_frames*/frame_*"), [], "the frames are gone afterwards")


def existing_output(p, clip):
    out = p.desktop + "kept.gif"
    with open(out, "wb") as f:
        f.write(b"the user's own file")
    r = p.run(["--export", clip, "--width", "120", "-o", out])
    check_eq(r.returncode, 1, "an existing output without --force fails")
    check(len(lines(r.stderr)) == 1 and "kept.gif exists (--force replaces it)" in r.stderr,
          "with one line (%r)" % r.stderr)
    with open(out, "rb") as f:
        check_eq(f.read(), b"the user's own file", "and the file is as it was")
    r = p.run(["--export", clip, "--width", "120", "--force", "-o", out])
    check_eq(r.returncode, 0, "with --force it is replaced")
    with open(out, "rb") as f:
        check_eq(f.read(6), b"GIF89a", "by the GIF")


def folder_of_clips(p):
    names = ["one", "two", "three"]
    clips = [c.make_clip(os.path.join(p.root, n + ".mp4"), "flat", 1) for n in names]
    folder = os.path.join(p.root, "out folder") + "/"
    os.makedirs(folder)
    r = p.run(["--export"] + clips + ["--width", "80", "-o", folder])
    check_eq(r.returncode, 0, "three clips into a folder")
    for n in names:
        check(os.path.exists(folder + n + ".gif"), "%s.gif is there" % n)
        check(("%s.mp4: Saved %s%s.gif" % (n, folder, n)) in r.stderr, "and %s is reported" % n)
    # A second clip of the same name would overwrite the first one's output.
    other = os.path.join(p.root, "other")
    os.makedirs(other)
    twin = c.make_clip(os.path.join(other, "one.mp4"), "flat", 1)
    again = os.path.join(p.root, "again") + "/"
    os.makedirs(again)
    r = p.run(["--export", clips[0], twin, "--width", "80", "-o", again])
    check_eq(r.returncode, 1, "two clips of one name: the second fails")
    check("was written by an earlier clip of this run" in r.stderr, "saying why (%r)" % r.stderr[-200:])


def print_commands(p, clip):
    out = p.desktop + "printed.gif"
    r = p.run(["--export", clip, "--width", "120", "--print-commands", "-o", out])
    check_eq(r.returncode, 0, "--print-commands")
    got = lines(r.stdout)
    check(len(got) == 2 and "scale=120:68" in got[0] and got[1].endswith('"%s"' % out),
          "prints the two commands (%r)" % got)
    check(not os.path.exists(out) and glob.glob(p.prog + "temp_frames*/frame_*") == [], "and runs neither")
    # The captions' options reach the frames command as the caption boxes do: the text escaped for the
    # filter graph (then for the command line), the size a share of the output's height.
    r = p.run(["--export", clip, "--width", "120", "--top-text", "Hi: it's 100%, [x]", "--top-size", "25",
               "--top-color", "yellow@0.5", "--top-outline", "none", "--bottom-text=a;b", "--print-commands",
               "-o", out])
    check_eq(r.returncode, 0, "--print-commands with captions")
    frames = lines(r.stdout)[0] if r.stdout else ""
    check(r"expansion=none:text=Hi\\\\: it\\\\\\'s 100%\\, \\[x\\]:fontsize=17:fontcolor=yellow@0.5:x=" in frames
          and r"expansion=none:text=a\\;b:fontsize=5:fontcolor=white:borderw=1:bordercolor=black:" in frames,
          "the captions' drawtext filters (%r)" % frames)


def terminal_bar(p, clip):
    master, slave = pty.openpty()
    proc = p.start(["--export", clip, "-o", p.desktop + "bar.gif"], stdout=subprocess.DEVNULL, stderr=slave)
    os.close(slave)
    seen = b""
    while True:
        ready, _, _ = select.select([master], [], [], 60)
        if not ready:
            break
        try:
            chunk = os.read(master, 4096)
        except OSError:
            break
        if not chunk:
            break
        seen += chunk
    proc.wait(60)
    os.close(master)
    text = seen.decode("utf-8", "replace")
    check_eq(proc.returncode, 0, "an export on a terminal")
    check("\r" in text and "step 1/2" in text and "frames" in text, "a bar rewritten in place (%r)" % text[-300:])
    check("[#" in text or "[-" in text, "drawn as a bar")
    check("Saved " in text, "ending with where it saved")


def tools_of(prog):
    """Processes whose command line names the private program folder (its tools, by their frames)."""
    found = []
    for pid in os.listdir("/proc"):
        if not pid.isdigit():
            continue
        try:
            with open("/proc/%s/cmdline" % pid, "rb") as f:
                argv = f.read()
            with open("/proc/%s/stat" % pid) as f:
                state = f.read().rsplit(")", 1)[1].split()[0]
        except OSError:
            continue
        if prog.encode() in argv and state != "Z":
            found.append(int(pid))
    return found


def temporary_files(p, folder):
    """The export's temporary files: frames and estimate samples in the program's temporary folder,
    the part file beside the target."""
    made = [f for f in glob.glob(p.prog + "**/*", recursive=True)
            if os.path.isfile(f) and (os.path.basename(f).startswith("frame_") or "sample" in os.path.basename(f))]
    return made + glob.glob(folder + ".vodirudez-part-*")


def interrupted(p, clip, when, extra, making):
    """Ctrl+C once `when` shows on standard error and a temporary file whose name holds `making`
    is there."""
    folder = os.path.join(p.root, "int-" + when.split(":")[0].replace(" ", "-")) + "/"
    os.makedirs(folder)
    out = folder + "cut.gif"
    proc = p.start(["--export", clip, "-o", out] + extra, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    said = b""
    deadline = time.time() + 120
    while when.encode() not in said and time.time() < deadline and proc.poll() is None:
        ready, _, _ = select.select([proc.stderr], [], [], 1)
        if ready:
            said += os.read(proc.stderr.fileno(), 4096)
    check(when.encode() in said, "%s: reached (%r)" % (when, said[-200:]))
    deadline = time.time() + 30
    while not any(making in f for f in temporary_files(p, folder)) and time.time() < deadline:
        time.sleep(0.02)
    check(any(making in f for f in temporary_files(p, folder)), "%s: a temporary %s is there" % (when, making))
    proc.send_signal(signal.SIGINT)
    proc.communicate(timeout=60)
    check_eq(proc.returncode, -signal.SIGINT, "%s: the program ends by the interrupt" % when)
    gone = lambda: tools_of(p.prog) == []
    deadline = time.time() + 10
    while not gone() and time.time() < deadline:
        time.sleep(0.05)
    check(gone(), "%s: no tool runs on" % when)
    check_eq(os.listdir(folder), [], "%s: no temporary file and no output beside the target" % when)
    check_eq(temporary_files(p, folder), [], "%s: no frames or samples in the temporary folder" % when)


def main():
    p = c.Program(gifski=True)
    try:
        clip = c.make_clip(os.path.join(p.root, "clip.mp4"), "flat", 1)
        bad_command_lines(p, clip)
        print_commands(p, clip)
        documented(p)
        every_route(p, clip)
        existing_output(p, clip)
        folder_of_clips(p)
        terminal_bar(p, clip)
        long_clip = c.make_clip(os.path.join(p.root, "long.mp4"), "grainy", 6)
        interrupted(p, long_clip, "step 1: Generating frames", [], "frame_")
        interrupted(p, long_clip, "step 2:", [], ".vodirudez-part-")
        interrupted(p, long_clip, "finding the largest output", ["--fit-under", "300kB"], "_estimate/")
    finally:
        p.cleanup()
    finish()


if __name__ == "__main__":
    main()
