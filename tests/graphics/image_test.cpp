// Pixel-exact checks of the image primitives and of decoding real image files.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "graphics/image.h"

namespace {

struct owned_image {
    image img{};
    owned_image(int32_t w, int32_t h, uint32_t fill) {
        image_new(&img, w, h);
        image_clear_with_color(&img, fill);
    }
    ~owned_image() { image_free(&img); }
    uint32_t at(int32_t x, int32_t y) const { return img.pixels[x + y * img.w]; }
    uint32_t &px(int32_t x, int32_t y) { return img.pixels[x + y * img.w]; }
};

// Every pixel inside [x0, x1) x [y0, y1) must be `in`, every other pixel `out`.
void expect_rect(const owned_image &o, int x0, int y0, int x1, int y1, uint32_t in, uint32_t out) {
    for (int y = 0; y < o.img.h; y++)
        for (int x = 0; x < o.img.w; x++) {
            bool inside = x >= x0 && x < x1 && y >= y0 && y < y1;
            ASSERT_EQ(o.at(x, y), inside ? in : out) << "pixel " << x << "," << y;
        }
}

struct temp_dir {
    std::filesystem::path path;
    temp_dir() {
        char tmpl[] = "/tmp/vz_image_test_XXXXXX";
        path = mkdtemp(tmpl);
    }
    ~temp_dir() { std::filesystem::remove_all(path); }
};

}  // namespace

TEST(ImageBuffer, NewResizeFree) {
    image img{};
    image_new(&img, 4, 3);
    EXPECT_EQ(img.w, 4);
    EXPECT_EQ(img.h, 3);
    EXPECT_EQ(img.capacity, 48);
    EXPECT_EQ(img.flags, 0);
    image_resize(&img, 10, 10);
    EXPECT_EQ(img.capacity, 400);
    image_clear_with_color(&img, 0xff123456);
    EXPECT_EQ(img.pixels[99], 0xff123456u);
    image_resize(&img, 2, 2);  // never shrinks
    EXPECT_EQ(img.w, 2);
    EXPECT_EQ(img.capacity, 400);
    image_free(&img);
    EXPECT_EQ(img.pixels, nullptr);
    EXPECT_EQ(img.w | img.h | img.capacity | img.flags, 0);
    image_free(&img);  // an empty record may be freed again
}

// The one blending rule: single precision, truncation, destination alpha kept except for opaque colours.
TEST(ImageBlend, FillOfOnePixelTable) {
    struct row {
        uint32_t dst, color, expect;
    } rows[] = {
        {0xff1a1a1a, 0x64000000, 0xff0f0f0f},  // black at alpha 100 over the window grey
        {0xff0000ff, 0x80ff0000, 0xff80007e},  // 255 * (1 - 128/255) truncates to 126 in single precision
        {0x00000000, 0x80ffffff, 0x00808080},  // translucent over alpha 0 keeps alpha 0
        {0x00000000, 0xff336699, 0xff336699},  // opaque sets alpha 255
        {0xff808080, 0x01ffffff, 0xff808080}, {0xffffffff, 0xfe000000, 0xff000000},
        {0xff102030, 0x40c0d0e0, 0xff3b4b5b}, {0x7f102030, 0x00ffffff, 0x7f102030},  // alpha 0 draws nothing
    };
    for (const row &r : rows) {
        owned_image o(1, 1, r.dst);
        image_fill_rect(&o.img, 0, 0, 1, 1, r.color);
        EXPECT_EQ(o.at(0, 0), r.expect) << std::hex << r.dst << " + " << r.color;
        // A single pixel and a large fill follow the same rule.
        owned_image p(1, 1, r.dst);
        image_write_pixel_with_alpha(&p.img, 0, 0, r.color);
        EXPECT_EQ(p.at(0, 0), r.expect) << std::hex << r.dst << " + " << r.color;
        owned_image big(40, 30, r.dst);
        image_fill_rect(&big.img, 0, 0, 40, 30, r.color);
        EXPECT_EQ(big.at(39, 29), r.expect) << std::hex << r.dst << " + " << r.color;
    }
    // The single pixel stores the whole word for alpha 255 (same result as the fill).
    owned_image p(1, 1, 0x00000000);
    image_write_pixel_with_alpha(&p.img, 0, 0, 0xff010203);
    EXPECT_EQ(p.at(0, 0), 0xff010203u);
    image_write_pixel_with_alpha(&p.img, -1, 0, 0xffffffff);  // outside: ignored
    image_write_pixel_with_alpha(&p.img, 0, 1, 0xffffffff);
    EXPECT_EQ(p.at(0, 0), 0xff010203u);
}

