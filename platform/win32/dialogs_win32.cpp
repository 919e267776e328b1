// File and folder dialogs on Windows: the common open-file dialog and the shell's folder browser.
// Both run their own modal message loop until the user decides; paths come back as UTF-8 with "/".
#include "platform/dialogs.h"

#include <stdio.h>
#include <string.h>

#include "platform/win32/win32.h"

#include <commdlg.h>
#include <shlobj.h>

enum {
    FILE_RESULT_CHARS = 5120,
};

// The dialog's filter text: for each filter its name, a NUL, its patterns joined by ";", a NUL;
// one more NUL at the end. Null for no filters.
static wchar_t *filter_text_new(const fs_file_filter *filters, int32_t count) {
    if (!filters || count <= 0) return nullptr;
    if (count > 4) count = 4;
    mfstr text = mfstr_new(256);
    for (int32_t i = 0; i < count; i++) {
        mfstr_add_to_end_cstr(&text, filters[i].name ? filters[i].name : "");
        mfstr_add_to_end(&text, 1, "\x01");
        // Space-separated patterns become ";"-separated ones.
        const char *p = filters[i].patterns ? filters[i].patterns : "*";
        bool first = true;
        while (*p) {
            while (*p == ' ') p++;
            const char *end = p;
            while (*end && *end != ' ') end++;
            if (end > p) {
                if (!first) mfstr_add_to_end(&text, 1, ";");
                mfstr_add_to_end(&text, (int32_t)(end - p), p);
                first = false;
            }
            p = end;
        }
        if (first) mfstr_add_to_end(&text, 1, "*");
        mfstr_add_to_end(&text, 1, "\x01");
    }
    wchar_t *w = win32_utf16_new(text.data);
    mfstr_free(&text);
    size_t n = wcslen(w);
    wchar_t *out = (wchar_t *)mem_alloc(sizeof(wchar_t) * (n + 2));
    for (size_t i = 0; i < n; i++) out[i] = w[i] == 1 ? 0 : w[i];
    out[n] = 0;
    out[n + 1] = 0;
    mem_free(w);
    return out;
}

const char *fs_dialog_program_missing(void) { return nullptr; }  // the system's own dialogs

int fs_open_file_selector_dialog(buffer *out, const char *initial_folder, bool multi_select) {
    return fs_open_file_selector_dialog_filtered(out, initial_folder, multi_select, nullptr, 0);
}

int fs_open_file_selector_dialog_filtered(buffer *out, const char *initial_folder, bool multi_select,
                                          const fs_file_filter *filters, int32_t filter_count) {
    wchar_t *folder = nullptr;
    if (initial_folder) {
        // The dialog wants the system's separators in its start folder.
        folder = win32_utf16_new(initial_folder);
        for (wchar_t *c = folder; *c; c++)
            if (*c == L'/') *c = L'\\';
    }
    wchar_t *result = (wchar_t *)mem_alloc_zeroed(sizeof(wchar_t) * FILE_RESULT_CHARS);
    OPENFILENAMEW ofn;
    memset(&ofn, 0, sizeof ofn);
    ofn.lStructSize = sizeof ofn;
    ofn.lpstrFile = result;
    ofn.nMaxFile = FILE_RESULT_CHARS;
    ofn.lpstrInitialDir = folder;
    wchar_t *filter = filter_text_new(filters, filter_count);
    ofn.lpstrFilter = filter;
    ofn.nFilterIndex = 1;
    ofn.Flags = multi_select ? (OFN_EXPLORER | OFN_ALLOWMULTISELECT) : 0;
    // Explorer style keeps the dialog's look the same with or without multiple selection.
    ofn.Flags |= OFN_EXPLORER | OFN_FILEMUSTEXIST | OFN_NOCHANGEDIR;
    BOOL chosen = GetOpenFileNameW(&ofn);
    mem_free(folder);
    mem_free(filter);
    if (!chosen) {
        DWORD err = CommDlgExtendedError();
        if (err == FNERR_INVALIDFILENAME)
            printf("* ERROR:%s:%i * Invalid file name\n", "fs_open_file_selector_dialog", __LINE__);
        else if (err)
            printf("* ERROR:%s:%i * Failed to open dialog, or something (0x%04x)\n", "fs_open_file_selector_dialog",
                   __LINE__, (unsigned)err);
        mem_free(result);
        return 1;
    }
    // With several files chosen the text is the folder, then each name, NUL-separated: the first
    // file is the folder joined with the first name.
    mfstr path = mfstr_new(1024);
    win32_utf8_append(&path, result);
    if (multi_select && ofn.nFileOffset > 0 && result[ofn.nFileOffset - 1] == 0) {
        mfstr_add_to_end(&path, 1, "\\");
        win32_utf8_append(&path, result + ofn.nFileOffset);
    }
    mem_free(result);
    for (int32_t i = 0; i < path.length; i++)
        if (path.data[i] == '\\') path.data[i] = '/';
    out->length = path.length;
    out->data = mem_alloc_null_string(path.data);
    mfstr_free(&path);
    return 0;
}

int fs_open_folder_selector(buffer *out) {
    // The new dialog style needs the component object model on this thread (apartment-threaded).
    HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    BROWSEINFOW info;
    memset(&info, 0, sizeof info);
    info.ulFlags = BIF_NEWDIALOGSTYLE | BIF_EDITBOX | BIF_RETURNONLYFSDIRS;
    LPITEMIDLIST item = SHBrowseForFolderW(&info);
    int result = 1;
    if (item) {
        wchar_t path[MAX_PATH + 1];
        if (!SHGetPathFromIDListW(item, path)) {
            printf("* ERROR:%s:%i * SHGetPathFromIDListW failed\n", __func__, __LINE__);
        } else {
            path[MAX_PATH] = 0;
            // A "/" is appended to the path as it comes, so a drive's root, whose path already
            // ends in a separator, gives two.
            mfstr chosen = mfstr_new(512);
            win32_utf8_append(&chosen, path);
            for (int32_t i = 0; i < chosen.length; i++)
                if (chosen.data[i] == '\\') chosen.data[i] = '/';
            mfstr_add_to_end(&chosen, 1, "/");
            out->length = chosen.length;
            out->data = mem_alloc_null_string(chosen.data);
            mfstr_free(&chosen);
            result = 0;
        }
        CoTaskMemFree(item);
    }
    if (SUCCEEDED(com)) CoUninitialize();
    return result;
}
