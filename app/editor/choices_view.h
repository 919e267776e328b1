// The editor's side of the output options and the captions: writing every choice into its box,
// checkbox or button (start-up, undo and redo), and what a click on an option or an edit of a
// caption box changes. Which options the chosen route ignores is app/editor/readouts.h. The choices themselves are app/model/state.h and app/model/captions.h.
#pragma once

#include "ui/tree.h"

// Writes every choice into the screen: times, crop, size limit, rate, speed, colours, route,
// output options, captions, folder and name, then the read-outs and both commands. `force` as
// for ui_set_text_to_node: without it the box being typed in keeps its text.
void ui_update_choice_inputs(bool force);

// A click on an output option (a checkbox or the dithering button; Shift steps the dithering
// backwards). True when the node was one.
bool ui_option_clicked(sui_node *node);

// The text of a caption box, the plays box or the quality box applied to the model. True when
// the node was one.
bool ui_option_text_applied(sui_node *node);

// The caption box's node ids in order: text, size, colour, outline of the top, then the bottom.
void ui_caption_ids(sui_node_id out[8]);
