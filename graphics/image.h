// Image buffers and the drawing primitives over them.
//
// An image is a 32-bit pixel buffer, rows top first, no stride: pixel (x, y) is word x + y * w.
// Each pixel is the bytes blue, green, red, alpha, i.e. the little-endian word 0xAARRGGBB; every
// colour argument below is such a word. All primitives clip to the destination once per call and
// never allocate. Loading decodes a file through the image decoder, which allocates through the
// program's allocator, so image_free releases decoded and created buffers alike. Glyph rasterising
// and text layout live elsewhere (graphics/font.h, graphics/text.h).
#pragma once

#include <stdint.h>

// Image flags, set by image_load only (image_new clears them all).
#define IMAGE_FLAG_TRANSPARENT 0x01  // some pixel has alpha other than 255
#define IMAGE_FLAG_TRANSLUCENT 0x02  // some pixel has alpha strictly between 0 and 255; selects blended blits
#define IMAGE_FLAG_DECODED 0x10      // the pixels came from the image decoder

struct image {
    int32_t w;
    int32_t h;
    uint32_t *pixels;  // w * h words, owned by the record
    int32_t capacity;  // bytes allocated at pixels, never less than w * h * 4
    uint8_t flags;     // IMAGE_FLAG_*
};

// A coverage mask (one float in 0..1 per pixel, rows top first). It does not own coverage.
// Its first three fields have the shape of an image's.
struct alpha_mask {
    int32_t w;
    int32_t h;
    float *coverage;
};

// Allocates w * h pixels (contents undefined), clears the flags; returns img.
image *image_new(image *img, int32_t w, int32_t h);
// Sets the size; grows the allocation to exactly w * h * 4 bytes when it is too small, never shrinks.
// Pixel contents are undefined afterwards.
void image_resize(image *img, int32_t w, int32_t h);
// Releases the pixels (if any) and zeroes every field.
void image_free(image *img);
// Reads the file through the platform layer (any UTF-8 path) and decodes it as 4-channel pixels in red, green, blue, alpha order and adds IMAGE_FLAG_DECODED plus
// the transparency flags. 0 on success; 1 when decoding fails (the record is then left as it was).
// The record should be empty beforehand. Call image_rgba8_to_bgra8 before drawing it.
int image_load(image *img, const char *path);
// Swaps red and blue of every pixel.
void image_rgba8_to_bgra8(image *img);

// Stores the colour into every pixel, alpha included, no blending.
void image_clear_with_color(image *img, uint32_t color);
// Blended fill of the half-open rectangle, clipped to the image.
void image_fill_rect(image *img, int32_t x, int32_t y, int32_t w, int32_t h, uint32_t color);
// One-pixel outline as four fills: top row, bottom row, left column, right column.
void image_stroke_rect(image *img, int32_t x, int32_t y, int32_t w, int32_t h, uint32_t color);
// Outline of the given thickness inside the rectangle, or outside it when placement is 2.
void image_stroke_rect_ext(image *img, int32_t x, int32_t y, int32_t w, int32_t h, int32_t thickness, int32_t placement,
                           uint32_t color);

// Draws the w x h part of src that starts at (sx, sy) with its top-left corner at (x, y).
// A source with IMAGE_FLAG_TRANSLUCENT is blended by its own alpha; any other source is drawn opaque:
// pixels with alpha >= 128 are copied with alpha 255, the others skipped.
void image_draw_image_cropped(image *dst, const image *src, int32_t x, int32_t y, int32_t w, int32_t h, int32_t sx,
                              int32_t sy);
void image_draw_image(image *dst, const image *src, int32_t x, int32_t y);
// Tints the w x h part of the mask at (sx, sy) with the colour and blends it in at (x, y); the
// coverage is the blending factor and the colour's own alpha is ignored.
void image_draw_alpha_mask_cropped(image *dst, const alpha_mask *mask, int32_t x, int32_t y, int32_t w, int32_t h,
                                   int32_t sx, int32_t sy, uint32_t color);
void image_draw_alpha_mask(image *dst, const alpha_mask *mask, int32_t x, int32_t y, uint32_t color);

// Blends one pixel (alpha 255 stores the whole word); outside the image nothing is written.
void image_write_pixel_with_alpha(image *img, int32_t x, int32_t y, uint32_t color);
// Anti-aliased outline of the ellipse centred on (cx, cy) with width w and height h.
void image_stroke_ellipse_antialiased(image *img, float cx, float cy, float w, float h, uint32_t color);
// Selection box or caret of text drawing at (x, y), w wide, for the text unit u (a line height):
// a fill at alpha 0x20 (only when w >= 3) and a one-pixel outline at alpha 0x80, both in the
// colour's red, green and blue.
void draw_sel(image *img, int32_t x, int32_t y, int32_t w, float u, uint32_t color);
