// The contract between the portable window code (window/window.cpp) and a window backend
// (window/<backend>/). A backend knows nothing of graphics: it sees a `window_native` record per
// window (its native handles and bounds) and presents raw 32-bit pixels. It turns native events
// into the calls below and the input calls of platform/input.h; the portable side keeps the window
// records, the close sequence, the drop sequence and the window events. Not for callers outside
// window/.
#pragma once
#include <stdint.h>

#include "foundation/memory.h"
#include "window/window_types.h"

// What a backend sees of one window. Record i belongs to window_list[i] of window/window.h.
struct window_native {
    int32_t inner_x, inner_y;  // screen position of the client area's top-left corner
    int32_t inner_w, inner_h;  // client-area size in pixels
    int32_t outer_x, outer_y;  // screen position of the whole window, frame included
    int32_t outer_w, outer_h;  // size of the whole window
    void *native_handle;       // null for a free record
    void *device_context;      // the backend's drawing target
};
extern window_native window_natives[WINDOW_LIST_COUNT];

// ---- Given by the backend ----

// 0: native window created; fills native_handle, device_context and the bounds. 1: failed (printed).
int window_backend_open(window_native *window, int32_t inner_w, int32_t inner_h, const char *title, uint32_t flags);
// Reads outer_* and inner_* from the native window.
void window_backend_read_bounds(window_native *window);
void window_backend_move_to(window_native *window, int32_t x, int32_t y);
// The smallest client area the native window may be resized to (0 x 0: no limit).
void window_backend_set_minimum_size(window_native *window, int32_t inner_w, int32_t inner_h);
// Copies w x h pixels (0xAARRGGBB, rows top first, `w` pixels a row) onto the client area.
void window_backend_display(window_native *window, const uint32_t *pixels, int32_t w, int32_t h);
// Releases the native window and its drawing target (close sequence, step 4).
void window_backend_destroy(window_native *window);
// Handles every pending native event; gives their number.
int window_backend_pump();
// 1 as soon as a native event is pending, 0 after timeout_ms (>= 0) without one.
int window_backend_wait(int32_t timeout_ms);

// ---- Given by the portable side, called by the backend ----

// The record of a native window, or null.
window_native *win_window_find_window_for_handle(void *native_handle);
// The record of the first window that is open, or null (for native events that name no window).
window_native *win_window_first_open();
// The native window moved or changed size: reads the bounds and sends the window event.
void win_window_moved(window_native *window);
void win_window_resized(window_native *window);
// Activation changed: sets or clears WINDOW_FLAG_ACTIVE and sends the focus event.
void win_window_focus(window_native *window, int active);
// The close sequence; does nothing for a window that is no longer open.
void win_window_close(window_native *window);
// Runs the close sequence for every open window (the system asked the program to quit).
void win_window_close_all();
// One drop of `count` files whose paths are joined by "\n" in `paths` (taken over by this call).
void win_window_files_dropped(window_native *window, int32_t x, int32_t y, mfstr *paths, int32_t count);
