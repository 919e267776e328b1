// Style strings and the node tree: the wss tokenizer over arbitrary bytes (every result must stay
// inside the text), then a small tree whose nodes take the input's pieces as styles and texts,
// laid out with the real fonts.
// fuzz-sources: PROGRAM
// fuzz-pkg: sdl2
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "graphics/font.h"
#include "ui/layout.h"
#include "ui/style.h"
#include "ui/tree.h"

static font_face font, font_mono;

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    if (!font_load(&font, "fonts/roboto-medium.ttf") || !font_load(&font_mono, "fonts/sourcecodepro-semibold.otf"))
        abort();  // the runner puts the fonts beside the harness
    return 0;
}

static void tokenize(const char *bytes, size_t size) {
    char *text = (char *)malloc(size + 1);
    memcpy(text, bytes, size);
    text[size] = 0;
    wss w = wss_new(text);
    for (int step = 0; step < 100000; step++) {
        int r = wss_parse_next_key_and_value(&w);
        if (w.pos < 0 || w.pos > w.string_len) abort();
        if (r != WSS_ENTRY) {
            if (r != WSS_END && (r < 2 || r > 8)) abort();
            break;
        }
        if (!w.key || w.key < text || w.key + w.key_len > text + size || w.key[w.key_len] != 0) abort();
        if (w.value && (w.value < text || w.value + w.value_len > text + size || w.value[w.value_len] != 0)) abort();
        if (step == 99999) abort();  // no progress
    }
    free(text);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size > 4096) return 0;
    tokenize((const char *)data, size);

    // Pieces separated by line feeds: each one a node's style; odd pieces also its text.
    char *text = (char *)malloc(size + 1);
    memcpy(text, data, size);
    text[size] = 0;
    sui_tree tree = sui_new(920, 740);
    sui_node_id ids[12] = {0};
    int n = 0;
    char *piece = text;
    while (piece && n < 12) {
        char *end = strchr(piece, '\n');
        if (end) *end = 0;
        sui_node_id parent = ids[n / 2];
        sui_node *node = sui_add_node(&tree, parent, n % 3 == 2 ? 0 : -1, piece);
        if (!node) abort();
        if (n & 1) {
            node->font = n & 2 ? &font_mono : &font;
            node->font_size = node->font_size > 0 ? node->font_size : 14.0f;
            node->line_spacing = 1.2f;
            int32_t len = (int32_t)strlen(piece);
            if (!node->text.content.data) node->text = textinput_new(len + 1);
            mfstr_add_to_end(&node->text.content, len, piece);
            node->content_size = ui_text_content_size_function;
        }
        sui_set_node_style(node, piece);
        ids[++n < 12 ? n : 11] = node->id;
        piece = end ? end + 1 : nullptr;
    }
    sui_refresh(&tree);
    sui_resize(&tree, 1, 1);
    sui_refresh(&tree);
    sui_free(&tree);
    free(text);
    return 0;
}
