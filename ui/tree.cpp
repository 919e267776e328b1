// Node tree: flat pre-order storage, creation and lookup, the node-type table, and the style
// applier with the value grammars of every style key (size expressions, side lists, colours,
// ids, integers). The layout pass that reads these properties is in layout.cpp.
#include "ui/tree.h"

#include <stdio.h>
#include <string.h>

#include "ui/style.h"

mfarr sui_node_types;

sui_tree sui_new(float w, float h) {
    sui_tree tree;
    tree.nodes = mfarr_new(sui_node, 64);
    tree.next_id = 1;
    sui_node root;
    memset(&root, 0, sizeof(root));
    root.style_w = w;
    root.style_h = h;
    mfarr_add_to_end(&tree.nodes, sui_node, 1, &root);
    return tree;
}

void sui_free(sui_tree *tree) {
    for (int i = 0; i < tree->nodes.count; i++) {
        sui_node *n = sui_node_at(tree, i);
        if (n->text.selections.data) textinput_free(&n->text);
        mfstr_free(&n->text.content);
    }
    mfarr_free(&tree->nodes);
    tree->next_id = 0;
}

void sui_resize(sui_tree *tree, float w, float h) {
    sui_node *root = sui_get_root(tree);
    if (!root || tree->nodes.count < 1) return;
    root->style_w = w;
    root->style_h = h;
}

sui_node *sui_get_root(sui_tree *tree) {
    if (!tree->nodes.data) return nullptr;
    return sui_node_at(tree, 0);
}

int sui_find_node_index_by_id(sui_tree *tree, sui_node_id id) {
    for (int i = 0; i < tree->nodes.count; i++)
        if (sui_node_at(tree, i)->id == id) return i;
    return -1;
}

sui_node *sui_find_node_by_id(sui_tree *tree, sui_node_id id) {
    int i = sui_find_node_index_by_id(tree, id);
    return i < 0 ? nullptr : sui_node_at(tree, i);
}

int sui_find_absolute_offset_to_child(sui_tree *tree, int parent_index, int n) {
    if (parent_index < 0 || parent_index >= tree->nodes.count || n < 0) return -1;
    sui_node *parent = sui_node_at(tree, parent_index);
    if (n >= parent->child_count) return -1;
    int index = parent_index + 1;
    for (int c = 0; c < n; c++) index += sui_node_at(tree, index)->descendant_count + 1;
    return index;
}

sui_node *sui_add_node(sui_tree *tree, sui_node_id parent_id, int child_index, const char *style) {
    int parent_index = sui_find_node_index_by_id(tree, parent_id);
    if (parent_index < 0) {
        printf("* ERROR:%s:%i * ", "sui_add_node", __LINE__);
        printf("Could not find parent node %lli for new node!\n", (long long)parent_id);
        return nullptr;
    }
    sui_node *parent = sui_node_at(tree, parent_index);

    // A new node goes in front of the existing child it displaces, which keeps every subtree
    // contiguous; otherwise right after the parent's subtree.
    int insert_at;
    if (child_index < 0 || child_index >= parent->child_count) insert_at = parent_index + parent->descendant_count + 1;
    else insert_at = sui_find_absolute_offset_to_child(tree, parent_index, child_index);

    sui_node node;
    memset(&node, 0, sizeof(node));
    node.id = tree->next_id;
    node.depth = (int16_t)(parent->depth + 1);
    if (style) sui_set_node_style(&node, style);

    mfarr_add_to(&tree->nodes, sui_node, insert_at, 1, &node);
    tree->next_id++;

    sui_node_at(tree, parent_index)->child_count++;
    int d = sui_node_at(tree, parent_index)->depth;
    for (int i = parent_index; i >= 0 && d >= 0; i--) {
        sui_node *n = sui_node_at(tree, i);
        if (n->depth == d) {
            n->descendant_count++;
            d--;
        }
    }
    return sui_node_at(tree, insert_at);
}

// ---------------------------------------------------------------------------------------------
// Node types

