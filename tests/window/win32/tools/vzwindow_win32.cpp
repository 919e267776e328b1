// A window for the Win32 window backend test: opens a 320 x 200 window titled "vz window ä",
// presents a gradient (each pixel's alpha byte set to a value that must not show), and prints
// one line per event on standard output:
//   ready W H                   after the first frame of a new size was presented
//   key VK ACTION               keyboard listener
//   char CODE                   text-input listener
//   button CODE ACTION X Y      mouse listener, buttons only (X Y: the pointer entry's position)
//   resized DW DH W H           window event, with the client size after it
//   dropped COUNT X Y HEX       window event, HEX: the dropped text as hexadecimal UTF-8
//   closed                      window event
// It ends (exit code 0) once the window has closed.
#include <stdio.h>
#include <string.h>

#include "platform/input.h"
#include "platform/system.h"
#include "window/window.h"

static int32_t shown_w, shown_h;

static void draw(image *img) {
    for (int32_t y = 0; y < img->h; y++) {
        for (int32_t x = 0; x < img->w; x++) {
            uint32_t r = img->w > 1 ? (uint32_t)(x * 255 / (img->w - 1)) : 0;
            uint32_t g = img->h > 1 ? (uint32_t)(y * 255 / (img->h - 1)) : 0;
            uint32_t alpha = (uint32_t)((x + y) & 1 ? 0x00 : 0x7f);
            img->pixels[y * img->w + x] = alpha << 24 | r << 16 | g << 8 | 0x80;
        }
    }
}

static int on_key(uint16_t key, uint8_t action) {
    printf("key %u %u\n", key, action);
    return 0;
}

static int on_char(uint32_t c) {
    printf("char %u\n", c);
    return 0;
}

static int on_mouse(uint16_t code, uint8_t action) {
    if (code == INPUT_MOUSE_LEFT || code == INPUT_MOUSE_MIDDLE || code == INPUT_MOUSE_RIGHT) {
        input_point p = input_list[INPUT_MOUSE_POSITION].pos;
        printf("button %u %u %d %d\n", code, action, (int)p.x, (int)p.y);
    }
    return 0;
}

static void on_window(platform_window *w, uint8_t kind, window_event e) {
    if (kind == EVENT_WINDOW_RESIZED) {
        printf("resized %d %d %d %d\n", e.dw, e.dh, w->inner_w, w->inner_h);
        if (w->inner_w > 0 && w->inner_h > 0) image_resize(&w->frame_buffer, w->inner_w, w->inner_h);
    } else if (kind == EVENT_FILES_DROPPED) {
        printf("dropped %d %d %d ", e.count, e.x, e.y);
        for (int32_t i = 0; i + 1 < e.text_size; i++) printf("%02x", (unsigned char)e.text[i]);
        printf("\n");
        mem_free(e.text);
    } else if (kind == EVENT_WINDOW_CLOSED) {
        printf("closed\n");
    }
}

int main() {
    init_monitors();
    window_load_system_cursors();
    input_init();
    platform_window *w = window_open(320, 200, "vz window \xC3\xA4", 0);
    if (!w) return 1;
    input_add_keyboard_event(on_key);
    input_add_text_input_event(on_char);
    input_add_mouse_event(on_mouse);
    w->event_callback = on_window;
    window_init_graphics_software(w);
    cursor_set(CURSOR_HAND);
    while (w->flags & WINDOW_FLAG_OPEN) {
        window_handle_events();
        if (!(w->flags & WINDOW_FLAG_OPEN)) break;
        image *img = &w->frame_buffer;
        if (img->pixels && img->w > 0 && img->h > 0) {
            draw(img);
            window_display_image(w, img);
            if (img->w != shown_w || img->h != shown_h) {
                shown_w = img->w;
                shown_h = img->h;
                printf("ready %d %d\n", shown_w, shown_h);
            }
        }
        fflush(stdout);
        window_wait_events(15);
    }
    fflush(stdout);
    return 0;
}
