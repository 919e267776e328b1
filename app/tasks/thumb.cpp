// The preview still: ffmpeg extracts the frame at seek_time (at the clip's very end, its last
// frame), scaled to fit the preview box, into thumb_path, in the background (the command is
// app/commands/preview.h); once it has ended
// with status 0 the file is decoded into thumb_image. The old still file is removed first, so a
// failed extraction leaves the preview empty instead of showing a frame of another time.
#include "app/tasks/thumb.h"

#include <stdio.h>

#include "app/commands/preview.h"
#include "app/model/paths.h"
#include "app/model/state.h"
#include "platform/files.h"
#include "platform/process.h"

image thumb_image;

// ---- The still as a task ----

// One still at a time: a request while one runs marks that one superseded; when it ends its result
// is dropped and the newest request starts (built then, from the seek position and layout of then).
static process_captured tool;
static bool tool_running = false;
static bool wanted = false;  // a request waits for the running still to end
static mfstr tool_output;

static int32_t wanted_w = 10, wanted_h = 10;  // the preview box of the newest request

static void start_still(void) {
    wanted = false;
    build_thumb_command(&cmd, wanted_w, wanted_h);

    // A still left from an earlier extraction must not stand in for this one.
    if (fs_does_file_exist(thumb_path.data)) fs_delete_file(thumb_path.data);
    if (!tool_output.data) tool_output = mfstr_new(1000);
    mfstr_clear(&tool_output);
    tool_running = process_start_captured(&tool, cmd.data) == 0;
}

// The still's tool has ended with `status`: decodes what it wrote, or empties the preview.
static void take_still(int status) {
    image_free(&thumb_image);
    if (status == 0 && fs_does_file_exist(thumb_path.data) && image_load(&thumb_image, thumb_path.data) == 0) {
        image_rgba8_to_bgra8(&thumb_image);
    } else {
        image_free(&thumb_image);
        printf("FAILED TO LOAD IMAGE DANGAR\n");
        fflush(stdout);
    }
    update_window = true;
}

void thumb_request(int32_t inner_w, int32_t inner_h) {
    wanted_w = inner_w;
    wanted_h = inner_h;
    if (tool_running) {
        wanted = true;
        return;
    }
    start_still();
    if (!tool_running) take_still(-1);  // could not start: the runner has said why
}

int thumb_poll(int32_t timeout_ms) {
    if (!tool_running) return 0;
    if (!process_poll(&tool, &tool_output, timeout_ms)) return 0;
    tool_running = false;
    if (wanted) {  // superseded: its still is of an older position
        thumb_request(wanted_w, wanted_h);
        return tool_running ? 0 : 1;
    }
    take_still(process_exit_status(&tool));
    return 1;
}

bool thumb_pending(void) { return tool_running || wanted; }

int32_t thumb_tool_pid(void) { return tool_running ? tool.pid : 0; }

void thumb_finish(void) {
    while (thumb_pending()) thumb_poll(50);
}

void thumb_cancel(void) {
    if (tool_running) process_kill(&tool);
    tool_running = false;
    wanted = false;
}
