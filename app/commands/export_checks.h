// Before an export starts: why it cannot run as things stand, told from what the two command
// boxes hold (the commands that will run) and the choices, as one line for the screen; and the
// file a command writes. Text and file look-ups only; running the export is app/tasks/export.h.
#pragma once

#include <stdint.h>

#include "foundation/memory.h"

// Why the export with these steps cannot start as things stand, as one line for the screen
// ("Drop a video first", "Type a file name", ...), or null when it can. The commands are what
// the two boxes hold and will run: step 1 needs a video, and while box 1 is the editor's own
// command, an End after Start and not too many frames; step 2 needs box 2's program to be there
// and its output (its last word) to go to a folder that exists and can be written to, and while
// box 2 is the editor's own command, a file name, an output folder, and on the ImageMagick route
// no more memory than three quarters of machine_memory_kb (magick_route_need_kb). Step 2 alone
// needs no video: it makes its output of the frames that are there.
const char *export_refusal(bool step1, bool step2, const char *command1, const char *command2);
// The file a command writes: its last word, a "%%" in it read as "%". 0 when found, 1 when the
// command has no word after its program.
int command_output_path(const char *command, mfstr *out);
