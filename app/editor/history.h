// Undo and redo over the user's choices: times, crop, size limit, rate, speed, colours, route,
// output options, captions, name and folder. After each pass of input the frame loop notes the
// choices; a change becomes a step (the typing in one text box, from its focus to leaving it, is
// one step; a crop drag is one step when it ends). Ctrl+Z goes a step back, Ctrl+Shift+Z and
// Ctrl+Y forward. A text box being typed in keeps these keys: there they take back, and give
// again, what was typed since the box got the focus. Undo changes only the choices: a file an
// export wrote stays as it is. Loading a clip starts a new history.
#pragma once

#include <stdint.h>

#include "ui/tree.h"

enum {
    HISTORY_MOST_STEPS = 200  // the oldest steps are forgotten beyond this
};

// Forgets every step; the choices of now are where undo stops.
void history_reset(void);
// After a pass of input in the editor: records the choices when they changed (not while a drag
// goes on: it is one step when it ends). Also called as the focus leaves a text box, before
// what the same click or key does next, so that the box's typing ends its step there.
void history_note(bool dragging);
// A step back or forward; false when there is none. The screen shows the choices afterwards.
bool history_undo(void);
bool history_redo(void);
// How many steps there are to go back and forward.
int32_t history_undo_count(void);
int32_t history_redo_count(void);

// The keyboard focus moved to `node` (null: nowhere): a text box's own undo starts from its text.
void history_focus_changed(sui_node *node);
// Ctrl+Z (redo false) or Ctrl+Shift+Z / Ctrl+Y (redo true) in the focused text box: the text it
// is to show, as it was when it got the focus, and back; null when there is nothing to take back
// or give again. Valid until the next call.
const char *history_box_key(sui_node *node, bool redo);
