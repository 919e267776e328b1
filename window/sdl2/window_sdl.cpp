// The SDL window backend: native windows, the event pump and presentation. Each SDL event becomes
// the calls a native window message would make: the input table first, then the listeners; window
// changes go through the portable window code (window/window_backend.h).
#include <SDL.h>
#include <stdio.h>
#include <string.h>

#include "foundation/strings.h"
#include "platform/input.h"
#include "platform/sdl2/sdl_video.h"
#include "platform/system.h"
#include "window/sdl2/window_sdl.h"
#include "window/window_backend.h"

#define WIN_ERROR(message) printf("* ERROR:%s:%i * %s\n", "win_window_event_handler", __LINE__, message)

// Raw motion totals since start-up.
static float raw_mouse_x, raw_mouse_y;
// Minimised windows report a client area of 0 x 0, as a minimised window has none to show.
static bool window_minimized[WINDOW_LIST_COUNT];
// SDL windows closed recently: their late events are dropped without a report.
static uint32_t closed_ids[8];
static int closed_next;
// The files of the drop in progress.
static mfstr drop_paths;
static int32_t drop_count;
// Modifier state of the latest key press: the typed text that follows it belongs to it.
static uint16_t last_key_mod;

static SDL_Window *sdl_window(window_native *window) { return (SDL_Window *)window->native_handle; }

static int window_index(window_native *window) { return (int)(window - window_natives); }

static window_native *window_for_id(uint32_t id) {
    SDL_Window *w = SDL_GetWindowFromID(id);
    return w ? win_window_find_window_for_handle(w) : nullptr;
}

static bool recently_closed(uint32_t id) {
    for (uint32_t c : closed_ids)
        if (c != 0 && c == id) return true;
    return false;
}

int window_backend_open(window_native *window, int32_t inner_w, int32_t inner_h, const char *title, uint32_t flags) {
    if (sdl_video_init() != 0) {
        printf("%s\n", sdl_video_failure());
        printf("Register class fail\n");
        return 1;
    }
    uint32_t sdl_flags = SDL_WINDOW_SHOWN;
    int x = SDL_WINDOWPOS_UNDEFINED, y = SDL_WINDOWPOS_UNDEFINED;
    int w = inner_w, h = inner_h;
    if (flags & WINDOW_FLAG_FULLSCREEN) {
        sdl_flags |= SDL_WINDOW_BORDERLESS;
        x = y = 0;
        if (monitors && monitors[0].flags) {
            w = monitors[0].w;
            h = monitors[0].h;
        } else {
            SDL_Rect r;
            if (SDL_GetDisplayBounds(0, &r) == 0) {
                w = r.w;
                h = r.h;
            }
        }
    } else if (flags & WINDOW_FLAG_NO_FRAME) {
        sdl_flags |= SDL_WINDOW_BORDERLESS;
    } else if (!(flags & WINDOW_FLAG_FIXED_SIZE)) {
        sdl_flags |= SDL_WINDOW_RESIZABLE;
    }
    if (flags & WINDOW_FLAG_TOPMOST) sdl_flags |= SDL_WINDOW_ALWAYS_ON_TOP;
    // WINDOW_FLAG_APP_WINDOW: every top-level window is on the task bar here already.
    SDL_Window *win = SDL_CreateWindow(title, x, y, w, h, sdl_flags);
    if (!win) {
        printf("Window open fail\n");
        return 1;
    }
    if (win_cursors[CURSOR_ARROW]) SDL_SetCursor((SDL_Cursor *)win_cursors[CURSOR_ARROW]);
    SDL_StartTextInput();
    window->native_handle = win;
    window->device_context = SDL_GetWindowSurface(win);
    window_minimized[window_index(window)] = false;
    return 0;
}

