// Files and folders on Windows through the wide-character runtime and Win32 calls: every UTF-8 path
// becomes UTF-16 before the call, either "/" or a backslash may separate folders going in, and
// every path coming back has "/" only. The desktop folder comes from the shell.
#include "platform/files.h"

#include <errno.h>
#include <fcntl.h>
#include <io.h>
#include <share.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <wchar.h>

#include "platform/files_backend.h"
#include "platform/win32/win32.h"

#include <shellapi.h>

#include <shlobj.h>

// Reads, writes, lists, locks, renames and probes files, either by path or through an open system
// handle carried as an int64_t. The handle calls run in order: open_with makes the handle,
// fs_read_some, fs_seek and fs_write_all use it, and fs_close ends it; fs_lock_try pairs with one
// of the two release calls in the same way. Many failures pass through failed_with, which keeps a
// text for the calling thread, read with fs_last_error, and hands back the caller's own failure
// code. Other failures only print a message or return a bare code and leave the earlier text in
// place. Operations such as fs_rename_file give 0 for success, while questions such as
// fs_does_file_exist give 1 for yes.
static int failed_with(DWORD err, int result);

// The file must also open for reading: one that is there but may not be read gives 0, and so does
// a folder.
int fs_does_file_exist(const char *path) {
    if (!path) return 0;
    wchar_t *w = win32_utf16_new(path);
    DWORD attributes = GetFileAttributesW(w);
    int result = 0;
    if (attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        int fd = -1;
        if (_wsopen_s(&fd, w, _O_RDONLY | _O_BINARY, _SH_DENYNO, 0) == 0 && fd >= 0) {
            _close(fd);
            result = 1;
        }
    }
    mem_free(w);
    return result;
}

// Failure gives null data, while an empty file gives a one-byte buffer holding just the NUL, so
// data, not size, tells the two apart. The NUL after the content is not counted in size. The
// caller releases the buffer with file_free.
file fs_read_entire_file(const char *path) {
    file result = {nullptr, 0};
    wchar_t *w = win32_utf16_new(path ? path : "");
    int fd = -1;
    errno_t err = _wsopen_s(&fd, w, _O_RDONLY | _O_BINARY, _SH_DENYNO, 0);
    mem_free(w);
    if (err != 0 || fd < 0) {
        printf("Failed to open file %i\n", (int)err);
        return result;
    }
    __int64 length = _filelengthi64(fd);
    if (length < 0) {
        printf("Failed to get file length\n");
        _close(fd);
        return result;
    }
    // The size is a signed 32-bit count, so anything from 2 GiB on cannot be handed back.
    if (length >= (__int64)INT32_MAX) {
        printf("File too large to read (%s)\n", path);
        _close(fd);
        return result;
    }
    // Read to the end rather than trusting the length: the file may change while it is read.
    size_t capacity = (size_t)length + 1;
    size_t used = 0;
    char *data = (char *)mem_alloc(capacity);
    for (;;) {
        // One byte stays reserved for the NUL, so the buffer is full at used + 1. A 10-byte file
        // starts with capacity 11, is full after its 10 bytes, grows to 4096 and then reads 0,
        // which ends the loop. Without the growth the next request would be for 0 bytes and would
        // look like the end of the file.
        if (used + 1 == capacity) {
            if (capacity >= (size_t)INT32_MAX) {
                printf("File too large to read (%s)\n", path);
                mem_free(data);
                _close(fd);
                return result;
            }
            size_t grown = capacity < 4096 ? 4096 : capacity * 2;
            // The clamp keeps used, which stays below capacity, within the 32-bit size. Capacity
            // is under INT32_MAX when it is doubled, so the doubling fits a 32-bit size_t as well.
            if (grown > (size_t)INT32_MAX) grown = (size_t)INT32_MAX;
            data = (char *)mem_realloc(data, grown);
            capacity = grown;
        }
        size_t want = capacity - 1 - used;
        // _read returns its count as an int and refuses requests above INT_MAX, so one call asks
        // for 1 GiB at most and the loop fetches the rest.
        if (want > 0x40000000u) want = 0x40000000u;
        int n = _read(fd, data + used, (unsigned)want);
        if (n < 0) {
            printf("Failed reading file\n");
            mem_free(data);
            _close(fd);
            return result;
        }
        if (n == 0) break;
        used += (size_t)n;
    }
    _close(fd);
    data[used] = 0;
    result.data = data;
    result.size = (int32_t)used;
    return result;
}

// Clearing the fields makes a second call on the same record do nothing. The record itself must
// not be null.
void file_free(file *f) {
    if (f->data) mem_free(f->data);
    f->data = nullptr;
    f->size = 0;
}

