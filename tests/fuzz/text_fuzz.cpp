// Text layout over arbitrary bytes with arbitrary selections: measured and drawn (into a small
// image, so drawing is clipped) at the sizes, spacings and wrap widths the tool can produce.
// fuzz-sources: PROGRAM
// fuzz-pkg: sdl2
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "graphics/image.h"
#include "graphics/text.h"

static font_face font, font_mono;
static image canvas;

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    if (!font_load(&font, "fonts/roboto-medium.ttf") || !font_load(&font_mono, "fonts/sourcecodepro-semibold.otf"))
        abort();
    image_new(&canvas, 160, 90);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 8 || size > 4096) return 0;
    static const float SIZES[] = {14.0f, 15.0f, 8.0f, 33.5f, 1.0f, 0.0f, -3.0f, 501.0f};
    static const float SPACINGS[] = {1.2f, 1.0f, 0.0f, 2.5f, 0.5f};  // the tool uses 1.2
    font_face *f = data[0] & 1 ? &font_mono : &font;
    float fsize = SIZES[(data[0] >> 1) & 7];
    float line = SPACINGS[data[1] % 5];
    float para = SPACINGS[(data[1] / 5) % 5];
    int32_t wrap = (int16_t)(data[2] | data[3] << 8);
    int32_t x = (int8_t)data[4] * 4, y = (int8_t)data[5] * 2;
    int selections = data[6] % 9;
    size_t header = 7 + (size_t)selections * 4;
    if (size < header) return 0;
    const char *body = (const char *)data + header;
    int32_t body_len = (int32_t)(size - header);

    textinput ti = textinput_new(body_len + 1);
    mfstr_add_to_end(&ti.content, body_len, body);
    for (int i = 0; i < selections; i++) {
        const uint8_t *p = data + 7 + i * 4;
        // Ends anywhere in the text, also inside a UTF-8 sequence or beyond the end.
        int32_t anchor = (int16_t)(p[0] | p[1] << 8) % (body_len + 3);
        int32_t caret = (int16_t)(p[2] | p[3] << 8) % (body_len + 3);
        if (i & 1) textinput_add_selection(&ti, anchor, caret);
        else {
            // Raw ends, as a caller that does not clamp would leave them.
            textinput_selection s = {anchor, caret};
            mfarr_add_to_end(&ti.selections, textinput_selection, 1, &s);
        }
    }
    textinput_fix_selections(&ti);
    text_extent e = text_get_textinput_physical_size(f, fsize, line, para, wrap, &ti);
    if (!(e.w >= 0) || !(e.h >= 0)) abort();
    text_draw_with_textinput(&canvas, f, fsize, line, para, x, y, wrap, 0xffffffff, &ti);
    char plain[64];
    int32_t n = body_len < 63 ? body_len : 63;
    memcpy(plain, body, (size_t)n);
    plain[n] = 0;
    text_draw_to_image(&canvas, f, fsize, line, (float)x, (float)y, 0xff00ff00, plain);
    textinput_free(&ti);
    mfstr_free(&ti.content);
    return 0;
}
