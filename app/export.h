// Export: step 1 runs the frames command of the first command box (after creating the frames
// folder and erasing its old frames), step 2 the GIF command of the second box; a dimmed status
// screen is shown while they run: the window keeps answering, step 1 shows its frames written
// against those expected with a bar, step 2 its elapsed seconds, and Escape or closing the window
// stops the running tool and runs no further step. Afterwards it checks what the steps produced,
// prints "Saved <path> (<n> bytes)" or the failing step with the tool's exit status and last
// output, and, when there is a window, keeps the screen with the outcome in one line until the
// next click or key.
#pragma once

#include <stdint.h>

// True while save_video_gif runs its steps: the editor's input listeners ignore input then (the
// export handles the window's events itself).
extern bool export_in_progress;

// True from the end of an export with a window until the next click or key: the frame loop
// then draws the export's screen with its outcome (export_outcome_frame) instead of the editor,
// and the editor's listeners pass the first press to export_dismiss_outcome and nothing else.
extern bool export_outcome_showing;
// Asks to close the outcome screen; it closes at the next frame, so that the rest of the events
// of the same pass (the character of a pressed key) still reach nothing.
void export_dismiss_outcome(void);
// For the frame: draws the outcome screen and gives true while it shows; otherwise (also right
// after it closed, which requests a layout) false, and the caller draws the editor.
bool export_outcome_frame(void);

// What the last export ended with; kept until the next export.
struct export_summary {
    int32_t frames_written;   // frame files in the frames folder after step 1; 0 when it did not run
    int32_t frames_expected;  // the stretch's length x the output rate (the video's rate when that
                              // is 0); 0 when unknown or when step 1 did not run
    double step2_seconds;     // how long step 2 ran; -1 when it did not run
    const char *outcome;      // the outcome line shown: "Saved <path> (<size>)", "Cancelled", or the
                              // failing step and the tool's last output line
};
export_summary export_last_summary(void);

// Runs the requested steps in order (step 2 also after a failed step 1, never after a cancel) and requests a redraw.
// Step 1 succeeded when its tool ended with status 0 and at least one frame_*.png is in
// frames_path; step 2 when the file named by the last argument of box 2 was created or changed.
// 0 when every requested step succeeded, 1 otherwise.
int save_video_gif(bool step1, bool step2);

// Deletes every file directly in the folder (UTF-8, ending in "/") whose name begins "frame_".
void erase_frames_from_directory(const char *folder);

// Does nothing.
void save_video_webp(void);
