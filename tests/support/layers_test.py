#!/usr/bin/env python3
"""The layers are folders with one-way dependencies: every #include "folder/..." of a source file
must name its own layer or one below it, and operating-system headers and conditionals appear only
in backend sub-folders (platform/<backend>/, window/<backend>/)."""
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
# A window backend knows nothing of graphics: it sees raw pixels and UTF-8 text.
WINDOW_BACKEND_ALLOWED = {"foundation", "platform", "window"}
WINDOW_BACKEND_HEADERS = {"window/window_backend.h", "window/window_types.h"}

SYSTEM_HEADERS = re.compile(r"#\s*include\s*<(SDL[^>]*|windows\.h|unistd\.h|sys/[^>]+|dirent\.h|fcntl\.h|signal\.h|"
                            r"spawn\.h|poll\.h|pthread\.h|X11/[^>]+|shlobj\.h|commdlg\.h|io\.h)>")
OS_CONDITIONAL = re.compile(r"#\s*(if|ifdef|ifndef|elif)\b.*\b(_WIN32|_WIN64|__linux__|__APPLE__|__unix__|_MSC_VER|__MINGW32__)\b")
INCLUDE = re.compile(r'#\s*include\s*"([^"]+)"')


def is_backend(parts):
    return len(parts) >= 3 and parts[0] in ("platform", "window")


def check():
    problems = []
    checked = 0
    for layer in ALLOWED:
        root = os.path.join(SOURCE, layer)
        for folder, _, files in os.walk(root):
            for name in sorted(files):
                if not name.endswith((".cpp", ".h")):
                    continue
                path = os.path.join(folder, name)
                rel = os.path.relpath(path, SOURCE)
                parts = rel.split(os.sep)
                backend = is_backend(parts)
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
    return checked, problems


if __name__ == "__main__":
    checked, problems = check()
    for p in problems:
        print(p)
    print("%d files checked, %d problems" % (checked, len(problems)))
    sys.exit(1 if problems or checked == 0 else 0)
