// The application's native window: a table of window records, the event pump that turns native
// events into input-table updates, listener calls (platform/input.h) and window events, the
// presentation of a 32-bit frame buffer, and the system cursors. The backend lives in
// window/<backend>/ behind window/window_backend.h; callers see only these operations.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include "graphics/image.h"
#include "platform/input.h"
#include "window/window_types.h"

// Window event kinds; one numbering with the action values of platform/input.h.
enum {
    EVENT_WINDOW_MOVED = 11,
    EVENT_WINDOW_RESIZED = 12,
    EVENT_WINDOW_FOCUS = 13,
    EVENT_WINDOW_CLOSED = 14,
    EVENT_FILES_DROPPED = 16,
};

// 24 bytes whose fields depend on the kind; fields a kind does not use are 0.
//   EVENT_WINDOW_MOVED:   dx, dy (change of the client area's screen position)
//   EVENT_WINDOW_RESIZED: dw, dh (change of the client-area size)
//   EVENT_WINDOW_FOCUS:   active (1 became active, 0 lost activation)
//   EVENT_FILES_DROPPED:  x, y (drop point, client coordinates), text (the paths joined by "\n",
//                         NUL-terminated, now owned by the event function: mem_free it),
//                         text_size (bytes of text with its NUL), count (number of files)
struct window_event {
    union {
        struct {
            int32_t dx, dy;
        };
        struct {
            int32_t x, y;
        };
        uint8_t active;
    };
    union {
        struct {
            int32_t dw, dh;
        };
        char *text;
    };
    int32_t text_size;
    int32_t count;
};

static_assert(sizeof(window_event) == 24 && offsetof(window_event, dw) == 8 && offsetof(window_event, text) == 8 &&
                  offsetof(window_event, text_size) == 16 && offsetof(window_event, count) == 20,
              "window_event is the 24-byte record the event functions expect");

struct platform_window;
typedef void (*window_event_function)(platform_window *window, uint8_t kind, window_event event);

struct platform_window {
    uint32_t flags;
    int32_t inner_x, inner_y;              // screen position of the client area's top-left corner
    int32_t inner_w, inner_h;              // client-area size in pixels
    int32_t outer_x, outer_y;              // screen position of the whole window, frame included
    int32_t outer_w, outer_h;              // size of the whole window
    window_event_function event_callback;  // installed by the application after window_open
    void *native_handle;                   // null for a free record
    void *device_context;                  // the backend's drawing target
    image frame_buffer;                    // from window_init_graphics_software; freed at close
};

extern platform_window window_list[WINDOW_LIST_COUNT];

// Opens a visible window with a client area of inner_w x inner_h. title: UTF-8, null means
// "Window". Gives null (after printing why) when no window can be opened.
platform_window *window_open(int32_t inner_w, int32_t inner_h, const char *title, uint32_t flags);
// Gives the window a frame buffer of inner_w x inner_h (image_new). Never resized by the platform.
void window_init_graphics_software(platform_window *window);
// Moves the whole window's top-left corner to screen x, y (each taken as a signed 16-bit value).
void window_move_to(platform_window *window, int32_t x, int32_t y);
// The smallest client area the user can resize the window to (the desktop keeps to it); 0 x 0
// lifts the limit.
void window_set_minimum_size(platform_window *window, int32_t inner_w, int32_t inner_h);
// Starts a new input frame (input_update_before_messages), then handles every pending native
// event without blocking. Gives the input entries reset plus the events handled.
int window_handle_events();
// Waits until a native event is pending or timeout_ms have passed (0: only looks), without
// taking the event: the next window_handle_events handles it. Gives 1 when an event is pending,
// 0 after the timeout. Requests other programs make of the window (clipboard) are served meanwhile.
int window_wait_events(int32_t timeout_ms);
// Copies the image onto the client area, row 0 at the top; 0xAARRGGBB shows as RRGGBB.
void window_display_image(platform_window *window, image *img);
