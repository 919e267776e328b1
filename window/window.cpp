// The portable half of the window: the window table, argument checks, the close and drop
// sequences and the window events. Native work is the backend's (window/window_backend.h); each
// window record has a native record beside it, whose bounds are copied into the window record
// whenever the backend has read them.
#include <stdio.h>
#include <string.h>

#include "window/window.h"
#include "window/window_backend.h"

// Keeps up to WINDOW_LIST_COUNT windows in two parallel static arrays, where the same index means
// the same window on both sides. Application calls come in with a window record, are checked, and
// go on to the backend with the native record. Native changes come back the other way: the backend
// calls a win_window_ function, which updates the window record before the callback hears of it. A
// non-null native_handle marks a record as taken, and zeroing both records frees it.
platform_window window_list[WINDOW_LIST_COUNT];
window_native window_natives[WINDOW_LIST_COUNT];

// The index comes from pointer subtraction, so the argument must point into the table:
// &window_list[3] gives &window_natives[3].
static window_native *native_of(platform_window *window) { return &window_natives[window - window_list]; }
static platform_window *record_of(window_native *native) { return &window_list[native - window_natives]; }

// The native record's bounds and handles into the window record.
static void copy_bounds(platform_window *window) {
    const window_native *n = native_of(window);
    window->inner_x = n->inner_x;
    window->inner_y = n->inner_y;
    window->inner_w = n->inner_w;
    window->inner_h = n->inner_h;
    window->outer_x = n->outer_x;
    window->outer_y = n->outer_y;
    window->outer_w = n->outer_w;
    window->outer_h = n->outer_h;
    window->native_handle = n->native_handle;
    window->device_context = n->device_context;
}

static void read_bounds(platform_window *window) {
    window_backend_read_bounds(native_of(window));
    copy_bounds(window);
}
void *win_cursors[CURSOR_TABLE_COUNT];

// The result points into the static table, so the caller never frees it. Once the window is
// closed, a later open can hand out the same address again.
platform_window *window_open(int32_t inner_w, int32_t inner_h, const char *title, uint32_t flags) {
    platform_window *slot = nullptr;
    for (int i = 0; i < WINDOW_LIST_COUNT; i++) {
        if (!window_list[i].native_handle) {
            slot = &window_list[i];
            break;
        }
    }
    if (!slot || inner_w <= 0 || inner_h <= 0 || inner_w > 32767 || inner_h > 32767) {
        printf("Window open fail\n");
        return nullptr;
    }
    // Zeroing also clears event_callback, so no window event is delivered until the application
    // installs one.
    memset(slot, 0, sizeof *slot);
    window_native *native = native_of(slot);
    memset(native, 0, sizeof *native);
    if (window_backend_open(native, inner_w, inner_h, title ? title : "Window", flags) != 0) {
        // A failed open may leave fields partly filled; clearing both records keeps the slot free.
        memset(native, 0, sizeof *native);
        memset(slot, 0, sizeof *slot);
        return nullptr;
    }
    // Only the low 16 bits of the caller's flags are kept, while the backend received them
    // unmasked.
    slot->flags = (flags & 0xFFFFu) | WINDOW_FLAG_OPEN | WINDOW_FLAG_ACTIVE;
    // This also copies native_handle into the window record, which is what marks the slot as
    // taken.
    read_bounds(slot);
    return slot;
}

void window_init_graphics_software(platform_window *window) {
    if (!window || !window->native_handle) return;
    // Frees the earlier buffer first, so a repeated call replaces it, sized to the client area as
    // last read.
    image_free(&window->frame_buffer);
    image_new(&window->frame_buffer, window->inner_w, window->inner_h);
}

void window_move_to(platform_window *window, int32_t x, int32_t y) {
    if (!window || !window->native_handle) return;
    // The casts wrap values outside the 16-bit range: 65535 becomes -1.
    window_backend_move_to(native_of(window), (int16_t)x, (int16_t)y);
}

void window_set_minimum_size(platform_window *window, int32_t inner_w, int32_t inner_h) {
    if (!window || !window->native_handle) return;
    // Each axis is clamped on its own: -5 x 200 is passed on as 0 x 200.
    window_backend_set_minimum_size(native_of(window), inner_w > 0 ? inner_w : 0, inner_h > 0 ? inner_h : 0);
}

int window_handle_events() {
    // A separate statement fixes the order, which the operands of + would not: the entries are
    // reset before the pump records new input.
    int count = input_update_before_messages();
    return count + window_backend_pump();
}

// A negative timeout only looks and returns; it does not mean waiting forever.
int window_wait_events(int32_t timeout_ms) { return window_backend_wait(timeout_ms < 0 ? 0 : timeout_ms); }

