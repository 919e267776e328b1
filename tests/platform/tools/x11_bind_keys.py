#!/usr/bin/python3
"""Binds keysyms to unused keycodes of the X server's keyboard, so that typing them needs no
temporary remapping (which races with the client that reads the key).

Usage: x11_bind_keys.py KEYSYM...   (names such as adiaeresis, or U20AC for a code point)
"""
import sys

from Xlib import XK, display

for group in ("latin2", "latin3", "latin4", "greek", "cyrillic"):
    XK.load_keysym_group(group)


def keysym(name):
    if name.startswith("U") and len(name) > 1:
        try:
            return 0x01000000 | int(name[1:], 16)
        except ValueError:
            pass
    return XK.string_to_keysym(name)


d = display.Display()
first = d.display.info.min_keycode
count = d.display.info.max_keycode - first + 1
mapping = d.get_keyboard_mapping(first, count)
free = [first + i for i, syms in enumerate(mapping) if not any(syms)]
for name in sys.argv[1:]:
    sym = keysym(name)
    if sym == 0 or d.keysym_to_keycode(sym):
        continue
    code = free.pop()
    d.change_keyboard_mapping(code, [(sym, sym)])
d.sync()