// Every primitive that blends by a factor of alpha / 255 gives the same channels for every alpha:
// the fill, the single pixel, the translucent blit and a mask of coverage alpha / 255.
TEST(ImageBlend, PrimitivesAgreeForEveryAlpha) {
    const uint32_t dsts[] = {0xff1a1a1a, 0x00ffffff, 0x7f0080ff, 0xffc8641e};
    const uint32_t rgbs[] = {0x000000, 0xffffff, 0x12fe80, 0xa01f33};
    for (uint32_t d : dsts)
        for (uint32_t rgb : rgbs)
            for (uint32_t alpha = 0; alpha < 256; alpha++) {
                SCOPED_TRACE(testing::Message() << std::hex << d << " " << rgb << " " << alpha);
                uint32_t c = rgb | alpha << 24;
                owned_image fill(1, 1, d), pixel(1, 1, d), blit(1, 1, d), masked(1, 1, d), src(1, 1, c);
                image_fill_rect(&fill.img, 0, 0, 1, 1, c);
                image_write_pixel_with_alpha(&pixel.img, 0, 0, c);
                src.img.flags = IMAGE_FLAG_TRANSLUCENT;
                image_draw_image(&blit.img, &src.img, 0, 0);
                float cov = (float)(alpha / 255.0);
                alpha_mask m{1, 1, &cov};
                image_draw_alpha_mask(&masked.img, &m, 0, 0, rgb);
                ASSERT_EQ(pixel.at(0, 0), fill.at(0, 0));
                ASSERT_EQ(blit.at(0, 0), fill.at(0, 0));
                uint32_t keep = alpha == 255 ? d & 0xff000000u : fill.at(0, 0) & 0xff000000u;
                ASSERT_EQ(masked.at(0, 0), keep | (fill.at(0, 0) & 0xffffff));
            }
}

TEST(ImageFill, ClippingTable) {
    const int W = 8, H = 5;
    struct row {
        int x, y, w, h;
        int x0, y0, x1, y1;  // expected covered columns / rows (half-open); x0 == x1 means nothing
    } rows[] = {
        {-5, 1, 10, 2, 0, 1, 5, 3},     // left edge: columns 0 to 4
        {W - 2, 0, 10, 1, 6, 0, 8, 1},  // right edge: the last two columns
        {1, -3, 2, 5, 1, 0, 3, 2},      // top edge
        {2, H - 1, 3, 9, 2, 4, 5, 5},   // bottom edge
        {-100, -100, 1000, 1000, 0, 0, W, H},
        {2, 2, 0, 2, 0, 0, 0, 0},   // w = 0
        {2, 2, 3, -3, 0, 0, 0, 0},  // h = -3
        {W, 0, 4, 4, 0, 0, 0, 0},   // starts at the right edge
        {0, H, 4, 4, 0, 0, 0, 0},   // starts at the bottom edge
        {-4, 0, 4, 4, 0, 0, 0, 0},  // ends at column 0
        {2147483600, 0, 2000, 4, 0, 0, 0, 0},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(testing::Message() << r.x << "," << r.y << " " << r.w << "x" << r.h);
        owned_image o(W, H, 0xff000000);
        image_fill_rect(&o.img, r.x, r.y, r.w, r.h, 0xffffffff);
        expect_rect(o, r.x0, r.y0, r.x1, r.y1, 0xffffffff, 0xff000000);
    }
}

TEST(ImageStroke, OnePixelOutline) {
    owned_image o(6, 6, 0xff000000);
    image_stroke_rect(&o.img, 1, 1, 4, 3, 0xffffffff);
    for (int y = 0; y < 6; y++)
        for (int x = 0; x < 6; x++) {
            bool ring = x >= 1 && x <= 4 && y >= 1 && y <= 3 && (x == 1 || x == 4 || y == 1 || y == 3);
            EXPECT_EQ(o.at(x, y), ring ? 0xffffffffu : 0xff000000u) << x << "," << y;
        }
    // With h = 1 the top and bottom rows coincide: a translucent colour is blended twice.
    owned_image twice(1, 1, 0xff000000);
    image_stroke_rect(&twice.img, 0, 0, 1, 1, 0x80ffffff);
    EXPECT_EQ(twice.at(0, 0), 0xffbfbfbfu);
}

