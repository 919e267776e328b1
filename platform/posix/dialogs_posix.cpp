// File and folder dialogs on POSIX desktops: runs zenity, or kdialog where zenity is missing,
// with an argument array (no shell) and reads the chosen path from its standard output.
// Exit status 0 is a choice, 1 a cancel; anything else is a failure of the dialog.
#include "platform/dialogs.h"

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "platform/posix/spawn_posix.h"
#include "platform/process.h"

enum dialog_kind {
    DIALOG_FILE,
    DIALOG_FOLDER
};

enum {
    MAX_FILTERS = 4
};

// What the dialog is asked for: the start folder (the dialog opens there) and the file filters.
struct dialog_request {
    dialog_kind kind;
    bool multi_select;
    const char *start;
    const fs_file_filter *filters;
    int32_t filter_count;
};

// The returned argv points into the request and into the two strings given, which hold the
// start folder and the filter arguments (each NUL-terminated, one after the other).
static void build_argv(const char *program, const dialog_request *rq, mfstr *start_arg, mfstr *filter_args,
                       const char **argv) {
    dialog_kind kind = rq->kind;
    bool multi_select = rq->multi_select;
    const char *start = rq->start;
    int32_t filters = rq->filter_count < 0 ? 0 : rq->filter_count > MAX_FILTERS ? MAX_FILTERS : rq->filter_count;
    if (kind != DIALOG_FILE) filters = 0;
    mfstr_clear(filter_args);
    int32_t filter_at[MAX_FILTERS];
    int n = 0;
    argv[n++] = program;
    mfstr_clear(start_arg);
    if (strcmp(program, "zenity") == 0) {
        argv[n++] = "--file-selection";
        if (kind == DIALOG_FOLDER) {
            argv[n++] = "--directory";
            argv[n++] = "--title=Select folder";
        } else {
            argv[n++] = "--title=Open";
            if (multi_select) {
                argv[n++] = "--multiple";
                argv[n++] = "--separator=\n";
            }
        }
        if (start) {
            // A trailing "/" makes the dialog open the folder itself rather than select it.
            mfstr_add_to_end(start_arg, 11, "--filename=");
            mfstr_add_to_end_cstr(start_arg, start);
            if (start_arg->data[start_arg->length - 1] != '/') mfstr_add_to_end(start_arg, 1, "/");
            argv[n++] = start_arg->data;
        }
        // "--file-filter=NAME | PATTERNS", one argument per filter.
        for (int32_t f = 0; f < filters; f++) {
            filter_at[f] = filter_args->length;
            mfstr_add_to_end(filter_args, 14, "--file-filter=");
            mfstr_add_to_end(filter_args, (int32_t)strlen(rq->filters[f].name), rq->filters[f].name);
            mfstr_add_to_end(filter_args, 3, " | ");
            mfstr_add_to_end(filter_args, (int32_t)strlen(rq->filters[f].patterns), rq->filters[f].patterns);
            mfstr_add_to_end(filter_args, 1, "");  // its NUL ends this argument; the next follows it
        }
        for (int32_t f = 0; f < filters; f++) argv[n++] = filter_args->data + filter_at[f];
    } else {
        argv[n++] = kind == DIALOG_FOLDER ? "--getexistingdirectory" : "--getopenfilename";
        // A start folder that looks like an option is made relative to the current folder.
        if (start && start[0] == '-') mfstr_add_to_end(start_arg, 2, "./");
        if (start) mfstr_add_to_end_cstr(start_arg, start);
        else mfstr_add_to_end(start_arg, 1, ".");
        argv[n++] = start_arg->data;
        // One argument: "PATTERNS|NAME" per filter, a line feed between them.
        if (filters > 0) {
            for (int32_t f = 0; f < filters; f++) {
                if (f > 0) mfstr_add_to_end(filter_args, 1, "\n");
                mfstr_add_to_end(filter_args, (int32_t)strlen(rq->filters[f].patterns), rq->filters[f].patterns);
                mfstr_add_to_end(filter_args, 1, "|");
                mfstr_add_to_end(filter_args, (int32_t)strlen(rq->filters[f].name), rq->filters[f].name);
            }
            argv[n++] = filter_args->data;
        }
        if (kind == DIALOG_FILE && multi_select) {
            argv[n++] = "--multiple";
            argv[n++] = "--separate-output";
        }
    }
    argv[n] = nullptr;
}

