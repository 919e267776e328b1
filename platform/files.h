// Files and folders: existence tests, whole-file reads, deletion, folder listing and creation,
// and the user's desktop folder. Paths in and out are UTF-8 with "/" between folders (on POSIX a
// backslash is an ordinary byte of a file name; on Windows it separates folders too going in, and
// paths coming back have "/" only). The file and folder dialogs are in dialogs.h.
#pragma once
#include "foundation/memory.h"
#include <stdint.h>

// A whole file in memory: `size` bytes at `data`, followed by one extra 0 byte so a text file can
// be used as a NUL-terminated text. data is null when nothing was read.
struct file {
    char *data;
    int32_t size;
};

// 1 when `path` is a regular file that can be opened for reading, else 0 (also for a folder).
int fs_does_file_exist(const char *path);
// Reads the whole file; prints "Failed to open file %i\n" (errno) and gives {null, 0} when it
// cannot be opened. An empty file gives a non-null data holding one 0 byte. Release with file_free.
file fs_read_entire_file(const char *path);
void file_free(file *f);
// 0 with the size in bytes and the last modification time (nanoseconds since 1970) of the regular
// file at `path`; 1 when there is none (a folder, nothing at all). Either pointer may be null.
int fs_get_file_stamp(const char *path, int64_t *size, int64_t *modified_ns);
// Writes `size` bytes as the whole content of the file at `path` (created or replaced). 0 when
// every byte was written, flushed to the disk and the file closed; otherwise prints "Failed to
// write file (<path>)" and gives 1.
int fs_write_entire_file(const char *path, const void *data, int32_t size);
// A file read or written piece by piece, for files too large to hold in memory at once. The
// handle is the backend's own. fs_open_read opens an existing file; fs_open_write creates the file
// or empties the one there. Both give 0 with *handle set, 1 when it cannot be opened (fs_last_error).
int fs_open_read(const char *path, int64_t *handle);
int fs_open_write(const char *path, int64_t *handle);
// Up to `most` bytes into `into`: how many were read, 0 at the end of the file, -1 on an error
// (fs_last_error).
int64_t fs_read_some(int64_t handle, void *into, int64_t most);
// Moves the place the next read starts to `offset` bytes from the file's start: 0, or 1
// (fs_last_error).
int fs_seek(int64_t handle, int64_t offset);
// All `size` bytes, or 1 with fs_last_error ("No space left on device"); 0 when written.
int fs_write_all(int64_t handle, const void *data, int64_t size);
// Closes the file: 0, or 1 when the system reports a write that failed late (fs_last_error).
int fs_close(int64_t handle);
// 0 when deleted; prints "Failed to delete file" and gives 1 otherwise.
int fs_delete_file(const char *path);
// Renames `from` to `to` in one step, replacing a file already at `to` (both in the same
// folder or at least on the same disk). 0 when done; otherwise prints "Failed to rename file
// (<from>)" and gives 1 (fs_last_error says why), and neither file changes.
int fs_rename_file(const char *from, const char *to);

// Calls callback(name, is_folder) for every entry of `folder` except "." and "..": first every
// plain folder (is_folder 1), then everything else (0), each group in byte order of the names; a
// symbolic link, also to a folder, counts as "everything else". The listing is taken before the
// first call, so the callback may delete entries. `name` is only valid during the call. A missing
// folder calls nothing.
typedef void (*fs_folder_callback)(const char *name, bool is_folder);
void fs_read_folder_contents(const char *folder, fs_folder_callback callback);
// The same with a pointer handed through to the callback.
typedef void (*fs_folder_callback_with)(const char *name, bool is_folder, void *user);
void fs_read_folder_contents_with(const char *folder, fs_folder_callback_with callback, void *user);

// Puts a path the user gave (typed, pasted, on the command line) into the program's form in
// place: on Windows every "\" becomes "/" (both separate folders there); on POSIX, where a
// backslash is an ordinary byte of a name, nothing changes.
void fs_path_normalize(char *path);
// The first byte among the `length` at `name` (one file name, no folder) that this system forbids
// in a file name, or 0 when there is none. POSIX: "/". Windows: < > : " / \ | ? * and
// the control bytes 1..31.
int32_t fs_name_forbidden_character(const char *name, int32_t length);
// 1 when `name` (with or without an extension) is a device name that this system keeps for
// itself, so that no file of that name can be made: on Windows CON, PRN, AUX, NUL, COM1..COM9 and
// LPT1..LPT9 in any case; never on POSIX.
int fs_name_is_reserved(const char *name, int32_t length);

// 1 when anything exists at `path` (folder or file), else 0.
int folder_exists(const char *path);
// 0 when `path` exists already or the folder was created (parents are not created); otherwise
// prints "* ERROR:folder_create:<line> * Unable to create folder (<path>)" and gives 1.
int folder_create(const char *path);

// Deletes the empty folder `path`: 0 when it is gone, 1 when not (not empty, not there, ...).
int folder_delete(const char *path);

// 1 when the program may create and delete files in the existing folder `path` (its own user's
// permissions, a read-only file system counts as not writable), else 0.
int folder_is_writable(const char *path);
// Creates the folder `path` together with every missing folder above it. 0 when the folder
// exists afterwards; otherwise prints "* ERROR:folder_create_all:<line> * Unable to create folder
// (<path>)" and gives 1.
int folder_create_all(const char *path);

