// The read-outs written into the screen's nodes: commands, route texts, times, crop and scale
// numbers, the final size with its rate and the size estimate; and the seek, which ends playing.
#include "app/editor/readouts.h"

#include <stdio.h>
#include <string.h>

#include "app/commands/commands.h"
#include "app/commands/routes.h"
#include "app/editor/screen.h"
#include "app/model/state.h"
#include "app/model/time_text.h"
#include "app/tasks/estimate.h"
#include "app/tasks/playback.h"
#include "platform/files.h"

static void add_int(mfstr *s, int64_t value) { mfstr_add_to_end_int_forced(s, value, 0); }

// "Final size: W x H" and, on a second line, the rate the GIF plays at (when known).
static void write_final_size(void) {
    video_dimensions d = get_final_video_dimensions();
    mfstr_clear(&temptext);
    mfstr_add_to_end_cstr(&temptext, "Final size: ");
    add_int(&temptext, d.w);
    mfstr_add_to_end_cstr(&temptext, " x ");
    add_int(&temptext, d.h);
    double fps = gif_frame_rates().gif_fps;
    if (fps > 0) {
        char number[32];
        snprintf(number, sizeof number, "%.2f", fps);
        size_t n = strlen(number);
        while (n > 0 && number[n - 1] == '0') number[--n] = 0;
        if (n > 0 && number[n - 1] == '.') number[--n] = 0;
        mfstr_add_to_end_cstr(&temptext, "\nPlays at ");
        mfstr_add_to_end_cstr(&temptext, number);
        mfstr_add_to_end_cstr(&temptext, " fps");
    }
    // The estimated size of the output, once one is being made, on a line of its own.
    int32_t before = temptext.length;
    mfstr_add_to_end_cstr(&temptext, "\n");
    estimate_append_text(&temptext);
    if (temptext.length == before + 1) {
        temptext.length = before;
        temptext.data[before] = 0;
    }
    ui_set_text_to_node(UI_NODE_ID_FINLSIZE, 1, temptext.data);
}

void ui_update_output_cmd(bool force) {
    build_frames_command(&cmd);
    ui_set_text_to_node(UI_NODE_ID_CMDDDDD1, force, cmd.data);
    build_route_command(output_route, &cmd);
    ui_set_text_to_node(UI_NODE_ID_CMDDDDD2, force, cmd.data);
    estimate_settings_changed();
    write_final_size();  // its frame rate follows the rate and speed
    ui_update_route_texts();
}

// ---- The output options each route honours ----

static bool route_loops(void) { return route_info_of(output_route)->loops; }
static bool route_bounces(void) { return route_info_of(output_route)->bounces; }
static bool route_has_quality(void) {
    return output_route == ROUTE_GIF_GIFSKI || (output_route == ROUTE_WEBP && !webp_lossless);
}
static bool route_is_webp(void) { return output_route == ROUTE_WEBP; }
static bool route_dithers(void) { return output_route == ROUTE_GIF_FFMPEG || output_route == ROUTE_GIF_PARALLEL; }

// Each node of the output options (Reverse is honoured by every route, and Bounce is by every
// route there is now) with when it is in use and
// the line a click on it shows while it is not.
struct output_option {
    const char *id;  // the node's eight characters
    bool (*honoured)(void);
    const char *why;
};

static const output_option OUTPUT_OPTIONS[] = {
    {"OUTLOOPL", route_loops, "\"Plays\" is used by the GIF, WebP and APNG file types; a video has no loop count"},
    {"OUTLOOPN", route_loops, "\"Plays\" is used by the GIF, WebP and APNG file types; a video has no loop count"},
    {"OUTLOOPH", route_loops, "\"Plays\" is used by the GIF, WebP and APNG file types; a video has no loop count"},
    {"OUTBOUNL", route_bounces, "\"Bounce\" is not used by this file type"},
    {"OUTBOUNC", route_bounces, "\"Bounce\" is not used by this file type"},
    {"OUTQUALL", route_has_quality, "\"Quality\" is used by \"GIF, gifski\" and by a WebP that is not lossless"},
    {"OUTQUALT", route_has_quality, "\"Quality\" is used by \"GIF, gifski\" and by a WebP that is not lossless"},
    {"OUTLOSSL", route_is_webp, "\"Lossless\" is used by the file type \"WebP\" only"},
    {"OUTLOSSC", route_is_webp, "\"Lossless\" is used by the file type \"WebP\" only"},
    {"OUTDITHL", route_dithers, "\"Dither\" is used by the file types \"GIF, ffmpeg\" and \"GIF, fast\" only"},
    {"OUTDITHR", route_dithers, "\"Dither\" is used by the file types \"GIF, ffmpeg\" and \"GIF, fast\" only"},
};

// Marks a node disabled (drawn dimmed, clicks and keys pass it by) or enabled again.
static void set_disabled(sui_node_id id, bool disabled) {
    sui_node *n = sui_find_node_by_id(&ui, id);
    if (!n) return;
    uint16_t before = n->flags;
    if (disabled) n->flags |= SUI_FLAG_DISABLED;
    else n->flags &= (uint16_t)~SUI_FLAG_DISABLED;
    if (n->flags != before) update_window = true;
}

