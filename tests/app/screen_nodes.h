// Finding the editor's nodes the way a reader of the screen would: by id, by the text they show,
// or from another node (its parent, its n-th child), never by their place in the array.
#pragma once

#include <string.h>

#include "app/editor/screen.h"

inline sui_node *node_with_id(const char *eight) { return sui_find_node_by_id(&ui, sui_text_id(eight)); }

// The first node (in tree order) whose text is exactly `text`, or null.
inline sui_node *node_with_text(const char *text) {
    for (int32_t i = 0; i < ui.nodes.count; i++) {
        sui_node *n = sui_node_at(&ui, i);
        if (n->text.content.data && strcmp(n->text.content.data, text) == 0) return n;
    }
    return nullptr;
}

inline int32_t index_of(const sui_node *n) { return (int32_t)(n - sui_node_at(&ui, 0)); }

// The node's parent (the nearest earlier node one level up), or null for the root.
inline sui_node *parent_of(const sui_node *n) {
    for (int32_t i = index_of(n) - 1; i >= 0; i--) {
        if (sui_node_at(&ui, i)->depth == n->depth - 1) return sui_node_at(&ui, i);
    }
    return nullptr;
}

// The node's k-th child (0-based), or null.
inline sui_node *child_of(const sui_node *n, int32_t k) {
    int32_t i = sui_find_absolute_offset_to_child(&ui, index_of(n), k);
    return i < 0 ? nullptr : sui_node_at(&ui, i);
}
