// The export command lines with hostile paths and names: whatever bytes the clip's path, the
// output folder and the output name hold, splitting the built frames and GIF commands gives each
// path back as exactly one argument ("%" doubled where the tools read patterns), and the numbers
// around them never break the quoting. Every output route's command ends with its target as one
// argument, whatever the loop, bounce, quality and dithering settings are.
// fuzz-sources: PROGRAM
// fuzz-pkg: sdl2
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "app/commands/commands.h"
#include "app/commands/routes.h"
#include "app/editor/readouts.h"
#include "app/model/paths.h"
#include "app/model/route_table.h"
#include "app/model/settings.h"
#include "app/model/state.h"
#include "app/model/time_text.h"
#include "app/tasks/magick_policy.h"
#include "foundation/cmdline.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    program_paths_init();
    state_init();
    return 0;
}

static void set(mfstr *s, const std::string &text) {
    mfstr_clear(s);
    mfstr_add_to_end(s, (int32_t)text.size(), text.data());
}

static std::string doubled_percent(const std::string &s) {
    std::string out;
    for (char c : s) {
        out += c;
        if (c == '%') out += c;
    }
    return out;
}

static bool has_word(const mfarr *args, const std::string &word) {
    for (int32_t i = 0; i < args->count; i++) {
        const mfstr *a = &mfarr_at(args, mfstr, i);
        if ((size_t)a->length == word.size() && memcmp(a->data, word.data(), word.size()) == 0) return true;
    }
    return false;
}

static int32_t i32(const uint8_t *p) {
    int32_t v;
    memcpy(&v, p, 4);
    return v;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const size_t HEADER = 40;
    if (size < HEADER || size > 4096) return 0;
    // Numbers: as wide as the probe, the settings file and the typed boxes can make them.
    video.width = i32(data);
    video.height = i32(data + 4);
    crop.x = i32(data + 8);
    crop.y = i32(data + 12);
    crop.w = i32(data + 16);
    crop.h = i32(data + 20);
    output_size.w = i32(data + 24) & 0x7FFFFFFF;
    output_size.h = i32(data + 28) & 0x7FFFFFFF;
    int32_t den = (int16_t)(data[32] | data[33] << 8);
    video.fps = (double)(int16_t)(data[34] | data[35] << 8) * 1000.0 / (den ? den : 1);
    output_fps = (int8_t)data[36];
    anim_speed_modifier = (double)(int8_t)data[37] / 8.0;
    start_time = (int64_t)(int16_t)(data[38] | data[39] << 8) * 997;
    end_time = start_time + (int64_t)data[38] * 1000003;
    video.variable_rate = data[36] & 1;
    video.stream_index = data[37] & 3;
    gif_alpha_fuzz_amount = data[39] % 4;

    // Texts: the clip's path, the output folder and the output name, separated by NUL bytes.
    std::string rest((const char *)data + HEADER, size - HEADER), parts[3];
    for (int i = 0, at = 0; i < 3; i++) {
        size_t nul = rest.find('\0', (size_t)at);
        parts[i] = rest.substr((size_t)at, nul == std::string::npos ? std::string::npos : nul - (size_t)at);
        if (nul == std::string::npos) break;
        at = (int)nul + 1;
    }
    set(&video.path, parts[0]);
    set(&output_path, parts[1]);
    set(&output_name, parts[2]);

    mfstr out = mfstr_new(0);
    build_frames_command(&out);
    mfarr args = cmdline_split_new(out.data, out.length);
    if (!args.data || !has_word(&args, parts[0])) abort();
    // The frame numbers have as many digits as the stretch's frames need (at least 4).
    std::string frame_pattern = "frame_%0" + std::to_string(frame_number_digits()) + "d.png";
    if (!has_word(&args, doubled_percent(std::string(frames_path.data)) + frame_pattern)) abort();
    cmdline_args_free(&args);

    build_gif_command(&out);
    args = cmdline_split_new(out.data, out.length);
    // A folder without its final "/" gets one before the name.
    std::string folder = parts[1];
    if (!folder.empty() && folder.back() != '/') folder += '/';
    if (!args.data || !has_word(&args, doubled_percent(folder + parts[2]) + ".gif")) abort();
    if (!has_word(&args, std::string(frames_path.data) + "frame_*.png")) abort();
    cmdline_args_free(&args);

    output_loop = data[32] % 5;
    output_bounce = data[33] & 1;
    output_quality = 1 + data[34] % 100;
    webp_lossless = data[35] & 1;
    gifski_fast = data[35] & 2;
    gif_dither = data[33] % GIF_DITHER_COUNT;
    for (int32_t r = 0; r < ROUTE_COUNT; r++) {
        build_route_command(r, &out);
        args = cmdline_split_new(out.data, out.length);
        if (!args.data || args.count < 3) abort();
        std::string target = folder + parts[2] + route_info_of(r)->extension;
        if (r == ROUTE_GIF_MAGICK) target = doubled_percent(folder + parts[2]) + ".gif";
        const mfstr *last = &mfarr_at(&args, mfstr, args.count - 1);
        if ((size_t)last->length != target.size() || memcmp(last->data, target.data(), target.size()) != 0) abort();
        cmdline_args_free(&args);
    }

    build_seek_text(&out);
    mfstr_free(&out);
    return 0;
}
