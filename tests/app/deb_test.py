"""The Debian package as `make deb` builds it, checked as a packager would: built twice (the
second time from nothing, in a folder whose name holds a blank and a non-ASCII letter) into the
same bytes; lintian finds no error and no warning, and every finding it reports at the info level
is named in the README with its reason; the control fields; what the package holds and how (the
Roboto font a relative link into fonts-roboto-unhinted, no gifski, the compressed manual page and
changelog, modes and owners, one time stamp); the program hardened. Leaves the package in
<build>/deb/ for the package test, which installs it."""
import os
import re
import shutil
import subprocess
import sys
import tarfile
import tempfile
import traceback

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import editor_harness as h
from editor_harness import check, check_eq

FORMATS = ("GIF", "WebP", "APNG", "MP4", "WebM")


def make_deb(folder):
    """`make deb` into folder; the package's path (None when it failed)."""
    env = {k: v for k, v in os.environ.items() if not k.startswith("MAKE") and k != "MFLAGS"}
    # At a lower priority than the other tests, so that the timed ones keep their share of the machine.
    r = h.run(["nice", "-n", "10", "make", "--no-print-directory", "-C", h.SOURCE, "deb", "DEB_BUILD=" + folder,
               "JOBS=4"], env=env)
    lines = r.stdout.strip().splitlines()
    if r.returncode != 0 or not lines or not lines[-1].endswith(".deb"):
        print(r.stdout[-3000:])
        return None
    return lines[-1]


def control_fields(deb):
    r = h.run(["dpkg-deb", "-f", deb])
    fields, last = {}, None
    for line in r.stdout.split("\n"):
        if line.startswith(" ") and last:
            fields[last] += "\n" + line
        elif ":" in line:
            last, value = line.split(":", 1)
            fields[last] = value.strip()
    return fields


def members(deb):
    """The data archive's members by path (without the leading "./")."""
    r = subprocess.run(["dpkg-deb", "--fsys-tarfile", deb], stdout=subprocess.PIPE, check=True)
    with tempfile.TemporaryFile() as f:
        f.write(r.stdout)
        f.seek(0)
        with tarfile.open(fileobj=f) as tar:
            return {m.name[2:].rstrip("/"): m for m in tar.getmembers() if m.name != "./"}


def check_control(deb):
    fields = control_fields(deb)
    changelog = h.run(["dpkg-parsechangelog", "-l", os.path.join(h.SOURCE, "packaging/changelog"), "-S", "Version"])
    project = re.search(r"project\(vodirudez VERSION ([0-9.]+)", open(os.path.join(h.SOURCE, "CMakeLists.txt")).read())
    check_eq(fields.get("Version"), changelog.stdout.strip(), "Version is the changelog's")
    check(fields.get("Version", "").startswith(project.group(1) + "-"), "and the program's version with a revision")
    check_eq(fields.get("Maintainer"), "Vodirudez developers <vodirudez@users.noreply.invalid>", "Maintainer")
    depends = [d.strip() for d in fields.get("Depends", "").split(",")]
    names = [d.split()[0] for d in depends if d]
    check_eq(sorted(set(names)), sorted(names), "Depends names each package once")
    for name in ("libc6", "libsdl2-2.0-0", "ffmpeg", "imagemagick", "fonts-roboto-unhinted"):
        check(name in names, "Depends on " + name)
    check_eq(fields.get("Recommends"), "xdg-utils, zenity | kdialog", "Recommends")
    check("Homepage" not in fields, "no Homepage while the project has none")
    description = fields.get("Description", "")
    long_lines = [l for l in description.split("\n") if len(l) > 80]
    check_eq(long_lines, [], "the description's lines fit in 80 columns")
    synopsis = description.split("\n")[0]
    check(all(f in synopsis for f in FORMATS), "the synopsis names every format: " + synopsis)


