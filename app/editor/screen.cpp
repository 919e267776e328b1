// The editor's node tree: the ids, the node constructors, the group box helper, every node of
// the screen with its style and first text, and reading and writing node texts by id.
#include "app/editor/screen.h"

#include <math.h>
#include <stdio.h>
#include <string.h>

#include "app/model/route_table.h"
#include "app/model/state.h"
#include "foundation/memory.h"
#include "graphics/text.h"
#include "graphics/textinput.h"
#include "ui/layout.h"

// Holds the editor's node tree with the window, fonts and focus that go with it, builds all its
// nodes and changes their texts afterwards. ui_init_id_variables has to run before ui_init_nodes,
// which ends by looking up nodes through those ids and measuring texts, so the fonts must be
// loaded by then too. Later texts go through ui_set_text_to_node, which sets refresh_ui when the
// new text calls for another layout. ui_minimum_window_size lays out the same live tree at trial
// widths and then puts its sizes back.
platform_window *main_window = nullptr;

sui_tree ui;
// Text nodes keep pointers to these two variables, not copies of the fonts.
font_face font;
font_face font_mono;
// ui_set_text_to_node compares against this pointer to leave the focused node's text alone unless
// forced.
sui_node *ui_node_with_focus = nullptr;

// Zero until ui_init_id_variables runs. Zero is also what ui_init_nodes passes as the parent of
// top-level nodes, so an id used too early does not name the node it is meant for.
sui_node_id UI_NODE_ID_SRCHPATH, UI_NODE_ID_BSRCBRWS, UI_NODE_ID_SHOWTIPS, UI_NODE_ID_VIDEOPRV, UI_NODE_ID_SEEKBARR,
    UI_NODE_ID_ARRKLOOP, UI_NODE_ID_SEEKTIME, UI_NODE_ID_TIMESTRT, UI_NODE_ID_BSETSTRT, UI_NODE_ID_TIMEENDD,
    UI_NODE_ID_BSETENDD, UI_NODE_ID_TIMEDURA, UI_NODE_ID_GOOOSTRT, UI_NODE_ID_GOOOENDD, UI_NODE_ID_CROPPOSX,
    UI_NODE_ID_CROPSIZW, UI_NODE_ID_CROPPOSY, UI_NODE_ID_CROPSIZH, UI_NODE_ID_CROPOFFL, UI_NODE_ID_CROPOFFR,
    UI_NODE_ID_CROPOFFU, UI_NODE_ID_CROPOFFD, UI_NODE_ID_CROPSIZE, UI_NODE_ID_SCALEEEW, UI_NODE_ID_SCALEEEH,
    UI_NODE_ID_BSCALEOR, UI_NODE_ID_BSCALEMI, UI_NODE_ID_BSCALEPL, UI_NODE_ID_FINLSIZE, UI_NODE_ID_FPSOUTTT,
    UI_NODE_ID_FPSINNNN, UI_NODE_ID_ANIMSPED, UI_NODE_ID_GIFFUZZP, UI_NODE_ID_GIFOPTCL, UI_NODE_ID_OUTPPATH,
    UI_NODE_ID_BOUT1DSK, UI_NODE_ID_BOUT2ZEZ, UI_NODE_ID_BOUT3BRS, UI_NODE_ID_OUTPNAME, UI_NODE_ID_BOUTVNAM,
    UI_NODE_ID_BOUTOUTP, UI_NODE_ID_BGEN1FRA, UI_NODE_ID_BGEN2GIF, UI_NODE_ID_BGEN3ALL, UI_NODE_ID_CMDDDDD1,
    UI_NODE_ID_CMDDDDD2, UI_NODE_ID_OUTROUTE, UI_NODE_ID_OUTPEXTN, UI_NODE_ID_BPLAYSTR, UI_NODE_ID_OUTPNMLB,
    UI_NODE_ID_OUTPTYLB, UI_NODE_ID_GIFFUZLB, UI_NODE_ID_GIFFUZPC, UI_NODE_ID_GIFOPTLB;
sui_node_id UI_NODE_ID_CAPTTOPT, UI_NODE_ID_CAPTTOPS, UI_NODE_ID_CAPTTOPC, UI_NODE_ID_CAPTTOPO, UI_NODE_ID_CAPTBOTT,
    UI_NODE_ID_CAPTBOTS, UI_NODE_ID_CAPTBOTC, UI_NODE_ID_CAPTBOTO, UI_NODE_ID_OUTLOOPN, UI_NODE_ID_OUTBOUNC,
    UI_NODE_ID_OUTREVRS, UI_NODE_ID_OUTQUALT, UI_NODE_ID_OUTLOSSC, UI_NODE_ID_OUTDITHR, UI_NODE_ID_FITUNDER;

