// Start-up in order (arguments, paths and folders, machine information, monitors, banner,
// cursors, input), opening the window with its listeners, frame buffer and frame timer, the
// state/fonts/screen/settings set-up, the video named on the command line, then the frame loop
// (app/frame.cpp) until the window closes.
#include "app/startup.h"

#include <stdio.h>
#include <string.h>

#include "app/cli.h"
#include "app/editor/choices_view.h"
#include "app/editor/history.h"
#include "app/editor/interact.h"
#include "app/editor/load_video.h"
#include "app/editor/notice.h"
#include "app/editor/readouts.h"
#include "app/editor/screen.h"
#include "app/frame.h"
#include "app/model/paths.h"
#include "app/model/remembered.h"
#include "app/model/settings.h"
#include "app/model/state.h"
#include "app/tasks/gif_parts.h"
#include "app/tasks/magick_policy.h"
#include "foundation/memory.h"
#include "graphics/font.h"
#include "platform/files.h"
#include "platform/input.h"
#include "platform/signals.h"
#include "platform/system.h"
#include "ui/tree.h"
#include "window/window.h"

struct system_info_record {
    int32_t cpu_cores;
    int32_t memory_kb;
};
static system_info_record system_info;

#ifndef VZ_VERSION
#define VZ_VERSION "0"
#endif

// The video named on the command line (a copy, in the program's form of paths), loaded once the
// editor stands.
static char *start_video = nullptr;

int app_read_arguments(int argc, char **argv) {
    mem_free(start_video);
    start_video = nullptr;
    if (argc <= 1) return -1;
    const char *a = argv[1];
    // A program run from a terminal answers there (a windowed Windows program too).
    if (a[0] == '-') system_use_parent_console();
    if (strcmp(a, "--export") == 0) return cli_main(argc - 2, argv + 2);
    // The parallel GIF route's second box runs the program itself.
    if (strcmp(a, "--gif-parts") == 0) return gif_parts_main(argc - 1, argv + 1);
    if (argc == 2 && strcmp(a, "--version") == 0) {
        printf("vodirudez %s\n", VZ_VERSION);
        return 0;
    }
    if (argc == 2 && strcmp(a, "--help") == 0) {
        cli_print_usage();
        return 0;
    }
    // One video path, given as it is; a word that starts with "-" is an option, and this is the
    // only one.
    if (argc == 2 && a[0] && a[0] != '-') {
        start_video = mem_alloc_null_string(a);
        fs_path_normalize(start_video);  // "Open with" on Windows hands over C:\...\clip.mp4
        return -1;
    }
    fprintf(stderr, "Usage: vodirudez [VIDEO] | --export CLIP... [options] -o OUTPUT | --help | --version\n");
    return 2;
}

int app_main(int argc, char **argv) {
    // The words as the system has them (UTF-16 on Windows, where argv cannot hold every name).
    system_arguments arguments = system_get_arguments(argc, argv);
    int done = app_read_arguments(arguments.count, arguments.words);
    system_arguments_free(&arguments);
    if (done >= 0) {
        fflush(stdout);
        return done;
    }
    // Ctrl+C, a kill or a closed terminal stops the running tool and its temporary output too.
    signals_stop_cleanly();
    if (program_paths_init() != 0) printf("Could not find the program's own path\n");
    program_folders_find();
    temp_folder_claim();
    system_info.cpu_cores = system_get_processor_count();
    system_info.memory_kb = system_get_memory_kb();
    init_monitors();

    printf("---------- %s ----------\nPath: (%s)\nCMD:  (%s)\n", program.name.data ? program.name.data : "",
           program.directory.data ? program.directory.data : "", program.path.data ? program.path.data : "");
    printf("Memory: %i GB\n", system_info.memory_kb / 1048576);
    printf("CPU cores: %i\n", system_info.cpu_cores);
    for (int i = 0; monitors && i < MONITOR_COUNT; i++) {
        monitor *m = &monitors[i];
        if (!m->flags) continue;
        printf("Monitor %i = %fhz, Size %ix%i, Pos %i %i, Primary: %i, Name (%s)\n", i, (double)m->refresh_rate, m->w,
               m->h, m->x, m->y, (int)(m->flags & MONITOR_FLAG_PRIMARY), m->name ? m->name : "");
    }

    printf("Fonts: (%s)\n", fonts_folder.data);
    printf("Settings: (%s)%s\n", settings_path.data,
           fs_does_file_exist(settings_path.data) ? "" : " not there: defaults");
    printf("Temporary files: (%s)\n", temp_folder.data);

    window_load_system_cursors();
    input_init();
    printf("---------- Start ----------\n");
    fflush(stdout);
    int code = main_init();
    // The program's own temporary files go with it (frames too, unless keep_frames keeps them).
    temp_files_remove_own(keep_frames);
    temp_folder_release();
    return code;
}

