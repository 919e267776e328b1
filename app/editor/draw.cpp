// Drawing of the editor, help and debug screens into main_window's frame buffer. Node boxes are
// floats; every value handed to a primitive is truncated toward zero after sums are formed in
// floats. Nothing here allocates once the glyph caches and scratch strings have grown. Which
// screen is drawn when is the frame loop's (app/frame.cpp).
#include "app/editor/draw.h"

#include <math.h>

#include "app/commands/commands.h"
#include "app/editor/preview.h"
#include "app/editor/readouts.h"
#include "app/editor/screen.h"
#include "app/model/state.h"
#include "app/tasks/playback.h"
#include "app/tasks/thumb.h"
#include "graphics/image.h"
#include "graphics/text.h"
#include "graphics/textinput.h"
#include "platform/input.h"
#include "ui/layout.h"
#include "window/window.h"

// An array and not a pointer, because ui_draw_tips takes the text's length from its sizeof.
const char TIPS_TEXT[] =
    "KEYS\n"
    "\tPress left/right to seek video by 1 frame, hold CTRL to seek 0.01 seconds, hold SHIFT to seek 0.1 "
    "seconds, hold CTRL+SHIFT to move 1 second. Press up to seek to the end, down to seek to start. Note: "
    "moving by 1 frame is not accurate, it may move by slightly more or less than 1 frame. Enabling \"Arrow "
    "keys loop\" makes the position loop from end to the beginning of your selection, to help with making "
    "looping gifs.\n"
    "\tSpace, or the \"Play\" button, plays the chosen stretch in the preview, looping, as the output will "
    "play; Space again, a click elsewhere, a seek or an edit stops it. While an export runs, Escape cancels it; "
    "a file that was already there is then kept as it was.\n"
    "ABOUT\n"
    "\tThis tool only builds commands for ffmpeg, ImageMagick and gifski and runs them for you. The two "
    "commands shown at the bottom of the window can be copied and run by hand, with exactly the same result.\n"
    "\tWhen running them by hand, the scale filter can be given a maximum width and height that keeps the "
    "video's aspect ratio instead of an exact size, but ffmpeg may then fail because the resulting "
    "dimensions do not divide evenly. That is why this tool works out the width and height itself.\n"
    "\tNames of videos or folders with non-ASCII characters may show up as broken characters, because the "
    "font has no glyphs for them. The tool still works with such names.\n"
    "GIFS\n"
    "\tA gif is made in two steps. Step 1 splits the video into PNG images in a temporary folder (next to "
    "the program, or in your cache folder when the program is installed). Step 2 puts the images together "
    "into the animation, whatever their origin or size.\n"
    "\tSaving in two separate steps lets you edit, remove or add frame images in between. Only the frame "
    "names have to be consistent: frame_ followed by a number and \".png\", every number with the same "
    "count of digits, counting up from 1 without a gap (ffmpeg reads them up to the first missing number).\n"
    "\tOnce the settings stop changing, \"Final size\" also shows about how large the output will be, "
    "worked out by making a few sample frames with the chosen file type.\n"
    "\tSETTINGS:\n"
    "\t\"FPS\" (steps 1 and 2): 0 uses the video's own rate. In step 1 it sets how many frames are written "
    "for each second of video, in step 2 how many are shown per second. Matching the rate of a drawn "
    "animation (often 8 or 12) can make the file smaller, but the tool cannot detect that rate.\n"
    "\t\"Animation speed\" (step 2): how fast the animation plays. Gif players limit the speed, so a very "
    "fast animation may even look slow; a lower FPS avoids that.\n"
    "\t\"Color change treshold\" (step 2, file type \"Animated image (.gif)\" only): a pixel whose colour "
    "changes by less than this percentage from the previous frame is left unchanged. About 2 % is usually "
    "good; higher values compress better.\n"
    "\t\"Optimize colors\" (step 2, file type \"Animated image (.gif)\" only): forces one 256-colour palette "
    "for the whole animation instead of one per frame. The file may get smaller or larger and the image "
    "slightly worse; it can usually be ignored.\n"
    "\t\"File type\": a click on the button below it chooses what step 2 makes: a gif by ImageMagick, by "
    "ffmpeg or by gifski, an animated WebP or APNG, or an MP4 or WebM video (Shift+click goes back). The "
    "options a file type does not use are shown dimmed.\n"
    "\t\"Plays\" (0: forever), \"Bounce\", \"Reverse\", \"Quality\", \"Lossless\", \"Dither\" (step 2): dimmed where "
    "the chosen file type ignores them; their Settings.txt keys give the values to start with.\n"
    "\tCaptions (step 1): a top and a bottom text in every frame; size in percent of the height, colour "
    "(white, yellow, #rrggbb) and outline (a colour or none). The preview shows them.\n"
    "\tCtrl+Z undoes a change of any choice, Ctrl+Shift+Z or Ctrl+Y redoes it (in a text box: its own "
    "typing). The last choices are remembered for the next start (Settings.txt: remember_choices 0 turns "
    "that off).\n";