void window_backend_read_bounds(window_native *window) {
    SDL_Window *win = sdl_window(window);
    int x = 0, y = 0, w = 0, h = 0;
    SDL_GetWindowPosition(win, &x, &y);
    SDL_GetWindowSize(win, &w, &h);
    if (window_minimized[window_index(window)]) w = h = 0;
    int top = 0, left = 0, bottom = 0, right = 0;
    if (SDL_GetWindowBordersSize(win, &top, &left, &bottom, &right) != 0) top = left = bottom = right = 0;
    window->inner_x = x;
    window->inner_y = y;
    window->inner_w = w;
    window->inner_h = h;
    window->outer_x = x - left;
    window->outer_y = y - top;
    window->outer_w = w + left + right;
    window->outer_h = h + top + bottom;
}

void window_backend_move_to(window_native *window, int32_t x, int32_t y) {
    // SDL places the client area; the frame's top-left corner goes to x, y.
    int top = 0, left = 0, bottom = 0, right = 0;
    if (SDL_GetWindowBordersSize(sdl_window(window), &top, &left, &bottom, &right) != 0) top = left = 0;
    SDL_SetWindowPosition(sdl_window(window), x + left, y + top);
    // SDL reports no move that it was asked for, so the window event is sent here, as a native
    // move request would send it at once.
    win_window_moved(window);
}

void window_backend_set_minimum_size(window_native *window, int32_t inner_w, int32_t inner_h) {
    SDL_SetWindowMinimumSize(sdl_window(window), inner_w, inner_h);
}

void window_backend_display(window_native *window, const uint32_t *pixels, int32_t pixels_w, int32_t pixels_h) {
    SDL_Window *win = sdl_window(window);
    SDL_Surface *surface = SDL_GetWindowSurface(win);
    window->device_context = surface;
    if (!surface) return;
    int w = pixels_w < window->inner_w ? pixels_w : window->inner_w;
    int h = pixels_h < window->inner_h ? pixels_h : window->inner_h;
    if (w > surface->w) w = surface->w;
    if (h > surface->h) h = surface->h;
    if (w <= 0 || h <= 0) return;
    if (SDL_MUSTLOCK(surface)) SDL_LockSurface(surface);
    // The source is read as XRGB, so alpha never reaches the screen.
    SDL_ConvertPixels(w, h, SDL_PIXELFORMAT_RGB888, pixels, pixels_w * 4, surface->format->format, surface->pixels,
                      surface->pitch);
    if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
    SDL_Rect rect = {0, 0, w, h};
    SDL_UpdateWindowSurfaceRects(win, &rect, 1);
}

void window_backend_destroy(window_native *window) {
    SDL_Window *win = sdl_window(window);
    if (!win) return;
    closed_ids[closed_next] = SDL_GetWindowID(win);
    closed_next = (closed_next + 1) % 8;
    window_minimized[window_index(window)] = false;
    SDL_DestroyWindow(win);
}

// ---- Input ----

static void key_down(const SDL_KeyboardEvent &k) {
    uint16_t vk = sdl_key_to_virtual_key(k.keysym.scancode, k.keysym.sym);
    if (vk == 0) return;
    uint16_t mod = k.keysym.mod;
    last_key_mod = mod;
    int ctrl = (mod & KMOD_CTRL) != 0;
    int alt = (mod & KMOD_ALT) != 0;
    uint8_t action = k.repeat ? EVENT_REPEATED : EVENT_PRESSED;
    // Left Alt, F10 and keys pressed with left Alt (without Ctrl) are system keys: only Alt itself
    // reaches the input state. Right Alt is also AltGr on many layouts, so it counts as a plain key.
    bool system =
        !ctrl && (k.keysym.scancode == SDL_SCANCODE_LALT || k.keysym.scancode == SDL_SCANCODE_F10 || (mod & KMOD_LALT));
    if (system) {
        printf("SYS DN %i\n", vk);
        if (vk == VK_MENU) {
            input_button_pressed(vk, 1.0f);
            input_keyboard_event(vk, action);
        }
        return;
    }
    input_button_pressed(vk, 1.0f);
    input_keyboard_event(vk, action);
    uint32_t c = sdl_key_character(vk, ctrl, alt);
    if (c) input_text_input_event(c);
}