void push_settings_into_screen(void) {
    mfstr_clear(&temptext);
    mfstr_add_to_end_int_forced(&temptext, gif_alpha_fuzz_amount, 1);
    ui_set_text_to_node(UI_NODE_ID_GIFFUZZP, 1, temptext.data);

    mfstr_clear(&temptext);
    mfstr_add_to_end(&temptext, 1, "\"");
    mfstr_add_to_end(&temptext, fixed_output_name.length, fixed_output_name.data);
    mfstr_add_to_end(&temptext, 1, "\"");
    ui_set_text_to_node(UI_NODE_ID_BOUTOUTP, 1, temptext.data);

    if (gif_remap_colors) {
        sui_node *box = sui_find_node_by_id(&ui, UI_NODE_ID_GIFOPTCL);
        if (box) box->flags |= SUI_FLAG_CHECKED;
    }
    ui_set_text_to_node(UI_NODE_ID_OUTPPATH, 1, output_path.data ? output_path.data : "");
    ui_update_scale_inputs(1);
    ui_update_route_texts();
    // Every other choice Settings.txt or the last run gave (no clip yet: its commands are empty).
    ui_update_choice_inputs(1);
    history_reset();
}

static void load_font(font_face *face, const char *file_name) {
    mfstr path = mfstr_new(256);
    if (fonts_folder.data) mfstr_add_to_end(&path, fonts_folder.length, fonts_folder.data);
    mfstr_add_to_end_cstr(&path, file_name);
    font_load(face, path.data);  // prints its own message; text of a missing font draws as boxes
    mfstr_free(&path);
}

void init_stuff(void) {
    state_init();
    load_font(&font, "roboto-medium.ttf");
    load_font(&font_mono, "sourcecodepro-semibold.otf");
    ui = sui_new((float)win_w, (float)win_h);
    ui_init_id_variables();
    ui_init_nodes();
    refresh_ui = true;
    load_settings();
    remembered_choices_load();  // the last run's choices over Settings.txt's
    routes_use_magick_policy();
    push_settings_into_screen();
}

int main_init(void) {
    main_window = window_open(win_w, win_h, "Vodirudez", 0);
    if (!main_window) {
        printf("Vodirudez cannot open its window (is a display available?)\n");
        fflush(stdout);
        return 1;
    }
    input_add_mouse_event(ti_mouse_event);
    input_add_keyboard_event(ti_keyboard_event);
    input_add_text_input_event(ti_text_input_event);
    main_window->event_callback = main_window_event;
    window_init_graphics_software(main_window);

    float rate = 60.0f;
    if (monitor_primary) {
        int32_t x = monitor_primary->w / 2 - win_w / 2;
        int32_t y = monitor_primary->h / 2 - win_h / 2;
        window_move_to(main_window, (int16_t)x, (int16_t)y);
        if (monitor_primary->refresh_rate > 0) rate = monitor_primary->refresh_rate;
    }
    timer = timer_new(rate);

    init_stuff();
    // What instances that are gone left behind, now that the settings say whether frames stay.
    temp_files_sweep(keep_frames);
    if (temp_claim_problem()[0]) notice_show(temp_claim_problem());
    int32_t min_w = 0, min_h = 0;
    ui_minimum_window_size_every_route(&min_w, &min_h);
    // Never more than the screen's work area holds, whatever the texts of Settings.txt make of
    // the layout.
    if (monitor_primary) {
        if (min_w > monitor_primary->work_w) min_w = monitor_primary->work_w;
        if (min_h > monitor_primary->work_h) min_h = monitor_primary->work_h;
    }
    window_set_minimum_size(main_window, min_w, min_h);
    if (start_video) {  // as if it had been dropped on the window
        if (load_video_begin(start_video) != 0) {
            printf("Failed to load the video file\n");
            notice_show(load_video_refusal());
        }
        update_window = true;
    }

    frame_loop_run(main_window);
    remembered_choices_save();
    main_window = nullptr;
    return 0;
}