// Each text here has to match the "id:" of a style in ui_init_nodes; a mismatch shows up only at
// run time, when a lookup finds no node. Some nodes have no variable, such as OUTLOOPL and
// WINDOWSS, and are looked up through sui_text_id where they are needed.
void ui_init_id_variables(void) {
    UI_NODE_ID_SRCHPATH = sui_text_id("SRCHPATH");
    UI_NODE_ID_BSRCBRWS = sui_text_id("BSRCBRWS");
    UI_NODE_ID_SHOWTIPS = sui_text_id("SHOWTIPS");
    UI_NODE_ID_VIDEOPRV = sui_text_id("VIDEOPRV");
    UI_NODE_ID_SEEKBARR = sui_text_id("SEEKBARR");
    UI_NODE_ID_ARRKLOOP = sui_text_id("ARRKLOOP");
    UI_NODE_ID_SEEKTIME = sui_text_id("SEEKTIME");
    UI_NODE_ID_TIMESTRT = sui_text_id("TIMESTRT");
    UI_NODE_ID_BSETSTRT = sui_text_id("BSETSTRT");
    UI_NODE_ID_TIMEENDD = sui_text_id("TIMEENDD");
    UI_NODE_ID_BSETENDD = sui_text_id("BSETENDD");
    UI_NODE_ID_TIMEDURA = sui_text_id("TIMEDURA");
    UI_NODE_ID_GOOOSTRT = sui_text_id("GOOOSTRT");
    UI_NODE_ID_GOOOENDD = sui_text_id("GOOOENDD");
    UI_NODE_ID_CROPPOSX = sui_text_id("CROPPOSX");
    UI_NODE_ID_CROPSIZW = sui_text_id("CROPSIZW");
    UI_NODE_ID_CROPPOSY = sui_text_id("CROPPOSY");
    UI_NODE_ID_CROPSIZH = sui_text_id("CROPSIZH");
    UI_NODE_ID_CROPOFFL = sui_text_id("CROPOFFL");
    UI_NODE_ID_CROPOFFR = sui_text_id("CROPOFFR");
    UI_NODE_ID_CROPOFFU = sui_text_id("CROPOFFU");
    UI_NODE_ID_CROPOFFD = sui_text_id("CROPOFFD");
    UI_NODE_ID_CROPSIZE = sui_text_id("CROPSIZE");
    UI_NODE_ID_SCALEEEW = sui_text_id("SCALEEEW");
    UI_NODE_ID_SCALEEEH = sui_text_id("SCALEEEH");
    UI_NODE_ID_BSCALEOR = sui_text_id("BSCALEOR");
    UI_NODE_ID_BSCALEMI = sui_text_id("BSCALEMI");
    UI_NODE_ID_BSCALEPL = sui_text_id("BSCALEPL");
    UI_NODE_ID_FINLSIZE = sui_text_id("FINLSIZE");
    UI_NODE_ID_FPSOUTTT = sui_text_id("FPSOUTTT");
    UI_NODE_ID_FPSINNNN = sui_text_id("FPSINNNN");
    UI_NODE_ID_ANIMSPED = sui_text_id("ANIMSPED");
    UI_NODE_ID_GIFFUZZP = sui_text_id("GIFFUZZP");
    UI_NODE_ID_GIFOPTCL = sui_text_id("GIFOPTCL");
    UI_NODE_ID_OUTPPATH = sui_text_id("OUTPPATH");
    UI_NODE_ID_BOUT1DSK = sui_text_id("BOUT1DSK");
    UI_NODE_ID_BOUT2ZEZ = sui_text_id("BOUT2ZEZ");
    UI_NODE_ID_BOUT3BRS = sui_text_id("BOUT3BRS");
    UI_NODE_ID_OUTPNAME = sui_text_id("OUTPNAME");
    UI_NODE_ID_BOUTVNAM = sui_text_id("BOUTVNAM");
    UI_NODE_ID_BOUTOUTP = sui_text_id("BOUTOUTP");
    UI_NODE_ID_BGEN1FRA = sui_text_id("BGEN1FRA");
    UI_NODE_ID_BGEN2GIF = sui_text_id("BGEN2GIF");
    // The variable and the node's text differ here. The node's style says id:BGEN2ALL, so this
    // text has to stay as it is for the lookup to succeed.
    UI_NODE_ID_BGEN3ALL = sui_text_id("BGEN2ALL");  // the "1+2: Create gif" button
    UI_NODE_ID_CMDDDDD1 = sui_text_id("CMDDDDD1");
    UI_NODE_ID_CMDDDDD2 = sui_text_id("CMDDDDD2");
    UI_NODE_ID_OUTROUTE = sui_text_id("OUTROUTE");  // the route button beside "File type"
    UI_NODE_ID_OUTPEXTN = sui_text_id("OUTPEXTN");  // the output's extension below the file name
    UI_NODE_ID_OUTPNMLB = sui_text_id("OUTPNMLB");  // the file name's label
    UI_NODE_ID_OUTPTYLB = sui_text_id("OUTPTYLB");  // "File type" above the route button
    UI_NODE_ID_GIFFUZLB = sui_text_id("GIFFUZLB");  // "Color change treshold"
    UI_NODE_ID_GIFFUZPC = sui_text_id("GIFFUZPC");  // its "%"
    UI_NODE_ID_GIFOPTLB = sui_text_id("GIFOPTLB");  // "Optimize colors"
    UI_NODE_ID_BPLAYSTR = sui_text_id("BPLAYSTR");
    UI_NODE_ID_CAPTTOPT = sui_text_id("CAPTTOPT");  // the top caption's text, size, colour, outline
    UI_NODE_ID_CAPTTOPS = sui_text_id("CAPTTOPS");
    UI_NODE_ID_CAPTTOPC = sui_text_id("CAPTTOPC");
    UI_NODE_ID_CAPTTOPO = sui_text_id("CAPTTOPO");
    UI_NODE_ID_CAPTBOTT = sui_text_id("CAPTBOTT");  // the bottom caption's
    UI_NODE_ID_CAPTBOTS = sui_text_id("CAPTBOTS");
    UI_NODE_ID_CAPTBOTC = sui_text_id("CAPTBOTC");
    UI_NODE_ID_CAPTBOTO = sui_text_id("CAPTBOTO");
    UI_NODE_ID_OUTLOOPN = sui_text_id("OUTLOOPN");  // plays of a looping output (0: forever)
    UI_NODE_ID_OUTBOUNC = sui_text_id("OUTBOUNC");  // bounce
    UI_NODE_ID_OUTREVRS = sui_text_id("OUTREVRS");  // reverse
    UI_NODE_ID_OUTQUALT = sui_text_id("OUTQUALT");  // gifski's and lossy WebP's quality
    UI_NODE_ID_OUTLOSSC = sui_text_id("OUTLOSSC");  // lossless WebP
    UI_NODE_ID_OUTDITHR = sui_text_id("OUTDITHR");  // the ffmpeg GIF route's dithering
    UI_NODE_ID_FITUNDER = sui_text_id("FITUNDER");  // "Fit under" in the Save group
}