TEST(ImageStroke, ThickOutlines) {
    const uint32_t bg = 0xff000000, c = 0x80ffffff, once = 0xff808080;
    owned_image none(20, 20, bg);
    image_stroke_rect_ext(&none.img, 5, 5, 10, 10, 0, 2, 0xffffffff);
    expect_rect(none, 0, 0, 0, 0, 0, bg);

    // Outside: thickness 3 around (5, 5, 10, 10) is the ring from (2, 2) to (17, 17), each pixel
    // blended exactly once, the rectangle itself untouched.
    owned_image out(20, 20, bg);
    image_stroke_rect_ext(&out.img, 5, 5, 10, 10, 3, 2, c);
    for (int y = 0; y < 20; y++)
        for (int x = 0; x < 20; x++) {
            bool outer = x >= 2 && x <= 17 && y >= 2 && y <= 17;
            bool inner = x >= 5 && x <= 14 && y >= 5 && y <= 14;
            ASSERT_EQ(out.at(x, y), outer && !inner ? once : bg) << x << "," << y;
        }

    // Inside (the screen passes placement 1): the band of thickness 2 within the rectangle.
    owned_image in(20, 20, bg);
    image_stroke_rect_ext(&in.img, 5, 5, 10, 10, 2, 1, c);
    for (int y = 0; y < 20; y++)
        for (int x = 0; x < 20; x++) {
            bool outer = x >= 5 && x <= 14 && y >= 5 && y <= 14;
            bool inner = x >= 7 && x <= 12 && y >= 7 && y <= 12;
            ASSERT_EQ(in.at(x, y), outer && !inner ? once : bg) << x << "," << y;
        }
}

TEST(ImageBlit, OpaquePathThreshold) {
    struct row {
        uint32_t src, expect;
    } rows[] = {
        {0x7f123456, 0x11223344},  // below 128: skipped
        {0x80123456, 0xff123456},  // 128 and above: copied with alpha 255
        {0x00ffffff, 0x11223344},
        {0xff654321, 0xff654321},
    };
    for (const row &r : rows) {
        owned_image src(3, 2, r.src);  // made by image_new: no flags, always the opaque path
        owned_image dst(5, 4, 0x11223344);
        image_draw_image(&dst.img, &src.img, 1, 1);
        expect_rect(dst, 1, 1, 4, 3, r.expect, 0x11223344);
    }
}

TEST(ImageBlit, TranslucentPathBlendsBySourceAlpha) {
    owned_image src(4, 1, 0);
    src.px(0, 0) = 0x00ffffff;  // skipped
    src.px(1, 0) = 0xff102030;  // copied
    src.px(2, 0) = 0x64000000;  // blended: as the fill example
    src.px(3, 0) = 0x7fffffff;  // below 128 but blended, not skipped
    src.img.flags = IMAGE_FLAG_TRANSPARENT | IMAGE_FLAG_TRANSLUCENT;
    owned_image dst(4, 1, 0xff1a1a1a);
    image_draw_image(&dst.img, &src.img, 0, 0);
    EXPECT_EQ(dst.at(0, 0), 0xff1a1a1au);
    EXPECT_EQ(dst.at(1, 0), 0xff102030u);
    EXPECT_EQ(dst.at(2, 0), 0xff0f0f0fu);
    EXPECT_EQ(dst.at(3, 0), 0xff8c8c8cu);
}

