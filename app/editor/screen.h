// The editor screen: the node tree `ui`, the ids of the nodes the program talks to, the node
// constructors that give text-bearing nodes their font and text, and access to node texts.
// Layout is left to ui/layout.h, drawing to app/editor/draw.h, reacting to input to app/editor/interact.h.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "graphics/font.h"
#include "ui/tree.h"

struct platform_window;

// The one window; null until main_init has opened it (and in tests that run without a window).
extern platform_window *main_window;

// The screen's node tree, built once by ui_init_nodes and never changed in shape.
extern sui_tree ui;

// The proportional and the monospaced font; loaded at start-up (app/startup.h).
extern font_face font;
extern font_face font_mono;

// The node that receives keys; null until the first click. Only interaction moves it.
extern sui_node *ui_node_with_focus;

// Ids of the looked-up nodes (sui_text_id of their eight characters), set by
// ui_init_id_variables. UI_NODE_ID_BGEN3ALL holds "BGEN2ALL"; WINDOWSS has no global.
extern sui_node_id UI_NODE_ID_SRCHPATH;
extern sui_node_id UI_NODE_ID_BSRCBRWS;
extern sui_node_id UI_NODE_ID_SHOWTIPS;
extern sui_node_id UI_NODE_ID_VIDEOPRV;
extern sui_node_id UI_NODE_ID_SEEKBARR;
extern sui_node_id UI_NODE_ID_ARRKLOOP;
extern sui_node_id UI_NODE_ID_SEEKTIME;
extern sui_node_id UI_NODE_ID_TIMESTRT;
extern sui_node_id UI_NODE_ID_BSETSTRT;
extern sui_node_id UI_NODE_ID_TIMEENDD;
extern sui_node_id UI_NODE_ID_BSETENDD;
extern sui_node_id UI_NODE_ID_TIMEDURA;
extern sui_node_id UI_NODE_ID_GOOOSTRT;
extern sui_node_id UI_NODE_ID_GOOOENDD;
extern sui_node_id UI_NODE_ID_CROPPOSX;
extern sui_node_id UI_NODE_ID_CROPSIZW;
extern sui_node_id UI_NODE_ID_CROPPOSY;
extern sui_node_id UI_NODE_ID_CROPSIZH;
extern sui_node_id UI_NODE_ID_CROPOFFL;
extern sui_node_id UI_NODE_ID_CROPOFFR;
extern sui_node_id UI_NODE_ID_CROPOFFU;
extern sui_node_id UI_NODE_ID_CROPOFFD;
extern sui_node_id UI_NODE_ID_CROPSIZE;
extern sui_node_id UI_NODE_ID_SCALEEEW;
extern sui_node_id UI_NODE_ID_SCALEEEH;
extern sui_node_id UI_NODE_ID_BSCALEOR;
extern sui_node_id UI_NODE_ID_BSCALEMI;
extern sui_node_id UI_NODE_ID_BSCALEPL;
extern sui_node_id UI_NODE_ID_FINLSIZE;
extern sui_node_id UI_NODE_ID_FPSOUTTT;
extern sui_node_id UI_NODE_ID_FPSINNNN;
extern sui_node_id UI_NODE_ID_ANIMSPED;
extern sui_node_id UI_NODE_ID_GIFFUZZP;
extern sui_node_id UI_NODE_ID_GIFOPTCL;
extern sui_node_id UI_NODE_ID_OUTPPATH;
extern sui_node_id UI_NODE_ID_BOUT1DSK;
extern sui_node_id UI_NODE_ID_BOUT2ZEZ;
extern sui_node_id UI_NODE_ID_BOUT3BRS;
extern sui_node_id UI_NODE_ID_OUTPNAME;
extern sui_node_id UI_NODE_ID_BOUTVNAM;
extern sui_node_id UI_NODE_ID_BOUTOUTP;
extern sui_node_id UI_NODE_ID_BGEN1FRA;
extern sui_node_id UI_NODE_ID_BGEN2GIF;  // step 2 of whichever route, not only the GIF
extern sui_node_id UI_NODE_ID_BGEN3ALL;
extern sui_node_id UI_NODE_ID_CMDDDDD1;
extern sui_node_id UI_NODE_ID_CMDDDDD2;
extern sui_node_id UI_NODE_ID_OUTROUTE;  // the route button (node 76)
extern sui_node_id UI_NODE_ID_OUTPEXTN;  // the extension beside the file name (node 110)
extern sui_node_id UI_NODE_ID_OUTPNMLB;  // the file name's label: "Filename", "Filename (exists)"
extern sui_node_id UI_NODE_ID_BPLAYSTR;  // "Play" / "Stop" beside the seek read-out
// The captions (text, size, colour, outline of the top and the bottom one) and the output options.
extern sui_node_id UI_NODE_ID_CAPTTOPT, UI_NODE_ID_CAPTTOPS, UI_NODE_ID_CAPTTOPC, UI_NODE_ID_CAPTTOPO;
extern sui_node_id UI_NODE_ID_CAPTBOTT, UI_NODE_ID_CAPTBOTS, UI_NODE_ID_CAPTBOTC, UI_NODE_ID_CAPTBOTO;
extern sui_node_id UI_NODE_ID_OUTLOOPN, UI_NODE_ID_OUTBOUNC, UI_NODE_ID_OUTREVRS, UI_NODE_ID_OUTQUALT;
extern sui_node_id UI_NODE_ID_OUTLOSSC, UI_NODE_ID_OUTDITHR;