sui_node *ui_new_node(sui_node_id parent, const char *style) { return sui_add_node(&ui, parent, -1, style); }

// The style may name an input or a button; any other type is turned into a plain text. Inputs get
// the monospaced font at 15, everything else the normal font at 14. The text is copied into the
// node, and setting content_size is also what makes ui_node_text_changed consider the node later.
sui_node *ui_new_text_node(sui_node_id parent, const char *style, const char *text) {
    sui_node *node = sui_add_node(&ui, parent, -1, style);
    if (!node) return nullptr;
    if (node->type != SUI_TYPE_TEXT && node->type != SUI_TYPE_TEXTINPUT && node->type != SUI_TYPE_BUTTON)
        node->type = SUI_TYPE_TEXT;
    if (node->type == SUI_TYPE_TEXTINPUT) {
        node->font = &font_mono;
        node->font_size = 15.0f;
    } else {
        node->font = &font;
        node->font_size = 14.0f;
    }
    node->line_spacing = 1.2f;
    int len = (int)strlen(text);
    // One byte more than the text, for the closing zero.
    node->text = textinput_new(len + 1);
    mfstr_add_to_end(&node->text.content, len, text);
    node->content_size = ui_text_content_size_function;
    return node;
}

// The border is no stroke: the lighter frame shows through its padding of 1 around the darker
// inner box, and behind the title. The returned id is the inner box's, so what callers add lands
// below the title.
sui_node_id ui_new_group_box(sui_node_id parent, const char *title) {
    sui_node *frame = ui_new_node(parent, "margin:udlr 16, padding:udlr 1, fill:rgb 60 60 60");
    // Taken before more nodes are added, so nothing here depends on the frame pointer while the
    // tree grows.
    sui_node_id frame_id = frame->id;
    ui_new_text_node(frame_id, "padding:ud 6 lr 8, solo", title);
    return ui_new_node(frame_id, "padding:udlr 12, fill:rgb 45 45 45, solo")->id;
}

// Finds a node by id; reports a missing one and lets the caller go on.
static sui_node *ui_find(sui_node_id id) {
    sui_node *node = sui_find_node_by_id(&ui, id);
    if (!node) {
        printf("Can't find node!! %lli\n", (long long)id);
        // Flushed so that the message appears at once even when stdout is a pipe or a file.
        fflush(stdout);
    }
    return node;
}

// Gives an empty string instead of null for a missing node or one without text, so callers can
// read the result directly. Otherwise it points into the node's own buffer: copy it before the
// node's text is set again.
const char *ui_get_text_from_node(sui_node_id id) {
    sui_node *node = ui_find(id);
    if (!node || !node->text.content.data) return "";
    return node->text.content.data;
}

// The screen's height without the preview when laid out `w` wide, and whether every node then
// lies within that width.
static float height_without_preview(float w, bool *fits) {
    // This lays out the live tree, not a copy, so the caller has to restore the root's size and
    // request a new layout afterwards.
    sui_resize(&ui, w, 740);
    sui_refresh(&ui);
    sui_node *windows = sui_find_node_by_id(&ui, sui_text_id("WINDOWSS"));
    sui_node *preview = sui_find_node_by_id(&ui, UI_NODE_ID_VIDEOPRV);
    *fits = true;
    for (int32_t i = 0; i < ui.nodes.count; i++) {
        sui_node *n = sui_node_at(&ui, i);
        // The small slack keeps float rounding from counting as an overflow.
        if (n->x + n->w > w + 0.01f) *fits = false;
        // A text box too narrow to show a few characters is as good as gone.
        if (n->type == SUI_TYPE_TEXTINPUT && n->w < 30) *fits = false;
    }
    // WINDOWSS is the last top-level node, so its bottom edge is the bottom of the screen's
    // content. With y 300, height 500 and a preview of 100, the rest needs 700. A missing node
    // gives 0.
    return windows && preview ? windows->y + windows->h - preview->h : 0;
}

// Tries widths from 920 down in steps of 10 and stops at the first that fails, so narrower ones
// are not tried. If 870 passes and 860 does not, the width is 870. The height is what the controls
// need at 920 plus UI_PREVIEW_SMALLEST. Both results are 0 when the root or the preview is
// missing.
void ui_minimum_window_size(int32_t *min_w, int32_t *min_h) {
    sui_node *root = sui_get_root(&ui);
    sui_node *preview = sui_find_node_by_id(&ui, UI_NODE_ID_VIDEOPRV);
    *min_w = *min_h = 0;
    if (!root || !preview) return;
    // These are the style values the layout works from, not the laid-out sizes, so putting them
    // back restores the input of the next layout.
    float saved_w = root->style_w, saved_h = root->style_h, saved_preview = preview->style_h;
    // A fixed preview height makes the trial layouts comparable. height_without_preview takes it
    // off again, so the value does not end up in the result.
    preview->style_h = 100;
    // From the default width down, as long as the controls keep their lines (the screen gets no
    // taller) and nothing is cut at the right edge.
    bool fits = false;
    // Only the height of this first layout is used; its fits is overwritten by the next trial, so
    // 920 is the answer even when no narrower width passes.
    float base = height_without_preview(920, &fits);
    int32_t w = 920;
    for (int32_t next = 910; next >= 300; next -= 10) {
        float need = height_without_preview((float)next, &fits);
        // More height than at 920 means that some row has wrapped onto another line. The half
        // pixel absorbs rounding.
        if (!fits || need > base + 0.5f) break;
        w = next;
    }
    *min_w = w;
    *min_h = (int32_t)ceilf(base) + UI_PREVIEW_SMALLEST;
    sui_resize(&ui, saved_w, saved_h);
    preview->style_h = saved_preview;
    // The nodes still have the positions of the last trial width, so they have to be laid out
    // again before they are of use.
    refresh_ui = true;
}