TEST(ImageBlit, Clipping) {
    // Source pixel (x, y) holds x + 100 * y, opaque.
    owned_image src(20, 6, 0);
    for (int y = 0; y < 6; y++)
        for (int x = 0; x < 20; x++) src.px(x, y) = 0xff000000u | (uint32_t)(x + 100 * y);
    auto srcpx = [](int x, int y) { return 0xff000000u | (uint32_t)(x + 100 * y); };

    // At x = -10 the destination's column 0 gets the source's column 10.
    owned_image dst(8, 8, 0);
    image_draw_image(&dst.img, &src.img, -10, 1);
    for (int y = 0; y < 8; y++)
        for (int x = 0; x < 8; x++) {
            uint32_t want = (y >= 1 && y < 7) ? srcpx(x + 10, y - 1) : 0u;
            ASSERT_EQ(dst.at(x, y), want) << x << "," << y;
        }

    // Past the right and bottom edges, and a crop of the source.
    owned_image d2(8, 8, 0);
    image_draw_image_cropped(&d2.img, &src.img, 5, 6, 10, 10, 3, 2);
    for (int y = 0; y < 8; y++)
        for (int x = 0; x < 8; x++) {
            uint32_t want = (x >= 5 && y >= 6) ? srcpx(x - 5 + 3, y - 6 + 2) : 0u;
            ASSERT_EQ(d2.at(x, y), want) << x << "," << y;
        }

    // A crop reaching past the source's right edge is cut there; wholly outside draws nothing.
    owned_image d3(30, 8, 0);
    image_draw_image_cropped(&d3.img, &src.img, 0, 0, 10, 1, 15, 0);
    for (int x = 0; x < 30; x++) EXPECT_EQ(d3.at(x, 0), x < 5 ? srcpx(x + 15, 0) : 0u) << x;
    // A crop starting left of the source keeps its destination position and loses the missing width.
    owned_image d5(8, 1, 0);
    image_draw_image_cropped(&d5.img, &src.img, 2, 0, 4, 1, -2, 0);
    for (int x = 0; x < 8; x++) EXPECT_EQ(d5.at(x, 0), x == 2 || x == 3 ? srcpx(x - 2, 0) : 0u) << x;
    owned_image d4(8, 8, 0);
    image_draw_image(&d4.img, &src.img, 8, 0);
    image_draw_image(&d4.img, &src.img, -21, 0);
    image_draw_image(&d4.img, &src.img, 0, -7);
    image_draw_image(&d4.img, &src.img, 0, 8);
    expect_rect(d4, 0, 0, 0, 0, 0, 0);
}

TEST(ImageMask, CoverageIsTheFactorAndColourAlphaIsIgnored) {
    float cov[6] = {1.0f, 1.0f, 0.0f, 0.5f, 128 / 255.0f, 1.0f};
    alpha_mask m{3, 2, cov};
    owned_image dst(3, 2, 0x40202020);
    image_draw_alpha_mask(&dst.img, &m, 0, 0, 0x00ff0000);
    EXPECT_EQ(dst.at(0, 0), 0x40ff0000u);  // pure red, destination alpha kept
    EXPECT_EQ(dst.at(1, 0), 0x40ff0000u);
    EXPECT_EQ(dst.at(2, 0), 0x40202020u);  // coverage 0: unchanged
    EXPECT_EQ(dst.at(0, 1), 0x408f1010u);  // 0.5: trunc(32 * 0.5 + 127) = 143
    EXPECT_EQ(dst.at(2, 1), 0x40ff0000u);

    // Cropped and clipped: the mask's (1, 0)..(2, 1) drawn at (-1, 1) lands only its column 2.
    owned_image d2(2, 2, 0xff000000);
    image_draw_alpha_mask_cropped(&d2.img, &m, -1, 1, 2, 2, 1, 0, 0xffffffff);
    EXPECT_EQ(d2.at(0, 0), 0xff000000u);
    EXPECT_EQ(d2.at(1, 0), 0xff000000u);
    EXPECT_EQ(d2.at(0, 1), 0xff000000u);  // mask (2, 0) has coverage 0
    EXPECT_EQ(d2.at(1, 1), 0xff000000u);
    owned_image d3(2, 2, 0xff000000);
    image_draw_alpha_mask_cropped(&d3.img, &m, -1, 0, 2, 2, 1, 0, 0xffffffff);
    EXPECT_EQ(d3.at(0, 0), 0xff000000u);  // mask (2, 0)
    EXPECT_EQ(d3.at(0, 1), 0xffffffffu);  // mask (2, 1)
    EXPECT_EQ(d3.at(1, 0), 0xff000000u);
    // Rejected already when the rectangle ends at column 0.
    image_draw_alpha_mask(&d3.img, &m, -3, 0, 0xffffffff);
    EXPECT_EQ(d3.at(0, 0), 0xff000000u);
}

