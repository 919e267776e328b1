// Image buffers and drawing primitives.
//
// Every primitive clips its rectangle once, in integers, and then runs loops that test nothing per
// pixel beyond what the blending rule itself asks for. Blending, for a factor a in 0..1, works per
// colour channel in single precision with truncation:
//     p = trunc(colour channel * a),   new = trunc(destination channel * (1 - a) + p),
// and leaves the destination alpha alone. Fills and single pixels skip colours of alpha 0 and store
// colours of alpha 255; translucent blits do the same per source pixel; masks blend every pixel.
// The image decoder itself is compiled in graphics/stb_impl.cpp.
#include "graphics/image.h"

#include <math.h>
#include <stb/stb_image.h>
#include <stddef.h>
#include <string.h>

#include "foundation/memory.h"
#include "platform/files.h"

namespace {

// a = alpha / 255 and 1 - a for every alpha byte, as single-precision values.
struct alpha_factors {
    float a[256];
    float inv[256];
};

constexpr alpha_factors make_alpha_factors() {
    alpha_factors f{};
    for (int i = 0; i < 256; i++) {
        f.a[i] = (float)i / 255.0f;
        f.inv[i] = 1.0f - f.a[i];
    }
    return f;
}

constexpr alpha_factors ALPHA = make_alpha_factors();

inline uint32_t blend_channel(uint32_t d, uint32_t p, float inv) {
    return (uint32_t)(int32_t)((float)d * inv + (float)p);
}

inline uint32_t premultiply(uint32_t c, float a) { return (uint32_t)(int32_t)((float)c * a); }

// Blends a pixel with a colour whose channels are already premultiplied (pr, pg, pb) for factor a.
inline uint32_t image_pixel_overlap_precalculated_pixel(uint32_t d, uint32_t pr, uint32_t pg, uint32_t pb, float inv) {
    uint32_t r = blend_channel((d >> 16) & 0xff, pr, inv);
    uint32_t g = blend_channel((d >> 8) & 0xff, pg, inv);
    uint32_t b = blend_channel(d & 0xff, pb, inv);
    return (d & 0xff000000u) | (r << 16) | (g << 8) | b;
}

// Blends a pixel with colour c at factor a, without the alpha 0 / 255 shortcuts.
inline uint32_t image_pixel_overlap_no_early_exit_check(uint32_t d, uint32_t c, float a, float inv) {
    return image_pixel_overlap_precalculated_pixel(d, premultiply((c >> 16) & 0xff, a), premultiply((c >> 8) & 0xff, a),
                                                   premultiply(c & 0xff, a), inv);
}

// Blends a pixel with colour c by c's own alpha: alpha 0 leaves it, alpha 255 copies c's channels
// with alpha 255.
inline uint32_t image_pixel_overlap(uint32_t d, uint32_t c) {
    uint32_t alpha = c >> 24;
    if (alpha == 0) return d;
    if (alpha == 255) return c;
    return image_pixel_overlap_no_early_exit_check(d, c, ALPHA.a[alpha], ALPHA.inv[alpha]);
}

// A rectangle clipped to an image: columns x0..x1-1, rows y0..y1-1. Computed in 64 bits so that
// far-off rectangles cannot overflow.
struct span {
    int32_t x0, y0, x1, y1;
};

inline bool clip_rect(const image *img, int32_t x, int32_t y, int32_t w, int32_t h, span *out) {
    int64_t x1 = (int64_t)x + w, y1 = (int64_t)y + h;
    int64_t x0 = x < 0 ? 0 : x, y0 = y < 0 ? 0 : y;
    if (x1 > img->w) x1 = img->w;
    if (y1 > img->h) y1 = img->h;
    if (x0 >= x1 || y0 >= y1) return false;
    *out = {(int32_t)x0, (int32_t)y0, (int32_t)x1, (int32_t)y1};
    return true;
}

// Clips a copy of the w x h block at (sx, sy) of a source of size sw x sh to (x, y) of a destination
// of size dw x dh. The source edges shrink the block without moving it on the destination; the
// destination edges shift the source start. Returns false when nothing is left.
inline bool clip_blit(int32_t dw, int32_t dh, int32_t sw, int32_t sh, int32_t *x, int32_t *y, int32_t *w, int32_t *h,
                      int32_t *sx, int32_t *sy) {
    int64_t X = *x, Y = *y, W = *w, H = *h, SX = *sx, SY = *sy;
    // The source's edges.
    int64_t excess = SX + W - sw;
    if (SX < 0) {
        W += SX;
        SX = 0;
    }
    if (excess > 0) W -= excess;
    excess = SY + H - sh;
    if (SY < 0) {
        H += SY;
        SY = 0;
    }
    if (excess > 0) H -= excess;
    // The destination's edges.
    excess = X + W - dw;
    if (X < 0) {
        SX -= X;
        W += X;
        X = 0;
    }
    if (excess > 0) W -= excess;
    excess = Y + H - dh;
    if (Y < 0) {
        SY -= Y;
        H += Y;
        Y = 0;
    }
    if (excess > 0) H -= excess;
    if (W <= 0 || H <= 0) return false;
    *x = (int32_t)X, *y = (int32_t)Y, *w = (int32_t)W, *h = (int32_t)H, *sx = (int32_t)SX, *sy = (int32_t)SY;
    return true;
}

// The blending rule written without branches so that loops over it vectorise: a factor of 0 gives
// the destination channels back exactly and a factor of 1 the colour's channels.
inline uint32_t blend_rgb(uint32_t d, uint32_t c, float a, float inv) {
    float pr = (float)(int32_t)((float)(int32_t)((c >> 16) & 0xff) * a);
    float pg = (float)(int32_t)((float)(int32_t)((c >> 8) & 0xff) * a);
    float pb = (float)(int32_t)((float)(int32_t)(c & 0xff) * a);
    uint32_t r = (uint32_t)(int32_t)((float)(int32_t)((d >> 16) & 0xff) * inv + pr);
    uint32_t g = (uint32_t)(int32_t)((float)(int32_t)((d >> 8) & 0xff) * inv + pg);
    uint32_t b = (uint32_t)(int32_t)((float)(int32_t)(d & 0xff) * inv + pb);
    return (r << 16) | (g << 8) | b;
}

inline void fill_words(uint32_t *p, int32_t n, uint32_t word) {
    for (int32_t i = 0; i < n; i++) p[i] = word;
}

}  // namespace

