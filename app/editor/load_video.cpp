// Loading a video into the editor: the probe, then every text of the screen that follows the
// video (path, rates, name, seek, times, crop, sizes, commands).
#include "app/editor/load_video.h"

#include "app/editor/history.h"
#include "app/editor/readouts.h"
#include "app/editor/screen.h"
#include "app/model/state.h"
#include "app/tasks/probe.h"
#include "app/tasks/task.h"

const char *load_video_refusal(void) { return probe_refusal(); }

// The screen's texts for the video the probe has just loaded.
static void show_loaded_video(void) {
    ui_set_text_to_node(UI_NODE_ID_SRCHPATH, 1, video.path.data);
    temptext.length = 0;
    mfstr_add_to_end_int_forced(&temptext, output_fps, 0);
    ui_set_text_to_node(UI_NODE_ID_FPSOUTTT, 1, temptext.data);
    temptext.length = 0;
    mfstr_add_to_end_cstr(&temptext, "(");
    mfstr_add_to_end_float_forced(&temptext, video.fps, 0, 5);
    mfstr_add_to_end_cstr(&temptext, ")");
    ui_set_text_to_node(UI_NODE_ID_FPSINNNN, 1, temptext.data);
    ui_set_text_to_node(UI_NODE_ID_OUTPNAME, 1, output_name.data);

    ui_update_seek_text(1);
    ui_update_time_inputs(1);
    ui_update_crop_inputs(1);
    ui_update_scale_descriptions();
    ui_update_output_cmd(1);
    history_reset();  // a new clip starts a new history
}

int load_video(const char *path) {
    if (probe_load_video(path) != 0) return 1;
    show_loaded_video();
    return 0;
}

int load_video_begin(const char *path) { return probe_begin(path); }

int load_video_step(void) {
    if (!probe_running()) return -1;
    if (!probe_poll(0)) return -1;
    if (probe_result() != 0) return 1;
    show_loaded_video();
    return 0;
}
