// The preview still, as a task: thumb_request starts ffmpeg in the background to extract the frame
// at seek_time, scaled to fit the preview box, into thumb_path; thumb_poll sees it end and decodes
// the file into thumb_image. One still runs at a time, and a newer request supersedes an older
// one (the older one's result is dropped), so a burst of seeks runs the tool at most once at a time
// and ends on the still of the last position. Until then thumb_image keeps the previous still.
// Also the mapping between the preview box, the still and the crop. Drawing the still is
// app/draw.h; the frame loop requests and polls (app/frame.h).
#pragma once

#include <stdint.h>

#include "foundation/memory.h"
#include "graphics/image.h"
#include "ui/tree.h"

// The decoded still in the frame buffer's pixel order; empty before the first extraction and
// after a failed one.
extern image thumb_image;

struct thumb_origin {
    int32_t x;
    int32_t y;
};

struct thumb_crop_bounds {
    float left;
    float top;
    float right;
    float bottom;
};

// Asks for the still at seek_time, sized for the preview box as laid out now. Starts it at once when
// none runs; otherwise the running one is superseded and this one starts when it has ended (with
// the seek position and layout of then).
void thumb_request(void);
// Sees whether the running still has ended (waiting at most timeout_ms): then decodes it into
// thumb_image (status 0 and the file there), or empties the preview and prints "FAILED TO LOAD
// IMAGE DANGAR", and sets update_window; a superseded one is dropped and the newest request
// started. 1 when thumb_image was replaced, else 0.
int thumb_poll(int32_t timeout_ms);
// A still has been asked for and is not yet shown: the preview shows the previous one, marked.
bool thumb_pending(void);
// The running still tool's process id, 0 when none runs.
int32_t thumb_tool_pid(void);
// Polls until no still is pending (for callers without a frame loop).
void thumb_finish(void);
// Stops a running still and forgets a waiting request; thumb_image stays as it is.
void thumb_cancel(void);

// The still in one call: thumb_request, then thumb_finish. Replaces thumb_image with the frame at
// seek_time, or the last frame when seek_time lies within it (at the very end there is no frame to
// show); empty when the extraction fails.
void get_thumb(void);

// Replaces the content of `out` with the still command for a box of inner_w x inner_h
// (each raised to at least 10).
void build_thumb_command(mfstr *out, int32_t inner_w, int32_t inner_h);

// Offset of the still's top-left corner from the node's top-left corner (centred in the node).
thumb_origin get_thumb_origin(const sui_node *node);

// The crop rectangle in pixels of the still, from the still's top-left corner.
thumb_crop_bounds get_thumb_crop_bounds(void);
