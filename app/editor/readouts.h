// The editor's read-outs: the update functions that write the commands, the times, the crop and
// scale numbers and their descriptions into the screen's nodes, and the seek. Each command rebuild
// tells the size estimate that the choices may have changed. The texts themselves are built by
// app/commands/.
#pragma once

#include <stdint.h>

#include "ui/tree.h"

// `force` is passed to ui_set_text_to_node: without it, the focused text input keeps its text.
// CMDDDDD1 = frames command, CMDDDDD2 = the route's command; tells the estimate the choices changed.
void ui_update_output_cmd(bool force);
// OUTROUTE = the route's label, OUTPEXTN = its extension, the step-2 buttons name its format, the
// "File type" label names a missing program, and the options the route ignores are disabled.
void ui_update_route_texts(void);
void ui_update_scale_inputs(bool force);  // SCALEEEW, SCALEEEH = output_size
void ui_update_seek_text(bool force);     // SEEKTIME = seek read-out
void ui_update_time_inputs(bool force);   // TIMESTRT, TIMEENDD, TIMEDURA
void ui_update_crop_inputs(bool force);   // the eight crop numbers
void ui_update_scale_descriptions(void);  // CROPSIZE and FINLSIZE, always forced

// The smallest window (ui_minimum_window_size) that holds the editor on every route: the largest
// width and height over the routes, each laid out with its own texts. The chosen route stays.
void ui_minimum_window_size_every_route(int32_t *min_w, int32_t *min_h);

// Why a disabled node does nothing, as a line for the screen; null when it has no reason.
const char *ui_disabled_reason(sui_node_id id);

// Moves the preview position to t clamped to 0 .. video.duration; when it changed, requests a new
// still (get_new_thumb) and rewrites the seek read-out.
void seek_video(int64_t t);
