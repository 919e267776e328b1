// What the editor does when the user acts on it: the window-event function (resizes, dropped
// files), the mouse, keyboard and text-input listeners, the keyboard focus (its pointer lives in
// app/screen/screen.h), clicks on each node, applying edited texts to the model, and the crop
// drag on the preview. Handlers never draw; they change the state and leave a frame to app/draw.h.
#pragma once

#include <stdint.h>

#include "ui/tree.h"
#include "window/window.h"

enum {
    DRAG_MOVE = 0,
    DRAG_START = 1,
    DRAG_END = 2
};

// While set, receives the mouse until the left button's next press or release.
typedef void (*ui_drag_function)(int32_t phase, float x, float y);
extern ui_drag_function mouse_drag_event;

// Window events: resize (frame buffer, tree, layout and still requested) and dropped files.
void main_window_event(platform_window *window, uint8_t kind, window_event event);

// The three input listeners; each returns 0 (stays registered).
int ti_mouse_event(uint16_t code, uint8_t action);
int ti_keyboard_event(uint16_t key, uint8_t action);
int ti_text_input_event(uint32_t character);

// A node's click behaviour; (rx, ry) is the press relative to the node's top-left corner.
void ui_node_clicked(sui_node *node, float rx, float ry);
// Ends editing of a text input: applies its text and removes its selections.
void ui_unfocus_node(sui_node *node);
// Applies the whole current text of an edited text input to the model.
void ui_modify_node_text(sui_node *node);
// The crop drag on the preview (phase DRAG_*, pointer in window pixels).
void ui_event_drag_crop(int32_t phase, float x, float y);
// The frame loop's playback step, once a pass: playing goes on in the editor only, the task is
// polled, and the play button says what a click would do ("Play" or "Stop").
void ui_playback_pass(void);
// One seek step for an arrow key (0x25 or 0x27) with the modifiers held now.
void ui_seek_step(uint16_t key);
