// Clipboard and display enumeration over SDL; also starts SDL video for the other SDL services.
#include <SDL.h>
#include <stdio.h>
#include <string.h>

#include "platform/sdl2/sdl_video.h"
#include "platform/system.h"
#include "platform/system_backend.h"

static char video_failure[300];

const char *sdl_video_failure() { return video_failure; }

// Only drivers that show something on a screen: without a display, SDL would otherwise fall back
// to an invisible one and the program would run with a window nobody sees. A driver named in
// SDL_VIDEODRIVER is taken as asked.
static int sdl_video_start() {
    const char *asked = SDL_getenv("SDL_VIDEODRIVER");
    if (asked && asked[0]) return SDL_InitSubSystem(SDL_INIT_VIDEO) == 0 ? 0 : 1;
    static const char *const drivers[] = {"x11", "wayland"};
    for (const char *driver : drivers) {
        SDL_SetHint(SDL_HINT_VIDEODRIVER, driver);
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) == 0) return 0;
    }
    return 1;
}

int sdl_video_init() {
    if (SDL_WasInit(SDL_INIT_VIDEO)) return 0;
    // A desktop tool: it leaves the screen saver and the compositor alone, a click that activates
    // the window also reaches it, and signals keep their usual meaning (SDL would turn them into
    // quit events that a process without a window never reads).
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
    SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // The frame is one block copy into the window's own pixels; no GPU context is wanted for it,
    // and presenting must not wait for the display's refresh (the frame loop paces itself).
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (sdl_video_start() != 0) {
        const char *display = SDL_getenv("DISPLAY"), *wayland = SDL_getenv("WAYLAND_DISPLAY");
        if ((!display || !display[0]) && (!wayland || !wayland[0]))
            SDL_snprintf(video_failure, sizeof video_failure, "No display available (DISPLAY is not set)");
        else SDL_snprintf(video_failure, sizeof video_failure, "No display available (%s)", SDL_GetError());
        return 1;
    }
    SDL_EventState(SDL_DROPFILE, SDL_ENABLE);
    return 0;
}

void system_backend_enumerate_monitors() {
    if (sdl_video_init() != 0) {
        printf("%s\n", sdl_video_failure());
        return;
    }
    int n = SDL_GetNumVideoDisplays();
    for (int i = 0; i < n; i++) {
        monitor_report r;
        memset(&r, 0, sizeof r);
        SDL_Rect bounds;
        if (SDL_GetDisplayBounds(i, &bounds) == 0) {
            r.x = bounds.x;
            r.y = bounds.y;
            r.w = bounds.w;
            r.h = bounds.h;
        }
        SDL_Rect usable;
        if (SDL_GetDisplayUsableBounds(i, &usable) == 0) {
            r.work_w = usable.w;
            r.work_h = usable.h;
        }
        SDL_DisplayMode mode;
        if (SDL_GetCurrentDisplayMode(i, &mode) == 0) {
            r.mode_ok = 1;
            r.mode_w = mode.w;
            r.mode_h = mode.h;
            r.mode_refresh_rate = (float)mode.refresh_rate;
        }
        const char *name = SDL_GetDisplayName(i);
        r.name = name ? name : "";
        r.native_handle = i;
        r.primary = i == 0;  // SDL lists the primary display first
        // A display beyond a full table is not stored, but it is still checked (and reported).
        monitor_store(&r);
    }
}

void clipboard_set_text(const char *text, int32_t length) {
    if (!text || length < 0) return;
    if (sdl_video_init() != 0) return;
    size_t n = strnlen(text, (size_t)length);
    char *copy = (char *)mem_alloc(n + 1);
    memcpy(copy, text, n);
    copy[n] = 0;
    if (SDL_SetClipboardText(copy) != 0)
        printf("* ERROR:%s:%i * Could not set the clipboard (%s)\n", "clipboard_set_text", __LINE__, SDL_GetError());
    mem_free(copy);
}

buffer clipboard_get_text() {
    buffer result = {0, nullptr};
    if (sdl_video_init() != 0) {
        printf("Can't open clipbeard\n");
        return result;
    }
    if (!SDL_HasClipboardText()) return result;
    char *text = SDL_GetClipboardText();
    if (text && text[0]) result = buffer_from_null_string(text);
    SDL_free(text);
    return result;
}
