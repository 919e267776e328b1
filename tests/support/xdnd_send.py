#!/usr/bin/python3
"""Drops files on an X11 window the way a file manager does (XDND, version 5).

Usage: xdnd_send.py [--at X Y] [--timeout SECONDS] WINDOW PATH...
  WINDOW   a window id (decimal or 0x hex) or a window name (the first window with exactly that name)
  --at     moves the pointer to X, Y in the window's client coordinates first
           (otherwise the drop happens where the pointer is, or at the window's centre when the
           pointer is outside it)
Exits 0 when the target took the drop and said it has finished, 1 otherwise (with a reason on
standard error). The target must be handling its events while this runs.
"""
import os
import sys
import time
import urllib.parse

from Xlib import X, Xatom, display
from Xlib.protocol import event


def find_window(d, name_or_id):
    try:
        return d.create_resource_object("window", int(name_or_id, 0))
    except ValueError:
        pass
    stack = [d.screen().root]
    while stack:
        w = stack.pop()
        try:
            if w.get_wm_name() == name_or_id:
                return w
            stack.extend(w.query_tree().children)
        except Exception:
            continue
    return None


def root_position(root, w):
    """Screen coordinates of the window's client origin."""
    t = w.translate_coords(root, 0, 0)
    return -t.x, -t.y


def main(argv):
    at = None
    # A guard against a window that never answers, stretched for a loaded machine as the tests'
    # own waits are (VZ_TEST_SLOWDOWN).
    timeout = 10.0 * max(1.0, float(os.environ.get("VZ_TEST_SLOWDOWN") or 5))
    args = argv[1:]
    while args and args[0].startswith("--"):
        if args[0] == "--at" and len(args) >= 3:
            at = (int(args[1]), int(args[2]))
            args = args[3:]
        elif args[0] == "--timeout" and len(args) >= 2:
            timeout = float(args[1])
            args = args[2:]
        else:
            break
    if len(args) < 2:
        sys.stderr.write(__doc__)
        return 2
    d = display.Display()
    root = d.screen().root
    target = find_window(d, args[0])
    if target is None:
        sys.stderr.write("xdnd_send: no window %r\n" % args[0])
        return 1
    paths = [os.path.abspath(p) for p in args[1:]]
    uri_list = "".join("file://" + urllib.parse.quote(p) + "\r\n" for p in paths).encode()

    atom = lambda name: d.intern_atom(name)
    XdndAware, XdndEnter, XdndPosition, XdndStatus = map(atom, ["XdndAware", "XdndEnter", "XdndPosition", "XdndStatus"])
    XdndDrop, XdndFinished, XdndLeave = map(atom, ["XdndDrop", "XdndFinished", "XdndLeave"])
    XdndSelection, XdndActionCopy, TARGETS = map(atom, ["XdndSelection", "XdndActionCopy", "TARGETS"])
    uri_type = atom("text/uri-list")

    aware = target.get_full_property(XdndAware, X.AnyPropertyType)
    if not aware or not aware.value:
        sys.stderr.write("xdnd_send: the window does not accept drops\n")
        return 1
    version = min(5, int(aware.value[0]))

    source = root.create_window(0, 0, 1, 1, 0, X.CopyFromParent, event_mask=X.PropertyChangeMask)
    source.set_selection_owner(XdndSelection, X.CurrentTime)

    ox, oy = root_position(root, target)
    g = target.get_geometry()
    if at is not None:
        root.warp_pointer(ox + at[0], oy + at[1])
        d.sync()
    p = root.query_pointer()
    px, py = p.root_x, p.root_y
    if not (ox <= px < ox + g.width and oy <= py < oy + g.height):
        px, py = ox + g.width // 2, oy + g.height // 2

    def send(kind, data):
        target.send_event(event.ClientMessage(window=target, client_type=kind, data=(32, data)),
                          event_mask=0, propagate=False)
        d.flush()

    send(XdndEnter, [source.id, version << 24, uri_type, 0, 0])
    send(XdndPosition, [source.id, 0, (px << 16) | py, X.CurrentTime, XdndActionCopy])

    deadline = time.time() + timeout
    dropped = False
    while time.time() < deadline:
        if not d.pending_events():
            time.sleep(0.01)
            continue
        e = d.next_event()
        if e.type == X.ClientMessage and e.client_type == XdndStatus and not dropped:
            if not (e.data[1][1] & 1):
                send(XdndLeave, [source.id, 0, 0, 0, 0])
                sys.stderr.write("xdnd_send: the window refused the drop\n")
                return 1
            send(XdndDrop, [source.id, 0, X.CurrentTime, 0, 0])
            dropped = True
        elif e.type == X.SelectionRequest:
            requestor = e.requestor
            prop = e.property if e.property != X.NONE else e.target
            if e.target == TARGETS:
                requestor.change_property(prop, Xatom.ATOM, 32, [TARGETS, uri_type])
            elif e.target == uri_type:
                requestor.change_property(prop, uri_type, 8, uri_list)
            else:
                prop = X.NONE
            requestor.send_event(event.SelectionNotify(time=e.time, requestor=requestor, selection=e.selection,
                                                       target=e.target, property=prop))
            d.flush()
        elif e.type == X.ClientMessage and e.client_type == XdndFinished:
            return 0
    sys.stderr.write("xdnd_send: no answer from the window in time\n")
    return 1


if __name__ == "__main__":
    sys.exit(main(sys.argv))