// Either output may be null when it is not wanted. A folder counts as a failure, and on failure
// neither output is touched.
int fs_get_file_stamp(const char *path, int64_t *size, int64_t *modified_ns) {
    if (!path) return 1;
    wchar_t *w = win32_utf16_new(path);
    WIN32_FILE_ATTRIBUTE_DATA data;
    BOOL ok = GetFileAttributesExW(w, GetFileExInfoStandard, &data);
    mem_free(w);
    if (!ok || (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) return 1;
    // The high half is widened before the shift, since shifting a 32-bit value by 32 is undefined.
    // High 1 with low 0 gives 4294967296.
    if (size) *size = (int64_t)(((uint64_t)data.nFileSizeHigh << 32) | data.nFileSizeLow);
    // The subtraction is signed, so times before 1970 come out negative. A tick count 10,000,000
    // above the 1970 value gives 1,000,000,000 ns, one second.
    if (modified_ns) {
        // 100-nanosecond ticks since 1601 to nanoseconds since 1970.
        uint64_t ticks = ((uint64_t)data.ftLastWriteTime.dwHighDateTime << 32) | data.ftLastWriteTime.dwLowDateTime;
        *modified_ns = ((int64_t)ticks - 116444736000000000LL) * 100;
    }
    return 0;
}

// An existing file is emptied as soon as it is opened, so a failure further on leaves it empty or
// partly written. A size of 0 makes an empty file and succeeds.
int fs_write_entire_file(const char *path, const void *data, int32_t size) {
    wchar_t *w = win32_utf16_new(path ? path : "");
    HANDLE h = CreateFileW(w, GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    mem_free(w);
    bool ok = h != INVALID_HANDLE_VALUE;
    const char *bytes = (const char *)data;
    int32_t done = 0;
    while (ok && done < size) {
        DWORD n = 0;
        // A write that succeeds but moves no bytes counts as a failure, otherwise the loop would
        // never end.
        if (!WriteFile(h, bytes + done, (DWORD)(size - done), &n, nullptr) || n == 0) ok = false;
        else done += (int32_t)n;
    }
    // Success is reported only after the data has been flushed and the handle closed without
    // error, because a write can be accepted into the cache and still fail later. The handle is
    // closed after a failed write too.
    if (ok && !FlushFileBuffers(h)) ok = false;
    if (h != INVALID_HANDLE_VALUE && !CloseHandle(h)) ok = false;
    if (!ok) printf("Failed to write file (%s)\n", path ? path : "");
    return ok ? 0 : 1;
}

// Writes *handle on success only. The error is fetched before mem_free, since a later system call
// may replace it.
static int open_with(const char *path, DWORD access, DWORD share, DWORD how, int64_t *handle) {
    wchar_t *w = win32_utf16_new(path ? path : "");
    HANDLE h = CreateFileW(w, access, share, nullptr, how, FILE_ATTRIBUTE_NORMAL, nullptr);
    DWORD err = h == INVALID_HANDLE_VALUE ? GetLastError() : 0;
    mem_free(w);
    if (h == INVALID_HANDLE_VALUE) return failed_with(err, 1);
    *handle = (int64_t)(intptr_t)h;
    return 0;
}

// Sharing everything lets other programs write, rename or delete the file while it is being read.
int fs_open_read(const char *path, int64_t *handle) {
    return open_with(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, OPEN_EXISTING, handle);
}

// Creates the file or empties the one there. Until fs_close others may read, rename or delete it,
// but not open it for writing.
int fs_open_write(const char *path, int64_t *handle) {
    return open_with(path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, CREATE_ALWAYS, handle);
}

// Gives the number of bytes read, 0 at the end of the file and -1 on failure. One call reads at
// most 1 GiB because the system's count is 32 bits wide, so a caller must loop until 0 rather than
// expect `most` bytes. `most` must not be negative, as it is cast to an unsigned count.
int64_t fs_read_some(int64_t handle, void *into, int64_t most) {
    DWORD n = 0;
    DWORD want = most > (1 << 30) ? (DWORD)(1 << 30) : (DWORD)most;
    if (!ReadFile((HANDLE)(intptr_t)handle, into, want, &n, nullptr)) return failed_with(GetLastError(), -1);
    return (int64_t)n;
}

// The offset counts from the start of the file. Going past the end is allowed; a negative offset
// fails.
int fs_seek(int64_t handle, int64_t offset) {
    LARGE_INTEGER at;
    at.QuadPart = offset;
    return SetFilePointerEx((HANDLE)(intptr_t)handle, at, nullptr, FILE_BEGIN) ? 0 : failed_with(GetLastError(), 1);
}

// Writes in pieces of at most 1 GiB, so 2.5 GiB goes out as 1, 1 and 0.5 when each write is
// complete. A short write just continues from `done`.
int fs_write_all(int64_t handle, const void *data, int64_t size) {
    const char *bytes = (const char *)data;
    int64_t done = 0;
    while (done < size) {
        DWORD n = 0;
        DWORD want = size - done > (1 << 30) ? (DWORD)(1 << 30) : (DWORD)(size - done);
        if (!WriteFile((HANDLE)(intptr_t)handle, bytes + done, want, &n, nullptr))
            return failed_with(GetLastError(), 1);
        // No progress without an error would loop forever; it is treated as a full disk, which
        // also gives fs_last_error a text.
        if (n == 0) return failed_with(ERROR_DISK_FULL, 1);
        done += n;
    }
    return 0;
}

int fs_close(int64_t handle) { return CloseHandle((HANDLE)(intptr_t)handle) ? 0 : failed_with(GetLastError(), 1); }

// Replaces a file already at `to`; fs_rename_new is the variant that refuses. Copying is not
// allowed as a fallback, so a move to another volume fails. Write-through makes the call wait
// until the move has reached the disk.
int fs_rename_file(const char *from, const char *to) {
    wchar_t *wf = win32_utf16_new(from ? from : "");
    wchar_t *wt = win32_utf16_new(to ? to : "");
    BOOL ok = MoveFileExW(wf, wt, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
    // Saved at once, because the frees and the printf below may change the thread's error code.
    DWORD err = ok ? 0 : GetLastError();
    mem_free(wf);
    mem_free(wt);
    if (!ok) {
        printf("Failed to rename file (%s)\n", from ? from : "");
        return failed_with(err, 1);
    }
    return 0;
}

// Removes files only; folders go through folder_delete. A failure is printed but sets no text for
// fs_last_error.
int fs_delete_file(const char *path) {
    wchar_t *w = win32_utf16_new(path ? path : "");
    int r = _wremove(w);
    mem_free(w);
    if (r != 0) {
        printf("Failed to delete file\n");
        return 1;
    }
    return 0;
}

// ---------------------------------------------------------------------------------------------
// Folder listing

void fs_read_folder_contents_with(const char *folder, fs_folder_callback_with callback, void *user) {
    if (!folder) return;
    mfstr pattern = mfstr_new(256);
    int32_t n = (int32_t)strlen(folder);
    mfstr_add_to_end(&pattern, n, folder);
    if (n > 0 && (folder[n - 1] == '/' || folder[n - 1] == '\\')) mfstr_add_to_end(&pattern, 1, "*");
    else mfstr_add_to_end(&pattern, 2, "/*");
    wchar_t *w = win32_utf16_new(pattern.data);
    mfstr_free(&pattern);

    // The whole listing is taken first, so a callback may delete what it is told about.
    folder_listing listing = folder_listing_new();
    struct _wfinddata64_t found;
    intptr_t search = _wfindfirst64(w, &found);
    mem_free(w);
    // A search that cannot start leaves the listing empty, and it is still passed on below.
    if (search != -1) {
        do {
            // Skipping these two keeps a caller that descends into subfolders from visiting the
            // same folder again or climbing to its parent.
            if (wcscmp(found.name, L".") == 0 || wcscmp(found.name, L"..") == 0) continue;
            // Only a plain folder counts as one; a folder with further attributes (hidden,
            // read-only, system, a link) is listed with the files.
            folder_listing_add(&listing, win32_utf8_new(found.name, nullptr), found.attrib == _A_SUBDIR);
        } while (_wfindnext64(search, &found) == 0);
        _findclose(search);
    }
    folder_listing_deliver(&listing, callback, user);
}

// Gives 1 for any path the system has attributes for, a file as well as a folder; is_folder_w also
// asks for the folder mark.
int folder_exists(const char *path) {
    if (!path) return 0;
    wchar_t *w = win32_utf16_new(path);
    DWORD attributes = GetFileAttributesW(w);
    mem_free(w);
    return attributes != INVALID_FILE_ATTRIBUTES ? 1 : 0;
}

// The system removes empty folders only. For one with content failed_with has no wording, so the
// text becomes "system error 145".
int folder_delete(const char *path) {
    wchar_t *w = win32_utf16_new(path ? path : "");
    BOOL ok = RemoveDirectoryW(w);
    DWORD err = ok ? 0 : GetLastError();
    mem_free(w);
    return ok ? 0 : failed_with(err, 1);
}

// A path that is already there gives 0 and nothing is made. Only the last part is created, so its
// parent must exist; folder_create_all makes the parents too.
int folder_create(const char *path) {
    if (folder_exists(path)) return 0;
    wchar_t *w = win32_utf16_new(path ? path : "");
    BOOL ok = CreateDirectoryW(w, nullptr);
    mem_free(w);
    if (!ok) {
        printf("* ERROR:%s:%i * Unable to create folder (%s)\n", __func__, __LINE__, path ? path : "");
        return 1;
    }
    return 0;
}

// ---------------------------------------------------------------------------------------------
// Desktop folder

buffer fs_get_desktop_path(const char *suffix) {
    buffer result = {0, nullptr};
    wchar_t folder[MAX_PATH + 1];
    // FALSE asks the shell not to create the folder when it is missing. On failure the result
    // keeps its null data and length 0.
    if (!SHGetSpecialFolderPathW(nullptr, folder, CSIDL_DESKTOP, FALSE)) return result;
    folder[MAX_PATH] = 0;
    int32_t length = 0;
    char *path = win32_path_utf8_new(folder, &length);
    // One form for every source: no trailing separator (a drive's root keeps its own), so that
    // a suffix of "/" gives exactly one.
    while (length > 3 && path[length - 1] == '/') path[--length] = 0;
    // The suffix is joined as given, so it must bring its own "/": "C:/Users/me/Desktop" with
    // "/a.gif" gives "C:/Users/me/Desktop/a.gif". A null suffix gives the folder alone.
    int32_t suffix_length = suffix ? (int32_t)strlen(suffix) : 0;
    result.data = (char *)mem_alloc((size_t)(length + suffix_length + 1));
    memcpy(result.data, path, (size_t)length);
    if (suffix_length) memcpy(result.data + length, suffix, (size_t)suffix_length);
    result.data[length + suffix_length] = 0;
    result.length = length + suffix_length;
    mem_free(path);
    return result;
}

// ---------------------------------------------------------------------------------------------
// Per-user folders, writability, folder trees, locks

// A shell folder followed by `suffix`, with "/" separators and no trailing "/" before the suffix.
static buffer shell_folder(int csidl, const char *suffix) {
    buffer result = {0, nullptr};
    wchar_t folder[MAX_PATH + 1];
    // SHGFP_TYPE_CURRENT asks for where the folder is now, which matters when the user has moved
    // it from its default place. Failure gives null data, which callers must check for.
    if (FAILED(SHGetFolderPathW(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, folder))) return result;
    folder[MAX_PATH] = 0;
    int32_t length = 0;
    char *path = win32_path_utf8_new(folder, &length);
    while (length > 3 && path[length - 1] == '/') path[--length] = 0;
    mfstr out = mfstr_new(length + 64);
    mfstr_add_to_end(&out, length, path);
    if (suffix) mfstr_add_to_end_cstr(&out, suffix);
    mem_free(path);
    result.length = out.length;
    result.data = mem_alloc_null_string(out.data);
    mfstr_free(&out);
    return result;
}

// The user's profile folder (%USERPROFILE%).
buffer fs_get_home_path(const char *suffix) { return shell_folder(CSIDL_PROFILE, suffix); }

// The Pictures known folder (CSIDL_MYPICTURES).
buffer fs_get_pictures_path(const char *suffix) { return shell_folder(CSIDL_MYPICTURES, suffix); }

const char *fs_file_manager_missing(void) { return nullptr; }  // Explorer is always there

// Gives 1 for a null or empty folder and when the shell refuses.
int fs_show_folder(const char *folder) {
    if (!folder || !folder[0]) return 1;
    mfstr path = mfstr_new(256);
    mfstr_add_to_end_cstr(&path, folder);
    for (int32_t i = 0; i < path.length; i++)
        if (path.data[i] == '/') path.data[i] = '\\';
    wchar_t *wide = win32_utf16_new(path.data);
    mfstr_free(&path);
    if (!wide) return 1;
    HINSTANCE r = ShellExecuteW(nullptr, L"explore", wide, nullptr, nullptr, SW_SHOWNORMAL);
    mem_free(wide);
    // ShellExecuteW's result is not a real instance handle: values above 32 mean success, the
    // others are error codes.
    return (INT_PTR)r > 32 ? 0 : 1;
}

// The roaming application data folder (%APPDATA%).
buffer fs_get_user_config_path(const char *suffix) { return shell_folder(CSIDL_APPDATA, suffix); }

// The local application data folder (%LOCALAPPDATA%), which is not carried between machines.
buffer fs_get_user_cache_path(const char *suffix) { return shell_folder(CSIDL_LOCAL_APPDATA, suffix); }

// Kept between runs on this machine: %LOCALAPPDATA% as well.
buffer fs_get_user_state_path(const char *suffix) { return shell_folder(CSIDL_LOCAL_APPDATA, suffix); }

// The first test is needed because INVALID_FILE_ATTRIBUTES has every bit set, so a missing path
// would otherwise pass as a folder.
static bool is_folder_w(const wchar_t *w) {
    DWORD attributes = GetFileAttributesW(w);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

int folder_is_writable(const char *path) {
    if (!path) return 0;
    // Access rules on Windows are lists, not bits: the one sure answer is to create a file there.
    mfstr probe = mfstr_new(300);
    mfstr_add_to_end_cstr(&probe, path);
    if (probe.length > 0 && probe.data[probe.length - 1] != '/' && probe.data[probe.length - 1] != '\\')
        mfstr_add_to_end(&probe, 1, "/");
    char name[64];
    // Process id and tick count make a clash between programs or repeated calls unlikely, and
    // CREATE_NEW below never opens a file that is already there.
    snprintf(name, sizeof name, ".vz-write-test-%lu-%lu", (unsigned long)GetCurrentProcessId(),
             (unsigned long)GetTickCount());
    mfstr_add_to_end_cstr(&probe, name);
    wchar_t *folder = win32_utf16_new(path);
    wchar_t *w = win32_utf16_new(probe.data);
    mfstr_free(&probe);
    int result = 0;
    if (is_folder_w(folder)) {
        // Delete-on-close makes the system remove the probe when its handle closes, so no separate
        // delete is needed.
        HANDLE h = CreateFileW(w, GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                               FILE_ATTRIBUTE_TEMPORARY | FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
        if (h != INVALID_HANDLE_VALUE) {
            CloseHandle(h);
            result = 1;
        }
    }
    mem_free(folder);
    mem_free(w);
    return result;
}

int folder_create_all(const char *path) {
    if (!path) return 1;
    wchar_t *w = win32_utf16_new(path);
    int result = 0;
    size_t n = wcslen(w);
    // Every prefix that ends before a separator (and the whole path) is made in turn, top first;
    // a drive ("C:") or a network share's first two parts are not folders to make.
    size_t start = 1;
    // Starting at 3 steps over "C:/". For "C:/a/b" the loop stops at index 4 and makes "C:/a",
    // then at index 6, the end, and makes "C:/a/b". Without a drive, starting at 1 steps over a
    // leading separator.
    if (n >= 2 && w[1] == L':') start = 3;
    for (size_t i = start; i <= n && result == 0; i++) {
        if (i < n && w[i] != L'/' && w[i] != L'\\') continue;
        wchar_t saved = w[i];
        w[i] = 0;
        // A failed create is forgiven when the folder is there after all, as when another program
        // made it between the check and the call.
        if (w[0] && !is_folder_w(w) && !CreateDirectoryW(w, nullptr) &&
            !(GetLastError() == ERROR_ALREADY_EXISTS && is_folder_w(w)) &&
            !(GetLastError() == ERROR_ACCESS_DENIED && is_folder_w(w)))
            result = 1;
        // The separator must go back before the next round, or each longer prefix would still end
        // at this cut.
        w[i] = saved;
    }
    // Checks the outcome itself. This also covers paths for which the loop never runs, such as an
    // empty one, which gives 1.
    if (!is_folder_w(w)) result = 1;
    mem_free(w);
    if (result != 0) printf("* ERROR:%s:%i * Unable to create folder (%s)\n", __func__, __LINE__, path);
    return result;
}

// One text per thread, so a failure on another thread cannot replace it. Success does not clear
// it, so it has meaning only straight after a call that reported failure through failed_with.
static thread_local char last_error[160];

// Keeps a text for the system error `err` as this thread's last error; gives `result`.
static int failed_with(DWORD err, int result) {
    const char *t = nullptr;
    switch (err) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND: t = "No such file or directory"; break;
        case ERROR_ACCESS_DENIED: t = "Permission denied"; break;
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL: t = "No space left on device"; break;
        case ERROR_WRITE_PROTECT: t = "Read-only file system"; break;
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION: t = "The file is in use by another program"; break;
        case ERROR_FILENAME_EXCED_RANGE: t = "File name too long"; break;
        case ERROR_ALREADY_EXISTS:
        case ERROR_FILE_EXISTS: t = "File exists"; break;
        case ERROR_DIRECTORY: t = "Is a directory"; break;
        default: break;
    }
    // Codes without wording above keep their number, so they can still be looked up.
    if (t) snprintf(last_error, sizeof last_error, "%s", t);
    else snprintf(last_error, sizeof last_error, "system error %lu", (unsigned long)err);
    return result;
}

// Points into the thread's own buffer: the caller must not free it, and the next recorded failure
// on this thread overwrites it.
const char *fs_last_error(void) { return last_error; }

// Gives 0 with the lock held, 1 when someone else holds it and 2 for other errors, which also
// leave a text. The file is created if missing, and its content is not changed.
int fs_lock_try(const char *path, int64_t *handle) {
    wchar_t *w = win32_utf16_new(path ? path : "");
    HANDLE h = CreateFileW(w, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    // Opening a folder this way fails with an access error; the check lets the text say it is a
    // directory instead.
    bool folder = h == INVALID_HANDLE_VALUE && is_folder_w(w);
    mem_free(w);
    if (folder) return failed_with(ERROR_DIRECTORY, 2);
    if (h == INVALID_HANDLE_VALUE)
        return GetLastError() == ERROR_SHARING_VIOLATION ? 1 : failed_with(GetLastError(), 2);
    // The system drops a lock with its handle, also when the process ends without closing it.
    OVERLAPPED at;
    // The structure carries the offset of the locked range, so zeroing it chooses byte 0. Programs
    // exclude each other only if they lock the same byte.
    memset(&at, 0, sizeof at);
    // Locks a single byte, which need not exist, so an empty file works. The call returns at once
    // instead of waiting for the holder.
    if (!LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) {
        DWORD err = GetLastError();
        CloseHandle(h);
        return err == ERROR_LOCK_VIOLATION || err == ERROR_IO_PENDING ? 1 : failed_with(err, 2);
    }
    *handle = (int64_t)(intptr_t)h;
    return 0;
}

// A negative handle stands for no lock and is ignored.
void fs_lock_release(int64_t handle) {
    if (handle >= 0) CloseHandle((HANDLE)(intptr_t)handle);
}

void fs_lock_release_and_delete(int64_t handle, const char *path) {
    if (handle < 0) return;
    // Opened with delete sharing: the name goes now, the file with the last handle.
    if (path) {
        // The name is deleted while the lock is still held. Releasing first would let another
        // program take the lock and then have its file deleted.
        wchar_t *w = win32_utf16_new(path);
        DeleteFileW(w);
        mem_free(w);
    }
    CloseHandle((HANDLE)(intptr_t)handle);
}

// ---------------------------------------------------------------------------------------------
// What is at a path, and replacing files safely

int fs_get_info(const char *path, fs_info *info) {
    // Cleared first, so fields that are not reached below read as zero. A return of 0 can mean
    // just `link` and `kind` are known, when the path has attributes but cannot be opened.
    memset(info, 0, sizeof *info);
    if (!path) return failed_with(ERROR_FILE_NOT_FOUND, 1);
    wchar_t *w = win32_utf16_new(path);
    DWORD attributes = GetFileAttributesW(w);
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        DWORD err = GetLastError();
        mem_free(w);
        return failed_with(err, 1);
    }
    // The attributes belong to the link itself, while the open below follows it, so the size, time
    // and identity are those of the target.
    info->link = (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    info->kind = (attributes & FILE_ATTRIBUTE_DIRECTORY) ? FS_FOLDER : FS_FILE;
    // Access 0 asks for the file's details only, not its content. Without the backup flag a folder
    // could not be opened.
    HANDLE h = CreateFileW(w, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                           FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    mem_free(w);
    if (h == INVALID_HANDLE_VALUE) {
        if (info->link) info->kind = FS_NOTHING;  // a link that leads nowhere
        return 0;
    }
    BY_HANDLE_FILE_INFORMATION bh;
    if (GetFileInformationByHandle(h, &bh)) {
        info->links = (int32_t)bh.nNumberOfLinks;
        info->size = (int64_t)(((uint64_t)bh.nFileSizeHigh << 32) | bh.nFileSizeLow);
        uint64_t ticks = ((uint64_t)bh.ftLastWriteTime.dwHighDateTime << 32) | bh.ftLastWriteTime.dwLowDateTime;
        info->modified_ns = ((int64_t)ticks - 116444736000000000LL) * 100;
        // Two names of one file, such as hard links, give the same value. The file index is unique
        // only within a volume, so the volume's serial number is mixed in.
        info->identity =
            (((uint64_t)bh.nFileIndexHigh << 32) | bh.nFileIndexLow) ^ ((uint64_t)bh.dwVolumeSerialNumber << 40);
    }
    CloseHandle(h);
    return 0;
}

int fs_resolve_link(const char *path, mfstr *out) {
    // The system follows links itself when a file is replaced by name; the name stays as given.
    mfstr_assign_cstr(out, path ? path : "");
    return 0;
}

// Gives 1 when `to` is taken and 2 for other failures. The system refuses an existing name within
// the move itself, so there is no gap between a check and the rename.
int fs_rename_new(const char *from, const char *to) {
    wchar_t *wf = win32_utf16_new(from ? from : "");
    wchar_t *wt = win32_utf16_new(to ? to : "");
    BOOL ok = MoveFileExW(wf, wt, MOVEFILE_WRITE_THROUGH);
    DWORD err = ok ? 0 : GetLastError();
    mem_free(wf);
    mem_free(wt);
    if (ok) return 0;
    // A taken name is an answer the caller can act on, so it is not printed as an error.
    if (err == ERROR_ALREADY_EXISTS || err == ERROR_FILE_EXISTS) return failed_with(err, 1);
    printf("Failed to rename file (%s)\n", from ? from : "");
    return failed_with(err, 2);
}

// Only ever adds the read-only mark: a writable `like` leaves `path` as it is, and the other
// attributes of `path` are kept.
int fs_copy_permissions(const char *like, const char *path) {
    // Access lists come from the folder; only the read-only mark is the file's own.
    wchar_t *wl = win32_utf16_new(like ? like : "");
    wchar_t *wp = win32_utf16_new(path ? path : "");
    DWORD a = GetFileAttributesW(wl), b = GetFileAttributesW(wp);
    int r = 0;
    if (a == INVALID_FILE_ATTRIBUTES || b == INVALID_FILE_ATTRIBUTES) r = failed_with(GetLastError(), 1);
    else if ((a & FILE_ATTRIBUTE_READONLY) && !SetFileAttributesW(wp, b | FILE_ATTRIBUTE_READONLY))
        r = failed_with(GetLastError(), 1);
    mem_free(wl);
    mem_free(wp);
    return r;
}

// Overwrites the existing target in place, so it stays the same file with its access list and hard
// links. Both files must exist. A result of 1 means copying had not begun; 2 means it had, so the
// target may hold a mix of old and new content.
int fs_replace_contents(const char *target, const char *source) {
    wchar_t *wt = win32_utf16_new(target ? target : "");
    wchar_t *ws = win32_utf16_new(source ? source : "");
    HANDLE in = CreateFileW(ws, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    // Share mode 0 makes this fail while any other handle to the target is open.
    HANDLE out = CreateFileW(wt, GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    mem_free(wt);
    mem_free(ws);
    DWORD err = GetLastError();
    LARGE_INTEGER size;
    if (in == INVALID_HANDLE_VALUE || out == INVALID_HANDLE_VALUE || !GetFileSizeEx(in, &size)) {
        if (in != INVALID_HANDLE_VALUE) CloseHandle(in);
        if (out != INVALID_HANDLE_VALUE) CloseHandle(out);
        return failed_with(err, 1);
    }
    // The room first: a file grown to the new size has its clusters, so a full disk stops here.
    LARGE_INTEGER old_size;
    GetFileSizeEx(out, &old_size);
    if (size.QuadPart > old_size.QuadPart) {
        if (!SetFilePointerEx(out, size, nullptr, FILE_BEGIN) || !SetEndOfFile(out)) {
            err = GetLastError();
            // Puts the old length back, so a target that could not grow is left with its former
            // size and content.
            SetFilePointerEx(out, old_size, nullptr, FILE_BEGIN);
            SetEndOfFile(out);
            CloseHandle(in);
            CloseHandle(out);
            return failed_with(err, 1);
        }
    }
    // Growing left the file position at the new end, so it must return to 0 before the copy
    // starts.
    LARGE_INTEGER zero;
    zero.QuadPart = 0;
    SetFilePointerEx(out, zero, nullptr, FILE_BEGIN);
    char chunk[65536];
    bool ok = true;
    for (;;) {
        DWORD n = 0, w = 0;
        if (!ReadFile(in, chunk, sizeof chunk, &n, nullptr)) {
            ok = false;
            break;
        }
        if (n == 0) break;
        if (!WriteFile(out, chunk, n, &w, nullptr) || w != n) {
            ok = false;
            break;
        }
    }
    // Cuts off what remains of a longer old file: with 100 bytes before and 40 now, the end is set
    // at 40. The flush comes before success is reported.
    if (ok && (!SetFilePointerEx(out, size, nullptr, FILE_BEGIN) || !SetEndOfFile(out) || !FlushFileBuffers(out)))
        ok = false;
    err = GetLastError();
    CloseHandle(in);
    CloseHandle(out);
    return ok ? 0 : failed_with(err, 2);
}

// Gives 1 when a file can be created there. Unlike folder_is_writable, a refusal leaves its reason
// for fs_last_error.
int fs_can_create_in(const char *folder) {
    mfstr probe = mfstr_new(300);
    mfstr_add_to_end_cstr(&probe, folder ? folder : "");
    if (probe.length > 0 && probe.data[probe.length - 1] != '/' && probe.data[probe.length - 1] != '\\')
        mfstr_add_to_end(&probe, 1, "/");
    char name[64];
    snprintf(name, sizeof name, ".vodirudez-probe-%lu", (unsigned long)GetCurrentProcessId());
    mfstr_add_to_end_cstr(&probe, name);
    wchar_t *w = win32_utf16_new(probe.data);
    mfstr_free(&probe);
    HANDLE h = CreateFileW(w, GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_TEMPORARY | FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    DWORD err = GetLastError();
    mem_free(w);
    if (h == INVALID_HANDLE_VALUE) return failed_with(err, 0);
    CloseHandle(h);
    return 1;
}

int32_t fs_name_limit(const char *) {
    return 255;  // UTF-16 units: NTFS, exFAT, ReFS and FAT's long names alike
}

// Counts UTF-16 units, to match fs_name_limit: "é" is two bytes in UTF-8 but counts 1, and a
// character outside the basic plane counts 2.
int32_t fs_name_length(const char *text) {
    if (!text || !text[0]) return 0;
    wchar_t *w = win32_utf16_new(text);
    int32_t n = (int32_t)wcslen(w);
    mem_free(w);
    return n;
}

const char *fs_name_length_unit(void) { return "characters"; }

// MAX_PATH, 260, includes the closing NUL, which leaves 259 units for the path.
int32_t fs_path_limit(const char *) { return MAX_PATH - 1; }

int fs_is_held_open(const char *path) {
    // Replacing a file deletes the one there: a program holding it open without sharing delete
    // access (a viewer showing it) makes that fail, and so does asking for that access now.
    wchar_t *w = win32_utf16_new(path ? path : "");
    HANDLE h = CreateFileW(w, DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    DWORD err = GetLastError();
    mem_free(w);
    if (h != INVALID_HANDLE_VALUE) {
        CloseHandle(h);
        return 0;
    }
    // Other failures, a missing file among them, do not mean that a program holds it, so they give
    // 0.
    if (err != ERROR_SHARING_VIOLATION && err != ERROR_LOCK_VIOLATION) return 0;
    return failed_with(err, 1);
}

// ---- Names the user gives ----

void fs_path_normalize(char *path) {
    // Works in place, as both separators are one byte. A backslash byte never occurs inside a
    // multi-byte UTF-8 character, so other text is not harmed.
    if (!path) return;
    for (char *p = path; *p; p++)
        if (*p == '\\') *p = '/';
}

// Gives the first forbidden character itself, or 0 for none: "a?b" gives 63. The test of c before
// strchr matters because strchr also finds the closing NUL, and the unsigned type keeps UTF-8
// bytes from turning negative.
int32_t fs_name_forbidden_character(const char *name, int32_t length) {
    for (int32_t i = 0; i < length; i++) {
        unsigned char c = (unsigned char)name[i];
        if ((c >= 1 && c <= 31) || (c && strchr("<>:\"/\\|?*", c))) return c;
    }
    return 0;
}

int fs_name_is_reserved(const char *name, int32_t length) {
    // The part before the first "." (and any spaces before it) counts: "con.gif" is the console too.
    int32_t n = 0;
    while (n < length && name[n] != '.') n++;
    while (n > 0 && name[n - 1] == ' ') n--;
    char base[5] = {0};
    // Reserved names have three or four characters; the bound also keeps the copy inside base with
    // a NUL after it.
    if (n < 3 || n > 4) return 0;
    for (int32_t i = 0; i < n; i++) base[i] = (char)(name[i] >= 'a' && name[i] <= 'z' ? name[i] - 32 : name[i]);
    if (n == 3)
        return strcmp(base, "CON") == 0 || strcmp(base, "PRN") == 0 || strcmp(base, "AUX") == 0 ||
               strcmp(base, "NUL") == 0;
    // Only the digits 1 to 9 count: "com1.txt" is reserved, "COM0" is not, and "COM10" was already
    // let through by its length.
    return (memcmp(base, "COM", 3) == 0 || memcmp(base, "LPT", 3) == 0) && base[3] >= '1' && base[3] <= '9';
}
