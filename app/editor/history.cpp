// The undo history: a list of snapshots of the choices, the one in force marked. A pass whose
// choices differ from the marked snapshot drops the snapshots after it and adds one, or, while
// the same text box is being typed in, replaces the one that box began.
#include "app/editor/history.h"

#include <string.h>

#include "app/editor/choices_view.h"
#include "app/editor/screen.h"
#include "app/model/captions.h"
#include "app/model/state.h"

// Copies the model's choices into snapshots, compares them with the model as it changes, and
// writes them back for undo and redo. A pass enters through history_note, which compares the model
// with the step in force and then adds a step or rewrites that one. Undo and redo only move the
// mark and hand over to show, which restores the model and asks for the screen to follow. The
// focused text box has a separate undo at the end, with its own two texts, which never touches the
// list; it needs history_focus_changed to run first.
struct choices {
    int64_t start_time, end_time;
    crop_rect crop;
    output_size_limit size;
    int32_t fps;
    double speed;
    int32_t fuzz;
    bool remap;
    int32_t route, loop;
    bool bounce, reverse;
    int32_t quality;
    bool lossless;
    int32_t dither;
    mfstr caption_text[CAPTION_COUNT], caption_colour[CAPTION_COUNT], caption_outline[CAPTION_COUNT];
    int32_t caption_size[CAPTION_COUNT];
    mfstr name, folder;
};

static mfarr steps;           // of choices, oldest first
// It is -1 until the first reset; from then on it stays within 0 to steps.count - 1, because a
// reset ends by adding a step.
static int32_t at = -1;       // the step in force
static sui_node_id open_box;  // the text box whose typing the step `at` holds (0: none)
static bool open_box_live;    // that box still has the focus

// Copies the characters, so a step and the model never share a buffer. A target without a buffer
// gets one first, which is why a new snapshot must be zeroed before it is filled.
static void copy_string(mfstr *to, const mfstr *from) {
    if (!to->data) *to = mfstr_new(from->length + 1);
    mfstr_assign(to, from->data ? from->length : 0, from->data ? from->data : "");
}

static void take(choices *c) {
    c->start_time = start_time, c->end_time = end_time;
    c->crop = crop;
    c->size = output_size;
    c->fps = output_fps;
    c->speed = anim_speed_modifier;
    c->fuzz = gif_alpha_fuzz_amount;
    c->remap = gif_remap_colors;
    c->route = output_route, c->loop = output_loop;
    c->bounce = output_bounce, c->reverse = output_reverse;
    c->quality = output_quality;
    c->lossless = webp_lossless;
    c->dither = gif_dither;
    for (int32_t i = 0; i < CAPTION_COUNT; i++) {
        copy_string(&c->caption_text[i], &captions[i].text);
        copy_string(&c->caption_colour[i], &captions[i].colour);
        copy_string(&c->caption_outline[i], &captions[i].outline);
        c->caption_size[i] = captions[i].size_percent;
    }
    copy_string(&c->name, &output_name);
    copy_string(&c->folder, &output_path);
}

static void put(const choices *c) {
    start_time = c->start_time, end_time = c->end_time;
    crop = c->crop;
    output_size = c->size;
    output_fps = c->fps;
    anim_speed_modifier = c->speed;
    gif_alpha_fuzz_amount = c->fuzz;
    gif_remap_colors = c->remap;
    output_route = c->route, output_loop = c->loop;
    output_bounce = c->bounce, output_reverse = c->reverse;
    output_quality = c->quality;
    webp_lossless = c->lossless;
    gif_dither = c->dither;
    for (int32_t i = 0; i < CAPTION_COUNT; i++) {
        copy_string(&captions[i].text, &c->caption_text[i]);
        copy_string(&captions[i].colour, &c->caption_colour[i]);
        copy_string(&captions[i].outline, &c->caption_outline[i]);
        captions[i].size_percent = c->caption_size[i];
    }
    copy_string(&output_name, &c->name);
    copy_string(&output_path, &c->folder);
}

// A string without a buffer equals an empty one, and memcmp is not reached for either.
static bool same_string(const mfstr *a, const mfstr *b) {
    int32_t la = a->data ? a->length : 0, lb = b->data ? b->length : 0;
    return la == lb && (la == 0 || memcmp(a->data, b->data, (size_t)la) == 0);
}

static bool same(const choices *a, const choices *b) {
    if (a->start_time != b->start_time || a->end_time != b->end_time) return false;
    if (memcmp(&a->crop, &b->crop, sizeof a->crop) != 0 || memcmp(&a->size, &b->size, sizeof a->size) != 0)
        return false;
    if (a->fps != b->fps || !(a->speed == b->speed) || a->fuzz != b->fuzz || a->remap != b->remap) return false;
    if (a->route != b->route || a->loop != b->loop || a->bounce != b->bounce || a->reverse != b->reverse) return false;
    if (a->quality != b->quality || a->lossless != b->lossless || a->dither != b->dither) return false;
    for (int32_t i = 0; i < CAPTION_COUNT; i++) {
        if (!same_string(&a->caption_text[i], &b->caption_text[i]) || a->caption_size[i] != b->caption_size[i])
            return false;
        if (!same_string(&a->caption_colour[i], &b->caption_colour[i])) return false;
        if (!same_string(&a->caption_outline[i], &b->caption_outline[i])) return false;
    }
    return same_string(&a->name, &b->name) && same_string(&a->folder, &b->folder);
}