image *image_new(image *img, int32_t w, int32_t h) {
    img->w = w;
    img->h = h;
    img->capacity = w > 0 && h > 0 ? w * h * 4 : 0;
    img->pixels = (uint32_t *)mem_alloc((size_t)img->capacity);
    img->flags = 0;
    return img;
}

void image_resize(image *img, int32_t w, int32_t h) {
    img->w = w;
    img->h = h;
    int32_t need = w * h * 4;
    if (img->capacity < need) {
        img->pixels = (uint32_t *)mem_realloc(img->pixels, (size_t)need);
        img->capacity = need;
    }
}

void image_free(image *img) {
    if (img->pixels) mem_free(img->pixels);
    img->w = 0;
    img->h = 0;
    img->pixels = nullptr;
    img->capacity = 0;
    img->flags = 0;
}

int image_load(image *img, const char *path) {
    // The file is read by the platform layer (wide-character calls on Windows, so any folder name
    // works) and decoded from memory.
    if (!path || !fs_does_file_exist(path)) return 1;
    file f = fs_read_entire_file(path);
    if (!f.data) return 1;
    int w = 0, h = 0, channels = 0;
    stbi_uc *data = f.size > 0 ? stbi_load_from_memory((const stbi_uc *)f.data, f.size, &w, &h, &channels, 4) : nullptr;
    file_free(&f);
    if (!data) return 1;
    img->w = w;
    img->h = h;
    img->pixels = (uint32_t *)data;
    img->flags |= IMAGE_FLAG_DECODED;
    img->capacity = w * h * 4;
    int64_t n = (int64_t)w * h;
    for (int64_t i = 0; i < n; i++) {
        uint32_t alpha = data[i * 4 + 3];
        if (alpha == 255) continue;
        img->flags |= IMAGE_FLAG_TRANSPARENT;
        if (alpha != 0) {
            img->flags |= IMAGE_FLAG_TRANSLUCENT;
            break;
        }
    }
    return 0;
}

void image_rgba8_to_bgra8(image *img) {
    int64_t n = (int64_t)img->w * img->h;
    uint32_t *p = img->pixels;
    for (int64_t i = 0; i < n; i++) {
        uint32_t c = p[i];
        p[i] = (c & 0xff00ff00u) | ((c >> 16) & 0xff) | ((c & 0xff) << 16);
    }
}

void image_clear_with_color(image *img, uint32_t color) {
    int64_t n = (int64_t)img->w * img->h;
    if (n <= 0) return;
    uint32_t byte = color & 0xff;
    if (color == byte * 0x01010101u) {
        memset(img->pixels, (int)byte, (size_t)n * 4);
        return;
    }
    uint32_t *p = img->pixels;
    for (int64_t i = 0; i < n; i++) p[i] = color;
}