static const uint32_t BACKGROUND = 0xff1a1a1a;
static const uint32_t DISABLED_TEXT = 0xff7a7a7a;  // the text of a node not in use on this route

// Null while there is no main window; the screens that draw through it then return without
// drawing.
static image *frame(void) { return main_window ? &main_window->frame_buffer : nullptr; }

// True strictly inside the box, edges excluded: with x 10 and w 5, a pointer at 10 or 15 is
// outside and one at 10.5 is inside. It compares the untruncated floats, so a box's fraction of a
// pixel counts.
static bool hovered(const sui_node *n, float px, float py) {
    return 0 < px - n->x && px - n->x < n->w && 0 < py - n->y && py - n->y < n->h;
}

// ---- Help screen ----

void ui_draw_tips(image *fb) {
    // Filled on the first call and kept, as the text never changes; the content pointer tells
    // whether that has happened.
    static textinput tips;
    if (!tips.content.data) {
        tips = textinput_new(5000);
        // The - 1 leaves out the literal's closing zero byte, which sizeof counts.
        mfstr_add_to_end(&tips.content, (int32_t)sizeof(TIPS_TEXT) - 1, TIPS_TEXT);
    }
    image_clear_with_color(fb, BACKGROUND);
    // At most 800 wide, with at least 40 on each side: a window 1000 wide gives 800 from x 100,
    // one 600 wide gives 520 from x 40.
    int32_t width = (win_w < 880 ? win_w : 880) - 80;
    text_extent e =
        text_draw_with_textinput(fb, &font, 15.0f, 1.2f, 0.6f, win_w / 2 - width / 2, 20, width, 0xffe6e6e6, &tips);
    // Reported with the same position and width as drawn, and the measured height rounded up so
    // that the last line lies wholly inside.
    ui_layout_file_screen_text("HELPTEXT", win_w / 2 - width / 2, 20, width, (int32_t)ceilf(e.h), TIPS_TEXT);
}

// ---- Editor ----

void ui_layout_editor(void) {
    // The first pass settles the heights of everything around the preview, which the sum below
    // needs.
    sui_refresh(&ui);
    sui_node *windows = sui_find_node_by_id(&ui, sui_text_id("WINDOWSS"));
    sui_node *preview = sui_find_node_by_id(&ui, sui_text_id("VIDEOPRV"));
    if (windows && preview) {
        // Kept from before the second pass, to tell afterwards whether the preview really changed
        // size.
        float old_w = preview->w, old_h = preview->h;
        // The bracket is the bottom edge the screen would have without the preview; what is left
        // of the window goes to the preview. With win_h 900, a column from y 0 of height 700 and a
        // preview of 300, that is 900 - (700 - 300) = 500. In a low window it can be zero or less,
        // and ui_draw then skips the preview.
        preview->style_h = (float)win_h - (windows->y + windows->h - preview->h);
        sui_refresh(&ui);
        // Boxes that follow their texts can resize the preview: its still is fetched anew to fit.
        bool loaded = video.path.data && video.path.length > 0;
        // Without a video there is no still to fetch, and an unchanged size keeps the one there
        // is.
        if (loaded && (preview->w != old_w || preview->h != old_h)) get_new_thumb = true;
    }
    ui_write_layout_file();
}

