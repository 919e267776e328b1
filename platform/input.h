// Input state and listeners: the polled table `input_list` (one entry per key, mouse button and
// pointer axis) and the four listener lists. The window backend feeds both for every native event,
// the table first and then the listeners, so a listener already sees the new state. Pure logic: no
// window system is touched here; times come from the high-resolution counter (platform/system.h).
#pragma once
#include <stdint.h>

#include "foundation/memory.h"

// Action values. Window event kinds (window/window.h) continue the same numbering.
enum {
    EVENT_PRESSED = 2,          // button or key down (first message)
    EVENT_LIFTED = 3,           // button or key up
    EVENT_REPEATED = 4,         // key down while already down (auto-repeat)
    EVENT_MOVED = 6,            // pointer moved, raw motion, wheel turned
    EVENT_REMOVE_LISTENER = 7,  // a listener's result: remove this listener
};

// Input codes: 0..255 are keys by virtual-key code, then the mouse.
enum {
    INPUT_MOUSE_LEFT = 260,
    INPUT_MOUSE_MIDDLE = 261,
    INPUT_MOUSE_RIGHT = 262,
    INPUT_MOUSE_WHEEL = 263,     // pos.y: the last turn in notches (+1 away from the user)
    INPUT_MOUSE_POSITION = 264,  // pointer position in client pixels
    INPUT_MOUSE_RAW = 265,       // accumulated raw mouse motion since start-up
    INPUT_CODE_COUNT = 500,      // entries in input_list
};

// Virtual-key codes of the keys the backends deliver. Letters are 'A'..'Z', digits '0'..'9'.
// Left and right Shift, Ctrl and Alt both arrive as VK_SHIFT, VK_CONTROL and VK_MENU.
enum {
    VK_BACK = 0x08,
    VK_TAB = 0x09,
    VK_RETURN = 0x0D,
    VK_SHIFT = 0x10,
    VK_CONTROL = 0x11,
    VK_MENU = 0x12,  // Alt
    VK_ALT = 0x12,
    VK_PAUSE = 0x13,
    VK_CAPITAL = 0x14,
    VK_ESCAPE = 0x1B,
    VK_SPACE = 0x20,
    VK_PRIOR = 0x21,  // Page Up
    VK_NEXT = 0x22,   // Page Down
    VK_END = 0x23,
    VK_HOME = 0x24,
    VK_LEFT = 0x25,
    VK_UP = 0x26,
    VK_RIGHT = 0x27,
    VK_DOWN = 0x28,
    VK_SNAPSHOT = 0x2C,
    VK_INSERT = 0x2D,
    VK_DELETE = 0x2E,
    VK_0 = 0x30,  // ... VK_0 + 9 is '9'
    VK_A = 0x41,  // ... VK_A + 25 is 'Z'
    VK_LWIN = 0x5B,
    VK_RWIN = 0x5C,
    VK_APPS = 0x5D,
    VK_NUMPAD0 = 0x60,  // ... VK_NUMPAD0 + 9
    VK_MULTIPLY = 0x6A,
    VK_ADD = 0x6B,
    VK_SUBTRACT = 0x6D,
    VK_DECIMAL = 0x6E,
    VK_DIVIDE = 0x6F,
    VK_F1 = 0x70,  // ... VK_F1 + 23 is F24
    VK_F10 = 0x79,
    VK_F12 = 0x7B,
    VK_F24 = 0x87,
    VK_NUMLOCK = 0x90,
    VK_SCROLL = 0x91,
    VK_OEM_1 = 0xBA,       // ;
    VK_OEM_PLUS = 0xBB,    // =
    VK_OEM_COMMA = 0xBC,   // ,
    VK_OEM_MINUS = 0xBD,   // -
    VK_OEM_PERIOD = 0xBE,  // .
    VK_OEM_2 = 0xBF,       // /
    VK_OEM_3 = 0xC0,       // `
    VK_OEM_4 = 0xDB,       // [
    VK_OEM_5 = 0xDC,       // backslash
    VK_OEM_6 = 0xDD,       // ]
    VK_OEM_7 = 0xDE,       // '
    VK_OEM_102 = 0xE2,     // the extra key beside left Shift on ISO keyboards
};

struct input_point {
    float x;
    float y;
};

struct input_entry {
    float value;           // 1.0 while a key or button is down, else 0
    uint8_t pressed;       // went down while up (or, for pointer entries, moved) since the frame began
    uint8_t repeated;      // went down while already down since the frame began
    uint8_t lifted;        // went up since the frame began
    input_point pos;       // pointer entries: latest position; linked buttons: where last pressed
    input_point last_pos;  // pointer entries: position at frame start; linked buttons: where last lifted
    uint64_t time_down;    // microseconds of the last press or move
    uint64_t time_up;      // microseconds of the last release
    input_point *link;     // if set: copied into pos at every press, into last_pos at every release
};

// Listener forms. A listener returns EVENT_REMOVE_LISTENER to be taken off its list.
typedef int (*input_mouse_listener)(uint16_t code, uint8_t action);
typedef int (*input_keyboard_listener)(uint16_t key, uint8_t action);
typedef int (*input_gamepad_listener)(uint16_t code, uint8_t action);
typedef int (*input_text_input_listener)(uint32_t character);

extern input_entry *input_list;  // INPUT_CODE_COUNT entries, from input_init
extern mfarr update_list;        // 16-bit codes pressed or lifted this frame
extern mfarr update_move_list;   // 16-bit codes moved this frame
// Lists of listener function pointers (item size 8). Register by appending:
// _mfarr_add_to_end(&event_list_mouse, 8, 1, &listener), or with the input_add_ helpers.
extern mfarr event_list_mouse;
extern mfarr event_list_keyboard;
extern mfarr event_list_gamepad;
extern mfarr event_list_textInput;

// Allocates the table, links the mouse buttons and the wheel to the pointer position, creates the
// update lists and the listener lists. Once, before the window opens.
void input_init();

// State table updates. Codes outside the table are ignored.
void input_button_pressed(uint16_t code, float amount);
void input_button_lifted(uint16_t code);
void input_moved(uint16_t code, float x, float y);
// Start of a frame: clears the one-frame flags of the entries touched last frame and moves each
// moved entry's pos into last_pos. Gives the number of codes processed.
int input_update_before_messages();
// True while the key or button is down (its value is not 0); false before input_init and for
// codes outside the table.
bool input_is_held(uint16_t code);

// Dispatch to every listener of a list, in order; a listener giving EVENT_REMOVE_LISTENER is removed.
void input_mouse_event(uint16_t code, uint8_t action);
void input_keyboard_event(uint16_t key, uint8_t action);
void input_text_input_event(uint32_t character);  // one Unicode code point
void input_gamepad_event(uint16_t code, uint8_t action);

void input_add_mouse_event(input_mouse_listener listener);
void input_add_keyboard_event(input_keyboard_listener listener);
void input_add_gamepad_event(input_gamepad_listener listener);
void input_add_text_input_event(input_text_input_listener listener);
// Remove every occurrence of the listener from its list.
void input_remove_mouse_event(input_mouse_listener listener);
void input_remove_keyboard_event(input_keyboard_listener listener);
void input_remove_gamepad_event(input_gamepad_listener listener);
void input_remove_text_input_event(input_text_input_listener listener);
