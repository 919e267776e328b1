// The preview box and its still: the still asked for at the preview's laid-out size, the still's
// place in the box, and the crop rectangle over it. The still itself is a task (app/tasks/thumb.h).
#pragma once

#include <stdint.h>

#include "ui/tree.h"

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

// Asks the still task for the still at seek_time, sized for the preview box as laid out now.
void preview_request_still(void);

// The still in one call: preview_request_still, then thumb_finish. Replaces thumb_image with the frame at
// seek_time, or the last frame when seek_time lies within it (at the very end there is no frame to
// show); empty when the extraction fails.
void get_thumb(void);

// Offset of the still's top-left corner from the node's top-left corner (centred in the node).
thumb_origin get_thumb_origin(const sui_node *node);

// The crop rectangle in pixels of the still, from the still's top-left corner.
thumb_crop_bounds get_thumb_crop_bounds(void);
