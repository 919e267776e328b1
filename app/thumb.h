// The preview still: get_thumb has ffmpeg extract the frame at seek_time, scaled to fit the
// preview box, into thumb_path and decodes it into thumb_image. Also the mapping between the
// preview box, the still and the crop. Drawing the still is app/draw.h.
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

// Replaces thumb_image with the frame at seek_time, or the last frame when seek_time lies within
// it (at the very end there is no frame to show); empty when the extraction fails.
void get_thumb(void);

// Replaces the content of `out` with the still command for a box of inner_w x inner_h
// (each raised to at least 10).
void build_thumb_command(mfstr *out, int32_t inner_w, int32_t inner_h);

// Offset of the still's top-left corner from the node's top-left corner (centred in the node).
thumb_origin get_thumb_origin(const sui_node *node);

// The crop rectangle in pixels of the still, from the still's top-left corner.
thumb_crop_bounds get_thumb_crop_bounds(void);