def check_contents(deb):
    m = members(deb)
    times = {t.mtime for t in m.values()}
    r = subprocess.run(["git", "-C", h.SOURCE, "log", "-1", "--format=%ct"], stdout=subprocess.PIPE, text=True)
    if r.returncode != 0:  # not a git checkout: the changelog's time
        r = h.run(["dpkg-parsechangelog", "-l", os.path.join(h.SOURCE, "packaging/changelog"), "-S", "Timestamp"])
    stamp = int(r.stdout.strip())
    check_eq(times, {stamp}, "every file has the last commit's time")
    check_eq({(t.uname, t.gname) for t in m.values()}, {("root", "root")}, "every file belongs to root")
    modes = {p: (t.mode, t.type) for p, t in m.items()}
    check_eq(modes.get("usr/bin/vodirudez"), (0o755, tarfile.REGTYPE), "the program is executable")
    others = [p for p, (mode, kind) in modes.items() if kind == tarfile.REGTYPE and p != "usr/bin/vodirudez" and mode != 0o644]
    check_eq(others, [], "every other file is rw-r--r--")
    roboto = m.get("usr/share/vodirudez/fonts/roboto-medium.ttf")
    check(roboto is not None and roboto.issym() and
          roboto.linkname == "../../fonts/truetype/roboto/unhinted/RobotoTTF/Roboto-Medium.ttf",
          "Roboto is a relative link into fonts-roboto-unhinted (%s)" % (roboto.linkname if roboto else None))
    check_eq([p for p in m if "roboto" in p.lower() and m[p] is not roboto], [], "and no copy of it")
    check(not any("gifski" in os.path.basename(p) for p in m), "gifski is not in the package")
    for path in ("usr/share/doc/vodirudez/copyright", "usr/share/doc/vodirudez/changelog.Debian.gz",
                 "usr/share/man/man1/vodirudez.1.gz", "usr/share/vodirudez/screenshot.png",
                 "usr/share/vodirudez/fonts/sourcecodepro-semibold.otf", "usr/share/lintian/overrides/vodirudez"):
        check(path in m and m[path].isfile(), "the package holds " + path)


def check_hardening(deb, work):
    """The packaged program: position-independent, relocations read-only and bound at start,
    the stack protector and the fortified functions in use."""
    root = os.path.join(work, "unpacked")
    subprocess.run(["dpkg-deb", "-x", deb, root], check=True)
    exe = root + "/usr/bin/vodirudez"
    header = h.run(["readelf", "-hdlW", exe]).stdout
    symbols = h.run(["readelf", "--dyn-syms", "-W", exe]).stdout
    check("DYN (Position-Independent Executable file)" in header, "PIE")
    check("GNU_RELRO" in header and re.search(r"\(FLAGS\)\s+BIND_NOW", header) is not None, "full RELRO (bind now)")
    check("__stack_chk_fail" in symbols, "stack protector")
    check(re.search(r"__\w+_chk@", symbols) is not None, "fortified functions")


def check_lintian(deb):
    r = h.run(["lintian", "--display-info", "--show-overrides", deb])
    tags = re.findall(r"^([EWIXPO]): vodirudez(?: \w+)?: (\S+)", r.stdout, re.M)
    print(r.stdout)
    check_eq([t for t in tags if t[0] in "EW"], [], "lintian: no error, no warning")
    readme = open(os.path.join(h.SOURCE, "README.md"), encoding="utf-8").read()
    infos = sorted({t[1] for t in tags if t[0] == "I"})
    check_eq([t for t in infos if "`%s`" % t not in readme], [], "every info finding is named in the README")
    overridden = sorted({t[1] for t in tags if t[0] == "O"})
    check_eq(overridden, ["initial-upload-closes-no-bugs"], "the one overridden finding (no bug to close)")
    check("`initial-upload-closes-no-bugs`" in readme, "which the README names")


def main():
    work = tempfile.mkdtemp(prefix="vz-deb-")
    first = make_deb(os.path.join(h.BUILD, "deb"))
    check(first is not None and os.path.basename(first).startswith("vodirudez_") and first.endswith("_amd64.deb"),
          "make deb builds the package: %s" % first)
    if not first:
        return
    kept = os.path.join(work, os.path.basename(first))
    shutil.copy(first, kept)
    again_folder = os.path.join(h.BUILD, "deb again é")
    shutil.rmtree(again_folder, ignore_errors=True)
    again = make_deb(again_folder)
    same = again is not None and open(kept, "rb").read() == open(again, "rb").read()
    check(same, "a second make deb, from nothing in another folder, gives the same bytes")
    if again and not same:
        print(h.run(["bash", "-c", "cmp -l '%s' '%s' | head" % (kept, again)]).stdout)
    shutil.rmtree(again_folder, ignore_errors=True)

    check_control(first)
    check_contents(first)
    check_hardening(first, work)
    check_lintian(first)
    print("Package: %s, %d bytes" % (os.path.basename(first), os.path.getsize(first)))
    shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    try:
        main()
    except Exception:  # reported as a failure, not hidden by the summary's exit
        traceback.print_exc()
        check(False, "the test ran to its end")
    h.finish()
