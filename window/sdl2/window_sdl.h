// Pieces of the SDL window backend that hold no state, kept apart so they can be tested alone.
// Private to platform/sdl2 and its tests.
#pragma once
#include <stdint.h>

// The virtual-key code (platform/input.h) of an SDL key: letters by their SDL key symbol (so they
// follow the keyboard layout), everything else by scancode (the key's position). 0 when unmapped.
uint16_t sdl_key_to_virtual_key(int32_t scancode, int32_t sym);

// The character a key press delivers besides typed text: 10 for Enter, 9 for Tab (without Ctrl),
// 1..26 for Ctrl with a letter (Alt not held), except Ctrl+H (8, none) and Ctrl+M (13, given as 10).
// 0 for none (Backspace and Escape give none).
uint32_t sdl_key_character(uint16_t virtual_key, int ctrl_held, int alt_held);