static void key_up(const SDL_KeyboardEvent &k) {
    uint16_t vk = sdl_key_to_virtual_key(k.keysym.scancode, k.keysym.sym);
    if (vk == 0) return;
    uint16_t mod = k.keysym.mod;
    bool system = !(mod & KMOD_CTRL) && (k.keysym.scancode == SDL_SCANCODE_LALT ||
                                         k.keysym.scancode == SDL_SCANCODE_F10 || (mod & KMOD_LALT));
    if (system) {
        printf("SYS UP %i\n", vk);
        // A key that went down before Alt still comes up, so it cannot stay held in the table.
        bool down = input_list && input_list[vk].value != 0;
        if (vk != VK_CONTROL && vk != VK_MENU && !down) return;
    }
    input_button_lifted(vk);
    input_keyboard_event(vk, EVENT_LIFTED);
}

static void text_typed(const char *text) {
    // With left Alt the keys are system keys, and Ctrl with a key types no text of its own
    // (Ctrl with a letter was delivered by the key press).
    int ctrl = (last_key_mod & KMOD_CTRL) != 0;
    int alt = (last_key_mod & KMOD_ALT) != 0;
    if ((last_key_mod & KMOD_LALT) && !ctrl) return;
    if (ctrl && !alt) return;
    const char *p = text;
    while (*p) {
        utf8_char c = utf8_read_character(p);
        if (c.length == 0) break;
        p += c.length;
        if (c.codepoint < 32 || c.codepoint == 127) continue;
        input_text_input_event(c.codepoint);
    }
}

static void pointer_moved(float x, float y) {
    input_moved(INPUT_MOUSE_POSITION, x, y);
    input_mouse_event(INPUT_MOUSE_POSITION, EVENT_MOVED);
}

static uint16_t button_code(uint8_t button) {
    switch (button) {
        case SDL_BUTTON_LEFT: return INPUT_MOUSE_LEFT;
        case SDL_BUTTON_MIDDLE: return INPUT_MOUSE_MIDDLE;
        case SDL_BUTTON_RIGHT: return INPUT_MOUSE_RIGHT;
        default: return 0;
    }
}

static void mouse_button(const SDL_MouseButtonEvent &b) {
    uint16_t code = button_code(b.button);
    if (!code) return;
    // The button must find the pointer where it happened.
    if (input_list) {
        input_point p = input_list[INPUT_MOUSE_POSITION].pos;
        if (p.x != (float)b.x || p.y != (float)b.y) pointer_moved((float)b.x, (float)b.y);
    }
    if (b.state == SDL_PRESSED) {
        input_button_pressed(code, 1.0f);
        input_mouse_event(code, EVENT_PRESSED);
    } else {
        input_button_lifted(code);
        input_mouse_event(code, EVENT_LIFTED);
    }
}

// ---- Window changes ----

