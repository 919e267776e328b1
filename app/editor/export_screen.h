// The export as the editor starts and shows it: the commands of the two boxes handed to the export
// task (app/tasks/export.h) with the editor as last drawn kept dimmed as the backdrop, the status
// screen drawn from the task's state, and the whole export in one call for callers without a
// frame loop.
#pragma once

#include <stdint.h>

#include "app/model/byte_size.h"
#include "graphics/image.h"

// Starts the export of the steps asked for with the commands the two boxes hold. With a window, its
// frame buffer (the editor as last drawn) is kept dimmed as the status screen's backdrop. 0 when it
// began, 1 when an export is already running.
int export_screen_begin(bool step1, bool step2);

// Starts the export of both steps fitted under `cap` (app/tasks/fit.h): the choices the fit finds
// are written into their boxes and the commands into the command boxes, whose texts then run.
// `shown` is the cap as it reads ("8 MB"). 0 when it began, 1 when an export or a fit runs already.
int export_screen_begin_fit(byte_size cap, const char *shown);

// The window's frame buffer while the window is open, else null (also without a window).
image *export_screen_frame(void);

// The status screen onto the frame buffer: the backdrop, each started step's line with its
// progress (step 1: frames written / expected and a bar; step 2: seconds), then "Press Escape to
// cancel." while a tool runs, or the outcome line and how to return to the editor once it is over.
// The text box is the window width minus 80, at most 800, centred.
void export_draw_status(image *fb);

// The whole export in one call, for callers without a frame loop (and the tests): export_begin,
// then export_poll until it is over, and requests a redraw. With a window, the status screen is
// drawn and presented as it changes and once more with the outcome at the end; no event is
// handled meanwhile, so every question is answered no (an existing file is kept). Step 1
// succeeded when its tool ended with status 0 and wrote frame_*.png files into frames_path (a
// short count only when confirmed); step 2 when its tool ended with status 0 and wrote a complete
// file (export_output_complete), which then replaces the target. 0 when every requested step
// succeeded, 1 otherwise.
// (The name is the first route's: it exports whichever route's command box 2 holds.)
int save_video_gif(bool step1, bool step2);
// The same, answering every question with `yes`.
int save_video_gif_answering(bool step1, bool step2, bool yes);
