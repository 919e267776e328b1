// The node tree: a flat pre-order array of rectangular nodes, node ids, the
// node-type table, node creation and lookup, and the style applier that turns
// a style string (ui/style.h) into a node's properties. The layout pass that
// computes the boxes is in ui/layout.h; drawing and input belong to the app.
#pragma once

#include <stdint.h>

#include "foundation/memory.h"
#include "graphics/textinput.h"

struct font_face;

// Numeric ids (0 for the root, then 1, 2, ... in creation order) and textual
// ids (eight ASCII characters, little-endian, bit 63 set) share one space.
typedef uint64_t sui_node_id;

// Packs up to eight characters (the first in the lowest byte; fewer than eight
// leave the upper bytes 0) and sets bit 63: sui_text_id("SRCHPATH") ==
// 0xC854415048435253.
constexpr sui_node_id sui_text_id(const char *chars) {
    sui_node_id id = 0;
    for (int i = 0; i < 8 && chars[i]; i++) id |= (sui_node_id)(uint8_t)chars[i] << (8 * i);
    return id | 0x8000000000000000ull;
}

// Node flags.
enum : uint16_t {
    SUI_FLAG_SOLO = 0x08,         // stands alone on its line of the parent's flow
    SUI_FLAG_STRETCH_ROW = 0x40,  // every node on its line takes the line's height
    SUI_FLAG_CHECKED = 0x80,      // a checkbox is checked (set by the application)
    SUI_FLAG_DISABLED = 0x100,    // shown but not in use (set by the application)
};

// Node types; the toolkit gives them no behaviour.
enum : int32_t {
    SUI_TYPE_NONE = 0,
    SUI_TYPE_TEXT = 1,
    SUI_TYPE_IMAGE = 2,
    SUI_TYPE_TEXTINPUT = 3,
    SUI_TYPE_BUTTON = 4,
    SUI_TYPE_CHECKBOX = 5,
    SUI_TYPE_DROPDOWNLIST = 6,
};

// Indices into padding[] and margin[].
enum {
    SUI_UP = 0,
    SUI_DOWN = 1,
    SUI_LEFT = 2,
    SUI_RIGHT = 3
};

struct sui_point {
    float x, y;
};
struct sui_size {
    float w, h;
};

struct sui_node;

// Measures a childless node's content: given the node, its content origin
// (position plus left/top padding) and its available size, returns the
// content's width and height.
typedef sui_size (*sui_content_size_function)(sui_node *node, sui_point origin, sui_size available);

struct sui_node {
    sui_node_id id;
    uint16_t flags;
    int32_t type;
    int16_t depth;             // 0 for the root
    int32_t child_count;       // direct children
    int32_t descendant_count;  // whole subtree, the node itself not counted
    float x, y;                // layout result: top-left corner
    float w, h;                // layout result: size
    float style_x, style_y;    // pixel parts of the style keys x and y
    float style_x_frac, style_y_frac;
    float style_w, style_h;                  // pixel parts of w and h; for the root the tree's size
    float style_w_frac, style_h_frac;        // 1.0 = 100 % of the parent's inner size
    float padding[4];                        // up, down, left, right
    float margin[4];                         // up, down, left, right
    sui_content_size_function content_size;  // or null
    font_face *font;                         // or null
    float font_size;                         // pixel height of the text
    float line_spacing;                      // multiple of the font's line height
    textinput text;                          // content.data is null for nodes without text
    int16_t max_lines;                       // text lines shown: 0 = all (wrapped); 1 = one line, not
                                             // wrapped, scrolled sideways; n > 1 = n wrapped lines
    float scroll_x, scroll_y;                // how far the text is scrolled inside the node (pixels)
    int16_t stroke_size;                     // outline thickness; 0 = none
    uint32_t fill;                           // 0xAARRGGBB; 0 = no fill
    uint32_t stroke_fill;
};

// nodes: every node in depth-first pre-order, the root at index 0. Adding a
// node may move the array: a node pointer is valid until the next sui_add_node.
struct sui_tree {
    mfarr nodes;       // of sui_node
    uint64_t next_id;  // numeric id of the next node; 1 in a new tree
};

// An entry of the registered node-type table.
struct sui_node_type {
    int32_t code;
    char *name;  // heap copy
};

// Registered types beyond the built-in ones (created on first registration).
extern mfarr sui_node_types;

// A tree with room for 64 nodes and one root (id 0, depth 0) of size w x h.
sui_tree sui_new(float w, float h);
// Releases the node array and every node's text (selections and content).
void sui_free(sui_tree *tree);
// Sets the root's style_w/style_h; nothing when the tree has no root.
void sui_resize(sui_tree *tree, float w, float h);
// The node at index 0, or null when the array has no storage.
sui_node *sui_get_root(sui_tree *tree);
// The node at an array index (0 to nodes.count - 1; not checked).
inline sui_node *sui_node_at(sui_tree *tree, int32_t index) { return &mfarr_at(&tree->nodes, sui_node, index); }

// First node in array order with that id, or null / -1.
sui_node *sui_find_node_by_id(sui_tree *tree, sui_node_id id);
int sui_find_node_index_by_id(sui_tree *tree, sui_node_id id);
// Array index of the n-th (0-based) child of the node at parent_index, or -1.
int sui_find_absolute_offset_to_child(sui_tree *tree, int parent_index, int n);

// Creates a node under the parent: child_index < 0 or >= the parent's child
// count appends it as the last child, otherwise it becomes the child at that
// position. style may be null. Returns the new node, or null (with the line
// "* ERROR:sui_add_node:<line> * Could not find parent node <id> for new node!",
// the id as a signed number) when the parent does not exist.
sui_node *sui_add_node(sui_tree *tree, sui_node_id parent_id, int child_index, const char *style);

// Applies a style string; unknown keys are ignored, a syntax error stops the
// string there (entries before it stay applied).
void sui_set_node_style(sui_node *node, const char *style);

// Registers a further type name (a heap copy is kept).
void sui_register_node_type(int32_t code, const char *name);
// Releases the registered-type table (the built-in names stay).
void sui_free_node_types(void);
// The code of a type name given as bytes and length: built-in names first,
// then registered ones in order; 0 when unknown.
int sui_get_node_type_by_name(const char *text, int length);
