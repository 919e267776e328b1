// Export: step 1 runs the frames command of the first command box (after creating the frames
// folder and erasing its old frames), step 2 the GIF command of the second box; a dimmed status
// screen is presented before each. Afterwards it checks what the steps produced and prints
// "Saved <path> (<n> bytes)" or the failing step with the tool's exit status and last output.
#pragma once

// Runs the requested steps in order (step 2 also after a failed step 1) and requests a redraw.
// Step 1 succeeded when its tool ended with status 0 and at least one frame_*.png is in
// frames_path; step 2 when the file named by the last argument of box 2 was created or changed.
// 0 when every requested step succeeded, 1 otherwise.
int save_video_gif(bool step1, bool step2);

// Deletes every file directly in the folder (UTF-8, ending in "/") whose name begins "frame_".
void erase_frames_from_directory(const char *folder);

// Does nothing.
void save_video_webp(void);