// 0 and the first chosen path (without the line end) in *out; 1 on cancel or failure.
static int run_dialog(const char *operation, const dialog_request *rq, mfstr *chosen) {
    // Without a display the dialog programs end as if cancelled; say why instead.
    const char *x11 = getenv("DISPLAY");
    const char *wayland = getenv("WAYLAND_DISPLAY");
    if (!(x11 && x11[0]) && !(wayland && wayland[0])) {
        printf("* ERROR:%s:%i * No display to show the dialog on\n", operation, __LINE__);
        return 1;
    }
    const char *programs[] = {"zenity", "kdialog"};
    mfstr start_arg = mfstr_new(256);
    mfstr filter_args = mfstr_new(256);
    int result = 1;
    bool any_program = false;
    for (const char *program : programs) {
        const char *argv[12 + MAX_FILTERS];
        build_argv(program, rq, &start_arg, &filter_args, argv);
        int status = -1;
        mfstr_clear(chosen);
        int err = posix_run_capture_stdout((char *const *)argv, chosen, &status);
        if (err == ENOENT || err == EACCES) continue;
        any_program = true;
        if (err != 0) {
            printf("* ERROR:%s:%i * Failed to open dialog, or something (0x%04x)\n", operation, __LINE__, err);
        } else if (status == 0) {
            // Only the first line: the first of several chosen files.
            char *line_end = strchr(chosen->data, '\n');
            if (line_end) mfstr_remove_from(chosen, (int32_t)(line_end - chosen->data), chosen->length);
            if (chosen->length > 0 && chosen->data[0] == '/') result = 0;
            else printf("* ERROR:%s:%i * Invalid file name\n", operation, __LINE__);
        } else if (status != 1) {
            printf("* ERROR:%s:%i * Failed to open dialog, or something (0x%04x)\n", operation, __LINE__, status);
        }
        break;
    }
    if (!any_program) {
        printf("* ERROR:%s:%i * No dialog program found (install zenity or kdialog)\n", operation, __LINE__);
    }
    mfstr_free(&start_arg);
    mfstr_free(&filter_args);
    return result;
}

const char *fs_dialog_program_missing(void) {
    if (process_program_on_search_path("zenity") || process_program_on_search_path("kdialog")) return nullptr;
    return "zenity or kdialog";
}

int fs_open_file_selector_dialog(buffer *out, const char *initial_folder, bool multi_select) {
    return fs_open_file_selector_dialog_filtered(out, initial_folder, multi_select, nullptr, 0);
}

int fs_open_file_selector_dialog_filtered(buffer *out, const char *initial_folder, bool multi_select,
                                          const fs_file_filter *filters, int32_t filter_count) {
    mfstr chosen = mfstr_new(1024);
    dialog_request rq = {DIALOG_FILE, multi_select, initial_folder, filters, filters ? filter_count : 0};
    int result = run_dialog("fs_open_file_selector_dialog", &rq, &chosen);
    if (result == 0) {
        out->length = chosen.length;
        out->data = mem_alloc_null_string(chosen.data);
    }
    mfstr_free(&chosen);
    return result;
}

int fs_open_folder_selector(buffer *out) {
    mfstr chosen = mfstr_new(1024);
    const char *home = getenv("HOME");
    dialog_request rq = {DIALOG_FOLDER, false, home && home[0] == '/' ? home : nullptr, nullptr, 0};
    int result = run_dialog(__func__, &rq, &chosen);
    if (result == 0) {
        // A "/" is appended to the chosen path as it comes, so the root folder, whose path
        // already ends in one, gives "//".
        mfstr_add_to_end(&chosen, 1, "/");
        out->length = chosen.length;
        out->data = mem_alloc_null_string(chosen.data);
    }
    mfstr_free(&chosen);
    return result;
}
