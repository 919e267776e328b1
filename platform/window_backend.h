// The contract between the portable window code (platform/window.cpp) and a window backend
// (platform/<backend>/window_*.cpp). The backend turns native events into these calls and the
// input calls of platform/input.h; the portable side keeps the records, the close sequence, the
// drop sequence and the window events. Not for callers outside platform/.
#pragma once
#include <stdint.h>

#include "foundation/memory.h"
#include "platform/window.h"

// ---- Given by the backend ----

// 0: native window created; fills native_handle, device_context and the bounds. 1: failed (printed).
int window_backend_open(platform_window *window, int32_t inner_w, int32_t inner_h, const char *title, uint32_t flags);
// Reads outer_* and inner_* from the native window.
void window_backend_read_bounds(platform_window *window);
void window_backend_move_to(platform_window *window, int32_t x, int32_t y);
void window_backend_display(platform_window *window, image *img);
// Releases the native window and its drawing target (close sequence, step 4).
void window_backend_destroy(platform_window *window);
// Handles every pending native event; gives their number.
int window_backend_pump();
// 1 as soon as a native event is pending, 0 after timeout_ms (>= 0) without one.
int window_backend_wait(int32_t timeout_ms);

// ---- Given by the portable side, called by the backend ----

// The record of a native window, or null.
platform_window *win_window_find_window_for_handle(void *native_handle);
// The record of the first window that is open, or null (for native events that name no window).
platform_window *win_window_first_open();
// The native window moved or changed size: reads the bounds and sends the window event.
void win_window_moved(platform_window *window);
void win_window_resized(platform_window *window);
// Activation changed: sets or clears WINDOW_FLAG_ACTIVE and sends the focus event.
void win_window_focus(platform_window *window, int active);
// The close sequence; does nothing for a window that is no longer open.
void win_window_close(platform_window *window);
// One drop of `count` files whose paths are joined by "\n" in `paths` (taken over by this call).
void win_window_files_dropped(platform_window *window, int32_t x, int32_t y, mfstr *paths, int32_t count);