extern sui_node_id UI_NODE_ID_OUTPTYLB;  // "File type", or the route's missing program
extern sui_node_id UI_NODE_ID_GIFFUZLB;  // "Color change treshold": drawn disabled on routes without it
extern sui_node_id UI_NODE_ID_GIFFUZPC;  // its "%"
extern sui_node_id UI_NODE_ID_GIFOPTLB;  // "Optimize colors"

// The labels of the step-2 buttons for a route: "2: Frames to gif", "1+2: Create gif" on the GIF
// routes, the route's format on the others ("2: Frames to webp").
void ui_route_step2_label(int32_t route, char *out, size_t size);
// The label above the route button: "File type", or "File type: gifski is missing".
void ui_route_type_label(int32_t route, bool missing, char *out, size_t size);
void ui_route_both_label(int32_t route, char *out, size_t size);
// Centres the text of a node of fixed width (its left and right padding share the room left).
void ui_center_text(sui_node_id id);

extern sui_node_id UI_NODE_ID_FITUNDER;  // the size the export is fitted under ("8 MB"; empty: none)

// Sets the 68 id globals above. Must run before anything looks a node up.
void ui_init_id_variables(void);

// Builds the editor's 161 nodes under the root of `ui` (which sui_new made).
void ui_init_nodes(void);

// A plain node (no font, no text) appended under the parent. The pointer is valid only until
// the next node is added.
sui_node *ui_new_node(sui_node_id parent, const char *style);

// A node with a font and an editable text; a type other than text, textinput or button becomes
// text. Text inputs use font_mono at 15, everything else font at 14.
sui_node *ui_new_text_node(sui_node_id parent, const char *style, const char *text);

// A titled group box (frame, title, content); returns the id of the content node.
sui_node_id ui_new_group_box(sui_node_id parent, const char *title);

// The node's current text (NUL-terminated bytes of its text buffer); "" for a missing node or a
// node without text.
const char *ui_get_text_from_node(sui_node_id id);

// The preview's smallest height (its padding and a picture 60 pixels high) in a window of the
// minimum size.
enum : int32_t {
    UI_PREVIEW_SMALLEST = 80
};
// The smallest window at which every control of the editor stays where it can be seen and
// clicked: as narrow as the controls keep their lines and fit, and as high as everything but the
// preview plus the preview's smallest height. Lays the tree out at trial widths and asks for a
// new layout (refresh_ui) afterwards.
void ui_minimum_window_size(int32_t *min_w, int32_t *min_h);

// After a node's text changed: requests a layout (refresh_ui) when the text no longer measures
// the size the node was laid out with, so boxes follow their texts, shrinking as well as growing.
void ui_node_text_changed(sui_node *node);

// Replaces the node's text (and requests a layout when its size changes). Without force the node that has the keyboard focus is left alone,
// so what the user types is not overwritten by read-outs computed from it.
void ui_set_text_to_node(sui_node_id id, bool force, const char *text);

// When the environment variable VZ_LAYOUT_FILE names a file (end-to-end tests set it), writes every
// node's id, type, box and label text there, replacing the file as a whole; otherwise does nothing.
// Called after each layout pass of the editor.
void ui_write_layout_file(void);
// The same with the nodes of another tree on screen over the editor (the export's outcome
// buttons) after the editor's.
void ui_write_layout_file_with(sui_tree *extra);
// A node's text changed: the next ui_layout_file_refresh writes the file anew (when the change
// needs no layout pass, which writes it anyway), so that it always holds the texts on screen.
void ui_layout_file_texts_changed(void);
void ui_layout_file_refresh(void);
// A text drawn on the screen outside the trees (the notice "NOTICELN", the help text "HELPTEXT")
// at the box (x, y, w, h), or gone again (null text): the layout file is written anew with it.
void ui_layout_file_screen_text(const char *id, int32_t x, int32_t y, int32_t w, int32_t h, const char *text);