// While a new still is being made the previous one stays, marked by three dots on a dark badge in
// the preview's top-left corner.
static void draw_pending_mark(image *fb, const sui_node *n) {
    int32_t x = (int32_t)(n->x + n->padding[SUI_LEFT]), y = (int32_t)(n->y + n->padding[SUI_UP]);
    image_fill_rect(fb, x, y, 26, 12, 0xb4000000);
    // The dots start 5, 12 and 19 pixels into the badge and are 3 wide, so the last ends at 22 of
    // its 26.
    for (int32_t i = 0; i < 3; i++) image_fill_rect(fb, x + 5 + i * 7, y + 5, 3, 3, 0xffdcdcdc);
}

// Paints in layers: the still or played frame, the pending mark, the shade outside the crop, the
// guides, the crop's outline, and under the pointer a centre cross and a corner circle. Crop
// bounds count from the still's top-left corner, so each is added to tx or ty, while the guides
// span the whole node.
static void draw_preview(image *fb, const sui_node *n, float px, float py) {
    thumb_origin origin = get_thumb_origin(n);
    thumb_crop_bounds b = get_thumb_crop_bounds();
    int32_t tx = (int32_t)(n->x + (float)origin.x), ty = (int32_t)(n->y + (float)origin.y);
    int32_t L = (int32_t)b.left, T = (int32_t)b.top, R = (int32_t)b.right, B = (int32_t)b.bottom;
    int32_t TW = thumb_image.w, TH = thumb_image.h;
    int32_t ny = (int32_t)n->y, nw = (int32_t)n->w, nh = (int32_t)n->h;

    // While playing, the played frame (the still's size) stands in for the still.
    const image *played = playback_now() == PLAYBACK_STRETCH ? playback_frame() : nullptr;
    // A frame of another size is not shown, because the crop overlay is placed by the still's size
    // and would not line up with it.
    if (played && played->w == TW && played->h == TH) image_draw_image(fb, played, tx, ty);
    else if (thumb_image.pixels) image_draw_image(fb, &thumb_image, tx, ty);
    if (thumb_pending()) draw_pending_mark(fb, n);

    const uint32_t shade = 0x64000000;
    // Four strips that do not overlap: top and bottom take the full width, the sides only the rows
    // from T to B. The shade is translucent, so a pixel covered twice would come out darker.
    image_fill_rect(fb, tx, ty, TW, T, shade);
    image_fill_rect(fb, tx, ty + B, TW, TH - B, shade);
    image_fill_rect(fb, tx, ty + T, L, B - T, shade);
    image_fill_rect(fb, tx + R, ty + T, TW - R, B - T, shade);

    const uint32_t guide = 0x3cffffff;
    // The lines lie just outside the crop, at L - 1 and R, and likewise at T - 1 and B, so they
    // cover none of the kept picture.
    image_fill_rect(fb, tx + L - 1, ny, 1, nh, guide);
    image_fill_rect(fb, tx + R, ny, 1, nh, guide);
    image_fill_rect(fb, (int32_t)(n->x - 1), ty + T - 1, nw, 1, guide);
    image_fill_rect(fb, (int32_t)(n->x - 1), ty + B, nw, 1, guide);

    const uint32_t white = 0xffffffff;
    image_fill_rect(fb, tx + L - 1, ty + T, 1, B - T, white);
    image_fill_rect(fb, tx + R, ty + T, 1, B - T, white);
    // The two horizontal lines are 2 longer than the crop is wide and so close the corners: with L
    // 10 and R 110 they run from 9 to 110, over both vertical lines.
    image_fill_rect(fb, tx + L - 1, ty + T - 1, R - L + 2, 1, white);
    image_fill_rect(fb, tx + L - 1, ty + B, R - L + 2, 1, white);

    if (!hovered(n, px, py)) return;
    // The centre of the crop on screen, not of the still or the node; it places the cross and
    // divides the corners below.
    float cx = (float)(tx + L) + (float)(R - L) * 0.5f;
    float cy = (float)(ty + T) + (float)(B - T) * 0.5f;
    image_fill_rect(fb, (int32_t)cx, ty + T, 1, B - T, 0x50ffffff);
    image_fill_rect(fb, tx + L - 1, (int32_t)cy, R - L + 2, 1, 0x50ffffff);
    // With the left button up, a circle marks the crop corner in the pointer's quarter: right of
    // the centre picks the right side, below it the bottom. A pointer exactly on the centre line
    // counts as left or top.
    if (input_list[INPUT_MOUSE_LEFT].value == 0) {
        float col = (float)(px - cx > 0 ? tx + R : tx + L - 1);
        float row = (float)(py - cy > 0 ? ty + B : ty + T - 1);
        image_stroke_ellipse_antialiased(fb, col, row, 8.0f, 8.0f, white);
        // The same circle again: its soft edge pixels are blended a second time and the thin line
        // looks stronger.
        image_stroke_ellipse_antialiased(fb, col, row, 8.0f, 8.0f, white);
    }
}

