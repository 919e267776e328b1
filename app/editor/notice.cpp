// The editor's notice line: kept text, its end time, and drawing over the bottom of the editor.
// When to show one is the caller's; when to draw is the frame loop's (notice_needs_frame).
#include "app/editor/notice.h"

#include <string.h>

#include "app/editor/screen.h"
#include "app/model/state.h"
#include "graphics/text.h"
#include "graphics/textinput.h"
#include "platform/system.h"

static char notice_line[300];
static int64_t notice_until_ms = 0;  // 0: no notice
static textinput notice_input;       // scratch for drawing

static int64_t now_ms(void) {
    return (int64_t)(time_high_res_to_microseconds((uint64_t)time_get_current_high_res_time()) / 1000);
}

void notice_show(const char *text) {
    size_t n = strlen(text);
    if (n >= sizeof notice_line) n = sizeof notice_line - 1;
    memcpy(notice_line, text, n);
    notice_line[n] = 0;
    notice_until_ms = now_ms() + NOTICE_SHOW_MS;
    update_window = true;
}

const char *notice_text_at(int64_t now) {
    if (notice_until_ms == 0 || now >= notice_until_ms) return "";
    return notice_line;
}

const char *notice_text(void) { return notice_text_at(now_ms()); }

bool notice_needs_frame(void) { return notice_until_ms != 0 && now_ms() >= notice_until_ms; }

void notice_clear(void) {
    notice_until_ms = 0;
    notice_line[0] = 0;
    ui_layout_file_screen_text("NOTICELN", 0, 0, 0, 0, nullptr);
}

notice_box notice_box_for(int32_t w, int32_t h) {
    notice_box b;
    b.w = (w <= 880 ? w : 880) - 80;
    if (b.w < 0) b.w = 0;
    b.h = 34;
    b.x = w / 2 - b.w / 2;
    b.y = h - b.h - 16;
    if (b.y < 0) b.y = 0;
    return b;
}

void notice_draw(image *fb) {
    if (!fb || notice_until_ms == 0) return;
    const char *text = notice_text();
    if (!*text) {  // time is up: this frame is the first without it
        notice_clear();
        return;
    }
    notice_box b = notice_box_for(fb->w, fb->h);
    image_fill_rect(fb, b.x, b.y, b.w, b.h, 0xF0302010);
    image_stroke_rect(fb, b.x, b.y, b.w, b.h, 0xFFE0A040);
    if (!notice_input.content.data) notice_input = textinput_new(300);
    mfstr_assign_cstr(&notice_input.content, text);
    text_draw_with_textinput(fb, &font, 15.0f, 1.2f, 0.6f, b.x + 10, b.y + 8, b.w - 20, 0xFFFFFFFF, &notice_input);
    ui_layout_file_screen_text("NOTICELN", b.x, b.y, b.w, b.h, text);
}