// Decides whether a changed text needs a new layout, by measuring it against the node's present
// box. Call it after the text is in the node. It returns at once when a layout is already due,
// since there is nothing left to decide.
void ui_node_text_changed(sui_node *node) {
    if (!node || !node->text.content.data || !node->content_size || refresh_ui) return;
    float pl = node->padding[SUI_LEFT], pr = node->padding[SUI_RIGHT];
    float pu = node->padding[SUI_UP], pd = node->padding[SUI_DOWN];
    // The layout measures a node of its own width against that width; one sized by its content
    // measured as wide as it is now wraps (and so grows) when its text no longer fits.
    sui_size now = node->content_size(node, sui_point{node->x + pl, node->y + pu}, sui_size{node->w, node->h});
    // A side counts as automatic when the style gives it neither a fixed size nor a share of the
    // parent. Only such a side follows the text.
    bool auto_w = node->style_w <= 0 && node->style_w_frac <= 0;
    bool auto_h = node->style_h <= 0 && node->style_h_frac <= 0;
    // The node's height includes its padding, so that comes off first. A node 30 high with 5 above
    // and below has 20 for its text; a text that now measures 40 asks for a layout.
    if (auto_h && fabsf(now.h - (node->h - pu - pd)) > 0.5f) refresh_ui = true;
    // A label of a fixed height (the final size, with room for the estimate's line) keeps its box,
    // but is laid out again with its new text, so that the layout (and its file) carries it.
    if (!auto_h && node->type == SUI_TYPE_TEXT) refresh_ui = true;
    // A shorter text counts as well: a button 80 wide with 10 on each side holds 60, and a new
    // text of 45 is 15 off, so the button shrinks at the next layout.
    if (auto_w && fabsf(now.w - (node->w - pl - pr)) > 0.5f) refresh_ui = true;
}

void ui_set_text_to_node(sui_node_id id, bool force, const char *text) {
    sui_node *node = ui_find(id);
    if (!node) return;
    // Without force, the input the user is typing in keeps its text, so a read-out update cannot
    // overwrite a half-typed value.
    if (!force && node == ui_node_with_focus) return;
    // A node made without a text, such as a checkbox, is skipped.
    if (!node->text.content.data) return;
    int32_t length = (int32_t)strlen(text);
    // Callers rewrite their read-outs freely; an unchanged text stops here and causes neither a
    // layout nor a change of the layout file's texts.
    if (node->text.content.length == length && memcmp(node->text.content.data, text, (size_t)length) == 0) return;
    mfstr_assign_cstr(&node->text.content, text);
    // The new text has to be in place first, because this measures the node's content. The layout
    // file is told in any case, since the text has changed even if no box has.
    ui_node_text_changed(node);
    ui_layout_file_texts_changed();
}

// The width of a node's text when `text` were its text (one line, its font and size).
static float text_width(sui_node *node, const char *text) {
    if (!node->font) return 0;
    textinput scratch = textinput_new((int32_t)strlen(text) + 1);
    mfstr_add_to_end_cstr(&scratch.content, text);
    float w = text_get_textinput_physical_size(node->font, node->font_size, node->line_spacing, 0, 0, &scratch).w;
    mfstr_free(&scratch.content);
    textinput_free(&scratch);
    // Rounded up so that a box of this width holds the whole text: 60.2 becomes 61.
    return ceilf(w);
}