// Keeps a share of the seek bar within 0 to 1, so a time past the video's end or a pointer in the
// padding never draws beyond the bar.
static float clamp01(float v) {
    if (!(v > 0.0f)) return 0.0f;  // also NaN
    return v > 1.0f ? 1.0f : v;
}

// Besides drawing, this keeps seek_at_mouse: the pointer's share of the bar while it is over the
// node, -1 otherwise. The seek text is rewritten only when that value changes, not with each
// frame.
static void draw_seek_bar(image *fb, const sui_node *n, float px, float py) {
    float pu = n->padding[SUI_UP], pd = n->padding[SUI_DOWN];
    float pl = n->padding[SUI_LEFT], pr = n->padding[SUI_RIGHT];
    float l = n->x + pl, t = n->y + pu, W = n->w - pl - pr, H = n->h - pu - pd;
    float D = (float)video.duration;
    // The pointer's share of the bar's inner width: with l 20 and W 400, x 120 gives 0.25. Over
    // the left padding it is 0, over the right padding 1. A bar with no inner width gives 0
    // instead of a division by zero.
    float m = W > 0 ? clamp01((px - l) / W) : 0.0f;

    image_stroke_rect(fb, (int32_t)l, (int32_t)t, (int32_t)W, (int32_t)H, 0xff666666);
    // Without a duration there is nothing to divide by, and only the empty outline shows.
    if (D > 0) {
        // While the stretch plays, the fill follows the playback; seek_time itself is left as it
        // is.
        int64_t at = playback_now() == PLAYBACK_STRETCH ? playback_position() : seek_time;
        // Times become shares of the duration: at 50 of 200, s is 0.25 and fills 100 pixels of a
        // bar 400 wide.
        float s = clamp01((float)at / D), a = clamp01((float)start_time / D), e = clamp01((float)end_time / D);
        image_fill_rect(fb, (int32_t)l, (int32_t)t, (int32_t)(s * W), (int32_t)H, 0xff999999);
        // The chosen stretch's frame reaches halfway into the padding above and below, so its
        // edges stay visible beyond the bar.
        image_stroke_rect(fb, (int32_t)(l + a * W), (int32_t)(n->y + pu / 2), (int32_t)((e - a) * W),
                          (int32_t)(n->h - pu / 2 - pd / 2), 0xffcccccc);
    }
    if (hovered(n, px, py)) {
        image_fill_rect(fb, (int32_t)(l + m * W), (int32_t)n->y, 1, (int32_t)n->h, 0xffffffff);
        if ((double)m != seek_at_mouse) {
            seek_at_mouse = m;
            ui_update_seek_text(1);
        }
    } else if (seek_at_mouse != -1.0) {
        // Done once as the pointer leaves; the check above then keeps later frames from writing
        // the text again.
        seek_at_mouse = -1.0;
        ui_update_seek_text(1);
    }
}

