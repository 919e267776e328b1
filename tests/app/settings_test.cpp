// The settings table: its defaults are the state's start values, the README's table and the
// Windows Settings.txt are the table's own texts, and a value outside its key's range is clamped
// and named once. With VZ_UPDATE_SETTINGS_DOCS=1 the test writes the table's texts into README.md
// and scripts/package-windows.sh instead of comparing.
#include <stdlib.h>

#include "app/model/route_table.h"
#include "app/model/settings.h"
#include "app/model/state.h"
#include "state_fixture.h"

using namespace media_test;

namespace {

std::string text_of(void (*make)(mfstr *)) {
    mfstr s = mfstr_new(4000);
    make(&s);
    std::string text(s.data, (size_t)s.length);
    mfstr_free(&s);
    return text;
}

std::string source_file(const char *name) { return read_file(std::string(VZ_SOURCE_DIR "/") + name); }

// The part of `whole` from the line that starts with `first` up to (not including) `end`; `at`
// gets where it starts. Empty when it is not there.
std::string part_of(const std::string &whole, const std::string &first, const std::string &end, size_t *at) {
    size_t from = whole.find(first);
    if (from == std::string::npos) return "";
    size_t to = whole.find(end, from);
    if (to == std::string::npos) return "";
    *at = from;
    return whole.substr(from, to - from);
}

// The table's text in place of the part of the file, or compared with it.
void same_as_table(const char *file, const std::string &first, const std::string &end, const std::string &table) {
    std::string whole = source_file(file);
    size_t at = 0;
    std::string part = part_of(whole, first, end, &at);
    ASSERT_FALSE(part.empty()) << file << " holds no settings block starting " << first;
    const char *update = getenv("VZ_UPDATE_SETTINGS_DOCS");
    if (update && strcmp(update, "1") == 0) {
        write_file(std::string(VZ_SOURCE_DIR "/") + file, whole.replace(at, part.size(), table));
        return;
    }
    EXPECT_EQ(part, table) << file << " differs from the settings table (VZ_UPDATE_SETTINGS_DOCS=1 rewrites it)";
}

TEST(SettingsTable, ReadmeAndWindowsSettingsFileAreTheTablesTexts) {
    std::string readme = text_of(settings_readme_table);
    readme.pop_back();  // the table ends where the blank line after it begins
    same_as_table("README.md", "| Key | Default |", "\n\n", readme);
    same_as_table("scripts/package-windows.sh", "# Vodirudez settings, read once", "TXT\n",
                  text_of(settings_file_text));
}

struct SettingsTest : testing::Test {
    std::string dir;
    void SetUp() override {
        dir = make_temp_dir();
        init_state_in(dir);
    }
    void TearDown() override { remove_tree(dir); }
};

// Every value a key sets, as one line, to compare states.
std::string settings_now() {
    int32_t count = 0;
    const setting_key *keys = settings_keys(&count);
    std::string all;
    for (int32_t i = 0; i < count; i++) {
        const setting_key &k = keys[i];
        all += k.key;
        all += "=";
        if (k.kind == SETTING_FLAG) all += std::to_string(*(bool *)k.state);
        else if (k.kind == SETTING_NAME) all += ((mfstr *)k.state)->data;
        else all += std::to_string(*(int32_t *)k.state);
        all += " ";
    }
    return all;
}

TEST_F(SettingsTest, DefaultsAreTheStartValues) {
    std::string start = settings_now();
    EXPECT_EQ(
        start,
        "max_width=500 max_height=500 gif_color_change_treshold=2 gif_optimize_colors=0 "
        "static_name_button_text=output gif_OptimizeFrame=0 gif_OptimizeTransparency=1 size_estimate=1 keep_frames=0 "
        "output_route=0 output_loop=0 output_bounce=0 output_reverse=0 output_quality=90 webp_lossless=0 "
        "gifski_fast=1 gif_dither=0 remember_choices=1 ");
    const char *other =
        "max_width 7\nmax_height 8\ngif_color_change_treshold 9\ngif_optimize_colors 1\nstatic_name_button_text x\n"
        "gif_OptimizeFrame 1\ngif_OptimizeTransparency 0\nsize_estimate 0\noutput_route webm\noutput_loop 3\n"
        "output_bounce 1\noutput_quality 5\nwebp_lossless 1\ngifski_fast 0\ngif_dither bayer\n";
    settings_apply_text(other, (int32_t)strlen(other));
    std::string changed = settings_now();
    EXPECT_EQ(changed.find("=500"), std::string::npos) << changed;  // every key took its value
    settings_apply_defaults();
    EXPECT_EQ(settings_now(), start);
}

TEST_F(SettingsTest, OutOfRangeValuesAreClampedAndNamedOnce) {
    struct Case {
        const char *text;
        int32_t *state;
        int32_t value;
        const char *printed;
    } cases[] = {
        {"max_height 4294967297\n", &output_size.h, 65535,
         "Settings.txt: max_height 4294967297 is outside 0 to 65535; 65535 is used\n"},
        {"output_loop 99999999999\n", &output_loop, 65535,
         "Settings.txt: output_loop 99999999999 is outside 0 to 65535; 65535 is used\n"},
        {"max_width 123456789012345678901234567890\n", &output_size.w, 65535,
         "Settings.txt: max_width 123456789012345678901234567890 is outside 0 to 65535; 65535 is used\n"},
        {"max_width -100\n", &output_size.w, 0, "Settings.txt: max_width -100 is outside 0 to 65535; 0 is used\n"},
        {"output_quality 0\n", &output_quality, 1, "Settings.txt: output_quality 0 is outside 1 to 100; 1 is used\n"},
        {"gif_color_change_treshold 101\n", &gif_alpha_fuzz_amount, 100,
         "Settings.txt: gif_color_change_treshold 101 is outside 0 to 100; 100 is used\n"},
        {"output_route GIF_FFMPEG\n", &output_route, ROUTE_GIF_MAGICK,
         "Settings.txt: output_route GIF_FFMPEG is none of the names; gif_imagemagick is used\n"},
        {"gif_dither sparkles\n", &gif_dither, GIF_DITHER_SIERRA2_4A,
         "Settings.txt: gif_dither sparkles is none of the names; sierra2_4a is used\n"},
        // In range: taken as it is, nothing said.
        {"max_height 65535\n", &output_size.h, 65535, ""},
        {"output_loop 7\n", &output_loop, 7, ""},
        {"max_width 640px\n", &output_size.w, 640, ""},
    };
    for (const Case &c : cases) {
        settings_apply_defaults();
        std::string printed = captured_stdout([&] { settings_apply_text(c.text, (int32_t)strlen(c.text)); });
        EXPECT_EQ(*c.state, c.value) << c.text;
        EXPECT_EQ(printed, c.printed) << c.text;
    }
    settings_apply_defaults();
}

}  // namespace
