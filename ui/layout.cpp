// Layout pass: one recursive walk that writes every node's box. Children flow in lines inside
// the parent's padding; a child is laid out where it would go on the current line and moved
// (with its subtree) when it wraps. Also the content-size callbacks of text and image nodes.
#include "ui/layout.h"

#include <math.h>

#include "graphics/text.h"

static float max_f(float a, float b) { return a > b ? a : b; }

// Truncation toward zero that stays defined for sizes beyond the int range (and NaN).
static int32_t trunc_to_int(float f) {
    if (!(f == f)) return 0;
    if (f >= 2147483520.0f) return 2147483520;
    if (f <= -2147483520.0f) return -2147483520;
    return (int32_t)f;
}

// Moves the array entries [from, to) by (dx, dy).
static void translate(sui_tree *tree, int from, int to, float dx, float dy) {
    for (int i = from; i < to; i++) {
        sui_node *n = sui_node_at(tree, i);
        n->x += dx;
        n->y += dy;
    }
}

// Sets the height of every item (direct child) in [from, to) to h; returns the deepest
// bottom-margin extent of those items at that height.
static float stretch_line(sui_tree *tree, int from, int to, float h) {
    float extent = 0;
    for (int i = from; i < to; i += sui_node_at(tree, i)->descendant_count + 1) {
        sui_node *item = sui_node_at(tree, i);
        item->h = h;
        extent = max_f(extent, item->margin[SUI_DOWN] + h);
    }
    return extent;
}

void sui_refresh_node(sui_tree *tree, int index, sui_point position, sui_size available) {
    sui_node *n = sui_node_at(tree, index);
    const float pu = n->padding[SUI_UP], pd = n->padding[SUI_DOWN];
    const float pl = n->padding[SUI_LEFT], pr = n->padding[SUI_RIGHT];

    n->x = position.x;
    n->y = position.y;
    n->w = n->style_w_frac * available.w + n->style_w;
    n->h = n->style_h_frac * available.h + n->style_h;

    float inner_w = (n->w > 0 ? n->w : available.w) - pl - pr;
    float inner_h = (n->h > 0 ? n->h : available.h) - pu - pd;
    if (inner_w < 0) inner_w = 0;
    if (inner_h < 0) inner_h = 0;
    const float cx0 = position.x + pl;
    const float cy0 = position.y + pu;

    // Current line.
    float v = cy0, sum = 0, A = 0, C = 0, M = 0;
    int count = 0, o = 0;
    bool solo_seen = false, stretch_seen = false;
    int line_first = index + 1;
    // Across lines.
    int k = 0;
    float B = 0, D = 0;

    const int end = index + n->descendant_count + 1;
    const int children = n->child_count;
    int q_index = index + 1;
    for (int c = 0; c < children; c++) {
        sui_node *q = sui_node_at(tree, q_index);
        const int q_end = q_index + q->descendant_count + 1;

        if (count > 0) sum += max_f((float)o, q->margin[SUI_LEFT]);
        sui_refresh_node(tree, q_index, sui_point{cx0 + sum, v}, sui_size{inner_w, inner_h});

        const bool q_solo = (q->flags & SUI_FLAG_SOLO) != 0;
        if (count > 0 && (solo_seen || q_solo || q->w + sum > inner_w)) {
            if (k > 0 && M > B) {
                translate(tree, line_first, q_index, 0, M - B);
                C += M - B;
            }
            if (stretch_seen) C = max_f(C, stretch_line(tree, line_first, q_index, A));
            translate(tree, q_index, q_end, cx0 - q->x, C);
            B = C - A;
            v += C;
            k++;
            line_first = q_index;
            count = 0;
            sum = A = C = M = 0;
            solo_seen = stretch_seen = false;
        }

        sum += q->w;
        A = max_f(A, q->h);
        C = max_f(C, q->h + q->margin[SUI_DOWN]);
        M = max_f(M, q->margin[SUI_UP]);
        if (q_solo) solo_seen = true;
        if (q->flags & SUI_FLAG_STRETCH_ROW) stretch_seen = true;
        o = trunc_to_int(q->margin[SUI_RIGHT]);
        D = max_f(D, sum);
        count++;

        q_index = q_end;
    }

    float content_w = 0, content_h = 0;
    if (children > 0) {
        if (k > 0 && M > B) {
            translate(tree, line_first, end, 0, M - B);
            v += M - B;
        }
        if (stretch_seen) stretch_line(tree, line_first, end, A);
        content_w = D;
        content_h = v - cy0 + A;
    } else if (n->content_size) {
        sui_size s = n->content_size(n, sui_point{cx0, cy0}, sui_size{pl + pr + inner_w, pu + pd + inner_h});
        content_w = s.w;
        content_h = s.h;
    }

    if (n->style_w <= 0 && n->style_w_frac <= 0) {
        float natural = pl + content_w + pr;
        float cap = pl + pr + inner_w;
        n->w = natural < cap ? natural : cap;
    }
    if (n->style_h <= 0 && n->style_h_frac <= 0) n->h = pu + content_h + pd;
}