TEST(ImageEllipse, RingAndEdges) {
    owned_image o(20, 20, 0xff000000);
    image_stroke_ellipse_antialiased(&o.img, 10, 10, 8, 8, 0xffffffff);
    // On the axes the outline falls exactly on the radius: full colour there, nothing outside.
    EXPECT_EQ(o.at(10, 14), 0xffffffffu);
    EXPECT_EQ(o.at(10, 6), 0xffffffffu);
    EXPECT_EQ(o.at(14, 10), 0xffffffffu);
    EXPECT_EQ(o.at(6, 10), 0xffffffffu);
    EXPECT_EQ(o.at(10, 15), 0xff000000u);
    EXPECT_EQ(o.at(10, 10), 0xff000000u);
    // The ring is symmetric in both axes.
    for (int y = 0; y < 20; y++)
        for (int x = 1; x < 20; x++) {
            ASSERT_EQ(o.at(x, y), o.at(20 - x, y)) << x << "," << y;
            if (y > 0) { ASSERT_EQ(o.at(x, y), o.at(x, 20 - y)) << x << "," << y; }
        }

    // Near the image edges only the pixels inside the image are written: the same ellipse drawn
    // into a larger image shows the same pixels in the overlapping window.
    const int centres[][2] = {{2, 2}, {17, 3}, {0, 10}, {19, 19}, {4, -3}, {-4, 10}};
    for (const auto &c : centres) {
        SCOPED_TRACE(testing::Message() << c[0] << "," << c[1]);
        owned_image small(20, 20, 0xff000000);
        owned_image big(60, 60, 0xff000000);
        image_stroke_ellipse_antialiased(&small.img, (float)c[0], (float)c[1], 8, 8, 0xffffffff);
        image_stroke_ellipse_antialiased(&big.img, (float)c[0] + 20, (float)c[1] + 20, 8, 8, 0xffffffff);
        for (int y = 0; y < 20; y++)
            for (int x = 0; x < 20; x++) ASSERT_EQ(small.at(x, y), big.at(x + 20, y + 20)) << x << "," << y;
    }

    // A translucent 9 x 6 ellipse at a fractional centre, pixel for pixel: each sweep's pair splits
    // the alpha 0xc8 by the fraction of the exact outline, columns and rows are cut toward zero, and
    // the column cx + 0 is blended twice.
    owned_image t(20, 20, 0xff1a1a1a);
    image_stroke_ellipse_antialiased(&t.img, 10.5f, 9.7f, 9, 6, 0xc8ff8040);
    const struct {
        int x, y;
        uint32_t expect;
    } ring[] = {
        {10, 6, 0xfff47a3d},  {9, 6, 0xffc06335},   {7, 6, 0xff442c20},  {8, 7, 0xff523222},
        {9, 7, 0xff271f1b},   {10, 7, 0xff1a1a1a},  {6, 8, 0xffcf6936},  {5, 9, 0xffa95931},
        {15, 10, 0xff462d21}, {13, 12, 0xff442c20}, {10, 9, 0xff1a1a1a},
    };
    for (const auto &r : ring) EXPECT_EQ(t.at(r.x, r.y), r.expect) << r.x << "," << r.y;
    int changed = 0;
    for (int i = 0; i < 400; i++) changed += t.img.pixels[i] != 0xff1a1a1au;
    EXPECT_EQ(changed, 42);

    // Degenerate sizes draw nothing.
    owned_image z(8, 8, 0xff000000);
    image_stroke_ellipse_antialiased(&z.img, 4, 4, 0, 6, 0xffffffff);
    image_stroke_ellipse_antialiased(&z.img, 4, 4, 6, -1, 0xffffffff);
    expect_rect(z, 0, 0, 0, 0, 0, 0xff000000);
    // A tiny one stays finite.
    image_stroke_ellipse_antialiased(&z.img, 4, 4, 1, 0.01f, 0xffffffff);
}

TEST(ImageSelection, BoxAndNarrowCaret) {
    // u = 10 at y = 20: top = 19, height = 12.
    owned_image o(10, 40, 0xff000000);
    draw_sel(&o.img, 2, 20, 5, 10.0f, 0x12ffffff);  // the colour's own alpha is replaced
    EXPECT_EQ(o.at(2, 18), 0xff000000u);
    EXPECT_EQ(o.at(4, 25), 0xff202020u);  // fill at alpha 0x20
    EXPECT_EQ(o.at(2, 19), 0xff8f8f8fu);  // fill, then the outline at alpha 0x80
    EXPECT_EQ(o.at(6, 30), 0xff8f8f8fu);  // bottom-right corner: row 19 + 12 - 1
    EXPECT_EQ(o.at(4, 31), 0xff000000u);
    EXPECT_EQ(o.at(7, 25), 0xff000000u);

    owned_image caret(10, 40, 0xff000000);
    draw_sel(&caret.img, 2, 20, 1, 10.0f, 0xffffffff);  // narrower than 3: outline only
    // One column wide: the left and right sides coincide, so the rows between the ends blend twice.
    for (int y = 0; y < 40; y++)
        for (int x = 0; x < 10; x++) {
            uint32_t want = x != 2 || y < 19 || y > 30 ? 0xff000000u : (y == 19 || y == 30) ? 0xff808080u : 0xffbfbfbfu;
            ASSERT_EQ(caret.at(x, y), want) << x << "," << y;
        }
}

