// The editor's read-outs: the update functions that write the commands, the times, the crop and
// scale numbers and their descriptions into the screen's nodes, and the seek. Each command rebuild
// tells the size estimate that the choices may have changed. The texts themselves are built by
// app/commands/.
#pragma once

#include <stdint.h>

// `force` is passed to ui_set_text_to_node: without it, the focused text input keeps its text.
// CMDDDDD1 = frames command, CMDDDDD2 = the route's command; tells the estimate the choices changed.
void ui_update_output_cmd(bool force);
void ui_update_route_texts(void);         // OUTROUTE = the route's label, OUTPEXTN = its extension
void ui_update_scale_inputs(bool force);  // SCALEEEW, SCALEEEH = output_size
void ui_update_seek_text(bool force);     // SEEKTIME = seek read-out
void ui_update_time_inputs(bool force);   // TIMESTRT, TIMEENDD, TIMEDURA
void ui_update_crop_inputs(bool force);   // the eight crop numbers
void ui_update_scale_descriptions(void);  // CROPSIZE and FINLSIZE, always forced

// Moves the preview position to t clamped to 0 .. video.duration; when it changed, requests a new
// still (get_new_thumb) and rewrites the seek read-out.
void seek_video(int64_t t);