void sui_register_node_type(int32_t code, const char *name) {
    if (!sui_node_types.data) sui_node_types = mfarr_new(sui_node_type, 16);
    sui_node_type entry;
    entry.code = code;
    entry.name = mem_alloc_null_string(name);
    mfarr_add_to_end(&sui_node_types, sui_node_type, 1, &entry);
}

void sui_free_node_types(void) {
    for (int i = 0; i < sui_node_types.count; i++) mem_free(mfarr_at(&sui_node_types, sui_node_type, i).name);
    mfarr_free(&sui_node_types);
}

static int value_is(const char *text, int length, const char *name) {
    int n = (int)strlen(name);
    return n == length && mem_is_equal(text, name, (size_t)n);
}

int sui_get_node_type_by_name(const char *text, int length) {
    static const struct {
        const char *name;
        int32_t code;
    } builtin[] = {
        {"text", SUI_TYPE_TEXT},         {"textinput", SUI_TYPE_TEXTINPUT}, {"button", SUI_TYPE_BUTTON},
        {"checkbox", SUI_TYPE_CHECKBOX}, {"image", SUI_TYPE_IMAGE},         {"dropdownlist", SUI_TYPE_DROPDOWNLIST},
    };
    for (const auto &b : builtin)
        if (value_is(text, length, b.name)) return b.code;
    for (int i = 0; i < sui_node_types.count; i++) {
        sui_node_type *t = &mfarr_at(&sui_node_types, sui_node_type, i);
        if (value_is(text, length, t->name)) return t->code;
    }
    return SUI_TYPE_NONE;
}

// ---------------------------------------------------------------------------------------------
// Value grammars

static bool is_digit(char c) { return c >= '0' && c <= '9'; }

// A number at v[*i] (a digit): digits and spaces up to the first other byte, read as the whole
// number its digits form ("1 2" is 12). Advances *i past it.
static int64_t read_number(const char *v, int len, int *i) {
    int start = *i;
    while (*i < len && (is_digit(v[*i]) || v[*i] == ' ')) (*i)++;
    return str_to_int(v + start, *i - start);
}

// Size expression: all digits (also no bytes at all, as in "") sets the pixel part; otherwise a
// signed sum of terms, "N%" adding N/100 to the fraction, "N" or "Npx" adding N pixels.
static void apply_size(const char *v, int len, float *pixels, float *frac) {
    bool all_digits = true;
    for (int i = 0; i < len; i++)
        if (!is_digit(v[i])) all_digits = false;
    if (all_digits) {
        *pixels = (float)str_to_int(v, len);
        return;
    }
    int sign = 1;
    int i = 0;
    while (i < len) {
        char c = v[i];
        if (c == '+' || c == '-') {
            sign = c == '+' ? 1 : -1;
            i++;
        } else if (is_digit(c)) {
            double number = (double)read_number(v, len, &i);
            if (i < len && v[i] == '%') {
                i++;
                *frac += (float)(sign * number / 100.0);
            } else {
                if (i + 1 < len && v[i] == 'p' && v[i + 1] == 'x') i += 2;
                *pixels += (float)(sign * number);
            }
            sign = 1;
        } else {
            i++;
        }
    }
}

static bool is_side_letter(char c) { return c == 'u' || c == 'd' || c == 'l' || c == 'r'; }

// Side list: runs of u/d/l/r select sides, each number sets every selected side.
static void apply_sides(const char *v, int len, float sides[4]) {
    unsigned selected = 0xF;
    int sign = 1;
    int i = 0;
    while (i < len) {
        char c = v[i];
        if (is_side_letter(c)) {
            selected = 0;
            while (i < len && (is_side_letter(v[i]) || v[i] == ' ' || v[i] == '+' || v[i] == '-')) {
                switch (v[i]) {
                    case 'u': selected |= 1u << SUI_UP; break;
                    case 'd': selected |= 1u << SUI_DOWN; break;
                    case 'l': selected |= 1u << SUI_LEFT; break;
                    case 'r': selected |= 1u << SUI_RIGHT; break;
                    case '+': sign = 1; break;
                    case '-': sign = -1; break;
                    default: break;
                }
                i++;
            }
        } else if (c == '+' || c == '-') {
            sign = c == '+' ? 1 : -1;
            i++;
        } else if (is_digit(c)) {
            float number = (float)(sign * read_number(v, len, &i));
            for (int s = 0; s < 4; s++)
                if (selected & (1u << s)) sides[s] = number;
            sign = 1;
        } else {
            i++;
        }
    }
}

