#!/usr/bin/env python3
"""A program start the system refuses for a reason the Windows runner has no words of its own for
reads the system's number and words: a Wine server with no program left begins to shut down and
from then on refuses every start (Shutdown in progress, 1115). vzrefused_win32.exe waits for
that moment in a prefix of its own whose server is left to start itself (it is not kept up as
wine-prefix.sh keeps its servers up, so that it shuts down as a server does by default), then
starts vzchild_win32.exe with the pollable runner."""
import os
import shutil
import subprocess
import sys
import tempfile

SOURCE = os.environ["VZ_SOURCE_DIR"]
WINE = os.environ["WINE"]
TOOLS = os.environ["VZ_TEST_TOOLS"]
sys.path.insert(0, os.path.join(SOURCE, "tests/app"))
from editor_harness import check, finish  # noqa: E402


def main():
    root = tempfile.mkdtemp(prefix="vz-wine-refused-")
    wineserver = os.path.join(os.path.dirname(os.path.realpath(WINE)), "wineserver")
    env = dict(os.environ, WINEPREFIX=os.path.join(root, "prefix"), WINEDEBUG="-all", LC_ALL="C.UTF-8",
               WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d")
    env.pop("WINESERVER", None)
    try:
        child = '"Z:%s/vzchild_win32.exe" exit 0' % TOOLS
        r = subprocess.run([WINE, os.path.join(TOOLS, "vzrefused_win32.exe"), child], stdout=subprocess.PIPE,
                           stderr=subprocess.DEVNULL, stdin=subprocess.DEVNULL, env=env, text=True,
                           errors="replace", timeout=240)
        lines = [l.strip() for l in r.stdout.splitlines() if l.strip()]
        refused = [l for l in lines if l.startswith("refused: ")]
        check(len(refused) == 1, "the start is refused once the server shuts down (%r)" % lines)
        reason = refused[0][len("refused: "):] if refused else ""
        start, end = "the system refused to start it: ", " (error 1115)"
        words = reason[len(start):-len(end)] if reason.startswith(start) and reason.endswith(end) else ""
        check(words != "" and words == words.strip() and not words.endswith("."),
              "the reason gives the system's words and number, in one line (%r)" % reason)
        check("Error starting process!!, 1115 (" in r.stdout, "the runner's line has the number (%r)" % lines)
    finally:
        subprocess.run([wineserver, "-k"], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        subprocess.run([wineserver, "-w"], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        shutil.rmtree(root, ignore_errors=True)
    finish()


if __name__ == "__main__":
    main()