void image_fill_rect(image *img, int32_t x, int32_t y, int32_t w, int32_t h, uint32_t color) {
    uint32_t alpha = color >> 24;
    if (alpha == 0 || w <= 0 || h <= 0) return;
    span s;
    if (!clip_rect(img, x, y, w, h, &s)) return;
    int32_t cols = s.x1 - s.x0;
    uint32_t *row = img->pixels + (int64_t)s.y0 * img->w + s.x0;
    if (alpha == 255) {
        for (int32_t r = s.y0; r < s.y1; r++, row += img->w) fill_words(row, cols, color);
        return;
    }
    float a = ALPHA.a[alpha], inv = ALPHA.inv[alpha];
    uint32_t pr = premultiply((color >> 16) & 0xff, a);
    uint32_t pg = premultiply((color >> 8) & 0xff, a);
    uint32_t pb = premultiply(color & 0xff, a);
    for (int32_t r = s.y0; r < s.y1; r++, row += img->w)
        for (int32_t i = 0; i < cols; i++) row[i] = image_pixel_overlap_precalculated_pixel(row[i], pr, pg, pb, inv);
}

void image_stroke_rect(image *img, int32_t x, int32_t y, int32_t w, int32_t h, uint32_t color) {
    image_fill_rect(img, x, y, w, 1, color);
    image_fill_rect(img, x, y + h - 1, w, 1, color);
    image_fill_rect(img, x, y + 1, 1, h - 2, color);
    image_fill_rect(img, x + w - 1, y + 1, 1, h - 2, color);
}

void image_stroke_rect_ext(image *img, int32_t x, int32_t y, int32_t w, int32_t h, int32_t thickness, int32_t placement,
                           uint32_t color) {
    int32_t t = thickness;
    if (t <= 0) return;
    if (placement == 2) {
        image_fill_rect(img, x - t, y - t, w + 2 * t, t, color);
        image_fill_rect(img, x - t, y + h, w + 2 * t, t, color);
        image_fill_rect(img, x - t, y, t, h, color);
        image_fill_rect(img, x + w, y, t, h, color);
    } else {
        image_fill_rect(img, x, y, w, t, color);
        image_fill_rect(img, x, y + h - t, w, t, color);
        image_fill_rect(img, x, y + t, t, h - 2 * t, color);
        image_fill_rect(img, x + w - t, y + t, t, h - 2 * t, color);
    }
}

void image_draw_image_cropped(image *dst, const image *src, int32_t x, int32_t y, int32_t w, int32_t h, int32_t sx,
                              int32_t sy) {
    if (x >= dst->w || y >= dst->h || (int64_t)x + w < 0 || (int64_t)y + h < 0) return;
    if (!clip_blit(dst->w, dst->h, src->w, src->h, &x, &y, &w, &h, &sx, &sy)) return;
    uint32_t *drow = dst->pixels + (int64_t)y * dst->w + x;
    const uint32_t *srow = src->pixels + (int64_t)sy * src->w + sx;
    if (src->flags & IMAGE_FLAG_TRANSLUCENT) {
        // image_pixel_overlap per source pixel, in a form without branches: alpha 0 leaves the
        // pixel as it is and alpha 255 copies the channels; only the alpha byte needs choosing.
        for (int32_t r = 0; r < h; r++, drow += dst->w, srow += src->w) {
            for (int32_t i = 0; i < w; i++) {
                uint32_t s = srow[i], d = drow[i];
                int32_t alpha = (int32_t)(s >> 24);
                float a = (float)alpha / 255.0f;
                uint32_t top = alpha == 255 ? 0xff000000u : (d & 0xff000000u);
                drow[i] = top | blend_rgb(d, s, a, 1.0f - a);
            }
        }
        return;
    }
    // Opaque path: the alpha's top bit (alpha >= 128) selects between source and destination.
    for (int32_t r = 0; r < h; r++, drow += dst->w, srow += src->w) {
        for (int32_t i = 0; i < w; i++) {
            uint32_t s = srow[i];
            uint32_t take = 0u - (s >> 31);
            drow[i] = (drow[i] & ~take) | ((s | 0xff000000u) & take);
        }
    }
}

void image_draw_image(image *dst, const image *src, int32_t x, int32_t y) {
    image_draw_image_cropped(dst, src, x, y, src->w, src->h, 0, 0);
}