static void window_changed(const SDL_WindowEvent &e) {
    window_native *window = window_for_id(e.windowID);
    const char *missing = nullptr;
    switch (e.event) {
        case SDL_WINDOWEVENT_MOVED: missing = "Window not found at WM_MOVE."; break;
        case SDL_WINDOWEVENT_SIZE_CHANGED:
        case SDL_WINDOWEVENT_MINIMIZED:
        case SDL_WINDOWEVENT_MAXIMIZED:
        case SDL_WINDOWEVENT_RESTORED: missing = "Window not found at WM_SIZE."; break;
        case SDL_WINDOWEVENT_FOCUS_GAINED:
        case SDL_WINDOWEVENT_FOCUS_LOST: missing = "Window not found at WM_ACTIVATEAPP (focus change)."; break;
        case SDL_WINDOWEVENT_CLOSE: missing = "Window not found for this event."; break;
        case SDL_WINDOWEVENT_EXPOSED:
            // Show the last frame again; the next frame may be a while away in the background.
            if (window && window->device_context) SDL_UpdateWindowSurface(sdl_window(window));
            return;
        default: return;
    }
    if (!window) {
        if (!recently_closed(e.windowID)) WIN_ERROR(missing);
        return;
    }
    int i = window_index(window);
    switch (e.event) {
        case SDL_WINDOWEVENT_MOVED: win_window_moved(window); break;
        case SDL_WINDOWEVENT_SIZE_CHANGED:
            if (!window_minimized[i]) win_window_resized(window);
            break;
        case SDL_WINDOWEVENT_MINIMIZED:
            if (!window_minimized[i]) {
                window_minimized[i] = true;
                win_window_resized(window);
            }
            break;
        case SDL_WINDOWEVENT_MAXIMIZED:
        case SDL_WINDOWEVENT_RESTORED: {
            // One size event per change of size: the new size may come with this event or with its
            // own size event, and a restore from the task bar brings the client area back.
            bool was_minimized = window_minimized[i];
            window_minimized[i] = false;
            int w = 0, h = 0;
            SDL_GetWindowSize(sdl_window(window), &w, &h);
            if (was_minimized || w != window->inner_w || h != window->inner_h) win_window_resized(window);
            break;
        }
        case SDL_WINDOWEVENT_FOCUS_GAINED: win_window_focus(window, 1); break;
        case SDL_WINDOWEVENT_FOCUS_LOST: win_window_focus(window, 0); break;
        case SDL_WINDOWEVENT_CLOSE: win_window_close(window); break;
    }
}

static void drop_begin() {
    mfstr_free(&drop_paths);
    drop_paths = mfstr_new(100);
    drop_count = 0;
}

static void drop_file(const char *path) {
    if (!drop_paths.data) drop_begin();
    if (drop_count > 0) mfstr_add_to_end(&drop_paths, 1, "\n");
    mfstr_add_to_end_cstr(&drop_paths, path);
    drop_count++;
}

static void drop_complete(uint32_t window_id) {
    if (!drop_paths.data || drop_count == 0) {
        mfstr_free(&drop_paths);
        drop_count = 0;
        return;
    }
    window_native *window = window_for_id(window_id);
    if (!window) window = win_window_first_open();
    if (!window) {
        WIN_ERROR("Window not found for this event.");
        mfstr_free(&drop_paths);
        drop_count = 0;
        return;
    }
    // The drop point: where the pointer is now, in client coordinates.
    int gx = 0, gy = 0;
    SDL_GetGlobalMouseState(&gx, &gy);
    int32_t count = drop_count;
    mfstr paths = drop_paths;
    drop_paths = mfstr{0, 0, nullptr};
    drop_count = 0;
    win_window_files_dropped(window, gx - window->inner_x, gy - window->inner_y, &paths, count);
}

static void handle_event(const SDL_Event &ev) {
    switch (ev.type) {
        case SDL_QUIT: win_window_close_all(); break;
        case SDL_WINDOWEVENT: window_changed(ev.window); break;
        case SDL_KEYDOWN: key_down(ev.key); break;
        case SDL_KEYUP: key_up(ev.key); break;
        case SDL_TEXTINPUT: text_typed(ev.text.text); break;
        case SDL_MOUSEMOTION:
            raw_mouse_x += (float)ev.motion.xrel;
            raw_mouse_y += (float)ev.motion.yrel;
            input_moved(INPUT_MOUSE_RAW, raw_mouse_x, raw_mouse_y);
            input_mouse_event(INPUT_MOUSE_RAW, EVENT_MOVED);
            pointer_moved((float)ev.motion.x, (float)ev.motion.y);
            break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: mouse_button(ev.button); break;
        case SDL_MOUSEWHEEL: {
            float y = ev.wheel.preciseY;
            if (ev.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) y = -y;
            if (y == 0) break;
            input_moved(INPUT_MOUSE_WHEEL, 0.0f, y);
            input_mouse_event(INPUT_MOUSE_WHEEL, EVENT_MOVED);
            break;
        }
        case SDL_DROPBEGIN: drop_begin(); break;
        case SDL_DROPFILE:
            if (ev.drop.file) drop_file(ev.drop.file);
            SDL_free(ev.drop.file);
            break;
        case SDL_DROPTEXT: SDL_free(ev.drop.file); break;
        case SDL_DROPCOMPLETE: drop_complete(ev.drop.windowID); break;
        default: break;
    }
}

