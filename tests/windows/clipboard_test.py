#!/usr/bin/env python3
"""The Windows clipboard under Wine against the X clipboard (xclip): a text put on it by the
program is what X programs paste, with a plain-text copy in the ANSI code page; a text that an X
program holds is what the program gets; an empty clipboard gives no text. Runs in the Wine prefix
and on the Xvfb server its command line sets up (wine-prefix.sh under with-xvfb.sh)."""
import os
import subprocess
import sys
import time

WINE = os.environ["WINE"]
TOOL = os.path.join(os.environ["VZ_TEST_TOOLS"], "vzclip_win32.exe")
failures = []


def tool(*args):
    r = subprocess.run([WINE, TOOL, *args], capture_output=True, timeout=120)
    if r.returncode != 0:
        raise SystemExit(f"vzclip_win32 {args[0]} failed ({r.returncode}): {r.stderr.decode(errors='replace')}")
    lines = r.stdout.decode().split()
    return lines[-1] if lines else ""


def x_clipboard():
    r = subprocess.run(["xclip", "-o", "-selection", "clipboard", "-t", "UTF8_STRING"], capture_output=True, timeout=20)
    return r.stdout if r.returncode == 0 else None


def wait_for_x_clipboard(expected, seconds=30):
    deadline = time.monotonic() + seconds
    got = None
    while time.monotonic() < deadline:
        got = x_clipboard()
        if got == expected:
            return got
        time.sleep(0.05)
    return got


def check(name, got, expected):
    if got != expected:
        failures.append(f"{name}: got {got!r}, expected {expected!r}")
    print(("ok   " if got == expected else "FAIL ") + name)


# The program's text reaches X programs exactly; the plain-text form is the ANSI code page's.
# Lines end in CR LF on the Windows clipboard and in LF in the program and for X programs.
text = "ä ö 日本 e\nzwei".encode()
tool("set", text.hex())
check("windows to X", wait_for_x_clipboard(text), text)
check("plain-text copy in code page 1252", tool("ansi"), (b"\xe4 \xf6 ?? e\r\nzwei").hex())
check("the program reads its own text back", tool("get"), text.hex())

# An X program's text reaches the program (as Unicode text, read first).
text = "ü ß 日本 x\nzweite Zeile".encode()
xclip = subprocess.Popen(["xclip", "-i", "-selection", "clipboard"], stdin=subprocess.PIPE)
xclip.stdin.write(text)
xclip.stdin.close()
try:
    check("xclip serves its text", wait_for_x_clipboard(text), text)
    check("X to windows", tool("get"), text.hex())
finally:
    xclip.terminate()
    xclip.wait(timeout=20)

# No text at all: length 0, no data.
tool("clear")
check("empty clipboard", tool("get"), "0")

if failures:
    print("\n".join(failures))
    sys.exit(1)
print("clipboard: all checks passed")
