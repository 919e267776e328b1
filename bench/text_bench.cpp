// Speed of text layout: measuring and drawing one paragraph of 3,356 bytes at size 15 wrapped at
// 800 pixels, into a frame buffer of the window's size (920 x 740), each set beside a plain memset
// of that buffer measured in the same run. The table at the end gives the ratios.
#include <benchmark/benchmark.h>

#include "bench/bench_quick.h"

#include "bench_ratio.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "graphics/font.h"
#include "graphics/image.h"
#include "graphics/text.h"
#include "graphics/textinput.h"

namespace {

const int W = 920, H = 740;
const int PARAGRAPH_BYTES = 3356;

// One paragraph of words of varied length, a few with commas, slashes and two-byte letters.
std::string make_paragraph() {
    static const char *words[] = {"the",           "video", "frames", "crop", "scale",    "gif",
                                  "output/folder", "speed", "of",     "a",    "palette,", "caf\xc3\xa9",
                                  "threshold",     "seek",  "and",    "time"};
    std::string s;
    uint32_t r = 12345;
    while ((int)s.size() < PARAGRAPH_BYTES) {
        r = r * 1103515245u + 12345u;
        if (!s.empty()) s += ' ';
        s += words[(r >> 16) % (sizeof words / sizeof words[0])];
    }
    s.resize(PARAGRAPH_BYTES);
    if ((unsigned char)s.back() >= 0x80) s.back() = 'x';  // no cut two-byte letter at the end
    return s;
}

struct fixture {
    image frame{};
    font_face font{};
    textinput text{};
    bool ok = false;
    fixture() {
        image_new(&frame, W, H);
        image_clear_with_color(&frame, 0xff1a1a1a);
        text = textinput_new(PARAGRAPH_BYTES + 1);
        std::string p = make_paragraph();
        mfstr_add_to_end(&text.content, (int32_t)p.size(), p.data());
        textinput_reset_selections_to(&text, 100, 900);  // a selection spanning several lines
        ok = font_load(&font, VZ_BUILD_DIR "/fonts/roboto-medium.ttf") == 1;
        if (ok) text_get_textinput_physical_size(&font, 15.0f, 1.2f, 0.0f, 800, &text);  // fill the cache
    }
    ~fixture() {
        image_free(&frame);
        textinput_free(&text);
        mfstr_free(&text.content);
        font_free(&font);
    }
};

fixture &fx() {
    static fixture f;
    return f;
}

void BM_memset(benchmark::State &state) {
    image &f = fx().frame;
    for (auto _ : state) {
        memset(f.pixels, 0x1a, (size_t)W * H * 4);
        benchmark::ClobberMemory();
    }
}

void BM_text_measure(benchmark::State &state) {
    fixture &f = fx();
    if (!f.ok) return state.SkipWithError("font not found");
    text_extent e = {0, 0};
    for (auto _ : state) {
        e = text_get_textinput_physical_size(&f.font, 15.0f, 1.2f, 0.0f, 800, &f.text);
        benchmark::DoNotOptimize(e);
    }
    state.counters["lines"] = (double)(e.h / (0.85f * 15.0f) - 1.0f) / 1.2 + 1.0;
}

void BM_text_draw(benchmark::State &state) {
    fixture &f = fx();
    if (!f.ok) return state.SkipWithError("font not found");
    for (auto _ : state) {
        text_extent e =
            text_draw_with_textinput(&f.frame, &f.font, 15.0f, 1.2f, 0.0f, 60, 20, 800, 0xffe6e6e6, &f.text);
        benchmark::DoNotOptimize(e);
        benchmark::ClobberMemory();
    }
}

BENCHMARK(BM_memset);
BENCHMARK(BM_text_measure);
BENCHMARK(BM_text_draw);

}  // namespace

int main(int argc, char **argv) {
    bench_quick::initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    ratio_reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    double base = reporter.time_of("BM_memset");
    if (base > 0) {
        printf("\nOne paragraph of %d bytes at size 15 wrapped at 800 px, as a multiple of a memset of the %d x %d "
               "buffer (%.1f us):\n",
               PARAGRAPH_BYTES, W, H, base / 1000.0);
        for (const auto &t : reporter.times) printf("  %-18s %8.2f x memset\n", t.first.c_str(), t.second / base);
    }
    benchmark::Shutdown();
    return 0;
}
