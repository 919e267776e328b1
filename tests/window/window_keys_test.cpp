// SDL keys to virtual-key codes, and the characters key presses deliver.
#include <SDL.h>
#include <gtest/gtest.h>

#include "platform/input.h"
#include "window/sdl2/window_sdl.h"

namespace {

// Drives two pure lookups from tables, with no window or event involved. sdl_key_to_virtual_key
// gets both the scancode and the keysym, because a letter is taken from the layout's symbol while
// a digit goes by its place on the keyboard. sdl_key_character gets a virtual-key code with the
// ctrl and alt states and returns a character code, or 0 when the press delivers none.
TEST(KeyMapping, SdlKeysGiveVirtualKeyCodes) {
    struct {
        SDL_Scancode scancode;
        SDL_Keycode sym;
        // Several keys may share one code: left and right modifiers do, and so do Return and
        // keypad Enter. 0 means the key has no mapping.
        uint16_t vk;
    } cases[] = {
        {SDL_SCANCODE_A, SDLK_a, 0x41},
        {SDL_SCANCODE_Z, SDLK_z, 0x5A},
        {SDL_SCANCODE_Q, SDLK_a, 0x41},  // a layout with A where US has Q: letters follow the layout
        {SDL_SCANCODE_A, 0x444, 0x41},   // a layout without Latin letters: the key's position
        {SDL_SCANCODE_0, SDLK_0, 0x30},
        {SDL_SCANCODE_1, SDLK_AMPERSAND, 0x31},  // digits by position
        {SDL_SCANCODE_9, SDLK_9, 0x39},
        {SDL_SCANCODE_LSHIFT, SDLK_LSHIFT, 0x10},
        {SDL_SCANCODE_RSHIFT, SDLK_RSHIFT, 0x10},
        {SDL_SCANCODE_LCTRL, SDLK_LCTRL, 0x11},
        {SDL_SCANCODE_RCTRL, SDLK_RCTRL, 0x11},
        {SDL_SCANCODE_LALT, SDLK_LALT, 0x12},
        {SDL_SCANCODE_RALT, SDLK_RALT, 0x12},
        {SDL_SCANCODE_LEFT, SDLK_LEFT, 0x25},
        {SDL_SCANCODE_UP, SDLK_UP, 0x26},
        {SDL_SCANCODE_RIGHT, SDLK_RIGHT, 0x27},
        {SDL_SCANCODE_DOWN, SDLK_DOWN, 0x28},
        {SDL_SCANCODE_TAB, SDLK_TAB, 0x09},
        {SDL_SCANCODE_RETURN, SDLK_RETURN, 0x0D},
        {SDL_SCANCODE_KP_ENTER, SDLK_KP_ENTER, 0x0D},
        {SDL_SCANCODE_BACKSPACE, SDLK_BACKSPACE, 0x08},
        {SDL_SCANCODE_DELETE, SDLK_DELETE, 0x2E},
        {SDL_SCANCODE_ESCAPE, SDLK_ESCAPE, 0x1B},
        {SDL_SCANCODE_HOME, SDLK_HOME, 0x24},
        {SDL_SCANCODE_END, SDLK_END, 0x23},
        {SDL_SCANCODE_PAGEUP, SDLK_PAGEUP, 0x21},
        {SDL_SCANCODE_PAGEDOWN, SDLK_PAGEDOWN, 0x22},
        {SDL_SCANCODE_SPACE, SDLK_SPACE, 0x20},
        {SDL_SCANCODE_F1, SDLK_F1, 0x70},
        {SDL_SCANCODE_F12, SDLK_F12, 0x7B},
        {SDL_SCANCODE_F13, SDLK_F13, 0x7C},
        {SDL_SCANCODE_F24, SDLK_F24, 0x87},
        {SDL_SCANCODE_KP_0, SDLK_KP_0, 0x60},
        {SDL_SCANCODE_KP_9, SDLK_KP_9, 0x69},
        {SDL_SCANCODE_MINUS, SDLK_MINUS, 0xBD},
        {SDL_SCANCODE_SLASH, SDLK_SLASH, 0xBF},
        {SDL_SCANCODE_MUTE, SDLK_MUTE, 0},  // unmapped
    };
    // The scancode name in the message tells which row failed.
    for (auto c : cases) EXPECT_EQ(sdl_key_to_virtual_key(c.scancode, c.sym), c.vk) << SDL_GetScancodeName(c.scancode);
}

// Ctrl with a letter gives the letter's code minus 64: 'C' is 67, so 3. 'M' would give 13 and is
// delivered as 10, like Return. Adding alt suppresses the character, and a letter without ctrl
// gives 0 here.
TEST(KeyMapping, KeyPressCharacters) {
    struct {
        uint16_t vk;
        int ctrl, alt;
        uint32_t c;
    } cases[] = {
        {VK_RETURN, 0, 0, 10}, {VK_RETURN, 1, 0, 10}, {VK_TAB, 0, 0, 9},    {VK_TAB, 1, 0, 0},
        {'C', 1, 0, 3},        {'X', 1, 0, 24},       {'V', 1, 0, 22},      {'A', 1, 0, 1},
        {'Z', 1, 0, 26},       {'C', 0, 0, 0},        {'C', 1, 1, 0},       {VK_BACK, 0, 0, 0},
        {VK_BACK, 1, 0, 0},    {VK_ESCAPE, 0, 0, 0},  {VK_DELETE, 0, 0, 0}, {'5', 1, 0, 0},
        {'H', 1, 0, 0},        {'M', 1, 0, 10},       {'I', 1, 0, 9},       {'J', 1, 0, 10},  // 8 dropped, 13 as 10
    };
    for (auto c : cases)
        EXPECT_EQ(sdl_key_character(c.vk, c.ctrl, c.alt), c.c) << c.vk << " ctrl " << c.ctrl << " alt " << c.alt;
}

}  // namespace
