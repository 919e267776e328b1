"""Fitting the output under a size (--fit-under) with the real program and tools: three kinds of
clip (flat colours, film grain, a portrait clip of gradients) on two routes (the ImageMagick GIF
and the lossy WebP, which also has a quality), each with a cap well under what the export gives
without one: every file ends under its cap, the outcome line says so, and what was chosen is
smaller than the output without a cap. A cap too small to reach ends with the "over" line and
exit status 1, the file kept. Prints, for the closing note, each case's cap, choice, final size
and tries."""
import os
import re
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import cli_harness as c  # noqa: E402
from editor_harness import check, check_eq, finish  # noqa: E402

ROUTES = (("gif_imagemagick", ".gif"), ("webp", ".webp"))
CHOICE = re.compile(r"(\d+) x (\d+) at ([\d.]+) fps")


def run_all(p, jobs, at_once=2):
    """Runs every (name, args), `at_once` at a time (each runs several tools of its own); gives
    name -> (exit status, standard error)."""
    done, waiting, running = {}, list(jobs), []
    while waiting or running:
        while waiting and len(running) < at_once:
            name, args = waiting.pop(0)
            running.append((name, p.start(args, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)))
        name, proc = running.pop(0)
        _, err = proc.communicate(timeout=600)
        done[name] = (proc.returncode, err)
    return done


def main():
    p = c.Program(settings="size_estimate 1\n")
    try:
        clips = {kind: c.make_clip(os.path.join(p.root, kind + ".mp4"), kind, 1.5) for kind in c.CLIP_KINDS}
        cases = [(kind, route, ext) for kind in clips for route, ext in ROUTES]
        # The outputs without a cap, to set each cap well under them.
        full = run_all(p, [((k, r), ["--export", clips[k], "--route", r, "-o", p.desktop + "full-%s-%s%s" % (k, r, e)])
                           for k, r, e in cases])
        jobs, caps = [], {}
        for k, r, e in cases:
            check_eq(full[(k, r)][0], 0, "%s on %s without a cap" % (k, r))
            size = os.path.getsize(p.desktop + "full-%s-%s%s" % (k, r, e))
            caps[(k, r)] = (size * 45 // 100 // 1000, size)
            jobs.append(((k, r), ["--export", clips[k], "--route", r, "--fit-under", "%dkB" % caps[(k, r)][0],
                                  "-o", p.desktop + "fit-%s-%s%s" % (k, r, e)]))
        # Out of reach: the smallest output of the grainy clip is larger than this.
        jobs.append((("grainy", "too small"), ["--export", clips["grainy"], "--route", "webp", "--fit-under", "5kB",
                                                "-o", p.desktop + "too-small.webp"]))
        fitted = run_all(p, jobs)
        print("case | cap | chosen | final size | tries")
        for k, r, e in cases:
            code, err = fitted[(k, r)]
            cap_kb, size = caps[(k, r)]
            out = p.desktop + "fit-%s-%s%s" % (k, r, e)
            what = "%s on %s under %d kB" % (k, r, cap_kb)
            check_eq(code, 0, what + ": exit status (%s)" % err.strip()[-300:])
            final = os.path.getsize(out) if os.path.exists(out) else -1
            check(0 < final <= cap_kb * 1000, what + ": the file is under the cap (%d bytes)" % final)
            line = [l for l in err.split("\n") if "(under %d kB)" % cap_kb in l]
            check(len(line) == 1, what + ": the outcome says so (%r)" % err[-300:])
            chosen = CHOICE.search(line[0]) if line else None
            tries = re.search(r"(one try|two tries|three tries)", line[0]) if line else None
            got = c.probe(out)
            full_w = c.probe(p.desktop + "full-%s-%s%s" % (k, r, e))
            check(chosen is not None and got is not None and got[:2] == (int(chosen.group(1)), int(chosen.group(2))),
                  what + ": the file has the size chosen (%r, %r)" % (got, line))
            smaller = chosen is not None and full_w is not None and (
                int(chosen.group(1)) < full_w[0] or float(chosen.group(3)) < 25 or "quality" in line[0])
            check(smaller, what + ": smaller than without a cap (%r)" % (line,))
            print("%s, %s | %d kB (%d kB without) | %s | %d bytes | %s" % (
                k, r, cap_kb, size // 1000, line[0].split(": ", 2)[-1] if line else "?", final,
                tries.group(1) if tries else "?"))
        code, err = fitted[("grainy", "too small")]
        check_eq(code, 1, "a cap out of reach fails")
        over = [l for l in err.split("\n") if ": over 5 kB after " in l]
        check(len(over) == 1 and "is as small as the fit goes" in over[0], "with the over line (%r)" % err[-300:])
        check(os.path.exists(p.desktop + "too-small.webp"), "and the file it made is kept")
        print("grainy, webp | 5 kB | %s | %d bytes" % (over[0] if over else "?",
                                                    os.path.getsize(p.desktop + "too-small.webp")
                                                    if os.path.exists(p.desktop + "too-small.webp") else -1))
    finally:
        p.cleanup()
    finish()


if __name__ == "__main__":
    main()
