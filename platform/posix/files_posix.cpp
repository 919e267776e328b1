// Files and folders on POSIX. Paths are bytes to the system, so UTF-8 passes through unchanged
// and "/" is the only separator (a backslash is an ordinary file-name byte here). The desktop
// folder comes from the XDG user-dirs file, with $HOME/Desktop and $HOME as fallbacks.
#include "platform/files.h"

#include "foundation/cmdline.h"
#include "platform/files_backend.h"
#include "platform/process.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <pwd.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

// Wraps POSIX file calls behind return codes and handles. Many failing calls pass through one
// helper that keeps the system's text per thread, so a caller has to fetch that text on the same
// thread before another failure replaces it; other functions only print a message. Open files and
// locks travel as 64-bit handles holding plain descriptors, which the caller gives back through
// the close or release calls. User folder paths are built in a temporary string from the home
// folder and the XDG settings, then handed out as a separate copy.
static thread_local char last_error[160];

// Keeps the system's text for `err` as this thread's last error; gives `result`.
static int failed_with(int err, int result) {
    // This is the GNU form of strerror_r, which may return a constant string and leave the buffer
    // untouched; the copy below covers that case.
    const char *t = strerror_r(err, last_error, sizeof last_error);
    if (t != last_error) snprintf(last_error, sizeof last_error, "%s", t ? t : "unknown error");
    return result;
}

// A success does not clear the text, so it means something only right after a failure. It is empty
// until the thread's first failure, and the pointer leads to a buffer that the next failure
// overwrites.
const char *fs_last_error(void) { return last_error; }

// Counts only regular files that this process can open for reading; links are followed.
int fs_does_file_exist(const char *path) {
    struct stat st;
    if (!path || stat(path, &st) != 0 || !S_ISREG(st.st_mode)) return 0;
    // Without O_NONBLOCK the open could hang if the path turned into a named pipe after the stat.
    int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return 0;
    close(fd);
    return 1;
}

// On failure data is null and size 0. On success the data has a zero byte after its last byte, not
// counted in size, and is released with file_free.
file fs_read_entire_file(const char *path) {
    file result = {nullptr, 0};
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        printf("Failed to open file %i\n", errno);
        return result;
    }
    struct stat st;
    if (fstat(fd, &st) != 0) {
        printf("Failed to get file length\n");
        close(fd);
        return result;
    }
    // The size is a signed 32-bit count, so anything from 2 GiB on cannot be handed back.
    if (st.st_size >= (off_t)INT32_MAX) {
        printf("File too large to read (%s)\n", path);
        close(fd);
        return result;
    }
    // Read to the end rather than trusting the reported length: files of the system's own
    // folders report 0, and a file may change while it is read.
    size_t capacity = (size_t)st.st_size + 1;
    size_t used = 0;
    char *data = (char *)mem_alloc(capacity);
    for (;;) {
        // One byte stays reserved for the closing zero. A 10-byte file starts with capacity 11, is
        // full after 10 bytes, grows to 4096, and the next read returns 0 and ends the loop.
        // Without growing here, read would be asked for 0 bytes and its 0 would look like the end
        // of the file.
        if (used + 1 == capacity) {
            if (capacity >= (size_t)INT32_MAX) {
                printf("File too large to read (%s)\n", path);
                mem_free(data);
                close(fd);
                return result;
            }
            size_t grown = capacity < 4096 ? 4096 : capacity * 2;
            // Keeps the byte count within int32_t: a capacity of 1200000000 would double to
            // 2400000000 and is held at 2147483647.
            if (grown > (size_t)INT32_MAX) grown = (size_t)INT32_MAX;
            data = (char *)mem_realloc(data, grown);
            capacity = grown;
        }
        ssize_t n = read(fd, data + used, capacity - 1 - used);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            printf("Failed reading file\n");
            mem_free(data);
            close(fd);
            return result;
        }
        if (n == 0) break;
        used += (size_t)n;
    }
    close(fd);
    data[used] = 0;
    result.data = data;
    result.size = (int32_t)used;
    return result;
}