void sui_refresh(sui_tree *tree) {
    if (!tree->nodes.data || tree->nodes.count < 1) return;
    sui_node *root = sui_node_at(tree, 0);
    sui_refresh_node(tree, 0, sui_point{0, 0}, sui_size{root->style_w, root->style_h});
}

// Height of n lines of a node's text.
static float lines_height(const sui_node *node, int32_t n) {
    float lh = text_line_height(node->font, node->font_size);
    return n > 0 ? lh + (float)(n - 1) * lh * node->line_spacing : 0.0f;
}

sui_size ui_text_content_size_function(sui_node *node, sui_point origin, sui_size available) {
    (void)origin;
    if (!node->text.content.data || !node->font) return sui_size{0, 0};
    if (node->max_lines == 1) {
        // One line whatever the text: its width counts only for a node sized by its content.
        float w = 0;
        if (node->style_w <= 0 && node->style_w_frac <= 0)
            w = text_get_textinput_physical_size(node->font, node->font_size, node->line_spacing, 0, 0, &node->text).w;
        return sui_size{w, lines_height(node, 1)};
    }
    if (node->max_lines > 1) {
        // A fixed number of lines whatever the text, so that editing never moves the boxes
        // around it; the text scrolls inside.
        float w = 0;
        if (node->style_w <= 0 && node->style_w_frac <= 0)
            w = text_get_textinput_physical_size(node->font, node->font_size, node->line_spacing, 0,
                                                 trunc_to_int(available.w), &node->text)
                    .w;
        return sui_size{w, lines_height(node, node->max_lines)};
    }
    text_extent e = text_get_textinput_physical_size(node->font, node->font_size, node->line_spacing, 0,
                                                     trunc_to_int(available.w), &node->text);
    return sui_size{e.w, e.h};
}

void sui_scroll_text_to_caret(sui_node *node) {
    if (!node->text.content.data || !node->font || node->max_lines == 0) return;
    textinput *ti = &node->text;
    float pl = node->padding[SUI_LEFT], pr = node->padding[SUI_RIGHT];
    float pu = node->padding[SUI_UP], pd = node->padding[SUI_DOWN];
    float inner_w = node->w - pl - pr, inner_h = node->h - pu - pd;
    if (!ti->selections.data || ti->selections.count == 0) {
        node->scroll_x = node->scroll_y = 0;  // not being edited: the text's beginning shows
        return;
    }
    const textinput_selection *sel = textinput_selection_at(ti, 0);
    int32_t wrap = node->max_lines == 1 ? 0 : (int32_t)ceilf(inner_w);
    text_point caret = text_locate_offset(node->font, node->font_size, node->line_spacing, 0, wrap, ti, sel->caret);
    if (node->max_lines == 1) {
        // Keep the caret (2 pixels wide) inside; never show empty room after the text's end
        // while part of it is hidden before the box's left edge.
        float end = text_get_textinput_physical_size(node->font, node->font_size, node->line_spacing, 0, 0, ti).w + 2;
        float s = node->scroll_x;
        if ((float)caret.x + 2 - s > inner_w) s = (float)caret.x + 2 - inner_w;
        if ((float)caret.x < s) s = (float)caret.x;
        if (end - s < inner_w) s = end - inner_w;
        node->scroll_x = s > 0 ? s : 0;
        node->scroll_y = 0;
    } else {
        float lh = text_line_height(node->font, node->font_size);
        float total = text_get_textinput_physical_size(node->font, node->font_size, node->line_spacing, 0, wrap, ti).h;
        float s = node->scroll_y;
        float top = (float)caret.top, bottom = top + lh;
        if (bottom - s > inner_h) s = bottom - inner_h;
        if (top < s) s = top;
        if (total - s < inner_h) s = total - inner_h;
        node->scroll_y = s > 0 ? s : 0;
        node->scroll_x = 0;
    }
}

sui_size ui_image_content_size_function(sui_node *node, sui_point origin, sui_size available) {
    (void)node;
    (void)origin;
    (void)available;
    return sui_size{0, 0};
}