void window_display_image(platform_window *window, image *img) {
    if (!window || !window->native_handle || !img || !img->pixels || img->w <= 0 || img->h <= 0) return;
    window_backend_display(native_of(window), img->pixels, img->w, img->h);
}

window_native *win_window_find_window_for_handle(void *native_handle) {
    if (!native_handle) return nullptr;
    for (int i = 0; i < WINDOW_LIST_COUNT; i++) {
        if (window_natives[i].native_handle == native_handle) return &window_natives[i];
    }
    return nullptr;
}

// First means lowest table index, not the window opened earliest.
window_native *win_window_first_open() {
    for (int i = 0; i < WINDOW_LIST_COUNT; i++) {
        if (window_list[i].native_handle && (window_list[i].flags & WINDOW_FLAG_OPEN)) return &window_natives[i];
    }
    return nullptr;
}

void win_window_close_all() {
    for (int i = 0; i < WINDOW_LIST_COUNT; i++) {
        if (window_list[i].native_handle && (window_list[i].flags & WINDOW_FLAG_OPEN))
            win_window_close(&window_natives[i]);
    }
}

static void win_window_send(platform_window *window, uint8_t kind, const window_event &event) {
    if (window->event_callback) window->event_callback(window, kind, event);
}

void win_window_moved(window_native *native) {
    platform_window *window = record_of(native);
    // Saved before read_bounds overwrites them. If inner_x goes from 100 to 130, dx is 30.
    int32_t old_x = window->inner_x, old_y = window->inner_y;
    read_bounds(window);
    window_event e;
    memset(&e, 0, sizeof e);
    e.dx = window->inner_x - old_x;
    e.dy = window->inner_y - old_y;
    win_window_send(window, EVENT_WINDOW_MOVED, e);
}

void win_window_resized(window_native *native) {
    platform_window *window = record_of(native);
    int32_t old_w = window->inner_w, old_h = window->inner_h;
    read_bounds(window);
    window_event e;
    memset(&e, 0, sizeof e);
    e.dw = window->inner_w - old_w;
    e.dh = window->inner_h - old_h;
    win_window_send(window, EVENT_WINDOW_RESIZED, e);
}

void win_window_focus(window_native *native, int active) {
    platform_window *window = record_of(native);
    // The flag changes before the event is sent, so the callback already sees the new state.
    if (active) window->flags |= WINDOW_FLAG_ACTIVE;
    else window->flags &= ~(uint32_t)WINDOW_FLAG_ACTIVE;
    window_event e;
    memset(&e, 0, sizeof e);
    e.active = active ? 1 : 0;
    win_window_send(window, EVENT_WINDOW_FOCUS, e);
}

void win_window_close(window_native *native) {
    if (!native) return;
    platform_window *window = record_of(native);
    if (!(window->flags & WINDOW_FLAG_OPEN)) return;
    printf("Window closed...\n");
    // Cleared before the callback runs, so a nested close of this window returns at the check
    // above instead of destroying it twice.
    window->flags &= ~(uint32_t)WINDOW_FLAG_OPEN;
    window_event e;
    memset(&e, 0, sizeof e);
    // Sent while the handles and frame buffer still exist, so the callback can use them. The slot
    // also still counts as taken, so a window opened from the callback gets another one.
    win_window_send(window, EVENT_WINDOW_CLOSED, e);
    image_free(&window->frame_buffer);
    window_backend_destroy(native);
    // Wiped last: image_free and the backend need the pointers held in these records.
    memset(native, 0, sizeof *native);
    memset(window, 0, sizeof *window);
    printf("...window closed\n");
    fflush(stdout);
}

void win_window_files_dropped(window_native *native, int32_t x, int32_t y, mfstr *paths, int32_t count) {
    platform_window *window = record_of(native);
    printf("(%li) files dropped at (x%li, y%li)\n", (long)count, (long)x, (long)y);
    printf("%s\n", paths->data ? paths->data : "");
    fflush(stdout);
    // With no callback or no text nobody would take over the paths, so the other branch frees
    // them.
    if (window->event_callback && paths->data) {
        window_event e;
        memset(&e, 0, sizeof e);
        e.x = x;
        e.y = y;
        e.text = paths->data;
        // Counts the closing NUL: "a" and "bc" joined are 4 characters, giving 5.
        e.text_size = paths->length + 1;
        e.count = count;
        // The text now belongs to the event function.
        paths->data = nullptr;
        // Leaves the caller's string empty before the callback can free the text, so the two never
        // share ownership.
        paths->length = paths->capacity = 0;
        window->event_callback(window, EVENT_FILES_DROPPED, e);
    } else {
        mfstr_free(paths);
    }
}
