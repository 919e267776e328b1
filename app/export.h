// Export: step 1 runs the frames command of the first command box (after creating the frames
// folder and erasing its old frames), step 2 the GIF command of the second box; a dimmed status
// screen is presented before each. Afterwards it checks what the steps produced and prints
// "Saved <path> (<n> bytes)" or the failing step with the tool's exit status and last output.
#pragma once

// Runs the requested steps in order and requests a redraw. 0 when every requested step produced
// its output, 1 otherwise.
int save_video_gif(bool step1, bool step2);

// Deletes every file directly in the folder (UTF-8, ending in "/") whose name begins "frame_".
void erase_frames_from_directory(const char *folder);

// Does nothing.
void save_video_webp(void);
