// File and folder dialogs: lets the user pick a file or a folder with the desktop's own dialog
// program (zenity, or kdialog where zenity is missing), started without a shell. Paths come back
// as absolute UTF-8 with "/" separators in a newly allocated buffer (release data with mem_free).
#pragma once
#include "foundation/memory.h"

// 0 and the chosen file's path in `out`; 1 when the user cancels (nothing printed) or no dialog
// can be shown (one line printed). `initial_folder` (may be null) is where the dialog starts.
// With `multi_select` the user may pick several files; the first one is given.
int fs_open_file_selector_dialog(buffer *out, const char *initial_folder, bool multi_select);
// A choice of files the open-file dialog offers: a name ("Video files") and the file-name
// patterns it shows, separated by spaces ("*.mp4 *.mkv").
struct fs_file_filter {
    const char *name;
    const char *patterns;
};
// The same with up to four filters offered in the given order (the first one is chosen at
// first); no filters show every file.
int fs_open_file_selector_dialog_filtered(buffer *out, const char *initial_folder, bool multi_select,
                                          const fs_file_filter *filters, int32_t filter_count);
// 0 and the chosen folder in `out` with a "/" appended (the root folder gives "//"); 1 as above.
int fs_open_folder_selector(buffer *out);
// Null when a dialog program is there; else the programs one of which is needed ("zenity or
// kdialog"), so the caller can say so where the user sees it. Windows always has its dialogs.
const char *fs_dialog_program_missing(void);
