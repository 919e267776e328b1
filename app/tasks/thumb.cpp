// The preview still: ffmpeg extracts the frame at seek_time (at the clip's very end, its last
// frame), scaled to fit the preview box, into thumb_path, in the background (the command is
// app/commands/preview.h); once it has ended
// with status 0 the file is decoded into thumb_image. The old still file is removed first, so a
// failed extraction leaves the preview empty instead of showing a frame of another time.
#include "app/tasks/thumb.h"

#include <stdio.h>

#include "app/model/paths.h"
#include "app/model/state.h"
#include "app/model/tool_lines.h"
#include "app/tasks/task.h"
#include "platform/files.h"

image thumb_image;

// ---- The still as a task ----

// One still at a time: a request while one runs marks that one superseded; when it ends its result
// is dropped and the newest request starts.
static task_tool tool;
static bool request_waiting = false;  // a request waits for the running still to end
static mfstr waiting_command;         // the newest request's command
static char problem[1400];            // why the last still is missing, until taken

static void start_still(void) {
    request_waiting = false;
    problem[0] = 0;
    // A still left from an earlier extraction must not stand in for this one.
    if (fs_does_file_exist(thumb_path.data)) fs_delete_file(thumb_path.data);
    if (task_start(&tool, waiting_command.data) != 0)
        snprintf(problem, sizeof problem, "No preview: %s", tool_start_failure_line(waiting_command.data));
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
        int32_t start = 0, end = 0;
        if (problem[0]) {  // the start failure said it already
        } else if (status != 0) {
            // The tool's own last line says most (an unreadable clip, a missing codec).
            bool said = task_output_lines(&tool, 1, &start, &end) == 1;
            snprintf(problem, sizeof problem, "No preview: ffmpeg could not make the still (%.*s)",
                     said ? (int)(end - start) : 11, said ? tool.output.data + start : "exit status");
        } else {
            snprintf(problem, sizeof problem, "No preview: the still %s could not be read", thumb_path.data);
        }
    }
    update_window = true;
}

// Starts the waiting request; one that cannot start empties the preview (the runner has said why).
static void start_wanted(void) {
    start_still();
    if (!tool.running) take_still(-1);
}

const char *thumb_take_problem(void) {
    static char taken[sizeof problem];
    if (!problem[0]) return nullptr;
    snprintf(taken, sizeof taken, "%s", problem);
    problem[0] = 0;
    return taken;
}

void thumb_request(const char *command) {
    if (!waiting_command.data) waiting_command = mfstr_new(1000);
    mfstr_assign_cstr(&waiting_command, command);
    if (tool.running) {
        request_waiting = true;
        return;
    }
    start_wanted();
}

int thumb_poll(int32_t timeout_ms) {
    if (!tool.running) return 0;
    if (!task_poll(&tool, timeout_ms)) return 0;
    if (request_waiting) {  // superseded: its still is of an older position
        start_wanted();
        return tool.running ? 0 : 1;
    }
    take_still(tool.status);
    return 1;
}

bool thumb_pending(void) { return tool.running || request_waiting; }

int32_t thumb_wait_ms(void) { return thumb_pending() ? 2 : 0; }

int32_t thumb_tool_pid(void) { return tool.running ? tool.proc.pid : 0; }

void thumb_finish(void) {
    while (thumb_pending()) thumb_poll(50);
}

void thumb_cancel(void) {
    task_stop(&tool);
    request_waiting = false;
}