// A one-line label or button whose text is wider than `width`: the longest beginning of it that
// fits with an ellipsis after it (whole UTF-8 characters); the node's own text when it fits. Kept
// for the last node, text and width asked about, so a long text is measured once, not every frame.
static const textinput *cut_to_fit(const sui_node *n, float width) {
    // The result may point to this one buffer, which the next call overwrites, so it has to be
    // drawn before another node is asked about.
    static textinput cut;
    static sui_node_id cut_id = 0;
    static int32_t cut_length = -1;
    static uint64_t cut_hash = 0;
    static float cut_width = -1;
    static bool cut_needed = false;
    const mfstr *t = &n->text.content;
    // The hash catches texts that change without changing length, such as a time going from 0:10
    // to 0:11. The cast keeps bytes above 127 from being sign-extended into the upper bits.
    uint64_t hash = 1469598103934665603ull;
    for (int32_t i = 0; i < t->length; i++) hash = (hash ^ (uint8_t)t->data[i]) * 1099511628211ull;
    if (cut_id == n->id && cut_length == t->length && cut_hash == hash && cut_width == width)
        return cut_needed ? &cut : &n->text;
    cut_id = n->id, cut_length = t->length, cut_hash = hash, cut_width = width;
    if (!cut.content.data) cut = textinput_new(64);
    // Measures by writing the candidate into cut itself, so cut holds whatever was tried last.
    auto width_of = [&](int32_t bytes, bool dots) {
        mfstr_assign(&cut.content, bytes, t->data);
        if (dots) mfstr_add_to_end_cstr(&cut.content, "\xE2\x80\xA6");
        return text_get_textinput_physical_size(n->font, n->font_size, n->line_spacing, 0, 0, &cut).w;
    };
    // Tried first without the ellipsis, so a text that just fits is not cut for the sake of dots
    // it does not need.
    cut_needed = width_of(t->length, false) > width;
    if (!cut_needed) return &n->text;
    int32_t lo = 0, hi = t->length;  // the longest fitting beginning is in [lo, hi]
    while (lo < hi) {
        // Rounded up so that lo = mid makes progress: with lo 3 and hi 4, rounding down would give
        // 3 again and the loop would never end.
        int32_t mid = (lo + hi + 1) / 2;
        while (mid > lo && ((uint8_t)t->data[mid] & 0xC0) == 0x80) mid--;  // not inside a character
        if (mid == lo) break;
        if (width_of(mid, true) <= width) lo = mid;
        else hi = mid - 1;
    }
    // The last trial may have been one that was too wide, so the accepted length is written again.
    // If no beginning fits, lo is 0 and the ellipsis stands alone.
    width_of(lo, true);
    return &cut;
}

// Text of a node that keeps its text inside its box (one scrolled line, or a few wrapped lines):
// drawn into a scratch copy of the box's inside, shifted by the node's scroll, and copied back,
// so nothing of it reaches past the box's outline.
static void draw_text_inside(image *fb, const sui_node *n, uint32_t colour) {
    static image scratch;
    // One pixel in on each side, which leaves the outline out of the copy: a box at x 100, 50
    // wide, gives x 101 and w 48.
    int32_t x = (int32_t)n->x + 1, y = (int32_t)n->y + 1;
    int32_t w = (int32_t)n->w - 2, h = (int32_t)n->h - 2;
    // Only whole lines show: a line below the box's last one, which would peek into the padding,
    // is cut off at the top of its own line.
    float pitch = text_line_height(n->font, n->font_size) * n->line_spacing;
    // The bottom of the last allowed line, counted from the scratch image's top. With n->y 100,
    // padding 4 and 3 lines of 18, it is 158 - 101 = 57, so a box with 60 rows inside is cut to
    // 57.
    int32_t lines_bottom = (int32_t)(n->y + n->padding[SUI_UP] + (float)n->max_lines * pitch) - y;
    if (n->max_lines > 1 && lines_bottom < h) h = lines_bottom;
    // A box with no inside left has no pixels to copy, and the scratch image is not resized to a
    // size of zero or less.
    if (w <= 0 || h <= 0) return;
    image_resize(&scratch, w, h);  // grows once to the largest box, then only reuses
    // The box's present pixels come first, so that the text blends over its fill and the copy back
    // changes nothing but the text.
    image_draw_image_cropped(&scratch, fb, 0, 0, w, h, x, y);
    float pl = n->padding[SUI_LEFT], pr = n->padding[SUI_RIGHT], pu = n->padding[SUI_UP];
    // A single line gets no wrap width and runs on past the edge; several lines wrap at the inner
    // width, rounded up.
    int32_t wrap = n->max_lines == 1 ? 0 : (int32_t)ceilf(n->w - pl - pr);
    const textinput *shown = &n->text;
    // Only labels and buttons are shortened; a text input keeps its whole text, since scrolling
    // brings the rest into view.
    if (n->type != SUI_TYPE_TEXTINPUT && n->max_lines == 1) shown = cut_to_fit(n, n->w - pl - pr);
    // Subtracting x and y turns screen positions into scratch positions. With n->x 100, left
    // padding 6 and scroll_x 30, the text starts at 76 - 101 = -25, left of the visible part.
    text_draw_with_textinput(&scratch, n->font, n->font_size, n->line_spacing, 0.0f,
                             (int32_t)(n->x + pl - n->scroll_x) - x, (int32_t)(n->y + pu - n->scroll_y) - y, wrap,
                             colour, (textinput *)shown);
    image_draw_image_cropped(fb, &scratch, x, y, w, h, 0, 0);
}