// Resets both fields, so a second call, or a call on the result of a failed read, does nothing.
void file_free(file *f) {
    if (f->data) mem_free(f->data);
    f->data = nullptr;
    f->size = 0;
}

// Gives 0 on success and 1 when the path is null, missing or not a regular file; the outputs are
// then left unchanged. Either output pointer may be null.
int fs_get_file_stamp(const char *path, int64_t *size, int64_t *modified_ns) {
    struct stat st;
    if (!path || stat(path, &st) != 0 || !S_ISREG(st.st_mode)) return 1;
    if (size) *size = (int64_t)st.st_size;
    if (modified_ns) *modified_ns = (int64_t)st.st_mtim.tv_sec * 1000000000 + st.st_mtim.tv_nsec;
    return 0;
}

// Opening empties an existing file at once, so a later failure leaves it partly written. Gives 0
// on success, 1 on failure.
int fs_write_entire_file(const char *path, const void *data, int32_t size) {
    int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    bool ok = fd >= 0;
    const char *bytes = (const char *)data;
    int32_t done = 0;
    while (ok && done < size) {
        // write may take fewer bytes than offered; the loop goes on from what was accepted.
        ssize_t n = write(fd, bytes + done, (size_t)(size - done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) ok = false;
        else done += (int32_t)n;
    }
    // A file that is renamed over another one right after must be on the disk first.
    if (ok && fsync(fd) != 0) ok = false;
    // close may be the first call to report a delayed write error, so its result counts too. It
    // runs even after a failed write, so the descriptor is not leaked.
    if (fd >= 0 && close(fd) != 0) ok = false;
    if (!ok) printf("Failed to write file (%s)\n", path);
    return ok ? 0 : 1;
}

// The handle is set only on success. A null path is reported with the text for ENOENT.
int fs_open_read(const char *path, int64_t *handle) {
    int fd = path ? open(path, O_RDONLY | O_CLOEXEC) : -1;
    if (fd < 0) return failed_with(path ? errno : ENOENT, 1);
    *handle = fd;
    return 0;
}

// Creates the file or empties an existing one; the handle is set only on success.
int fs_open_write(const char *path, int64_t *handle) {
    int fd = path ? open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644) : -1;
    if (fd < 0) return failed_with(path ? errno : ENOENT, 1);
    *handle = fd;
    return 0;
}

// Gives the number of bytes read, 0 at the end of the file and -1 on failure. A count below `most`
// does not mean the end, as one call asks for at most 1 GiB and read may return less.
int64_t fs_read_some(int64_t handle, void *into, int64_t most) {
    for (;;) {
        ssize_t n = read((int)handle, into, (size_t)(most > (1 << 30) ? (1 << 30) : most));
        if (n >= 0) return (int64_t)n;
        if (errno != EINTR) return failed_with(errno, -1);
    }
}

int fs_seek(int64_t handle, int64_t offset) {
    return lseek((int)handle, (off_t)offset, SEEK_SET) == (off_t)offset ? 0 : failed_with(errno, 1);
}

// Returns 0 only after every byte was accepted; on failure a leading part may already be written.
int fs_write_all(int64_t handle, const void *data, int64_t size) {
    const char *bytes = (const char *)data;
    int64_t done = 0;
    while (done < size) {
        int64_t want = size - done > (1 << 30) ? (1 << 30) : size - done;
        ssize_t n = write((int)handle, bytes + done, (size_t)want);
        if (n < 0 && errno == EINTR) continue;
        // A write that takes nothing sets no errno, so it is reported as a full disk; trying again
        // could spin forever.
        if (n <= 0) return failed_with(n < 0 ? errno : ENOSPC, 1);
        done += n;
    }
    return 0;
}

// Linux gives the descriptor up even when close reports an error, so a failed close must not be
// repeated: the number may already belong to another file.
int fs_close(int64_t handle) { return close((int)handle) == 0 ? 0 : failed_with(errno, 1); }

int fs_delete_file(const char *path) {
    if (unlink(path) != 0) {
        printf("Failed to delete file\n");
        return 1;
    }
    return 0;
}