void image_draw_alpha_mask_cropped(image *dst, const alpha_mask *mask, int32_t x, int32_t y, int32_t w, int32_t h,
                                   int32_t sx, int32_t sy, uint32_t color) {
    if (x >= dst->w || y >= dst->h || (int64_t)x + w <= 0 || (int64_t)y + h <= 0) return;
    if (!mask->coverage) return;
    if (!clip_blit(dst->w, dst->h, mask->w, mask->h, &x, &y, &w, &h, &sx, &sy)) return;
    uint32_t *drow = dst->pixels + (int64_t)y * dst->w + x;
    const float *mrow = mask->coverage + (int64_t)sy * mask->w + sx;
    for (int32_t r = 0; r < h; r++, drow += dst->w, mrow += mask->w) {
        for (int32_t i = 0; i < w; i++) {
            float m = mrow[i];
            drow[i] = (drow[i] & 0xff000000u) | blend_rgb(drow[i], color, m, 1.0f - m);
        }
    }
}

void image_draw_alpha_mask(image *dst, const alpha_mask *mask, int32_t x, int32_t y, uint32_t color) {
    image_draw_alpha_mask_cropped(dst, mask, x, y, mask->w, mask->h, 0, 0, color);
}

void image_write_pixel_with_alpha(image *img, int32_t x, int32_t y, uint32_t color) {
    if (x < 0 || y < 0 || x >= img->w || y >= img->h) return;
    uint32_t *p = img->pixels + (int64_t)y * img->w + x;
    *p = image_pixel_overlap(*p, color);
}

namespace {

// Truncates toward zero; values beyond the 32-bit range land far outside any image.
inline int32_t to_pixel(double v) {
    if (!(v > -2147483648.0 && v < 2147483647.0)) return INT32_MIN;
    return (int32_t)v;
}

inline void setpixel(image *img, double x, double y, uint32_t color) {
    image_write_pixel_with_alpha(img, to_pixel(x), to_pixel(y), color);
}

// The four mirrored points (cx +- dx, cy +- dy).
inline void setpixel4(image *img, float cx, float cy, double dx, double dy, uint32_t rgb, int32_t alpha) {
    uint32_t color = rgb | ((uint32_t)alpha << 24);
    setpixel(img, (float)(cx + (float)dx), (float)(cy + (float)dy), color);
    setpixel(img, (float)(cx - (float)dx), (float)(cy + (float)dy), color);
    setpixel(img, (float)(cx + (float)dx), (float)(cy - (float)dy), color);
    setpixel(img, (float)(cx - (float)dx), (float)(cy - (float)dy), color);
}

}  // namespace

void image_stroke_ellipse_antialiased(image *img, float cx, float cy, float w, float h, uint32_t color) {
    // A zero or negative radius has no outline (and would divide by zero below).
    if (!(w > 0.0f && h > 0.0f) || !isfinite(cx) || !isfinite(cy) || !isfinite(w) || !isfinite(h)) return;
    uint32_t rgb = color & 0x00ffffffu;
    int32_t alpha = (int32_t)(color >> 24);
    float a = w / 2.0f, b = h / 2.0f;
    float a2 = a * a, b2 = b * b;
    double diag = sqrt((double)(a2 + b2));

    int64_t quarter = (int64_t)round((double)a2 / diag);
    for (int64_t dx = 0; dx <= quarter; dx++) {
        float fdx = (float)dx;
        float r = 1.0f - fdx * fdx / a2;
        if (r < 0.0f) r = 0.0f;  // the rounded quarter may pass the radius of a tiny ellipse
        float y = (float)(b * sqrt((double)r));
        double f = floor((double)y);
        int32_t e = (int32_t)round(((double)y - f) * alpha);
        setpixel4(img, cx, cy, (double)dx, f, rgb, alpha - e);
        setpixel4(img, cx, cy, (double)dx, f + 1.0, rgb, e);
    }

    quarter = (int64_t)round((double)b2 / diag);
    for (int64_t dy = 0; dy <= quarter; dy++) {
        float fdy = (float)dy;
        float r = 1.0f - fdy * fdy / b2;
        if (r < 0.0f) r = 0.0f;
        float x = (float)(a * sqrt((double)r));
        double f = floor((double)x);
        int32_t e = (int32_t)round(((double)x - f) * alpha);
        setpixel4(img, cx, cy, f, (double)dy, rgb, alpha - e);
        setpixel4(img, cx, cy, f + 1.0, (double)dy, rgb, e);
    }
}

void draw_sel(image *img, int32_t x, int32_t y, int32_t w, float u, uint32_t color) {
    int32_t top = (int32_t)((double)y - 0.1 * (double)u);
    int32_t height = (int32_t)(1.2 * (double)u);
    uint32_t rgb = color & 0x00ffffffu;
    if (w >= 3) image_fill_rect(img, x, top, w, height, rgb | 0x20000000u);
    image_stroke_rect(img, x, top, w, height, rgb | 0x80000000u);
}