// The texts that follow the route (the extension, the two step-2 buttons) are as wide as the
// widest of them on every route, so that choosing another route moves nothing on the screen and
// the layout of one route is that of all. "1+2" spans the two buttons above it.
static void fix_route_text_widths(void) {
    sui_node *extension = sui_find_node_by_id(&ui, UI_NODE_ID_OUTPEXTN);
    sui_node *step1 = sui_find_node_by_id(&ui, UI_NODE_ID_BGEN1FRA);
    sui_node *step2 = sui_find_node_by_id(&ui, UI_NODE_ID_BGEN2GIF);
    sui_node *both = sui_find_node_by_id(&ui, UI_NODE_ID_BGEN3ALL);
    sui_node *type = sui_find_node_by_id(&ui, UI_NODE_ID_OUTPTYLB);
    // All or nothing: if one of the five is missing, no width is fixed and the nodes go on being
    // sized by their styles and texts.
    if (!extension || !step1 || !step2 || !both || !type) return;
    // The type label starts from its current text, since the loop below measures only the longer
    // form that names a missing program.
    float ext_w = 0, step2_w = 0, both_w = 0, type_w = text_width(type, type->text.content.data);
    char label[64];
    for (int32_t r = 0; r < ROUTE_COUNT; r++) {
        const route_info *route = route_info_of(r);
        // Asks for the "missing" form on every route, whether or not the program is there, so the
        // room is reserved before the label ever needs it.
        ui_route_type_label(r, true, label, sizeof label);
        type_w = fmaxf(type_w, text_width(type, label));
        ext_w = fmaxf(ext_w, text_width(extension, route->extension));
        ui_route_step2_label(r, label, sizeof label);
        step2_w = fmaxf(step2_w, text_width(step2, label));
        ui_route_both_label(r, label, sizeof label);
        both_w = fmaxf(both_w, text_width(both, label));
    }
    // The texts were measured bare, while style_w covers the padding as well.
    auto padded = [](const sui_node *n, float w) { return w + n->padding[SUI_LEFT] + n->padding[SUI_RIGHT]; };
    extension->style_w = padded(extension, ext_w);
    type->style_w = padded(type, type_w);
    step2->style_w = padded(step2, step2_w);
    // The first button's text does not depend on the route, so its width is only computed, not
    // fixed.
    float step1_w = padded(step1, text_width(step1, step1->text.content.data));
    // Neighbouring margins count as the larger of the two, not their sum: both buttons have 2, so
    // the gap is 2.
    float gap = fmaxf(step1->margin[SUI_RIGHT], step2->margin[SUI_LEFT]);
    // If the first button is 130 wide and the second 140, the span is 130 + 2 + 140 = 272, unless
    // the widest "1+2" text needs more. The padding is read here before ui_center_text replaces
    // it.
    both->style_w = fmaxf(step1_w + gap + step2->style_w, padded(both, both_w));
    ui_center_text(UI_NODE_ID_BGEN3ALL);
}

// Centres by setting equal side paddings within the fixed width: 272 with a text of 101 gives
// 85.5, rounded down to 85. A text wider than the node gets no padding. A node without a fixed
// width is left alone. The paddings fit the current text, so call this again after changing it, as
// ui_update_route_texts does.
void ui_center_text(sui_node_id id) {
    sui_node *n = sui_find_node_by_id(&ui, id);
    if (!n || n->style_w <= 0 || !n->text.content.data) return;
    float side = floorf((n->style_w - text_width(n, n->text.content.data)) / 2);
    n->padding[SUI_LEFT] = n->padding[SUI_RIGHT] = side > 0 ? side : 0;
}

// With missing set, the route's tool name is printed. fix_route_text_widths asks for that form on
// each route, so every entry of the route table needs a tool name. A text longer than the buffer
// is cut, not overrun.
void ui_route_type_label(int32_t route, bool missing, char *out, size_t size) {
    if (missing) snprintf(out, size, "File type: %s is missing", route_info_of(route)->tool);
    else snprintf(out, size, "File type");
}

// Used both to measure the button for every route and to fill it in for the chosen one, so the
// reserved width and the shown text cannot drift apart.
void ui_route_step2_label(int32_t route, char *out, size_t size) {
    snprintf(out, size, "2: Frames to %s", route_info_of(route)->format);
}

void ui_route_both_label(int32_t route, char *out, size_t size) {
    snprintf(out, size, "1+2: Create %s", route_info_of(route)->format);
}

