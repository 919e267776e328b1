// The SDL video subsystem, started on first use by whichever platform service needs it first
// (clipboard, monitors, cursors, the window). Private to platform/sdl2 and window/sdl2.
#pragma once

// 0 when SDL video runs (starting it if needed), 1 when it cannot start (no display).
int sdl_video_init();
// Why the last start failed, as one line: "No display available (...)".
const char *sdl_video_failure();
