// The editor laid out in the benchmark's own process, as the program lays it out at 920 x 740 with
// a clip loaded: for benchmarks that build the still command themselves or look for where the
// still lies in the window.
#pragma once

#include <filesystem>
#include <string>

#include "app/commands/probe_parse.h"
#include "app/editor/load_video.h"
#include "app/editor/screen.h"
#include "app/model/paths.h"
#include "app/model/route_table.h"
#include "app/model/settings.h"
#include "app/model/state.h"
#include "app/model/time_text.h"
#include "graphics/font.h"
#include "ui/layout.h"

namespace bench_editor {

// Sets up the state with a program folder in work_dir, loads the fonts and the editor's tree,
// loads `clip` and lays the editor out with the preview reaching the window's bottom edge. The
// preview node, or null when anything failed; inner_w and inner_h get the preview's inner size.
inline sui_node *lay_out(const std::string &work_dir, const std::string &clip, int32_t *inner_w, int32_t *inner_h) {
    std::string dir = work_dir + "/bare/";
    std::filesystem::create_directories(dir);
    program_paths_set((dir + "vodirudez").c_str());
    state_init();
    if (!font_load(&font, VZ_BUILD_DIR "/fonts/roboto-medium.ttf") ||
        !font_load(&font_mono, VZ_BUILD_DIR "/fonts/sourcecodepro-semibold.otf"))
        return nullptr;
    ui = sui_new(920, 740);
    ui_init_id_variables();
    ui_init_nodes();
    if (load_video(clip.c_str()) != 0) return nullptr;
    sui_refresh(&ui);
    sui_node *windows = sui_find_node_by_id(&ui, sui_text_id("WINDOWSS"));
    sui_node *preview = sui_find_node_by_id(&ui, sui_text_id("VIDEOPRV"));
    if (!windows || !preview) return nullptr;
    preview->style_h = (float)win_h - (windows->y + windows->h - preview->h);
    sui_refresh(&ui);
    *inner_w = (int32_t)(preview->w - preview->padding[SUI_LEFT] - preview->padding[SUI_RIGHT]);
    *inner_h = (int32_t)(preview->h - preview->padding[SUI_UP] - preview->padding[SUI_DOWN]);
    return preview;
}

// A private program folder in work_dir (a copy of the program, links to its fonts), so that the
// still file it writes is its own. Gives the program's path.
inline std::string install_program(const std::string &work_dir) {
    std::string prog = work_dir + "/prog/";
    std::filesystem::create_directories(prog + "fonts");
    std::filesystem::copy_file(VZ_BUILD_DIR "/vodirudez", prog + "vodirudez");
    for (const char *f : {"roboto-medium.ttf", "sourcecodepro-semibold.otf"})
        std::filesystem::create_symlink(std::string(VZ_BUILD_DIR "/fonts/") + f, prog + "fonts/" + f);
    return prog + "vodirudez";
}

}  // namespace bench_editor