// Replaces an existing `to` in one step; fs_rename_new is the variant that refuses to.
int fs_rename_file(const char *from, const char *to) {
    if (rename(from, to) != 0) {
        // Saved first, because printf may change errno.
        int err = errno;
        printf("Failed to rename file (%s)\n", from);
        return failed_with(err, 1);
    }
    return 0;
}

// ---------------------------------------------------------------------------------------------
// Folder listing

void fs_read_folder_contents_with(const char *folder, fs_folder_callback_with callback, void *user) {
    // A folder that cannot be opened gives no callbacks, just like an empty one.
    DIR *dir = opendir(folder);
    if (!dir) return;
    int dir_fd = dirfd(dir);
    // The whole listing is taken first, so a callback may delete what it is told about.
    folder_listing listing = folder_listing_new();
    while (dirent *e = readdir(dir)) {
        if (strcmp(e->d_name, ".") == 0 || strcmp(e->d_name, "..") == 0) continue;
        // A link to a folder has type DT_LNK and so is not listed as a folder.
        bool is_folder = e->d_type == DT_DIR;
        // Some file systems do not fill in the type. Asking without following links gives the same
        // answer for a link as the type would.
        if (e->d_type == DT_UNKNOWN) {
            struct stat st;
            is_folder = fstatat(dir_fd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
        }
        folder_listing_add(&listing, mem_alloc_null_string(e->d_name), is_folder);
    }
    closedir(dir);
    folder_listing_deliver(&listing, callback, user);
}

int folder_exists(const char *path) {
    struct stat st;
    return path && stat(path, &st) == 0 ? 1 : 0;
}

// rmdir removes only an empty folder.
int folder_delete(const char *path) { return path && rmdir(path) == 0 ? 0 : failed_with(errno, 1); }

// Makes only the last part of the path, so the parent has to exist; folder_create_all makes the
// missing parents too. A path that is already there counts as success.
int folder_create(const char *path) {
    if (folder_exists(path)) return 0;
    if (mkdir(path, 0777) != 0) {
        printf("* ERROR:%s:%i * Unable to create folder (%s)\n", __func__, __LINE__, path);
        return 1;
    }
    return 0;
}

// ---------------------------------------------------------------------------------------------
// Desktop folder

static const char *home_folder(void) {
    // A relative or empty HOME is passed over for the password database. The string belongs to the
    // environment or to the C library, so callers copy from it and do not free it.
    const char *home = getenv("HOME");
    if (home && home[0] == '/') return home;
    struct passwd *pw = getpwuid(getuid());
    if (pw && pw->pw_dir && pw->pw_dir[0] == '/') return pw->pw_dir;
    return nullptr;
}

static bool is_folder(const char *path) {
    struct stat st;
    return stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

// Appends the XDG base folder named by the variable `name` when it holds an absolute path (a
// relative one is to be ignored), else `home` + `fallback`; without a trailing "/".
static void xdg_base_folder(mfstr *out, const char *name, const char *home, const char *fallback) {
    const char *value = getenv(name);
    if (value && value[0] == '/') {
        mfstr_add_to_end_cstr(out, value);
    } else {
        mfstr_add_to_end_cstr(out, home);
        mfstr_add_to_end_cstr(out, fallback);
    }
    while (out->length > 1 && out->data[out->length - 1] == '/') mfstr_remove_from_end(out, 1);
}

// Reads the user folder `key` (XDG_DESKTOP_DIR, XDG_PICTURES_DIR) from the user-dirs file into
// `out`. Values are "$HOME/..." or an absolute path in double quotes, with a backslash keeping the
// next byte; other forms are not honoured.
static bool read_xdg_user_dir(const char *home, const char *key, mfstr *out) {
    // Returns true only when a usable value was found; otherwise `out` is left as it came, and the
    // callers rely on that to append their fallback.
    mfstr path = mfstr_new(256);
    xdg_base_folder(&path, "XDG_CONFIG_HOME", home, "/.config");
    mfstr_add_to_end(&path, 15, "/user-dirs.dirs");
    int fd = open(path.data, O_RDONLY | O_CLOEXEC);
    mfstr_free(&path);
    if (fd < 0) return false;
    mfstr text = mfstr_new(1024);
    char chunk[4096];
    for (;;) {
        ssize_t n = read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        // A read error ends the loop like the end of the file, and the text so far is used. Once
        // more than 1 MiB is held, the rest is left out.
        if (n <= 0 || text.length > (1 << 20)) break;
        mfstr_add_to_end(&text, (int32_t)n, chunk);
    }
    close(fd);

    bool found = false;
    const int32_t key_len = (int32_t)strlen(key);
    for (const char *line = text.data; *line;) {
        const char *end = strchr(line, '\n');
        if (!end) end = line + strlen(line);
        const char *p = line;
        while (p < end && (*p == ' ' || *p == '\t')) p++;
        // The key must be the first thing after the blanks, so a commented line does not match.
        // The test for "=" below turns away longer names: XDG_DESKTOP_DIR2 matches here but is
        // followed by "2".
        if (end - p > key_len && memcmp(p, key, (size_t)key_len) == 0) {
            p += key_len;
            while (p < end && (*p == ' ' || *p == '\t')) p++;
            if (p < end && *p == '=') {
                p++;
                while (p < end && (*p == ' ' || *p == '\t')) p++;
                mfstr value = mfstr_new(256);
                bool ok = p < end && *p == '"';
                if (ok) {
                    p++;
                    bool closed = false;
                    for (; p < end; p++) {
                        if (*p == '"') {
                            closed = true;
                            break;
                        }
                        // Steps over the backslash so the next byte is added as it stands; an
                        // escaped quote thus goes into the value instead of closing it.
                        if (*p == '\\' && p + 1 < end) p++;
                        mfstr_add_to_end(&value, 1, p);
                    }
                    // A value whose closing quote is not on the same line is dropped.
                    ok = closed;
                }
                // With home "/home/u", the value "$HOME/Desk" is 10 bytes long; its last 5,
                // "/Desk", follow the home folder and give "/home/u/Desk". "$HOME" alone gives the
                // home folder, while "$HOMEX/a" is refused because "X" follows.
                if (ok && strncmp(value.data, "$HOME", 5) == 0 && (value.data[5] == '/' || value.data[5] == 0)) {
                    mfstr_clear(out);
                    mfstr_add_to_end_cstr(out, home);
                    mfstr_add_to_end(out, value.length - 5, value.data + 5);
                    found = true;  // the last assignment in the file wins
                } else if (ok && value.data[0] == '/') {
                    mfstr_clear(out);
                    mfstr_add_to_end(out, value.length, value.data);
                    found = true;
                }
                mfstr_free(&value);
            }
        }
        // A last line without a newline leaves `line` on the closing zero, which ends the loop.
        line = *end ? end + 1 : end;
    }
    mfstr_free(&text);
    return found;
}

// Gives null when the program is found, else its name for a message.
const char *fs_file_manager_missing(void) { return process_program_on_search_path("xdg-open") ? nullptr : "xdg-open"; }

int fs_show_folder(const char *folder) {
    if (!folder || !folder[0]) return 1;
    mfstr command = mfstr_new(256);
    mfstr_add_to_end_cstr(&command, "xdg-open ");
    // The command line is split into words before it runs, so an unquoted folder with a space
    // would arrive as two arguments.
    cmdline_add_quoted(&command, folder, -1);
    int r = console_execute_command_silently(command.data);
    mfstr_free(&command);
    return r;
}

// Without a usable home folder the data is null and the length 0; otherwise the caller owns the
// new string. The suffix brings its own "/", as trailing ones are cut from the home folder first.
buffer fs_get_home_path(const char *suffix) {
    buffer result = {0, nullptr};
    const char *home = home_folder();
    if (!home) return result;
    mfstr path = mfstr_new(256);
    mfstr_add_to_end_cstr(&path, home);
    while (path.length > 1 && path.data[path.length - 1] == '/') mfstr_remove_from_end(&path, 1);
    mfstr_add_to_end_cstr(&path, suffix);
    result.length = path.length;
    result.data = mem_alloc_null_string(path.data);
    mfstr_free(&path);
    return result;
}

buffer fs_get_desktop_path(const char *suffix) {
    buffer result = {0, nullptr};
    const char *home = home_folder();
    if (!home) return result;

    mfstr path = mfstr_new(256);
    // On false `path` is still empty, so the home folder can be appended directly.
    if (!read_xdg_user_dir(home, "XDG_DESKTOP_DIR", &path)) {
        mfstr_add_to_end_cstr(&path, home);
        mfstr_add_to_end(&path, 8, "/Desktop");
        // Only the guessed "/Desktop" is checked; if it is not a folder, the home folder itself is
        // used. A value from the user-dirs file is taken unchecked.
        if (!is_folder(path.data)) {
            mfstr_clear(&path);
            mfstr_add_to_end_cstr(&path, home);
        }
    }
    // One form for every source: no trailing separator (except for the root itself), so that a
    // suffix of "/" gives exactly one.
    while (path.length > 1 && path.data[path.length - 1] == '/') mfstr_remove_from_end(&path, 1);
    if (suffix) mfstr_add_to_end_cstr(&path, suffix);

    result.length = path.length;
    result.data = mem_alloc_null_string(path.data);
    mfstr_free(&path);
    return result;
}

buffer fs_get_pictures_path(const char *suffix) {
    buffer result = {0, nullptr};
    const char *home = home_folder();
    if (!home) return result;
    mfstr path = mfstr_new(256);
    // Unlike the desktop path, the "/Pictures" fallback is not checked, so the result may name a
    // folder that does not exist yet.
    if (!read_xdg_user_dir(home, "XDG_PICTURES_DIR", &path)) {
        mfstr_add_to_end_cstr(&path, home);
        mfstr_add_to_end_cstr(&path, "/Pictures");
    }
    while (path.length > 1 && path.data[path.length - 1] == '/') mfstr_remove_from_end(&path, 1);
    if (suffix) mfstr_add_to_end_cstr(&path, suffix);
    result.length = path.length;
    result.data = mem_alloc_null_string(path.data);
    mfstr_free(&path);
    return result;
}

// ---------------------------------------------------------------------------------------------
// Per-user folders

static buffer user_folder(const char *variable, const char *fallback, const char *suffix) {
    buffer result = {0, nullptr};
    const char *home = home_folder();
    if (!home) return result;
    mfstr path = mfstr_new(256);
    // With the variable set to "/data/c/" and the suffix "/app" the result is "/data/c/app".
    // Nothing is created on disk here.
    xdg_base_folder(&path, variable, home, fallback);
    if (suffix) mfstr_add_to_end_cstr(&path, suffix);
    result.length = path.length;
    result.data = mem_alloc_null_string(path.data);
    mfstr_free(&path);
    return result;
}

buffer fs_get_user_config_path(const char *suffix) { return user_folder("XDG_CONFIG_HOME", "/.config", suffix); }

buffer fs_get_user_cache_path(const char *suffix) { return user_folder("XDG_CACHE_HOME", "/.cache", suffix); }

buffer fs_get_user_state_path(const char *suffix) { return user_folder("XDG_STATE_HOME", "/.local/state", suffix); }

// ---------------------------------------------------------------------------------------------
// Writability, folder trees, locks

int folder_is_writable(const char *path) {
    // Asked with the effective ids, as the system itself decides when a file is created; a folder
    // on a read-only mount gives EROFS here, also to root.
    return path && is_folder(path) && faccessat(AT_FDCWD, path, W_OK | X_OK, AT_EACCESS) == 0 ? 1 : 0;
}

// Gives 0 when the whole path is a folder in the end, and stops at the first part that cannot be
// made.
int folder_create_all(const char *path) {
    mfstr part = mfstr_new(256);
    mfstr_add_to_end_cstr(&part, path);
    int result = 0;
    // Every prefix that ends before a "/" (and the whole path) is made in turn, top first.
    for (int32_t i = 1; i <= part.length && result == 0; i++) {
        // For "/a/b" this stops at index 2 for "/a" and at index 4, the length, for "/a/b".
        // Starting at 1 skips the empty prefix before a leading "/".
        if (i < part.length && part.data[i] != '/') continue;
        char saved = part.data[i];
        // Cuts the string in place for the calls below; the saved byte has to go back before the
        // loop looks further.
        part.data[i] = 0;
        // Another process may make the same folder between the check and mkdir, so EEXIST is no
        // failure when a folder is there now.
        if (!is_folder(part.data) && mkdir(part.data, 0777) != 0 && !(errno == EEXIST && is_folder(part.data)))
            result = 1;
        part.data[i] = saved;
    }
    if (result != 0) printf("* ERROR:%s:%i * Unable to create folder (%s)\n", __func__, __LINE__, path);
    mfstr_free(&part);
    return result;
}

// Gives 0 with the lock held and the handle set, 1 when someone else holds the lock, and 2 on any
// other failure. Only the last case records an error text.
int fs_lock_try(const char *path, int64_t *handle) {
    // Each further round means that the file was deleted or replaced between opening and locking
    // it. The limit keeps constant turnover from holding the caller forever.
    for (int attempt = 0; attempt < 100; attempt++) {
        int fd = open(path, O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0666);
        if (fd < 0) return failed_with(errno, 2);
        struct stat held;
        if (fstat(fd, &held) != 0) {
            int err = errno;
            close(fd);
            return failed_with(err, 2);
        }
        if (!S_ISREG(held.st_mode)) {
            close(fd);
            return failed_with(S_ISDIR(held.st_mode) ? EISDIR : EINVAL, 2);
        }
        int r;
        while ((r = flock(fd, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {}
        if (r != 0) {
            int err = errno;
            close(fd);
            if (err == EWOULDBLOCK) return 1;
            return failed_with(err, 2);
        }
        // A holder that let go deletes the file first: the lock counts only while the name still
        // leads to the file locked here.
        struct stat named;
        // Suppose the holder deletes inode 10 and lets go while it is open here, and another
        // process then creates the name as inode 11. The lock on inode 10 would succeed but
        // exclude nobody, so it is dropped and the name opened again.
        if (stat(path, &named) == 0 && named.st_dev == held.st_dev && named.st_ino == held.st_ino) {
            *handle = fd;
            return 0;
        }
        close(fd);
    }
    return failed_with(EAGAIN, 2);
}

// The name has to go before the lock. In the other order a second process could lock the file and
// then lose its name, and a third could lock a new file at the same time.
void fs_lock_release_and_delete(int64_t handle, const char *path) {
    if (handle < 0) return;
    if (path) unlink(path);  // still held: whoever opens the name now makes a new file
    close((int)handle);
}

// Leaves the file in place, so a later fs_lock_try can lock the same one again.
void fs_lock_release(int64_t handle) {
    if (handle >= 0) close((int)handle);  // closing the only descriptor lets the lock go
}

// ---------------------------------------------------------------------------------------------
// What is at a path, and replacing files safely

static void info_from_stat(const struct stat *st, fs_info *info) {
    // The kind comes from the mode; devices, sockets and pipes are FS_OTHER.
    info->kind = S_ISREG(st->st_mode) ? FS_FILE : S_ISDIR(st->st_mode) ? FS_FOLDER : FS_OTHER;
    info->links = (int32_t)st->st_nlink;
    info->size = (int64_t)st->st_size;
    info->modified_ns = (int64_t)st->st_mtim.tv_sec * 1000000000 + st->st_mtim.tv_nsec;
    // Combines inode and device number, so two names of one file give the same value. Inode 5 on
    // device 1 gives 2^40 + 5.
    info->identity = (uint64_t)st->st_ino ^ ((uint64_t)st->st_dev << 40);
    // Keeps the permission, set-id and sticky bits and drops the file type.
    info->mode = (uint32_t)(st->st_mode & 07777);
}

int fs_get_info(const char *path, fs_info *info) {
    // Cleared first, so a link to nothing comes back with only `link` set.
    memset(info, 0, sizeof *info);
    struct stat st;
    // lstat looks at the link itself, so a link can be told from its target; the other fields then
    // describe the target.
    if (!path || lstat(path, &st) != 0) return failed_with(errno, 1);
    if (S_ISLNK(st.st_mode)) {
        info->link = true;
        struct stat to;
        if (stat(path, &to) == 0) info_from_stat(&to, info);
        return 0;  // a link to nothing is there all the same
    }
    info_from_stat(&st, info);
    return 0;
}

// Follows links one at a time and leaves the final path in `out`. A path that does not exist also
// ends with 0, so for a link to nothing the caller learns the name it points to.
int fs_resolve_link(const char *path, mfstr *out) {
    mfstr_assign_cstr(out, path);
    char target[4096];
    // Two links that point at each other would never end; after 40 steps the result is ELOOP.
    for (int level = 0; level < 40; level++) {
        struct stat st;
        if (lstat(out->data, &st) != 0 || !S_ISLNK(st.st_mode)) return 0;
        ssize_t n = readlink(out->data, target, sizeof target - 1);
        // readlink cuts a long target silently, so a count that fills all 4095 bytes is treated as
        // too long.
        if (n <= 0 || n >= (ssize_t)sizeof target - 1) return failed_with(n < 0 ? errno : ENAMETOOLONG, 1);
        target[n] = 0;
        if (target[0] == '/') {
            mfstr_assign_cstr(out, target);
        } else {
            // Relative to the folder that holds the link.
            int32_t cut = out->length;
            while (cut > 0 && out->data[cut - 1] != '/') cut--;
            // For "/a/b/link" with the target "../c" the cut is 5, which leaves "/a/b/" and gives
            // "/a/b/../c". Without any "/" the cut is 0 and the target stands alone.
            out->length = cut;
            out->data[cut] = 0;
            mfstr_add_to_end_cstr(out, target);
        }
    }
    return failed_with(ELOOP, 1);
}

// Gives 0 when moved, 1 when `to` already exists and 2 on any other failure. The system checks the
// name and moves the file in one step, so no other process can slip a file in between.
int fs_rename_new(const char *from, const char *to) {
    if (renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0) return 0;
    int err = errno;
    if (err == EEXIST) return failed_with(err, 1);
    if (err == EINVAL || err == ENOSYS) {
        // A file system without the flag: a new link fails on an existing name just the same.
        if (link(from, to) == 0) {
            // For a moment the file has both names; dropping the old one completes the move.
            unlink(from);
            return 0;
        }
        err = errno;
        if (err == EEXIST) return failed_with(err, 1);
    }
    printf("Failed to rename file (%s)\n", from);
    return failed_with(err, 2);
}

// Only the mode decides the result. When the owner cannot be changed, which usually takes root,
// the group alone is tried and its outcome ignored.
int fs_copy_permissions(const char *like, const char *path) {
    struct stat st;
    if (stat(like, &st) != 0) return failed_with(errno, 1);
    // The owner first: changing it may clear the set-id bits the mode then puts back.
    if (chown(path, st.st_uid, st.st_gid) != 0) (void)!chown(path, (uid_t)-1, st.st_gid);
    if (chmod(path, st.st_mode & 07777) != 0) return failed_with(errno, 1);
    return 0;
}

// Writes all `n` bytes from position `at`, going on after short writes. pwrite does not use or
// move the descriptor's own position.
static bool write_all_at(int fd, const char *data, size_t n, off_t at) {
    while (n > 0) {
        ssize_t w = pwrite(fd, data, n, at);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return false;
        data += w;
        n -= (size_t)w;
        at += w;
    }
    return true;
}

// Writes into the existing target, so it keeps its inode, hard links, owner and permissions,
// unlike a rename over it. Gives 1 for a failure before copying starts and 2 for a later one, when
// the target may hold a mix of old and new bytes.
int fs_replace_contents(const char *target, const char *source) {
    int in = open(source, O_RDONLY | O_CLOEXEC);
    if (in < 0) return failed_with(errno, 1);
    // Without O_CREAT the target has to exist, and without O_TRUNC its old bytes stay until they
    // are overwritten.
    int out = open(target, O_WRONLY | O_CLOEXEC);
    struct stat src;
    if (out < 0 || fstat(in, &src) != 0) {
        int err = errno;
        close(in);
        if (out >= 0) close(out);
        return failed_with(err, 1);
    }
    // The room first, so that a full disk stops the replacement before the first byte changes.
    int reserved = src.st_size > 0 ? posix_fallocate(out, 0, src.st_size) : 0;
    // posix_fallocate returns the error number instead of setting errno. The two excepted codes
    // mean that the file system cannot reserve room, so the copy goes ahead without it.
    if (reserved != 0 && reserved != EOPNOTSUPP && reserved != EINVAL) {
        close(in);
        close(out);
        return failed_with(reserved, 1);
    }
    char chunk[65536];
    off_t at = 0;
    bool ok = true;
    int err = 0;
    for (;;) {
        ssize_t n = read(in, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            err = errno;
            ok = false;
            break;
        }
        if (n == 0) break;
        if (!write_all_at(out, chunk, (size_t)n, at)) {
            err = errno;
            ok = false;
            break;
        }
        at += n;
    }
    // Cuts off what is left of a longer target: 3 new bytes over 10 old ones end at length 3. It
    // also drops reserved room if the source shrank meanwhile.
    if (ok && ftruncate(out, at) != 0) {
        err = errno;
        ok = false;
    }
    // Success is reported only once the bytes are on the disk, since the caller may then delete
    // the source.
    if (ok && fsync(out) != 0) {
        err = errno;
        ok = false;
    }
    close(in);
    // An earlier error is kept, as it is the cause; a close error counts only when all went well
    // before.
    if (close(out) != 0 && ok) {
        err = errno;
        ok = false;
    }
    if (!ok) return failed_with(err, 2);
    return 0;
}

// Makes and deletes a real file, since permission bits alone do not show whether creation will
// work. Gives 1 for yes and 0 for no.
int fs_can_create_in(const char *folder) {
    mfstr probe = mfstr_new(300);
    mfstr_add_to_end_cstr(&probe, folder);
    if (probe.length && probe.data[probe.length - 1] != '/') mfstr_add_to_end_cstr(&probe, "/");
    mfstr_add_to_end_cstr(&probe, ".vodirudez-probe-");
    mfstr_add_to_end_int_forced(&probe, (int32_t)getpid(), 0);
    // O_EXCL makes the call fail on an existing name, so the unlink below removes only a file made
    // here. The process id keeps probes of different processes apart.
    int fd = open(probe.data, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    int err = errno;
    if (fd >= 0) {
        close(fd);
        unlink(probe.data);
    }
    mfstr_free(&probe);
    return fd >= 0 ? 1 : failed_with(err, 0);
}

// pathconf gives -1 both for an error and for no fixed limit; 255 stands in for either.
int32_t fs_name_limit(const char *folder) {
    long n = pathconf(folder && folder[0] ? folder : ".", _PC_NAME_MAX);
    return n > 0 && n < 1 << 20 ? (int32_t)n : 255;
}

// Counts bytes, the unit of the limit above: a UTF-8 "é" counts as 2.
int32_t fs_name_length(const char *text) { return text ? (int32_t)strlen(text) : 0; }

const char *fs_name_length_unit(void) { return "bytes"; }

int32_t fs_path_limit(const char *folder) {
    long n = pathconf(folder && folder[0] ? folder : ".", _PC_PATH_MAX);
    // The system's figure includes the closing zero, so 4096 becomes 4095 usable bytes.
    return n > 1 && n < 1 << 24 ? (int32_t)n - 1 : 4095;
}

// An open file can still be renamed or deleted on POSIX, so this gives 0 for every path.
int fs_is_held_open(const char *) { return 0; }

// ---- Names the user gives ----

void fs_path_normalize(char *) {}

// Gives the offending character, or 0 when the name has none; an empty name gives 0.
int32_t fs_name_forbidden_character(const char *name, int32_t length) {
    for (int32_t i = 0; i < length; i++)
        if (name[i] == '/') return '/';
    return 0;
}

int fs_name_is_reserved(const char *, int32_t) { return 0; }