// Layout comes first, then the scrolling that depends on the laid-out boxes, then the painting.
// Nodes are painted in list order, so a later one covers an earlier one where they overlap.
void ui_draw(void) {
    image *fb = frame();
    if (!fb) return;
    if (refresh_ui) {
        ui_layout_editor();
        // Cleared after the layout, so a refresh asked for during it does not cause another one on
        // the next frame.
        refresh_ui = false;
    }
    // Boxes that keep their text inside follow the caret of the text being edited.
    for (int32_t i = 0; i < ui.nodes.count; i++)
        if (sui_node_at(&ui, i)->max_lines != 0) sui_scroll_text_to_caret(sui_node_at(&ui, i));
    float px = input_list[INPUT_MOUSE_POSITION].pos.x, py = input_list[INPUT_MOUSE_POSITION].pos.y;
    const sui_node_id preview_id = sui_text_id("VIDEOPRV"), seek_id = UI_NODE_ID_SEEKBARR;

    for (int32_t i = 0; i < ui.nodes.count; i++) {
        sui_node *n = sui_node_at(&ui, i);
        int32_t x = (int32_t)n->x, y = (int32_t)n->y, w = (int32_t)n->w, h = (int32_t)n->h;
        bool is_preview = n->id == preview_id;
        // A preview squeezed out by the rest of the screen shows nothing.
        if (is_preview && n->style_h <= 0) continue;
        // A disabled node is drawn dimmed and never looks hovered.
        bool disabled = (n->flags & SUI_FLAG_DISABLED) != 0;
        // False for a disabled node, so the colour choices below need no second check.
        bool over = !disabled && hovered(n, px, py);

        // The top byte is the alpha: a fill with none is not painted and what lies behind stays
        // visible.
        if (n->fill >> 24) image_fill_rect(fb, x, y, w, h, n->fill);
        if (n->stroke_size) image_stroke_rect_ext(fb, x, y, w, h, n->stroke_size, 1, n->stroke_fill);

        switch (n->type) {
            case SUI_TYPE_BUTTON:
            case SUI_TYPE_CHECKBOX:
                image_fill_rect(fb, x, y, w, h, disabled ? 0xff333333 : 0xff3c3c3c);
                image_stroke_rect(fb, x, y, w, h, disabled ? 0xff5a5a5a : over ? 0xffdcdcdc : 0xffafafaf);
                // The mark is inset by 4 on each side: a checkbox of 16 gets a square of 8.
                if (n->type == SUI_TYPE_CHECKBOX && (n->flags & SUI_FLAG_CHECKED))
                    image_fill_rect(fb, x + 4, y + 4, w - 8, h - 8, disabled ? 0xff6e6e6e : 0xffdcdcdc);
                break;
            case SUI_TYPE_TEXTINPUT:
                image_stroke_rect(fb, x, y, w, h, disabled ? 0xff444444 : over ? 0xff969696 : 0xff5a5a5a);
                break;
            default: break;
        }

        // An image node's text is never drawn, and a node without text or font has nothing to
        // draw.
        if (n->type != SUI_TYPE_IMAGE && n->text.content.data && n->font) {
            uint32_t colour = disabled ? DISABLED_TEXT : 0xffffffff;
            // With a line limit the text is clipped to its box; a limit of 0 means no clipping,
            // and it is drawn straight into the frame, wrapped at the inner width.
            if (n->max_lines != 0) draw_text_inside(fb, n, colour);
            else {
                float pl = n->padding[SUI_LEFT], pr = n->padding[SUI_RIGHT], pu = n->padding[SUI_UP];
                text_draw_with_textinput(fb, n->font, n->font_size, n->line_spacing, 0.0f, (int32_t)(n->x + pl),
                                         (int32_t)(n->y + pu), (int32_t)ceilf(n->w - pl - pr), colour, &n->text);
            }
        }

        // Painted after the node's own fill and outline, which would otherwise cover them.
        if (is_preview) draw_preview(fb, n, px, py);
        else if (n->id == seek_id) draw_seek_bar(fb, n, px, py);
    }
}

