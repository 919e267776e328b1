// The preview box and its still: the size the still is asked for, where it sits in the box and
// where the crop lies over it.
#include "app/editor/preview.h"

#include "app/commands/preview.h"
#include "app/editor/screen.h"
#include "app/model/state.h"
#include "app/tasks/thumb.h"

// Truncates toward zero into 32 bits; anything out of range gives 0.
static int32_t to_int(double x) {
    if (!(x > -2147483648.0 && x < 2147483648.0)) return 0;
    return (int32_t)x;
}

void preview_request_still(void) {
    int32_t inner_w = 10, inner_h = 10;
    sui_node *node = sui_find_node_by_id(&ui, UI_NODE_ID_VIDEOPRV);
    if (node) {
        inner_w = to_int((double)(node->w - node->padding[SUI_LEFT] - node->padding[SUI_RIGHT]));
        inner_h = to_int((double)(node->h - node->padding[SUI_UP] - node->padding[SUI_DOWN]));
    }
    build_thumb_command(&cmd, inner_w, inner_h);
    thumb_request(cmd.data);
}

void get_thumb(void) {
    preview_request_still();
    thumb_finish();
}

thumb_origin get_thumb_origin(const sui_node *node) {
    thumb_origin o;
    o.x = to_int((double)node->w * 0.5 - (double)thumb_image.w * 0.5);
    o.y = to_int((double)node->h * 0.5 - (double)thumb_image.h * 0.5);
    return o;
}

thumb_crop_bounds get_thumb_crop_bounds(void) {
    thumb_crop_bounds b = {0, 0, 0, 0};
    if (video.width < 1 || video.height < 1) return b;
    float tw = (float)thumb_image.w, th = (float)thumb_image.h;
    float vw = (float)video.width, vh = (float)video.height;
    b.left = (float)crop.x / vw * tw;
    b.top = (float)crop.y / vh * th;
    b.right = (float)(crop.w + crop.x) / vw * tw;
    b.bottom = (float)(crop.h + crop.y) / vh * th;
    return b;
}
