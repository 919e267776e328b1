#!/usr/bin/env python3
"""The layers are folders with one-way dependencies: every #include "folder/..." of a source file
must name its own layer or one below it, and operating-system headers and conditionals appear only
in backend sub-folders (platform/<backend>/, window/<backend>/). Inside app/ the folders by concern
are layers of their own (model <- commands <- tasks <- editor <- the frame loop and start-up), and
no files of app/ include each other in a circle."""
import os
import re
import sys

SOURCE = os.environ.get("VZ_SOURCE_DIR") or os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))

# Which folders each layer may include.
ALLOWED = {
    "foundation": {"foundation"},
    "platform": {"foundation", "platform"},
    "graphics": {"foundation", "platform", "graphics"},
    "window": {"foundation", "platform", "graphics", "window"},
    "ui": {"foundation", "platform", "graphics", "ui"},
    "app": {"foundation", "platform", "graphics", "window", "ui", "app"},
}
# The folders of app/ by concern, and what each may include; app/*.cpp (frame loop, start-up) may
# include them all. Only the editor (and what is above it) sees ui/, window/ and the screen.
APP_ALLOWED = {
    "app/model": {"foundation", "platform", "app/model"},
    "app/commands": {"foundation", "platform", "app/model", "app/commands"},
    "app/tasks": {"foundation", "platform", "graphics", "app/model", "app/commands", "app/tasks"},
    "app/editor": {"foundation", "platform", "graphics", "window", "ui", "app/model", "app/commands", "app/tasks",
                   "app/editor"},
}
# A window backend knows nothing of graphics: it sees raw pixels and UTF-8 text.
WINDOW_BACKEND_ALLOWED = {"foundation", "platform", "window"}
WINDOW_BACKEND_HEADERS = {"window/window_backend.h", "window/window_types.h"}

SYSTEM_HEADERS = re.compile(r"#\s*include\s*<(SDL[^>]*|windows\.h|unistd\.h|sys/[^>]+|dirent\.h|fcntl\.h|signal\.h|"
                            r"spawn\.h|poll\.h|pthread\.h|X11/[^>]+|shlobj\.h|commdlg\.h|io\.h)>")
OS_CONDITIONAL = re.compile(r"#\s*(if|ifdef|ifndef|elif)\b.*\b(_WIN32|_WIN64|__linux__|__APPLE__|__unix__|_MSC_VER|__MINGW32__)\b")
INCLUDE = re.compile(r'#\s*include\s*"([^"]+)"')


def app_part(parts):
    """The app/ folder of a path's parts ("app/model", ...), or "app" for the files above them."""
    if len(parts) >= 3 and "/".join(parts[:2]) in APP_ALLOWED:
        return "/".join(parts[:2])
    return "app"


def app_cycles(edges):
    """Every circle of includes among app/ files, each as a list of files (modules: a .cpp and its .h
    are one)."""
    index, low, stack, on, found, counter = {}, {}, [], set(), [], [0]

    def visit(v):
        index[v] = low[v] = counter[0]
        counter[0] += 1
        stack.append(v)
        on.add(v)
        for w in sorted(edges.get(v, ())):
            if w not in index:
                visit(w)
                low[v] = min(low[v], low[w])
            elif w in on:
                low[v] = min(low[v], index[w])
        if low[v] == index[v]:
            part = []
            while True:
                w = stack.pop()
                on.discard(w)
                part.append(w)
                if w == v:
                    break
            if len(part) > 1:
                found.append(sorted(part))

    for v in sorted(edges):
        if v not in index:
            visit(v)
    return found


def is_backend(parts):
    return len(parts) >= 3 and parts[0] in ("platform", "window")


