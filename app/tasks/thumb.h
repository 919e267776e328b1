// The preview still, as a task: thumb_request starts ffmpeg in the background to extract the frame
// at seek_time, scaled to fit the preview box, into thumb_path; thumb_poll sees it end and decodes
// the file into thumb_image. One still runs at a time, and a newer request supersedes an older
// one (the older one's result is dropped), so a burst of seeks runs the tool at most once at a time
// and ends on the still of the last position. Until then thumb_image keeps the previous still.
// The command is app/commands/preview.h; the still's place in the preview box and the crop
// over it are app/editor/preview.h; the frame loop requests and polls (app/frame.h).
#pragma once

#include <stdint.h>

#include "graphics/image.h"

// The decoded still in the frame buffer's pixel order; empty before the first extraction and
// after a failed one.
extern image thumb_image;

// Asks for a still with its command (build_thumb_command of app/commands/preview.h). Starts it at
// once when none runs; otherwise the running one is superseded and the newest request starts
// when it has ended.
void thumb_request(const char *command);
// Sees whether the running still has ended (waiting at most timeout_ms): then decodes it into
// thumb_image (status 0 and the file there), or empties the preview and prints "FAILED TO LOAD
// IMAGE DANGAR", and sets update_window; a superseded one is dropped and the newest request
// started. 1 when thumb_image was replaced, else 0.
int thumb_poll(int32_t timeout_ms);
// Why the last still is missing, as one line for the screen ("No preview: ffmpeg.exe was not found
// beside vodirudez.exe or on PATH", the tool's own last line, or a still that could not be read),
// once: the next call gives null until another still fails.
const char *thumb_take_problem(void);
// A still has been asked for and is not yet shown: the preview shows the previous one, marked.
bool thumb_pending(void);
// How soon the frame loop should look again: 2 ms while a still is pending (it is shown the moment
// it is there), else 0 (nothing to wait for).
int32_t thumb_wait_ms(void);
// The running still tool's process id, 0 when none runs.
int32_t thumb_tool_pid(void);
// Polls until no still is pending (for callers without a frame loop).
void thumb_finish(void);
// Stops a running still and forgets a waiting request; thumb_image stays as it is.
void thumb_cancel(void);
