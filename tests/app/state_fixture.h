// Shared helpers for the application tests: temporary folders, a program directory for the
// state, the screen tree, clips made with ffmpeg's lavfi sources, and captured standard output.
#pragma once

#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

#include "app/commands/preview.h"
#include "app/editor/preview.h"
#include "app/editor/screen.h"
#include "app/model/captions.h"
#include "app/model/paths.h"
#include "app/model/route_table.h"
#include "app/model/settings.h"
#include "app/model/state.h"
#include "app/model/time_text.h"
#include "app/tasks/thumb.h"
#include "ui/tree.h"

namespace media_test {

// A new empty folder under TMPDIR; `inner` (may hold spaces) is created inside it and returned.
inline std::string make_temp_dir(const std::string &inner = "") {
    const char *base = getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/vz-media-XXXXXX";
    char *made = mkdtemp(pattern.data());
    EXPECT_NE(made, nullptr);
    std::string dir = pattern;
    if (!inner.empty()) {
        dir += "/" + inner;
        EXPECT_EQ(mkdir(dir.c_str(), 0755), 0);
    }
    return dir + "/";
}

inline void remove_tree(const std::string &dir) {
    std::string cmd = "rm -rf '" + dir + "'";
    (void)!system(cmd.c_str());
}

inline void write_file(const std::string &path, const std::string &bytes) {
    std::ofstream f(path, std::ios::binary);
    f << bytes;
}

inline std::string read_file(const std::string &path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

inline bool file_exists(const std::string &path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

// Runs a shell command (test set-up only); its standard input is empty.
inline int sh(const std::string &command) {
    std::string full = "(" + command + ") </dev/null";
    return system(full.c_str());
}

// Captured text of a shell command.
inline std::string sh_output(const std::string &command) {
    std::string out;
    FILE *p = popen(command.c_str(), "r");
    if (!p) return out;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
    return out;
}

// Makes a clip with ffmpeg from lavfi sources; `args` is everything between "-y" and the path.
inline void make_clip(const std::string &path, const std::string &args) {
    std::string cmd = "ffmpeg -v error -y " + args + " '" + path + "'";
    ASSERT_EQ(sh(cmd), 0) << cmd;
}

// The state as start-up leaves it, for a program living in `dir` (ending in "/").
inline void init_state_in(const std::string &dir) {
    program_paths_set((dir + "vodirudez").c_str());
    state_init();
}

// Restores every chosen value to its start value.
inline void reset_choices() {
    settings_apply_defaults();  // every key of Settings.txt
    captions_init();
    anim_speed_modifier = 1.0;
    output_fps = 0;
    start_time = end_time = seek_time = 0;
    crop = {0, 0, 0, 0};
    seek_at_mouse = -1.0;
    video.width = video.height = 0;
    video.duration = 0;
    video.fps = 0;
    video.stream_index = 0;
    video.variable_rate = 0;
    get_new_thumb = 0;
}

// The screen tree without fonts (no layout is run).
inline void build_screen() {
    ui = sui_new((float)win_w, (float)win_h);
    ui_init_id_variables();
    ui_init_nodes();
    ui_node_with_focus = nullptr;
}

inline void free_screen() {
    ui_node_with_focus = nullptr;
    sui_free(&ui);
}

inline std::string text_of(sui_node_id id) { return ui_get_text_from_node(id); }

inline void set_string(mfstr *s, const std::string &text) {
    s->length = 0;
    if (s->data) s->data[0] = 0;
    mfstr_add_to_end(s, (int32_t)text.size(), text.data());
    if (!s->data) *s = mfstr_new(8);
}

// The worked examples' setting: a program folder whose name holds a space, the start values, the
// clip "D:/clips/beach.mp4", the output folder "D:/out/" and the screen tree.
struct WorkedExampleFixture : testing::Test {
    std::string root, dir;
    void SetUp() override {
        root = make_temp_dir();
        dir = root + "g w/";
        ASSERT_EQ(mkdir(dir.c_str(), 0755), 0);
        init_state_in(dir);
        reset_choices();
        set_string(&video.path, "D:/clips/beach.mp4");
        set_string(&output_path, "D:/out/");
        build_screen();
    }
    void TearDown() override {
        free_screen();
        remove_tree(root);
    }
    // The two worked examples' clips and choices.
    void example_a() {
        video.width = 1920, video.height = 1080, video.fps = 30.0, video.duration = 60000;
        start_time = 5000, end_time = 8500;
        crop = {0, 0, 1920, 1080};
        set_string(&output_name, "beach");
    }
    void example_b() {
        video.width = 1280, video.height = 720, video.fps = 30000.0 / 1001.0, video.duration = 10000;
        start_time = 0, end_time = 2000;
        crop = {100, 50, 640, 480};
        output_size = {0, 0};
        output_fps = 15;
        anim_speed_modifier = 1.5;
        gif_alpha_fuzz_amount = 0;
        gif_OptimizeFrame = 1, gif_OptimizeTransparency = 1, gif_remap_colors = 1;
        set_string(&output_name, "clip");
    }
};

// Standard output of a call.
template <class F> std::string captured_stdout(F &&f) {
    fflush(stdout);
    testing::internal::CaptureStdout();
    f();
    fflush(stdout);
    return testing::internal::GetCapturedStdout();
}

}  // namespace media_test
