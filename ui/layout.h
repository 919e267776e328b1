// The layout pass: turns the style properties of every node of a tree into
// absolute boxes (x, y, w, h). Children flow left to right in lines inside
// their parent's padding, wrapping when the next child does not fit or a node
// is solo; margins are gaps between siblings that collapse horizontally
// between neighbours and vertically between lines; nodes without an explicit
// size take the size of their children or of their content_size callback.
// Also the two content-size callbacks that text and image nodes use.
#pragma once

#include "ui/tree.h"

// Lays out the whole tree from the root at (0, 0) with the root's style size.
// Nothing when the tree has no nodes. Allocates nothing.
void sui_refresh(sui_tree *tree);

// Lays out the node at index and its subtree at position, with available
// being the size that 100 % refers to.
void sui_refresh_node(sui_tree *tree, int index, sui_point position, sui_size available);

// Content size of a text-bearing node: (0, 0) without a text buffer, else the
// measured size of its text in its font, size and line spacing, wrapped at
// the available width truncated to whole pixels.
sui_size ui_text_content_size_function(sui_node *node, sui_point origin, sui_size available);
// A node with max_lines n > 0 measures n lines high whatever its text (and, only when sized by
// its content, as wide as its text); its text scrolls inside (sui_scroll_text_to_caret).

// For a text node with max_lines set: scrolls its text so that the caret of its first selection
// stays inside the node's inner box (sideways for one line, up and down for several), never
// further than the text reaches; without a selection the scroll goes back to 0. Uses the box of
// the last layout.
void sui_scroll_text_to_caret(sui_node *node);

// Image nodes need explicit sizes: always (0, 0).
sui_size ui_image_content_size_function(sui_node *node, sui_point origin, sui_size available);