// Frees the strings but leaves the slot in the list; the caller must lower the count or overwrite
// the slot.
static void release(choices *c) {
    for (int32_t i = 0; i < CAPTION_COUNT; i++) {
        mfstr_free(&c->caption_text[i]);
        mfstr_free(&c->caption_colour[i]);
        mfstr_free(&c->caption_outline[i]);
    }
    mfstr_free(&c->name);
    mfstr_free(&c->folder);
}

// The pointer leads into the list's own storage, so do not keep it across push_now, which can
// shift or grow the list.
static choices *step_at(int32_t i) { return &((choices *)steps.data)[i]; }

// Drops the steps after `at`.
static void drop_after(void) {
    while (steps.count > at + 1) release(step_at(--steps.count));
}

static void push_now(void) {
    drop_after();
    // With 200 steps held, the oldest is released, the other 199 move down one slot and the new
    // one lands at index 199. The move carries the string buffers along, so the stale last slot
    // must not be released as well.
    if (steps.count >= HISTORY_MOST_STEPS) {
        release(step_at(0));
        memmove(steps.data, step_at(1), sizeof(choices) * (size_t)(steps.count - 1));
        steps.count--;
    }
    choices fresh;
    memset(&fresh, 0, sizeof fresh);
    take(&fresh);
    // The list's step takes over the string buffers of fresh, so fresh is not released here.
    mfarr_add_to_end(&steps, choices, 1, &fresh);
    at = steps.count - 1;
}

void history_reset(void) {
    if (!steps.data) steps = mfarr_new(choices, 16);
    // With -1 in force, drop_after releases every step, down to index 0.
    at = -1;
    drop_after();
    open_box = 0;
    open_box_live = false;
    push_now();
}

void history_note(bool dragging) {
    if (at < 0) history_reset();
    if (dragging) return;  // a drag is one step once it ends
    sui_node *focus = ui_node_with_focus;
    bool typing = focus && focus->type == SUI_TYPE_TEXTINPUT;
    // Once a pass finds the focus elsewhere, the box's step is closed; typing there again later
    // starts a new one.
    if (open_box && (!typing || focus->id != open_box)) open_box_live = false;
    choices now;
    memset(&now, 0, sizeof now);
    take(&now);
    bool changed = !same(&now, step_at(at));
    // This snapshot serves only the comparison; push_now and take read the model again for
    // themselves.
    release(&now);
    if (!changed) return;
    // Typing 1, 12, 120 in one box adds a step at the first digit and rewrites it at the next two,
    // so one undo returns to the value before the 1.
    if (typing && open_box_live && open_box == focus->id && at == steps.count - 1) {
        take(step_at(at));  // the same typing goes on
        return;
    }
    push_now();
    open_box = typing ? focus->id : 0;
    open_box_live = typing;
}

// After put the model equals the step in force, so the next history_note sees no change and the
// steps ahead survive. Forgetting the open box makes later typing add a step instead of
// overwriting the restored one.
static void show(void) {
    put(step_at(at));
    open_box = 0;
    open_box_live = false;
    ui_update_choice_inputs(1);
    get_new_thumb = true;
}

bool history_undo(void) {
    if (at <= 0) return false;
    at--;
    show();
    return true;
}

bool history_redo(void) {
    if (at < 0 || at + 1 >= steps.count) return false;
    at++;
    show();
    return true;
}

// With five steps and at = 3, there are three to go back and one to go forward.
int32_t history_undo_count(void) { return at > 0 ? at : 0; }
int32_t history_redo_count(void) { return at >= 0 ? steps.count - 1 - at : 0; }

// ---- A text box's own undo ----

static sui_node_id box_id;
static mfstr box_before, box_after;  // its text when it got the focus; what Ctrl+Z took back
static bool box_has_after;

void history_focus_changed(sui_node *node) {
    box_has_after = false;
    box_id = node && node->type == SUI_TYPE_TEXTINPUT ? node->id : 0;
    if (!box_id) return;
    if (!box_before.data) box_before = mfstr_new(64);
    mfstr_assign(&box_before, node->text.content.data ? node->text.content.length : 0,
                 node->text.content.data ? node->text.content.data : "");
}

// Only returns the text; the caller puts it into the box. If the box held "clip" at focus and now
// holds "clip2", undo keeps "clip2" and returns "clip"; redo then returns "clip2". A second undo
// in a row finds no difference and returns null.
const char *history_box_key(sui_node *node, bool redo) {
    if (!node || node->id != box_id || !box_before.data || !node->text.content.data) return nullptr;
    if (!box_after.data) box_after = mfstr_new(64);
    if (redo) {
        if (!box_has_after) return nullptr;
        box_has_after = false;
        return box_after.data;
    }
    bool differs = node->text.content.length != box_before.length ||
                   memcmp(node->text.content.data, box_before.data, (size_t)box_before.length) != 0;
    if (!differs) return nullptr;
    // The typed text is saved before returning, because the caller then overwrites the box's
    // content.
    mfstr_assign(&box_after, node->text.content.length, node->text.content.data);
    box_has_after = true;
    return box_before.data;
}