TEST(ImageLoad, FlagsOfRealFiles) {
    temp_dir dir;
    // Raw RGBA pixels turned into real files by ImageMagick.
    auto make = [&](const std::string &name, const std::vector<uint8_t> &rgba, const char *kind, int w, int h) {
        std::filesystem::path raw = dir.path / (name + ".raw"), out = dir.path / name;
        std::ofstream(raw, std::ios::binary).write((const char *)rgba.data(), (std::streamsize)rgba.size());
        std::string cmd = "convert -size " + std::to_string(w) + "x" + std::to_string(h) + " -depth 8 " + kind + ":" +
                          raw.string() + " " + out.string() + " 2>&1";
        EXPECT_EQ(system(cmd.c_str()), 0) << cmd;
        return out.string();
    };
    std::vector<uint8_t> opaque = {0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 0x70, 0x80, 0x90, 0xa0, 0xb0, 0xc0};
    std::vector<uint8_t> one_clear = {1, 2, 3, 255, 4, 5, 6, 0, 7, 8, 9, 255, 10, 11, 12, 255};
    std::vector<uint8_t> half = {1, 2, 3, 255, 4, 5, 6, 0, 7, 8, 9, 128, 10, 11, 12, 255};
    std::string bmp = make("still.bmp", opaque, "rgb", 2, 2);
    std::string png1 = make("clear.png", one_clear, "rgba", 2, 2);
    std::string png2 = make("half.png", half, "rgba", 2, 2);
    // Force 32-bit PNGs so the alpha channel survives.
    ASSERT_EQ(system(("convert " + png1 + " PNG32:" + png1).c_str()), 0);
    ASSERT_EQ(system(("convert " + png2 + " PNG32:" + png2).c_str()), 0);
    {
        std::ifstream f(bmp, std::ios::binary);
        char header[30];
        f.read(header, 30);
        ASSERT_EQ(header[0], 'B');
        ASSERT_EQ(header[28], 24) << "the test image must be a 24-bit BMP";
    }

    struct row {
        std::string path;
        uint8_t flags;
        uint32_t first, last;  // pixels (0, 0) and (1, 1) after the byte-order conversion
    } rows[] = {
        {bmp, IMAGE_FLAG_DECODED, 0xff102030, 0xffa0b0c0},
        {png1, IMAGE_FLAG_DECODED | IMAGE_FLAG_TRANSPARENT, 0xff010203, 0xff0a0b0c},
        {png2, IMAGE_FLAG_DECODED | IMAGE_FLAG_TRANSPARENT | IMAGE_FLAG_TRANSLUCENT, 0xff010203, 0xff0a0b0c},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.path);
        image img{};
        ASSERT_EQ(image_load(&img, r.path.c_str()), 0);
        EXPECT_EQ(img.w, 2);
        EXPECT_EQ(img.h, 2);
        EXPECT_EQ(img.capacity, 16);
        EXPECT_EQ(img.flags, r.flags);
        image_rgba8_to_bgra8(&img);
        EXPECT_EQ(img.pixels[0], r.first);
        EXPECT_EQ(img.pixels[3], r.last);
        image_free(&img);  // decoded pixels go back through the program's allocator
    }

    // Failures leave the record as it was.
    std::string junk = (dir.path / "junk.bmp").string();
    std::ofstream(junk) << "not an image at all";
    for (const std::string &bad : {junk, (dir.path / "missing.png").string()}) {
        image img{};
        image_new(&img, 3, 3);
        uint32_t *before = img.pixels;
        EXPECT_EQ(image_load(&img, bad.c_str()), 1);
        EXPECT_EQ(img.pixels, before);
        EXPECT_EQ(img.w, 3);
        EXPECT_EQ(img.capacity, 36);
        EXPECT_EQ(img.flags, 0);
        image_free(&img);
    }
}