// An event taken from the queue while waiting; it is handled first by the next pump.
static SDL_Event waited_event;
static bool have_waited_event;

// Reads the display connection into SDL's queue, then takes the next queued event. SDL's own
// polling pumps only once per poll cycle, and an event that drawing had already read from the
// connection could wait in the queue until more input arrived; pumping here every time avoids that.
static bool next_event(SDL_Event *ev) {
    while (SDL_PeepEvents(ev, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0) {
        if (ev->type != SDL_POLLSENTINEL) return true;
    }
    return false;
}

int window_backend_pump() {
    if (!SDL_WasInit(SDL_INIT_VIDEO)) return 0;
    int handled = 0;
    if (have_waited_event) {
        have_waited_event = false;
        handle_event(waited_event);
        handled++;
    }
    SDL_PumpEvents();
    SDL_Event ev;
    while (next_event(&ev)) {
        handle_event(ev);
        handled++;
    }
    fflush(stdout);
    return handled;
}

int window_backend_wait(int32_t timeout_ms) {
    if (!SDL_WasInit(SDL_INIT_VIDEO)) {
        sleep_for(timeout_ms);
        return 0;
    }
    if (have_waited_event) return 1;
    int64_t start = time_get_current_high_res_time();
    for (;;) {
        SDL_PumpEvents();
        if (next_event(&waited_event)) {
            have_waited_event = true;
            return 1;
        }
        int64_t waited_us =
            (int64_t)time_high_res_to_microseconds((uint64_t)(time_get_current_high_res_time() - start));
        int32_t left = timeout_ms - (int32_t)(waited_us / 1000);
        if (left <= 0) return 0;
        // SDL waits on the display connection and serves other programs' requests meanwhile.
        if (SDL_WaitEventTimeout(&waited_event, left) && waited_event.type != SDL_POLLSENTINEL) {
            have_waited_event = true;
            return 1;
        }
    }
}

// ---- Cursors ----

int window_load_system_cursors() {
    if (sdl_video_init() != 0) return 1;
    static const SDL_SystemCursor kinds[14] = {
        SDL_SYSTEM_CURSOR_ARROW,     SDL_SYSTEM_CURSOR_HAND,     SDL_SYSTEM_CURSOR_WAIT,
        SDL_SYSTEM_CURSOR_WAITARROW, SDL_SYSTEM_CURSOR_IBEAM,    SDL_SYSTEM_CURSOR_CROSSHAIR,
        SDL_SYSTEM_CURSOR_NO,        SDL_SYSTEM_CURSOR_ARROW,  // help: no such cursor here
        SDL_SYSTEM_CURSOR_ARROW,                               // up-arrow: no such cursor here
        SDL_SYSTEM_CURSOR_SIZEALL,   SDL_SYSTEM_CURSOR_SIZENS,   SDL_SYSTEM_CURSOR_SIZEWE,
        SDL_SYSTEM_CURSOR_SIZENWSE,  SDL_SYSTEM_CURSOR_SIZENESW,
    };
    int loaded = 0;
    for (int i = 0; i < 14; i++) {
        if (!win_cursors[i]) win_cursors[i] = SDL_CreateSystemCursor(kinds[i]);
        if (win_cursors[i]) loaded++;
    }
    return loaded ? 0 : 1;
}

void cursor_set(int index) {
    if (index < 0 || index >= CURSOR_TABLE_COUNT || !win_cursors[index]) return;
    SDL_SetCursor((SDL_Cursor *)win_cursors[index]);
}
