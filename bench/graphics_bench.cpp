// Speed of the drawing primitives on a frame buffer of the window's size (920 x 740), each set
// beside a plain memset of the same buffer measured in the same run. The table at the end gives
// every primitive's time as a multiple of that memset.
#include <benchmark/benchmark.h>

#include "bench/bench_quick.h"

#include "bench_ratio.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "graphics/font.h"
#include "graphics/image.h"

namespace {

const int W = 920, H = 740;

struct buffers {
    image frame{};
    image opaque{};       // no flags: the opaque blit
    image translucent{};  // IMAGE_FLAG_TRANSLUCENT: the blended blit
    font_face font{};
    font_size_cache *size = nullptr;
    buffers() {
        image_new(&frame, W, H);
        image_clear_with_color(&frame, 0xff1a1a1a);
        image_new(&opaque, W, H);
        image_new(&translucent, W, H);
        for (int i = 0; i < W * H; i++) {
            uint32_t rgb = (uint32_t)(i * 2654435761u) & 0x00ffffffu;
            opaque.pixels[i] = rgb | ((i & 1) ? 0xff000000u : 0x40000000u);
            translucent.pixels[i] = rgb | ((uint32_t)(i % 256) << 24);  // every alpha, 0 and 255 included
        }
        translucent.flags = IMAGE_FLAG_TRANSPARENT | IMAGE_FLAG_TRANSLUCENT;
        if (font_load(&font, VZ_BUILD_DIR "/fonts/roboto-medium.ttf")) size = font_get_size(&font, 15.0f);
    }
    ~buffers() {
        image_free(&frame);
        image_free(&opaque);
        image_free(&translucent);
        font_free(&font);
    }
};

buffers &bufs() {
    static buffers b;
    return b;
}

void BM_memset(benchmark::State &state) {
    image &f = bufs().frame;
    for (auto _ : state) {
        memset(f.pixels, 0x1a, (size_t)W * H * 4);
        benchmark::ClobberMemory();
    }
}

void BM_fill_opaque(benchmark::State &state) {
    image &f = bufs().frame;
    for (auto _ : state) {
        image_fill_rect(&f, 0, 0, W, H, 0xff1a1a1a);
        benchmark::ClobberMemory();
    }
}

void BM_fill_translucent(benchmark::State &state) {
    image &f = bufs().frame;
    image_clear_with_color(&f, 0xff808080);
    for (auto _ : state) {
        image_fill_rect(&f, 0, 0, W, H, 0x64000000);
        benchmark::ClobberMemory();
    }
}

void BM_blit_opaque(benchmark::State &state) {
    buffers &b = bufs();
    for (auto _ : state) {
        image_draw_image(&b.frame, &b.opaque, 0, 0);
        benchmark::ClobberMemory();
    }
}

void BM_blit_translucent(benchmark::State &state) {
    buffers &b = bufs();
    for (auto _ : state) {
        image_draw_image(&b.frame, &b.translucent, 0, 0);
        benchmark::ClobberMemory();
    }
}

// The printable ASCII glyphs at 15 pixels laid out in lines until the buffer is full, as text
// drawing would place them; reports how many mask pixels one pass blends.
void BM_glyph_masks(benchmark::State &state) {
    buffers &b = bufs();
    if (!b.size) {
        state.SkipWithError("font not found");
        return;
    }
    struct placed {
        alpha_mask mask;
        int x, y;
    };
    std::vector<placed> glyphs;
    int64_t covered = 0;
    int pen = 0, top = 0, lh = (int)b.size->line_height + 2;
    for (uint32_t c = 33;; c = c == 126 ? 33 : c + 1) {
        glyph *g = font_size_get_character(b.size, c);
        if (!g) continue;
        if (pen + g->x_offset + g->w > W) {
            pen = 0;
            top += lh;
            if (top + lh > H) break;
        }
        glyphs.push_back({{g->w, g->h, g->coverage}, pen + g->x_offset, top + (int)b.size->baseline + g->y_offset});
        covered += (int64_t)g->w * g->h;
        pen += g->x_offset + g->w + 1;
    }
    for (auto _ : state) {
        for (const placed &p : glyphs) image_draw_alpha_mask(&b.frame, &p.mask, p.x, p.y, 0xffffffff);
        benchmark::ClobberMemory();
    }
    state.counters["mask_px"] = (double)covered;
}

BENCHMARK(BM_memset);
BENCHMARK(BM_fill_opaque);
BENCHMARK(BM_fill_translucent);
BENCHMARK(BM_blit_opaque);
BENCHMARK(BM_blit_translucent);
BENCHMARK(BM_glyph_masks);

}  // namespace

int main(int argc, char **argv) {
    bench_quick::initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    ratio_reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    double base = reporter.time_of("BM_memset");
    if (base > 0) {
        printf("\nTime per pass over the %d x %d buffer, as a multiple of memset (%.1f us):\n", W, H, base / 1000.0);
        for (const auto &t : reporter.times) printf("  %-22s %8.2f x memset\n", t.first.c_str(), t.second / base);
    }
    benchmark::Shutdown();
    return 0;
}