// The whole editor, in array order: node n of the tree is the n-th node made here.
void ui_init_nodes(void) {
    // These are reused from section to section, so a line moved elsewhere silently gets another
    // parent.
    sui_node_id id, row, sub;

    // Source row
    id = ui_new_node(0, "w:100% - 30, padding:ud 5 lr 8, fill:rgb 45 45 45, strokesize:1, strokefill:rgb 60 60 60")->id;
    ui_new_text_node(id, "padding:ud 5, w:50", "Source");
    // The 122 is what the neighbours take: the label's 50, the button's 70 and this input's right
    // margin of 2. Change them together.
    ui_new_text_node(id, "id:SRCHPATH, type:textinput, lines:1, padding:udlr 5, margin:r 2, w:100% - 122",
                     "Load a video by drag-and-dropping a file onto this window, or from the button on the right.");
    ui_new_text_node(id, "id:BSRCBRWS, type:button, padding:ud 5 lr 10, w:70", "Browse...");
    // Its width of 30 fills what the source row's "w:100% - 30" leaves free on the same line.
    ui_new_text_node(0,
                     "id:SHOWTIPS, type:button, w:30, h:30, padding:udlr 10, fill:rgb 45 45 45, strokesize:1, "
                     "strokefill:rgb 60 60 60",
                     "?");

    // Preview and seek area
    ui_new_node(0, "id:VIDEOPRV, w:100%, h:100, padding:udlr 10, fill:rgb 0 0 0, solo");
    id = ui_new_node(0, "fill:rgb 45 45 45, w:100%, strokesize:1, strokefill:rgb 60 60 60, solo")->id;
    ui_new_node(id, "id:SEEKBARR, w:100%, padding:udlr 10, h:30, solo");
    row = ui_new_node(id, "padding:u 2 d 5 lr 10, w:100%, solo")->id;
    ui_new_text_node(row, "margin:lr 5, padding:ud 3", "Arrow keys loop");
    ui_new_node(row, "id:ARRKLOOP, type:checkbox, margin:lr 5, w:16, h:16");
    // The fixed width keeps the Play button in place while the time text changes.
    ui_new_text_node(row, "id:SEEKTIME, padding:ud 3, margin:lr 15, w:300", "00:00:00.000 / 00:00:00.000");
    ui_new_text_node(row, "id:BPLAYSTR, type:button, margin:lr 5, padding:ud 3 lr 10, w:60", "Play");

    // Everything from here on hangs below this node, the command lines included.
    // height_without_preview takes its bottom edge as the end of the screen, so a top-level node
    // added after it would not be counted.
    sui_node_id groups = ui_new_node(0, "id:WINDOWSS, padding:udlr 16, w:100%, solo")->id;

    // Time, Crop and Size side by side, the captions below them; Format beside the column.
    sui_node_id column = ui_new_node(groups, "")->id;

    // Time
    id = ui_new_group_box(column, "Time  |--|");
    row = ui_new_node(id, "margin:ud 2, solo")->id;
    // The labels of these three rows share a width of 55, so that the inputs line up.
    ui_new_text_node(row, "margin:lr 2, padding:ud 5, w:55", "Start");
    ui_new_text_node(row, "id:TIMESTRT, type:textinput, lines:1, margin:lr 2, padding:ud 5 lr 5, w:90", "00:00:00.000");
    ui_new_text_node(row, "id:BSETSTRT, type:button, margin:lr 2, padding:ud 5 lr 10", "Set current");
    row = ui_new_node(id, "margin:ud 2, solo")->id;
    ui_new_text_node(row, "margin:lr 2, padding:ud 5, w:55", "End");
    ui_new_text_node(row, "id:TIMEENDD, type:textinput, lines:1, margin:lr 2, padding:ud 5 lr 5, w:90", "00:00:00.000");
    ui_new_text_node(row, "id:BSETENDD, type:button, margin:lr 2, padding:ud 5 lr 10", "Set current");
    row = ui_new_node(id, "margin:ud 2, solo")->id;
    ui_new_text_node(row, "margin:lr 2, padding:ud 5, w:55", "Duration");
    ui_new_text_node(row, "id:TIMEDURA, type:textinput, lines:1, margin:lr 2, padding:ud 5 lr 5, w:90", "00:00:00.000");
    row = ui_new_node(id, "margin:ud 5, solo")->id;
    ui_new_text_node(row, "id:GOOOSTRT, type:button, margin:lr 5, padding:ud 10 lr 20", "Go to start");
    ui_new_text_node(row, "id:GOOOENDD, type:button, margin:lr 5, padding:ud 10 lr 20", "Go to end");

    // Crop
    id = ui_new_group_box(column, "Crop  [_]");
    row = ui_new_node(id, "margin:ud 2, solo")->id;
    ui_new_text_node(row, "margin:lr 2, padding:ud 5, w:30", "X");
    ui_new_text_node(row, "id:CROPPOSX, type:textinput, lines:1, margin:lr 2, padding:udlr 5, w:45", "0");
    ui_new_text_node(row, "margin:l 10 r 2, padding:ud 5, w:45", "Width");
    ui_new_text_node(row, "id:CROPSIZW, type:textinput, lines:1, margin:lr 2, padding:udlr 5, w:45", "0");
    row = ui_new_node(id, "margin:ud 2, solo")->id;
    ui_new_text_node(row, "margin:lr 2, padding:ud 5, w:30", "Y");
    ui_new_text_node(row, "id:CROPPOSY, type:textinput, lines:1, margin:lr 2, padding:udlr 5, w:45", "0");
    ui_new_text_node(row, "margin:l 10 r 2, padding:ud 5, w:45", "Height");
    ui_new_text_node(row, "id:CROPSIZH, type:textinput, lines:1, margin:lr 2, padding:udlr 5, w:45", "0");
    // These four describe the same crop as its margins: left and top repeat X and Y, while right
    // and bottom are what the crop leaves over. In a video 1920 wide, a crop at 100 with width 800
    // leaves 1020 on the right. ui_update_crop_inputs writes all eight numbers.
    row = ui_new_node(id, "margin:u 10 d 2, solo")->id;
    ui_new_text_node(row, "margin:lr 2, padding:ud 5, w:30", "Left");
    ui_new_text_node(row, "id:CROPOFFL, type:textinput, lines:1, margin:lr 2, padding:udlr 5, w:45", "0");
    ui_new_text_node(row, "margin:l 10 r 2, padding:ud 5, w:45", "Right");
    ui_new_text_node(row, "id:CROPOFFR, type:textinput, lines:1, margin:lr 2, padding:udlr 5, w:45", "0");
    row = ui_new_node(id, "margin:ud 2, solo")->id;
    ui_new_text_node(row, "margin:lr 2, padding:ud 5, w:30", "Top");
    ui_new_text_node(row, "id:CROPOFFU, type:textinput, lines:1, margin:lr 2, padding:udlr 5, w:45", "0");
    ui_new_text_node(row, "margin:l 10 r 2, padding:ud 5, w:45", "Bottom");
    ui_new_text_node(row, "id:CROPOFFD, type:textinput, lines:1, margin:lr 2, padding:udlr 5, w:45", "0");

    // Size
    id = ui_new_group_box(column, "Size  [<>]");
    row = ui_new_node(id, "margin:d 1, solo")->id;
    ui_new_text_node(row, "id:CROPSIZE, w:150", "Cropped from\n- -> -");
    row = ui_new_node(id, "margin:u 1 d 2, solo")->id;
    ui_new_text_node(row, "padding:ud 5, w:70", "Max width:");
    ui_new_text_node(row, "id:SCALEEEW, type:textinput, lines:1, padding:udlr 5, w:45", "");
    row = ui_new_node(id, "margin:ud 2, solo")->id;
    ui_new_text_node(row, "padding:ud 5, w:70", "Max height:");
    ui_new_text_node(row, "id:SCALEEEH, type:textinput, lines:1, padding:udlr 5, w:45", "");
    row = ui_new_node(id, "margin:ud 2, solo")->id;
    ui_new_text_node(row, "id:BSCALEOR, type:button, margin:lr 2, padding:ud 5 lr 10", "Orig");
    ui_new_text_node(row, "id:BSCALEMI, type:button, margin:lr 2, padding:ud 5 lr 10", "-100");
    ui_new_text_node(row, "id:BSCALEPL, type:button, margin:lr 2, padding:ud 5 lr 10", "+100");
    row = ui_new_node(id, "margin:u 2, solo")->id;
    // Fixed at 51 so that the estimate's line can come and go without moving the layout: three
    // lines of 14 * 1.2 = 16.8 make 50.4.
    ui_new_text_node(row, "id:FINLSIZE, w:150, h:51", "Final Size: - x -\nPlays at - fps");

    // Captions: a top and a bottom text drawn into every frame, each with its size, colour and outline.
    // A group box without a title row of its own (each row names its caption), close under the
    // groups above it, so that the column is no taller than the Format group beside it.
    id = ui_new_node(column, "margin:d 16 lr 16, padding:udlr 1, fill:rgb 60 60 60, solo")->id;
    id = ui_new_node(id, "padding:ud 2 lr 12, fill:rgb 45 45 45, solo")->id;
    // The columns are the label, then the inputs for text, size, colour and outline. The loop
    // below picks them by index, so the order matters.
    const char *const caption_rows[2][5] = {
        {"Top caption", "id:CAPTTOPT", "id:CAPTTOPS", "id:CAPTTOPC", "id:CAPTTOPO"},
        {"Bottom caption", "id:CAPTBOTT", "id:CAPTBOTS", "id:CAPTBOTC", "id:CAPTBOTO"},
    };
    for (const auto &r : caption_rows) {
        // One buffer serves all four inputs of a row, so each style has to be used up before the
        // next snprintf overwrites it.
        char style[160];
        row = ui_new_node(id, "margin:ud 1, solo")->id;
        ui_new_text_node(row, "margin:lr 2, padding:ud 2, w:100", r[0]);
        snprintf(style, sizeof style, "%s, type:textinput, lines:1, margin:lr 2, padding:ud 2 lr 5, w:200", r[1]);
        ui_new_text_node(row, style, "");
        ui_new_text_node(row, "margin:l 8 r 2, padding:ud 2", "Size");
        snprintf(style, sizeof style, "%s, type:textinput, lines:1, margin:lr 2, padding:ud 2 lr 5, w:30", r[2]);
        ui_new_text_node(row, style, "8");
        ui_new_text_node(row, "margin:r 2, padding:ud 2", "%");
        ui_new_text_node(row, "margin:l 8 r 2, padding:ud 2", "Colour");
        snprintf(style, sizeof style, "%s, type:textinput, lines:1, margin:lr 2, padding:ud 2 lr 5, w:70", r[3]);
        ui_new_text_node(row, style, "white");
        ui_new_text_node(row, "margin:l 8 r 2, padding:ud 2", "Outline");
        snprintf(style, sizeof style, "%s, type:textinput, lines:1, margin:lr 2, padding:ud 2 lr 5, w:70", r[4]);
        ui_new_text_node(row, style, "black");
    }

    // Format
    id = ui_new_group_box(groups, "Format  .zzz");
    ui_new_text_node(id, "id:OUTPTYLB, margin:ud 2, solo", "File type");
    ui_new_text_node(id, "id:OUTROUTE, type:button, margin:u 2 d 10, padding:udlr 5, w:150, solo",
                     "  Animated image (.gif)");
    row = ui_new_node(id, "margin:ud 2, solo")->id;
    ui_new_text_node(row, "margin:lr 5, padding:ud 5", "FPS");
    ui_new_text_node(row, "id:FPSOUTTT, margin:lr 5, type:textinput, lines:1, padding:udlr 5, w:30", "");
    ui_new_text_node(row, "id:FPSINNNN, margin:lr 5, padding:ud 5, w:70", "(0)");
    row = ui_new_node(id, "margin:ud 2, solo")->id;
    ui_new_text_node(row, "margin:lr 5, padding:ud 5", "Animation speed");
    ui_new_text_node(row, "id:ANIMSPED, margin:lr 5, type:textinput, lines:1, padding:udlr 5, w:50", "100");
    ui_new_text_node(row, "margin:lr 5, padding:ud 5", "%");
    row = ui_new_node(id, "margin:ud 2, solo")->id;
    // The label, the input and the percent sign each have an id because ui_update_route_texts
    // disables all three together on routes without this option.
    ui_new_text_node(row, "id:GIFFUZLB, margin:lr 5, padding:ud 5", "Color change treshold");
    ui_new_text_node(row, "id:GIFFUZZP, type:textinput, lines:1, margin:lr 5, padding:udlr 5, w:30", "2");
    ui_new_text_node(row, "id:GIFFUZPC, margin:lr 5, padding:ud 5", "%");
    row = ui_new_node(id, "margin:ud 2, solo")->id;
    ui_new_text_node(row, "id:GIFOPTLB, margin:lr 5, padding:ud 5", "Optimize colors");
    ui_new_node(row, "id:GIFOPTCL, type:checkbox, margin:lr 5, w:16, h:16");
    // The output options the routes honour (each greyed where the chosen route ignores it), in
    // rows lower than the ones above, so that the editor keeps its size.
    const char *const tight = "solo";
    row = ui_new_node(id, "solo")->id;
    // This label and others below have ids but no variables: the table OUTPUT_OPTIONS in
    // readouts.cpp names them by text to disable them and to explain why. A renamed id has to
    // change there too.
    ui_new_text_node(row, "id:OUTLOOPL, margin:lr 5, padding:ud 1", "Plays");
    ui_new_text_node(row, "id:OUTLOOPN, type:textinput, lines:1, margin:lr 5, padding:ud 1 lr 4, w:40", "0");
    ui_new_text_node(row, "id:OUTLOOPH, margin:lr 5, padding:ud 1", "0: forever");
    row = ui_new_node(id, tight)->id;
    ui_new_text_node(row, "id:OUTBOUNL, margin:lr 5, padding:ud 1", "Bounce");
    ui_new_node(row, "id:OUTBOUNC, type:checkbox, margin:lr 5, w:14, h:14");
    // This label has no id because reversing works on every route, so it is not disabled.
    ui_new_text_node(row, "margin:l 10 r 5, padding:ud 1", "Reverse");
    ui_new_node(row, "id:OUTREVRS, type:checkbox, margin:lr 5, w:14, h:14");
    row = ui_new_node(id, tight)->id;
    ui_new_text_node(row, "id:OUTQUALL, margin:lr 5, padding:ud 1", "Quality");
    ui_new_text_node(row, "id:OUTQUALT, type:textinput, lines:1, margin:lr 5, padding:ud 1 lr 4, w:35", "90");
    ui_new_text_node(row, "id:OUTLOSSL, margin:l 10 r 5, padding:ud 1", "Lossless");
    ui_new_node(row, "id:OUTLOSSC, type:checkbox, margin:lr 5, w:14, h:14");
    row = ui_new_node(id, tight)->id;
    ui_new_text_node(row, "id:OUTDITHL, margin:lr 5, padding:ud 1", "Dither");
    ui_new_text_node(row, "id:OUTDITHR, type:button, margin:lr 5, padding:ud 0 lr 8", "sierra2_4a");

    // Output location
    id = ui_new_group_box(groups, "Output location  ../");
    row = ui_new_node(id, "margin:udlr 2")->id;
    ui_new_text_node(row, "margin:udlr 2, solo", "Path");
    ui_new_text_node(row, "id:OUTPPATH, type:textinput, lines:1, margin:udlr 2, padding:udlr 5, w:100% - 530, solo",
                     "");
    sub = ui_new_node(row, "margin:udlr 2, solo")->id;
    ui_new_text_node(sub, "id:BOUT1DSK, type:button, margin:lr 2, padding:ud 5 lr 10", "Desktop");
    ui_new_text_node(sub, "id:BOUT2ZEZ, type:button, margin:lr 2, padding:ud 5 lr 10", "Vodirudez folder");
    ui_new_text_node(sub, "id:BOUT3BRS, type:button, margin:lr 2, padding:ud 5 lr 10", "Browse...");
    row = ui_new_node(id, "margin:udlr 2")->id;
    ui_new_text_node(row, "id:OUTPNMLB, margin:udlr 2, solo", "Filename");
    ui_new_text_node(row, "id:OUTPNAME, type:textinput, lines:1, margin:udlr 2, padding:udlr 5, w:200, solo", "Output");
    sub = ui_new_node(row, "margin:udlr 2, solo")->id;
    ui_new_text_node(sub, "id:BOUTVNAM, type:button, margin:lr 2, padding:ud 5 lr 10", "Video name");
    // The name comes from Settings.txt and may be of any length: one line, cut with an ellipsis.
    ui_new_text_node(sub, "id:BOUTOUTP, type:button, lines:1, margin:lr 2, padding:ud 5 lr 10", "\"Output\"");
    row = ui_new_node(id, "margin:udlr 2")->id;
    // An empty label takes the place of the neighbouring columns' labels, so that the extension
    // stands level with the file name.
    ui_new_text_node(row, "margin:udlr 2, solo", "");
    ui_new_text_node(row, "id:OUTPEXTN, margin:udlr 2, padding:udlr 5, solo", ".gif");
    row = ui_new_node(id, "margin:ud 2 lr 20")->id;
    // The line is as high as the label alone was with its margin below it.
    sub = ui_new_node(row, "solo")->id;
    ui_new_text_node(sub, "margin:lr 2, padding:d 2", "Save");
    // The size the export is fitted under ("8 MB"); empty: none.
    ui_new_text_node(sub, "margin:l 24 r 4, padding:d 2", "Fit under");
    ui_new_text_node(sub, "id:FITUNDER, type:textinput, lines:1, margin:lr 2, padding:u 1 lr 5, w:80", "");
    // fix_route_text_widths reads the side margins of this button and the next to find the gap
    // that "1+2" has to span.
    ui_new_text_node(row, "id:BGEN1FRA, type:button, margin:lr 2, padding:ud 5 lr 10", "1: Generate frames");
    ui_new_text_node(row, "id:BGEN2GIF, type:button, margin:lr 2, padding:ud 5 lr 10", "2: Frames to gif");
    ui_new_text_node(row, "id:BGEN2ALL, type:button, margin:lr 2, padding:ud 7 lr 10, solo", "1+2: Create gif");

    // The two command lines
    ui_new_text_node(groups, "margin:ud 5, w:100%, solo", "Saving will execute the following commands:");
    // The first texts of the two boxes are placeholders; ui_update_output_cmd writes the full
    // commands.
    ui_new_text_node(groups, "id:CMDDDDD1, type:textinput, lines:3, margin:ud 2, padding:udlr 8, w:100%, solo",
                     "ffmpeg");
    ui_new_text_node(groups, "id:CMDDDDD2, type:textinput, lines:3, margin:ud 2, padding:udlr 8, w:100%, solo",
                     "magick");
    // Has to come after the nodes it measures: it finds them by id and does nothing if one is
    // missing.
    fix_route_text_widths();
}