// The user's own folder for a program's settings, followed by `suffix`, newly allocated (release
// data with mem_free; no trailing "/" before the suffix): $XDG_CONFIG_HOME when it is an absolute
// path, else $HOME/.config (on Windows: %APPDATA%). {0, null} when no home folder is known.
buffer fs_get_user_config_path(const char *suffix);
// The same for files a program may lose at any time: $XDG_CACHE_HOME, else $HOME/.cache (on
// Windows: %LOCALAPPDATA%).
buffer fs_get_user_cache_path(const char *suffix);
// The same for what a program keeps between its runs that is neither settings nor cache:
// $XDG_STATE_HOME, else $HOME/.local/state (on Windows: %LOCALAPPDATA%).
buffer fs_get_user_state_path(const char *suffix);

// An advisory lock that only one running process holds at a time; it goes with the process, so
// a program that crashed leaves none behind. fs_lock_try creates the file `path` when it is
// missing and gives 0 with the lock held (*handle set), 1 when another process holds it, 2 when
// the file cannot be created or opened or locked for any other reason (fs_last_error tells it:
// a folder of that name, no permission, ...). The lock counts only while `path` still names the
// file locked, so a holder may delete it when letting go (fs_lock_release_and_delete).
int fs_lock_try(const char *path, int64_t *handle);
void fs_lock_release(int64_t handle);
void fs_lock_release_and_delete(int64_t handle, const char *path);

// The system's words for why the last failing call of this module on this thread failed ("No
// space left on device", "Read-only file system", ...), set by the calls documented to set it.
const char *fs_last_error(void);

// What is at a path (links followed).
enum fs_kind : int32_t {
    FS_NOTHING = 0,
    FS_FILE = 1,
    FS_FOLDER = 2,
    FS_OTHER = 3,  // a device, a pipe, ...
};
struct fs_info {
    int32_t kind;
    int32_t links;        // the file's hard links (names)
    int64_t size;         // bytes
    int64_t modified_ns;  // last modification, nanoseconds since 1970
    uint64_t identity;    // tells the file apart from another that takes its name
    uint32_t mode;        // permission bits (POSIX; 0 on Windows)
    bool link;            // the name is a symbolic link (kind FS_NOTHING when it leads nowhere)
};
// 0 when anything is at `path`, also a symbolic link that leads nowhere; 1 when nothing is
// (fs_last_error says why).
int fs_get_info(const char *path, fs_info *info);
// The name a write to `path` lands on: the path with symbolic links of its last part followed
// (a relative link from its own folder), also to a file that does not exist yet. 0 done; 1 when
// the links go round (fs_last_error).
int fs_resolve_link(const char *path, mfstr *out);
// Renames `from` to `to` only when nothing is at `to`: 0 done, 1 something is there, 2 failed
// otherwise (prints "Failed to rename file (<from>)"; fs_last_error).
int fs_rename_new(const char *from, const char *to);
// Gives the file `path` the permissions of the file `like` (and, where the system lets the
// program, its owner and group). 0 done, 1 not (fs_last_error).
int fs_copy_permissions(const char *like, const char *path);
// Writes the content of `source` into the existing file `target` in place, so every hard link
// of the target sees it; the room is reserved first, so a full disk leaves the target as it was.
// 0 done; 1 the target is unchanged; 2 a write failed after the first byte changed. Both with
// fs_last_error. The source stays.
int fs_replace_contents(const char *target, const char *source);
// 1 when a file can be created in the folder (one is created and deleted to find out), else 0
// with the reason in fs_last_error.
int fs_can_create_in(const char *folder);
// The longest file name that the folder's file system takes, in the units of fs_name_length.
int32_t fs_name_limit(const char *folder);
// The length of a name or path as the system counts it against its limits: bytes on POSIX,
// UTF-16 units on Windows (an "é" is 2 bytes but 1 unit); and that unit's word for a message
// ("bytes", "characters").
int32_t fs_name_length(const char *text);
const char *fs_name_length_unit(void);
// The longest path (in the units of fs_name_length) a file in the folder can be opened by:
// PATH_MAX less its end on POSIX, MAX_PATH less its end (259) on Windows, where neither this
// program nor the outside tools ask for longer paths.
int32_t fs_path_limit(const char *folder);
// 1 when another program holds the existing file open in a way that keeps it from being replaced
// or written (Windows: opened without sharing delete access, as a viewer may), with the reason in
// fs_last_error; else 0. Always 0 on POSIX, where a file open elsewhere can still be replaced.
int fs_is_held_open(const char *path);

// The user's desktop folder followed by `suffix` (may be null), newly allocated (release data
// with mem_free): the XDG desktop folder from ~/.config/user-dirs.dirs, else $HOME/Desktop when
// it exists, else $HOME (on Windows: the shell's Desktop folder). {0, null} when no home folder is
// known.
buffer fs_get_desktop_path(const char *suffix);
// The user's pictures folder followed by `suffix` (may be null), newly allocated: the XDG pictures
// folder from ~/.config/user-dirs.dirs, else $HOME/Pictures, whether or not it exists yet (on
// Windows: the Pictures known folder). {0, null} when no home folder is known.
buffer fs_get_pictures_path(const char *suffix);
// The user's home folder followed by `suffix` (may be null), newly allocated; {0, null} when no
// home folder is known.
buffer fs_get_home_path(const char *suffix);
// Shows the folder in the desktop's file manager (xdg-open; Explorer on Windows), without
// waiting for it. 0 when the program was started.
int fs_show_folder(const char *folder);
// Null when the program that shows folders is there; else its name ("xdg-open"), so the caller
// can say so where the user sees it.
const char *fs_file_manager_missing(void);