// Colour "rgb R G B": each component is read only when its letter stands in its place among the
// first three bytes, from the number after the previous word or number. Components are clamped
// to 0..255 so the colour always stays opaque.
static uint32_t parse_colour(const char *v, int len) {
    static const char letters[3] = {'r', 'g', 'b'};
    int component[3] = {0, 0, 0};
    int cursor = 0;  // start of the word or number read last
    for (int k = 0; k < 3; k++) {
        if (k >= len || v[k] != letters[k]) continue;
        while (cursor < len && v[cursor] != ' ') cursor++;
        while (cursor < len && v[cursor] == ' ') cursor++;
        int end = cursor;
        while (end < len && v[end] != ' ') end++;
        int64_t n = str_to_int(v + cursor, end - cursor);
        component[k] = n < 0 ? 0 : n > 255 ? 255 : (int)n;
    }
    return 0xFF000000u + (uint32_t)component[0] * 0x10000u + (uint32_t)component[1] * 0x100u + (uint32_t)component[2];
}

// Textual id from up to eight bytes (fewer leave the upper bytes 0), bit 63 set.
static sui_node_id pack_id(const char *v, int len) {
    sui_node_id id = 0;
    for (int i = 0; i < len && i < 8; i++) id |= (sui_node_id)(uint8_t)v[i] << (8 * i);
    return id | 0x8000000000000000ull;
}

void sui_set_node_style(sui_node *node, const char *style) {
    if (!style) return;
    char *copy = mem_alloc_null_string(style);
    wss w = wss_new(copy);
    auto wss_key_is = [&w](const char *name) {
        int n = (int)strlen(name);
        return w.key_len == n && mem_is_equal(w.key, name, (size_t)n);
    };
    auto wss_value_has_char = [&w](char c) {
        for (int i = 0; i < w.value_len; i++)
            if (w.value[i] == c) return true;
        return false;
    };

    while (wss_parse_next_key_and_value(&w) == WSS_ENTRY) {
        const char *v = w.value;
        const int len = w.value_len;
        // Keys that take a value ignore an entry without one.
        if (wss_key_is("solo")) {
            node->flags |= SUI_FLAG_SOLO;
        } else if (wss_key_is("stretch")) {
            if (wss_value_has_char('r')) node->flags |= SUI_FLAG_STRETCH_ROW;
        } else if (!v) {
            continue;
        } else if (wss_key_is("w")) {
            apply_size(v, len, &node->style_w, &node->style_w_frac);
        } else if (wss_key_is("h")) {
            apply_size(v, len, &node->style_h, &node->style_h_frac);
        } else if (wss_key_is("x")) {
            apply_size(v, len, &node->style_x, &node->style_x_frac);
        } else if (wss_key_is("y")) {
            apply_size(v, len, &node->style_y, &node->style_y_frac);
        } else if (wss_key_is("padding")) {
            apply_sides(v, len, node->padding);
        } else if (wss_key_is("margin")) {
            apply_sides(v, len, node->margin);
        } else if (wss_key_is("id")) {
            node->id = pack_id(v, len);
        } else if (wss_key_is("strokesize")) {
            node->stroke_size = (int16_t)str_to_int(v, len);
        } else if (wss_key_is("fill")) {
            node->fill = parse_colour(v, len);
        } else if (wss_key_is("strokefill")) {
            node->stroke_fill = parse_colour(v, len);
        } else if (wss_key_is("lines")) {
            int64_t n = str_to_int(v, len);
            node->max_lines = (int16_t)(n < 0 ? 0 : n > 1000 ? 1000 : n);
        } else if (wss_key_is("type")) {
            node->type = sui_get_node_type_by_name(v, len);
        }
    }
    mem_free(copy);
}
