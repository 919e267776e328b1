// The layout file: when the environment variable VZ_LAYOUT_FILE names a file, every layout pass of
// the editor writes each node's id and box there, so that end-to-end tests find the widgets by id
// wherever the layout puts them. The file is written beside itself and renamed into place, so a
// reader never sees half of it. Without the variable nothing is written. The layout pass itself is
// left to ui/layout.h; calling this after it is left to the drawing code.
//
// Format, one line each:
//   layout <pass> <width> <height>              the pass number (1, 2, ...) and the root's size
//   <id> <type> <depth> <x> <y> <w> <h>[ <text>]   every node in tree order (the root has depth 0)
// <id> is the eight characters of a textual id, or "#" and the number of a numeric one; <type> is
// the node-type code; the text (of nodes other than text inputs) has "\", line feed, carriage
// return and tab written as \\, \n, \r and \t. After the nodes come the texts drawn outside the
// trees while they show (ui_layout_file_screen_text), as text nodes of depth 1.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "app/editor/screen.h"
#include "foundation/memory.h"
#include "platform/files.h"

static void add_float(mfstr *s, float v) { mfstr_add_to_end_float_forced(s, (double)v, 0, 2); }

static void add_id(mfstr *s, sui_node_id id) {
    if (id & 0x8000000000000000ull) {
        char chars[8];
        for (int i = 0; i < 8; i++) chars[i] = (char)((id >> (8 * i)) & (i == 7 ? 0x7f : 0xff));
        mfstr_add_to_end(s, 8, chars);
    } else {
        mfstr_add_to_end(s, 1, "#");
        mfstr_add_to_end_int_forced(s, (int64_t)id, 0);
    }
}

static void add_escaped(mfstr *s, const char *text, int32_t length) {
    for (int32_t i = 0; i < length; i++) {
        char c = text[i];
        const char *escape = c == '\\' ? "\\\\" : c == '\n' ? "\\n" : c == '\r' ? "\\r" : c == '\t' ? "\\t" : nullptr;
        if (escape) mfstr_add_to_end(s, 2, escape);
        else mfstr_add_to_end(s, 1, &c);
    }
}

// Texts drawn on the screen outside the node trees (the notice, the help text), by id.
struct screen_text {
    char id[9];
    float box[4];
    mfstr text;
    bool shown;
};
static screen_text screen_texts[8];
static sui_tree *last_extra = nullptr;  // the tree over the editor in the last file written

static void add_line(mfstr *text, sui_node_id id, int32_t type, int32_t depth, const float box[4], const char *t,
                     int32_t length) {
    add_id(text, id);
    mfstr_add_to_end_cstr(text, " ");
    mfstr_add_to_end_int_forced(text, type, 0);
    mfstr_add_to_end_cstr(text, " ");
    mfstr_add_to_end_int_forced(text, depth, 0);
    for (int i = 0; i < 4; i++) {
        mfstr_add_to_end_cstr(text, " ");
        add_float(text, box[i]);
    }
    if (t && length > 0) {
        mfstr_add_to_end_cstr(text, " ");
        add_escaped(text, t, length);
    }
    mfstr_add_to_end_cstr(text, "\n");
}

void ui_write_layout_file(void) { ui_write_layout_file_with(nullptr); }

static bool texts_changed = false;

void ui_layout_file_texts_changed(void) { texts_changed = true; }

void ui_layout_file_refresh(void) {
    if (!texts_changed) return;
    texts_changed = false;
    ui_write_layout_file_with(last_extra);
}

void ui_layout_file_screen_text(const char *id, int32_t x, int32_t y, int32_t w, int32_t h, const char *text) {
    const char *path = getenv("VZ_LAYOUT_FILE");
    if (!path || !path[0]) return;
    screen_text *slot = nullptr;
    for (screen_text &s : screen_texts)
        if (strncmp(s.id, id, 8) == 0) slot = &s;
    for (screen_text &s : screen_texts)
        if (!slot && !s.id[0]) slot = &s;
    if (!slot) return;
    bool shown = text != nullptr;
    float box[4] = {(float)x, (float)y, (float)w, (float)h};
    if (!shown && !slot->shown) return;
    if (shown && slot->shown && memcmp(box, slot->box, sizeof box) == 0 && strcmp(slot->text.data, text) == 0) return;
    snprintf(slot->id, sizeof slot->id, "%.8s", id);
    memcpy(slot->box, box, sizeof box);
    mfstr_assign_cstr(&slot->text, shown ? text : "");
    slot->shown = shown;
    ui_write_layout_file_with(last_extra);
}

void ui_write_layout_file_with(sui_tree *extra) {
    static mfstr text, temp_path;  // kept from pass to pass
    static int64_t pass = 0;
    const char *path = getenv("VZ_LAYOUT_FILE");
    sui_tree *tree = &ui;
    if (!path || !path[0] || tree->nodes.count < 1) return;
    last_extra = extra;
    texts_changed = false;
    mfstr_assign_cstr(&temp_path, path);
    mfstr_add_to_end_cstr(&temp_path, ".part");

    pass++;
    sui_node *root = sui_get_root(tree);
    mfstr_assign_cstr(&text, "layout ");
    mfstr_add_to_end_int_forced(&text, pass, 0);
    mfstr_add_to_end_cstr(&text, " ");
    add_float(&text, root->style_w);
    mfstr_add_to_end_cstr(&text, " ");
    add_float(&text, root->style_h);
    mfstr_add_to_end_cstr(&text, "\n");
    int32_t extra_count = extra && extra->nodes.data ? extra->nodes.count : 0;
    for (int32_t i = 0; i < tree->nodes.count + extra_count; i++) {
        const sui_node *n = i < tree->nodes.count ? sui_node_at(tree, i) : sui_node_at(extra, i - tree->nodes.count);
        const float box[4] = {n->x, n->y, n->w, n->h};
        bool labelled = n->type != SUI_TYPE_TEXTINPUT && n->text.content.data;
        add_line(&text, n->id, n->type, n->depth, box, labelled ? n->text.content.data : nullptr,
                 labelled ? n->text.content.length : 0);
    }
    for (const screen_text &s : screen_texts)
        if (s.shown) add_line(&text, sui_text_id(s.id), SUI_TYPE_TEXT, 1, s.box, s.text.data, s.text.length);

    FILE *f = fopen(temp_path.data, "wb");
    if (!f) return;
    bool written = fwrite(text.data, 1, (size_t)text.length, f) == (size_t)text.length;
    if (fclose(f) != 0) written = false;
    if (!written) {
        remove(temp_path.data);
        return;
    }
    // Replaced in one step on every system, so a reader never finds the file missing.
    if (fs_rename_file(temp_path.data, path) != 0) remove(temp_path.data);
}