// ---- Debug screen ----

void ui_draw_debug(bool only_hovered) {
    image *fb = frame();
    if (!fb) return;
    if (refresh_ui) {
        // A plain layout pass, without the preview sizing of ui_layout_editor. The flag is used up
        // here, so the editor sizes its preview again only once refresh_ui is set anew.
        sui_refresh(&ui);
        refresh_ui = false;
    }
    float px = input_list[INPUT_MOUSE_POSITION].pos.x, py = input_list[INPUT_MOUSE_POSITION].pos.y;
    for (int32_t i = 0; i < ui.nodes.count; i++) {
        sui_node *n = sui_node_at(&ui, i);
        int32_t x = (int32_t)n->x, y = (int32_t)n->y, w = (int32_t)n->w, h = (int32_t)n->h;
        // Tests the truncated box, the one outlined below, where hovered() uses the floats.
        bool over = 0 < px - x && px - x < w && 0 < py - y && py - y < h;
        image_stroke_rect(fb, x, y, w, h, over ? 0x64ffffff : 0x1effffff);
        // The flag limits only the padding and margin boxes; each node still gets its outline and
        // its counts.
        if (!only_hovered || over) {
            const float *p = n->padding, *m = n->margin;
            // The padding box lies inside the node: each side moves in by its padding, so the
            // width loses left and right together.
            image_stroke_rect(fb, (int32_t)(n->x + p[SUI_LEFT]), (int32_t)(n->y + p[SUI_UP]),
                              (int32_t)(n->w - p[SUI_LEFT] - p[SUI_RIGHT]), (int32_t)(n->h - p[SUI_UP] - p[SUI_DOWN]),
                              0x3200ffff);
            // The margin box goes the other way: a node at x 50, 100 wide, with margins of 10 is
            // outlined from 40, 120 wide.
            image_stroke_rect(fb, (int32_t)(n->x - m[SUI_LEFT]), (int32_t)(n->y - m[SUI_UP]),
                              (int32_t)(n->w + m[SUI_LEFT] + m[SUI_RIGHT]), (int32_t)(n->h + m[SUI_UP] + m[SUI_DOWN]),
                              0x32ffff00);
        }
        // The label is children / descendants: a node with 2 children that have 3 between them and
        // no deeper ones reads (2/5).
        mfstr_clear(&temptext);
        mfstr_add_to_end(&temptext, 1, "(");
        mfstr_add_to_end_int_forced(&temptext, n->child_count, 1);
        mfstr_add_to_end(&temptext, 1, "/");
        mfstr_add_to_end_int_forced(&temptext, n->descendant_count, 1);
        mfstr_add_to_end(&temptext, 1, ")");
        text_draw_to_image(fb, &font, 13.0f, 1.0f, (float)x, (float)y, 0xffffffff, temptext.data);
    }
}