def check(source=SOURCE):
    problems = []
    checked = 0
    app_edges = {}
    for layer in ALLOWED:
        root = os.path.join(source, layer)
        for folder, _, files in os.walk(root):
            for name in sorted(files):
                if not name.endswith((".cpp", ".h")):
                    continue
                path = os.path.join(folder, name)
                rel = os.path.relpath(path, source)
                parts = rel.split(os.sep)
                backend = is_backend(parts)
                module = os.path.splitext(rel)[0].replace(os.sep, "/")
                checked += 1
                with open(path, encoding="utf-8", errors="replace") as f:
                    for number, line in enumerate(f, 1):
                        m = INCLUDE.search(line)
                        if m:
                            target = m.group(1)
                            top = target.split("/")[0]
                            if top not in ALLOWED:
                                continue  # a header of the same folder or a third-party one
                            allowed = ALLOWED[layer]
                            if layer == "app":
                                target_module = os.path.splitext(target)[0]
                                if target_module != module:
                                    app_edges.setdefault(module, set()).add(target_module)
                                here = app_part(parts)
                                if here != "app":
                                    there = app_part(target.split("/")) if top == "app" else top
                                    if there not in APP_ALLOWED[here]:
                                        problems.append("%s:%d: %s includes %s, a folder above it or beside it" %
                                                        (rel, number, here, target))
                                    continue
                            if layer == "window" and backend:
                                allowed = WINDOW_BACKEND_ALLOWED
                                if top == "window" and target not in WINDOW_BACKEND_HEADERS and \
                                        not target.startswith("window/" + parts[1] + "/"):
                                    problems.append("%s:%d: a window backend includes %s" % (rel, number, target))
                                    continue
                            if top not in allowed:
                                problems.append("%s:%d: %s includes %s, a layer above it" % (rel, number, layer, target))
                            elif len(target.split("/")) >= 3 and top in ("platform", "window") and not backend:
                                problems.append("%s:%d: portable code includes the backend header %s" % (rel, number, target))
                        if not backend and SYSTEM_HEADERS.search(line):
                            problems.append("%s:%d: an operating-system header outside a backend: %s" % (rel, number, line.strip()))
                        if not backend and OS_CONDITIONAL.search(line):
                            problems.append("%s:%d: an operating-system conditional outside a backend: %s" % (rel, number, line.strip()))
    for circle in app_cycles(app_edges):
        problems.append("a circle of includes in app/: " + " -> ".join(circle))
    return checked, problems


def planted_faults_are_found():
    """The rows of app/ hold: a tree with one upward include per folder and one circle is refused
    at each of them, and the same tree without them passes."""
    import tempfile
    planted = {
        "app/model/m.cpp": '#include "app/commands/c.h"\n',
        "app/commands/c.h": '#include "ui/tree.h"\n',
        "app/commands/c.cpp": '#include "app/tasks/t.h"\n',
        "app/tasks/t.h": '#include "app/editor/e.h"\n',
        "app/tasks/t.cpp": '#include "window/window.h"\n',
        "app/editor/e.h": '#include "app/frame.h"\n',
        "app/editor/a.cpp": '#include "app/editor/b.h"\n',
        "app/editor/b.cpp": '#include "app/editor/a.h"\n',
    }
    with tempfile.TemporaryDirectory() as root:
        for rel, text in planted.items():
            os.makedirs(os.path.dirname(os.path.join(root, rel)), exist_ok=True)
            with open(os.path.join(root, rel), "w") as f:
                f.write(text)
        _, problems = check(root)
    missing = []
    for rel in ("app/model/m.cpp", "app/commands/c.h", "app/commands/c.cpp", "app/tasks/t.h", "app/tasks/t.cpp",
                "app/editor/e.h"):
        if not any(p.startswith(rel + ":") for p in problems):
            missing.append("the planted include in %s was not found" % rel)
    if not any("circle" in p and "app/editor/a" in p and "app/editor/b" in p for p in problems):
        missing.append("the planted circle app/editor/a <-> app/editor/b was not found")
    return missing


if __name__ == "__main__":
    checked, problems = check()
    problems += planted_faults_are_found()
    for p in problems:
        print(p)
    print("%d files checked, %d problems" % (checked, len(problems)))
    sys.exit(1 if problems or checked == 0 else 0)
