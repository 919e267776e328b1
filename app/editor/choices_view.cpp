// Output options and captions on screen: one table of which route honours which option, the
// checkboxes and the dithering button, the caption and number boxes, and the writing of every
// choice into the screen.
#include "app/editor/choices_view.h"

#include <string.h>

#include "app/editor/readouts.h"
#include "app/editor/screen.h"
#include "app/model/captions.h"
#include "app/model/route_table.h"
#include "app/model/state.h"
#include "foundation/numbers.h"
#include "platform/input.h"

// ---- Writing the choices into the screen ----

static void set_checked(sui_node_id id, bool on) {
    sui_node *n = sui_find_node_by_id(&ui, id);
    // An id with no node on the screen is passed over, so a caller need not know which boxes the
    // layout holds.
    if (!n) return;
    if (on) n->flags |= SUI_FLAG_CHECKED;
    else n->flags &= ~(uint32_t)SUI_FLAG_CHECKED;
}

// The number is built in the shared scratch string temptext, so whatever a caller had there is
// gone afterwards.
static void set_number(sui_node_id id, bool force, int64_t value) {
    mfstr_clear(&temptext);
    mfstr_add_to_end_int_forced(&temptext, value, 1);
    ui_set_text_to_node(id, force, temptext.data);
}

void ui_caption_ids(sui_node_id out[8]) {
    // The order is a contract: position / 4 is the caption (0 top, 1 bottom) and position % 4 its
    // field (text, size, colour, outline). Both the writing and the reading of the caption boxes
    // count on it.
    sui_node_id ids[8] = {UI_NODE_ID_CAPTTOPT, UI_NODE_ID_CAPTTOPS, UI_NODE_ID_CAPTTOPC, UI_NODE_ID_CAPTTOPO,
                          UI_NODE_ID_CAPTBOTT, UI_NODE_ID_CAPTBOTS, UI_NODE_ID_CAPTBOTC, UI_NODE_ID_CAPTBOTO};
    // The size is taken from the local array, because out is only a pointer here and its sizeof
    // would be that of a pointer.
    memcpy(out, ids, sizeof ids);
}

void ui_update_choice_inputs(bool force) {
    set_number(UI_NODE_ID_GIFFUZZP, force, gif_alpha_fuzz_amount);
    set_number(UI_NODE_ID_FPSOUTTT, force, output_fps);
    double percent = anim_speed_modifier * 100.0;
    // Rounds half away from zero instead of cutting off: 0.29 * 100.0 comes out just below 29 and
    // a plain cast would show 28. NaN is the one value unequal to itself and is shown as 100.
    set_number(UI_NODE_ID_ANIMSPED, force, percent == percent ? (int64_t)(percent + (percent < 0 ? -0.5 : 0.5)) : 100);
    set_number(UI_NODE_ID_OUTLOOPN, force, output_loop);
    set_number(UI_NODE_ID_OUTQUALT, force, output_quality);
    set_checked(UI_NODE_ID_GIFOPTCL, gif_remap_colors);
    set_checked(UI_NODE_ID_OUTBOUNC, output_bounce);
    set_checked(UI_NODE_ID_OUTREVRS, output_reverse);
    set_checked(UI_NODE_ID_OUTLOSSC, webp_lossless);
    // Forced whatever the caller asked, since this is a button's label and nobody types in it.
    ui_set_text_to_node(UI_NODE_ID_OUTDITHR, 1, gif_dither_name(gif_dither));
    sui_node_id ids[8];
    ui_caption_ids(ids);
    // Caption c owns ids[c * 4] to ids[c * 4 + 3], so the bottom one (c = 1) uses 4 to 7; a third
    // caption would need a longer id array.
    for (int32_t c = 0; c < CAPTION_COUNT; c++) {
        const caption_choice *cap = &captions[c];
        ui_set_text_to_node(ids[c * 4], force, cap->text.data ? cap->text.data : "");
        set_number(ids[c * 4 + 1], force, cap->size_percent);
        ui_set_text_to_node(ids[c * 4 + 2], force, cap->colour.data ? cap->colour.data : "");
        ui_set_text_to_node(ids[c * 4 + 3], force, cap->outline.data ? cap->outline.data : "");
    }
    ui_set_text_to_node(UI_NODE_ID_OUTPPATH, force, output_path.data ? output_path.data : "");
    ui_set_text_to_node(UI_NODE_ID_OUTPNAME, force, output_name.data ? output_name.data : "");
    ui_update_scale_inputs(force);
    ui_update_time_inputs(force);
    ui_update_crop_inputs(force);
    ui_update_scale_descriptions();
    ui_update_output_cmd(1);
}

// ---- Clicks and edits ----

bool ui_option_clicked(sui_node *node) {
    sui_node_id id = node->id;
    // The flag is taken as the new state, so the node must already have been toggled when this is
    // called.
    bool checked = (node->flags & SUI_FLAG_CHECKED) != 0;
    if (id == UI_NODE_ID_OUTBOUNC) output_bounce = checked;
    else if (id == UI_NODE_ID_OUTREVRS) output_reverse = checked;
    else if (id == UI_NODE_ID_OUTLOSSC) webp_lossless = checked;
    else if (id == UI_NODE_ID_OUTDITHR) {
        // Going back is a step of count - 1 under the remainder: with 5 modes, 0 becomes (0 + 4) %
        // 5 = 4. A step of -1 would give a negative index at 0.
        int32_t step = input_is_held(VK_SHIFT) ? GIF_DITHER_COUNT - 1 : 1;
        gif_dither = (gif_dither + step) % GIF_DITHER_COUNT;
        ui_set_text_to_node(UI_NODE_ID_OUTDITHR, 1, gif_dither_name(gif_dither));
    } else return false;
    ui_update_output_cmd(1);
    return true;
}

bool ui_option_text_applied(sui_node *node) {
    sui_node_id id = node->id;
    const char *text = node->text.content.data ? node->text.content.data : "";
    int32_t length = node->text.content.data ? node->text.content.length : 0;
    // Parsed before the box is known; only the size, plays and quality boxes use it.
    int64_t number = str_to_int(text, length);
    sui_node_id ids[8];
    ui_caption_ids(ids);
    int32_t which = -1;
    for (int32_t i = 0; i < 8; i++)
        if (ids[i] == id) which = i;
    if (which >= 0) {
        // For example, which = 6 is caption 1 (bottom), field 2 (colour).
        caption_choice *cap = &captions[which / 4];
        switch (which % 4) {
            case 0: mfstr_assign(&cap->text, length, text); break;
            case 1: cap->size_percent = caption_size_from_number(number); break;
            case 2: mfstr_assign(&cap->colour, length, text); break;
            default: mfstr_assign(&cap->outline, length, text); break;
        }
        get_new_thumb = true;  // the still shows the captions
    } else if (id == UI_NODE_ID_OUTLOOPN) {
        // Clamped while still 64 bits wide, so a huge number cannot wrap in the cast: -3 becomes 0
        // and 70000 becomes 65535.
        output_loop = number < 0 ? 0 : number > 65535 ? 65535 : (int32_t)number;
    } else if (id == UI_NODE_ID_OUTQUALT) {
        output_quality = number < 1 ? 1 : number > 100 ? 100 : (int32_t)number;
    } else {
        return false;
    }
    // Reached only when a choice was stored; another node's edit has returned false above and
    // leaves the commands alone.
    ui_update_output_cmd(1);
    return true;
}
