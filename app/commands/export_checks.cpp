// The checks made before an export starts, and where a command's output goes.
#include "app/commands/export_checks.h"

#include <stdio.h>
#include <string.h>

#include "app/commands/commands.h"
#include "app/commands/routes.h"
#include "app/model/state.h"
#include "app/model/time_text.h"
#include "foundation/cmdline.h"
#include "platform/files.h"
#include "platform/process.h"

int command_output_path(const char *command, mfstr *out) {
    mfstr_clear(out);
    mfarr args = cmdline_split_new(command ? command : "", -1);
    int found = 1;
    if (args.data && args.count >= 2) {
        // The ImageMagick command writes a "%" of the file name as "%%" (it reads one "%" as a
        // frame-number pattern); the file on disk has the single "%".
        mfstr *last = (mfstr *)args.data + (args.count - 1);
        for (int32_t i = 0; i < last->length; i++) {
            mfstr_add_to_end(out, 1, last->data + i);
            if (last->data[i] == '%' && i + 1 < last->length && last->data[i + 1] == '%') i++;
        }
        found = out->length > 0 ? 0 : 1;
    }
    if (!out->data) mfstr_add_to_end(out, 0, "");
    cmdline_args_free(&args);
    return found;
}

// The program a command line starts (its first word) is there: a path to a file, or a bare name
// found on the search path.
static bool command_program_found(const char *command, mfstr *program) {
    mfstr_clear(program);
    mfarr args = cmdline_split_new(command ? command : "", -1);
    bool found = false;
    if (args.data && args.count >= 1) {
        mfstr *first = (mfstr *)args.data;
        mfstr_add_to_end(program, first->length, first->data);
        found = first->length > 0 && (fs_does_file_exist(first->data) || process_program_on_search_path(first->data));
    }
    if (!program->data) mfstr_add_to_end(program, 0, "");
    cmdline_args_free(&args);
    return found;
}

// Why output_name cannot be a file name on this system (a character it forbids, a device name),
// written into `line`; false when it can.
static bool name_refusal(char *line, size_t size) {
    int32_t forbidden = fs_name_forbidden_character(output_name.data, output_name.length);
    if (forbidden == '/' || forbidden == '\\')
        snprintf(line, size, "A file name cannot hold \"%c\": type the folder into the output folder box",
                 (char)forbidden);
    else if (forbidden > 0 && forbidden < 32)
        snprintf(line, size, "A file name cannot hold control characters (tabs, line breaks)");
    else if (forbidden)
        snprintf(line, size, "A file name cannot hold \"%c\" on this system: choose another name", (char)forbidden);
    else if (fs_name_is_reserved(output_name.data, output_name.length))
        snprintf(line, size, "\"%.20s\" is the name of a device on this system: choose another file name",
                 output_name.data);
    else return false;
    return true;
}

static bool same_text(const mfstr *built, const char *text) { return text && strcmp(built->data, text) == 0; }

// A size in kilobytes as decimal gigabytes: "2.5 GB", "31 GB".
static void gigabytes(char *text, size_t size, int64_t kb) {
    double gb = (double)kb * 1024.0 / 1e9;
    snprintf(text, size, gb < 9.95 ? "%.1f GB" : "%.0f GB", gb);
}

const char *export_refusal(bool step1, bool step2, const char *command1, const char *command2) {
    static char line[700];
    mfstr built = mfstr_new(1000);
    mfstr scratch = mfstr_new(300);
    const char *refusal = nullptr;
    if (step1) {
        build_frames_command(&built);
        bool as_built = same_text(&built, command1);
        if (!video.path.data || video.path.length == 0 || video.duration <= 0) refusal = "Drop a video first";
        else if (as_built && end_time <= start_time) {
            mfstr_assign_cstr(&scratch, "End (");
            time_text_append(&scratch, end_time);
            mfstr_add_to_end_cstr(&scratch, end_time < start_time ? ") lies before Start (" : ") is Start (");
            time_text_append(&scratch, start_time);
            mfstr_add_to_end_cstr(&scratch,
                                  end_time < start_time ? "): set End after Start" : "): the stretch is empty");
            snprintf(line, sizeof line, "%s", scratch.data);
            refusal = line;
        } else if (as_built && frames_expected_for_stretch() > FRAMES_AT_MOST) {
            snprintf(line, sizeof line,
                     "The stretch needs %lld frames at this FPS, more than the %d a GIF can be made of here: "
                     "shorten it or lower the FPS",
                     (long long)frames_expected_for_stretch(), (int)FRAMES_AT_MOST);
            refusal = line;
        }
    }
    if (!refusal && step2) {
        // What box 2 will run is what counts: its own output and program. The name and folder
        // boxes are checked as well while box 2 is what they make.
        build_route_command(output_route, &built);
        bool as_built = same_text(&built, command2);
        if (as_built && (!output_name.data || output_name.length == 0)) refusal = "Type a file name";
        else if (as_built && name_refusal(line, sizeof line)) refusal = line;
        else if (as_built && (!output_path.data || output_path.length == 0)) refusal = "Choose an output folder";
        else if (!command_program_found(command2, &scratch)) {
            const char *missing = as_built ? route_missing_tool_line(output_route) : nullptr;
            if (missing) snprintf(line, sizeof line, "%s", missing);
            else snprintf(line, sizeof line, "%s was not found: box 2 cannot run", scratch.data);
            refusal = line;
        } else if (as_built && route_missing_tool_line(output_route)) {
            // The program is there but cannot start (a DLL it needs is missing).
            snprintf(line, sizeof line, "%s", route_missing_tool_line(output_route));
            refusal = line;
        } else if (command_output_path(command2, &scratch) != 0) {
            refusal = "Box 2 names no output file: its last word is the file it writes";
        } else {
            // The folder the output goes to: up to the last "/" ("./" for a bare name).
            int32_t n = scratch.length;
            while (n > 0 && scratch.data[n - 1] != '/') n--;
            if (n == 0) mfstr_assign_cstr(&scratch, "./");
            else {
                scratch.length = n;
                scratch.data[n] = 0;
            }
            if (!folder_exists(scratch.data)) {
                snprintf(line, sizeof line, "The output folder %s does not exist", scratch.data);
                refusal = line;
            } else if (!fs_can_create_in(scratch.data)) {
                snprintf(line, sizeof line, "The output folder %s cannot be written to (%s): choose another one",
                         scratch.data, fs_last_error());
                refusal = line;
            }
        }
        // ImageMagick holds every frame at once: past three quarters of the memory the machine would
        // swap, or the tool fail after all of step 1's work. The other GIF routes stream the frames.
        int64_t need = magick_route_need_kb();
        if (!refusal && as_built && output_route == ROUTE_GIF_MAGICK && machine_memory_kb > 0 &&
            need > machine_memory_kb / 4 * 3) {
            char needed[32], memory[32];
            gigabytes(needed, sizeof needed, need);
            gigabytes(memory, sizeof memory, machine_memory_kb);
            snprintf(line, sizeof line,
                     "ImageMagick would need about %s of memory for this stretch, more than three quarters of this "
                     "machine's %s: choose the route \"GIF, ffmpeg\" (it streams the frames), or shorten the "
                     "stretch or its size",
                     needed, memory);
            refusal = line;
        }
    }
    mfstr_free(&built);
    mfstr_free(&scratch);
    return refusal;
}
