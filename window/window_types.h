// Window flags, the size of the window table and the cursor table's indices: shared by the
// portable window code, its callers and the backends (which see nothing of graphics).
#pragma once

enum {
    WINDOW_FLAG_OPEN = 0x01,         // cleared when the window closes; the frame loop runs while set
    WINDOW_FLAG_ACTIVE = 0x02,       // the application is the active one
    WINDOW_FLAG_FULLSCREEN = 0x08,   // at creation: borderless at 0, 0 with the size of monitor 0
    WINDOW_FLAG_NO_FRAME = 0x20,     // borderless
    WINDOW_FLAG_FIXED_SIZE = 0x40,   // framed, not resizable
    WINDOW_FLAG_TOPMOST = 0x200,     // stays above other windows
    WINDOW_FLAG_APP_WINDOW = 0x400,  // forced onto the task bar
};

enum {
    WINDOW_LIST_COUNT = 16
};

enum {
    CURSOR_ARROW = 0,
    CURSOR_HAND = 1,
    CURSOR_WAIT = 2,
    CURSOR_APPSTARTING = 3,
    CURSOR_IBEAM = 4,
    CURSOR_CROSS = 5,
    CURSOR_NO = 6,
    CURSOR_HELP = 7,
    CURSOR_UPARROW = 8,
    CURSOR_SIZEALL = 9,
    CURSOR_SIZENS = 10,
    CURSOR_SIZEWE = 11,
    CURSOR_SIZENWSE = 12,
    CURSOR_SIZENESW = 13,
    CURSOR_TABLE_COUNT = 32,
};

extern void *win_cursors[CURSOR_TABLE_COUNT];  // native cursors; entries 14.. stay null
// Fills the first fourteen entries with the system cursors (the nearest one where the system has
// no exact match). Gives 0, or 1 when no cursor could be loaded.
int window_load_system_cursors();
void cursor_set(int index);  // shows table cursor `index`; a null entry changes nothing