void ui_update_route_texts(void) {
    const route_info *route = route_info_of(output_route);
    ui_set_text_to_node(UI_NODE_ID_OUTROUTE, 1, route->label);
    ui_set_text_to_node(UI_NODE_ID_OUTPEXTN, 1, route->extension);
    char label[64];
    ui_route_step2_label(output_route, label, sizeof label);
    ui_set_text_to_node(UI_NODE_ID_BGEN2GIF, 1, label);
    ui_route_both_label(output_route, label, sizeof label);
    ui_set_text_to_node(UI_NODE_ID_BGEN3ALL, 1, label);
    ui_center_text(UI_NODE_ID_BGEN3ALL);
    // A route whose program is missing says so above its button (its export is refused, with the
    // reason, as long as box 2 names that program).
    ui_route_type_label(output_route, route_missing_tool_line(output_route) != nullptr, label, sizeof label);
    ui_set_text_to_node(UI_NODE_ID_OUTPTYLB, 1, label);
    // The options the route ignores.
    set_disabled(UI_NODE_ID_GIFFUZLB, !route->fuzz);
    set_disabled(UI_NODE_ID_GIFFUZZP, !route->fuzz);
    set_disabled(UI_NODE_ID_GIFFUZPC, !route->fuzz);
    set_disabled(UI_NODE_ID_GIFOPTLB, !route->remap);
    set_disabled(UI_NODE_ID_GIFOPTCL, !route->remap);
    for (const output_option &o : OUTPUT_OPTIONS) set_disabled(sui_text_id(o.id), !o.honoured());
    // An export asks before it replaces a file; the label beside the name says so beforehand.
    bool exists = false;
    if (output_name.data && output_name.length > 0) {
        mfstr path = mfstr_new(300);
        output_file_path_append(&path, route->extension);
        exists = fs_does_file_exist(path.data) != 0;
        mfstr_free(&path);
    }
    ui_set_text_to_node(UI_NODE_ID_OUTPNMLB, 1, exists ? "Filename (exists)" : "Filename");
}

void ui_minimum_window_size_every_route(int32_t *min_w, int32_t *min_h) {
    int32_t chosen = output_route;
    *min_w = *min_h = 0;
    for (int32_t r = 0; r < ROUTE_COUNT; r++) {
        output_route = r;
        ui_update_route_texts();
        int32_t w = 0, h = 0;
        ui_minimum_window_size(&w, &h);
        if (w > *min_w) *min_w = w;
        if (h > *min_h) *min_h = h;
    }
    output_route = chosen;
    ui_update_route_texts();
}

const char *ui_disabled_reason(sui_node_id id) {
    static char line[200];
    const char *option = id == UI_NODE_ID_GIFFUZLB || id == UI_NODE_ID_GIFFUZZP || id == UI_NODE_ID_GIFFUZPC
                             ? "Color change treshold"
                         : id == UI_NODE_ID_GIFOPTLB || id == UI_NODE_ID_GIFOPTCL ? "Optimize colors"
                                                                                  : nullptr;
    if (!option) {
        for (const output_option &o : OUTPUT_OPTIONS)
            if (id == sui_text_id(o.id)) return o.why;
        return nullptr;
    }
    const char *label = route_info_of(ROUTE_GIF_MAGICK)->label;
    while (*label == ' ') label++;
    snprintf(line, sizeof line, "\"%s\" is used by the file type \"%s\" only", option, label);
    return line;
}

static void set_number(sui_node_id id, bool force, int64_t value) {
    mfstr_clear(&temptext);
    add_int(&temptext, value);
    ui_set_text_to_node(id, force, temptext.data);
}

static void set_time(sui_node_id id, bool force, int64_t ms) {
    mfstr_clear(&temptext);
    time_text_append(&temptext, ms);
    ui_set_text_to_node(id, force, temptext.data);
}

void ui_update_scale_inputs(bool force) {
    set_number(UI_NODE_ID_SCALEEEW, force, output_size.w);
    set_number(UI_NODE_ID_SCALEEEH, force, output_size.h);
}

void ui_update_seek_text(bool force) {
    build_seek_text(&temptext);
    ui_set_text_to_node(UI_NODE_ID_SEEKTIME, force, temptext.data);
}

void seek_video(int64_t t) {
    if (t < 0) t = 0;
    if (t > video.duration) t = video.duration;
    if (t == seek_time) return;
    playback_stop();  // a seek ends playing
    seek_time = t;
    get_new_thumb = 1;
    ui_update_seek_text(1);
}

void ui_update_time_inputs(bool force) {
    set_time(UI_NODE_ID_TIMESTRT, force, start_time);
    set_time(UI_NODE_ID_TIMEENDD, force, end_time);
    set_time(UI_NODE_ID_TIMEDURA, force, end_time - start_time);
}

void ui_update_crop_inputs(bool force) {
    set_number(UI_NODE_ID_CROPPOSX, force, crop.x);
    set_number(UI_NODE_ID_CROPPOSY, force, crop.y);
    set_number(UI_NODE_ID_CROPSIZW, force, crop.w);
    set_number(UI_NODE_ID_CROPSIZH, force, crop.h);
    set_number(UI_NODE_ID_CROPOFFL, force, crop.x);
    set_number(UI_NODE_ID_CROPOFFU, force, crop.y);
    set_number(UI_NODE_ID_CROPOFFR, force, (int64_t)video.width - crop.w - crop.x);
    set_number(UI_NODE_ID_CROPOFFD, force, (int64_t)video.height - crop.h - crop.y);
}

void ui_update_scale_descriptions(void) {
    mfstr_clear(&temptext);
    mfstr_add_to_end_cstr(&temptext, "Cropped from\n");
    add_int(&temptext, video.width);
    mfstr_add_to_end_cstr(&temptext, " x ");
    add_int(&temptext, video.height);
    mfstr_add_to_end_cstr(&temptext, " -> ");
    add_int(&temptext, crop.w);
    mfstr_add_to_end_cstr(&temptext, " x ");
    add_int(&temptext, crop.h);
    ui_set_text_to_node(UI_NODE_ID_CROPSIZE, 1, temptext.data);

    write_final_size();
}
