// The program's own paths: the executable's path split into folder and name, where the fonts,
// Settings.txt and temporary files are, and the lock on the temporary files of this instance.
// Nothing here touches the screen.
#include "app/model/paths.h"

#include <stdio.h>
#include <string.h>

#include "platform/files.h"
#include "platform/process.h"

mfstr fonts_folder;
mfstr settings_path;
mfstr temp_folder;
int32_t temp_instance = 1;
bool program_installed = false;
program_paths program;

static void string_recreate(mfstr *s, int32_t capacity) {
    mfstr_free(s);
    *s = mfstr_new(capacity);
}

static void buffer_release(buffer *b) {
    if (b->data) mem_free(b->data);
    b->data = nullptr;
    b->length = 0;
}

static buffer buffer_from_bytes(const char *bytes, int32_t n) {
    buffer b;
    b.length = n;
    b.data = (char *)mem_alloc((uint32_t)n + 1);
    if (n > 0) memcpy(b.data, bytes, (size_t)n);
    b.data[n] = 0;
    return b;
}

void program_paths_set(const char *exe_path) {
    buffer_release(&program.path);
    buffer_release(&program.name);
    buffer_release(&program.directory);

    program.path = buffer_from_bytes(exe_path, (int32_t)strlen(exe_path));
    int32_t last_slash = -1;
    // The platform layer hands paths back with "/" separators; a backslash here is part of a
    // folder or file name (legal on this system) and stays as it is.
    for (int32_t i = 0; i < program.path.length; i++)
        if (program.path.data[i] == '/') last_slash = i;
    program.directory = buffer_from_bytes(program.path.data, last_slash + 1);
    program.name = buffer_from_bytes(program.path.data + last_slash + 1, program.path.length - last_slash - 1);
}

int program_paths_init(void) {
    buffer exe = process_get_executable_path();
    if (!exe.data) return 1;
    program_paths_set(exe.data);
    mem_free(exe.data);
    return 0;
}

// ---- Where the program's own files are ----

#ifndef VZ_DATA_DIR
#define VZ_DATA_DIR ""
#endif

static bool temp_claimed = false;

static bool has_a_font(const char *folder) {
    mfstr path = mfstr_new(300);
    bool found = false;
    const char *names[] = {"roboto-medium.ttf", "sourcecodepro-semibold.otf"};
    for (const char *name : names) {
        mfstr_assign_cstr(&path, folder);
        mfstr_add_to_end_cstr(&path, name);
        if (fs_does_file_exist(path.data)) found = true;
    }
    mfstr_free(&path);
    return found;
}

// The data folder of an installed layout, `<prefix>/share/vodirudez/`, for a program that lies in
// `<prefix>/bin/`: the folder above the program's own, then "share/vodirudez/". Empty when the
// program's folder is the root.
static void data_folder_beside(mfstr *out, const char *dir) {
    mfstr_clear(out);
    int32_t n = (int32_t)strlen(dir);
    if (n > 0 && dir[n - 1] == '/') n--;  // the program folder's own "/"
    while (n > 0 && dir[n - 1] != '/') n--;
    if (n == 0) return;
    mfstr_add_to_end(out, n, dir);
    mfstr_add_to_end_cstr(out, "share/vodirudez/");
}

void program_folders_find(void) {
    string_recreate(&fonts_folder, 300);
    string_recreate(&settings_path, 300);
    if (!temp_claimed) string_recreate(&temp_folder, 300);
    const char *dir = program.directory.data ? program.directory.data : "";

    // Fonts: beside the program, else in the data folder of its installed layout, else in the
    // data folder it was built for. With none anywhere the program folder stays, so the missing
    // font is named there.
    mfstr candidate = mfstr_new(300);
    mfstr beside = mfstr_new(300);
    data_folder_beside(&beside, dir);
    bool installed = false;
    mfstr_assign_cstr(&fonts_folder, dir);
    mfstr_add_to_end_cstr(&fonts_folder, "fonts/");
    if (!has_a_font(fonts_folder.data)) {
        const char *data_folders[] = {beside.data, VZ_DATA_DIR};
        for (int i = 0; i < 2; i++) {
            if (!data_folders[i][0]) continue;
            mfstr_assign_cstr(&candidate, data_folders[i]);
            mfstr_add_to_end_cstr(&candidate, "fonts/");
            if (has_a_font(candidate.data)) {
                mfstr_assign_cstr(&fonts_folder, candidate.data);
                installed = i == 0;
                break;
            }
        }
    }

    // Settings.txt: the user's own when there is one (a program in a folder only administrators
    // may change is configured there), else the one beside the program, else the user's own path
    // (named, so the user knows where to put one).
    buffer user = fs_get_user_config_path("/vodirudez/Settings.txt");
    mfstr_assign_cstr(&settings_path, dir);
    mfstr_add_to_end_cstr(&settings_path, "Settings.txt");
    if (user.data && (fs_does_file_exist(user.data) || !fs_does_file_exist(settings_path.data)))
        mfstr_assign_cstr(&settings_path, user.data);
    mem_free(user.data);

    // The Windows installer puts its uninstaller beside the program: that is an installed program
    // too, whose folder (Program Files, or one of the user's) is no place for temporary files.
    mfstr_assign_cstr(&candidate, dir);
    mfstr_add_to_end_cstr(&candidate, "uninstall.exe");
    if (fs_does_file_exist(candidate.data)) installed = true;

    // Temporary files: beside the program when it runs from a folder of its own that it may
    // write to; an installed program (even one that could write to its bin/ folder, as root can)
    // and one in a read-only folder use the user's cache folder.
    program_installed = installed;
    if (!temp_claimed) {
        mfstr_assign_cstr(&temp_folder, dir);
        if (installed || !folder_is_writable(dir)) {
            buffer cache = fs_get_user_cache_path("/vodirudez/");
            if (cache.data) mfstr_assign_cstr(&temp_folder, cache.data);
            mem_free(cache.data);
        }
    }
    mfstr_free(&candidate);
    mfstr_free(&beside);
}

void program_output_folder(mfstr *out) {
    const char *dir = program.directory.data ? program.directory.data : "";
    mfstr_clear(out);
    if (!program_installed && dir[0] && folder_is_writable(dir)) {
        mfstr_add_to_end_cstr(out, dir);
        return;
    }
    buffer pictures = fs_get_pictures_path("/Vodirudez/");
    mfstr_add_to_end_cstr(out, pictures.data ? pictures.data : dir);
    mem_free(pictures.data);
}

void temp_path_for(mfstr *out, const char *base, int32_t instance, const char *ending) {
    mfstr_assign_cstr(out, temp_folder.data ? temp_folder.data : "");
    mfstr_add_to_end_cstr(out, base);
    if (instance > 1) {
        mfstr_add_to_end_cstr(out, "_");
        mfstr_add_to_end_int_forced(out, instance, 1);
    }
    mfstr_add_to_end_cstr(out, ending);
}

static int64_t temp_lock = -1;
static mfstr lock_problem;
static mfstr lock_path_held;

const char *temp_claim_problem(void) { return lock_problem.data ? lock_problem.data : ""; }

void temp_folder_release(void) {
    process_children_keep(-1);
    fs_lock_release(temp_lock);
    temp_lock = -1;
    temp_claimed = false;
    temp_instance = 1;
}

// ---- Removing temporary files ----

// Collects copies of a folder's entries; a folder's copy ends in "/".
static void collect_entry(const char *name, bool is_folder, void *user) {
    mfstr s = mfstr_new(300);
    mfstr_add_to_end_cstr(&s, name);
    if (is_folder) mfstr_add_to_end_cstr(&s, "/");
    char *copy = mem_alloc_null_string(s.data);
    _mfarr_add_to_end((mfarr *)user, sizeof(char *), 1, &copy);
    mfstr_free(&s);
}

// Deletes the folder (ending in "/") with everything in it; links inside are deleted as links.
static void remove_tree(const char *folder, int depth) {
    if (!folder_exists(folder) || depth > 4) return;
    mfarr names = _mfarr_new(sizeof(char *), 64);
    fs_read_folder_contents_with(folder, collect_entry, &names);
    mfstr path = mfstr_new(300);
    for (int32_t i = 0; i < names.count; i++) {
        char *name = ((char **)names.data)[i];
        mfstr_assign_cstr(&path, folder);
        mfstr_add_to_end_cstr(&path, name);
        size_t n = strlen(name);
        if (n && name[n - 1] == '/') remove_tree(path.data, depth + 1);
        else fs_delete_file(path.data);
        mem_free(name);
    }
    mfarr_free(&names);
    mfstr_assign_cstr(&path, folder);
    while (path.length > 1 && path.data[path.length - 1] == '/') path.length--;
    path.data[path.length] = 0;
    folder_delete(path.data);
    mfstr_free(&path);
}

static bool begins_with(const char *s, const char *prefix) { return strncmp(s, prefix, strlen(prefix)) == 0; }

static void collect_plain(const char *name, bool is_folder, void *user) {
    if (is_folder) return;
    char *copy = mem_alloc_null_string(name);
    _mfarr_add_to_end((mfarr *)user, sizeof(char *), 1, &copy);
}

// Empties a frames folder of its frames and marker (other files and folders stay).
static void empty_frames_folder(const char *folder) {
    mfarr names = _mfarr_new(sizeof(char *), 256);
    fs_read_folder_contents_with(folder, collect_plain, &names);
    mfstr path = mfstr_new(300);
    for (int32_t i = 0; i < names.count; i++) {
        char *name = ((char **)names.data)[i];
        if (begins_with(name, "frame_") || strcmp(name, TEMP_FRAMES_MARKER) == 0) {
            mfstr_assign_cstr(&path, folder);
            mfstr_add_to_end_cstr(&path, name);
            fs_delete_file(path.data);
        }
        mem_free(name);
    }
    mfstr_free(&path);
    mfarr_free(&names);
}

static bool frames_folder_unfinished(const char *folder) {
    mfstr marker = mfstr_new(300);
    mfstr_assign_cstr(&marker, folder);
    mfstr_add_to_end_cstr(&marker, TEMP_FRAMES_MARKER);
    bool there = fs_does_file_exist(marker.data) != 0;
    mfstr_free(&marker);
    return there;
}

// The files of instance n: its still, its estimate folder, its frames folder (emptied and
// removed, or kept when `keep_frames` and it holds finished frames).
static void remove_instance_files(int32_t n, bool keep_frames) {
    mfstr path = mfstr_new(300);
    temp_path_for(&path, "temp_thumbnail", n, ".bmp");
    if (fs_does_file_exist(path.data)) fs_delete_file(path.data);
    temp_path_for(&path, "temp_frames", n, "_estimate/");
    remove_tree(path.data, 0);
    temp_path_for(&path, "temp_frames", n, "/");
    if (folder_exists(path.data)) {
        bool unfinished = frames_folder_unfinished(path.data);
        if (unfinished || !keep_frames) empty_frames_folder(path.data);
        if (!keep_frames) {
            while (path.length > 1 && path.data[path.length - 1] == '/') path.length--;
            path.data[path.length] = 0;
            folder_delete(path.data);  // only when nothing else is in it
        }
    }
    mfstr_free(&path);
}

void temp_files_remove_own(bool keep_frames) {
    if (!temp_claimed || temp_lock < 0) return;
    remove_instance_files(temp_instance, keep_frames);
    process_children_keep(-1);
    fs_lock_release_and_delete(temp_lock, lock_path_held.data);
    temp_lock = -1;
}

// Each line of the folders file: one folder (ending in "/") that a temporary output was written
// in; the newest last, at most this many.
enum {
    OUTPUT_FOLDERS_KEPT = 8
};

static void output_folders_path(mfstr *out) {
    mfstr_assign_cstr(out, temp_folder.data ? temp_folder.data : "");
    mfstr_add_to_end_cstr(out, TEMP_OUTPUT_FOLDERS);
}

// The folders file's lines, each a new copy (release each with mem_free, then the array).
static mfarr output_folders_read(void) {
    mfarr lines = _mfarr_new(sizeof(char *), 16);
    mfstr path = mfstr_new(300);
    output_folders_path(&path);
    file f = fs_does_file_exist(path.data) ? fs_read_entire_file(path.data) : file{nullptr, 0};
    for (int32_t i = 0; f.data && i < f.size;) {
        int32_t end = i;
        while (end < f.size && f.data[end] != '\n') end++;
        if (end > i) {
            mfstr line = mfstr_new(end - i + 1);
            mfstr_add_to_end(&line, end - i, f.data + i);
            char *copy = mem_alloc_null_string(line.data);
            _mfarr_add_to_end(&lines, sizeof(char *), 1, &copy);
            mfstr_free(&line);
        }
        i = end + 1;
    }
    file_free(&f);
    mfstr_free(&path);
    return lines;
}

void temp_output_folder_note(const char *temporary_path) {
    if (!temp_folder.data || !temporary_path) return;
    const char *slash = strrchr(temporary_path, '/');
    mfstr folder = mfstr_new(300);
    if (slash) mfstr_add_to_end(&folder, (int32_t)(slash + 1 - temporary_path), temporary_path);
    else mfstr_add_to_end_cstr(&folder, "./");
    mfarr lines = output_folders_read();
    mfstr text = mfstr_new(1000);
    int32_t kept = 0;
    for (int32_t i = 0; i < lines.count; i++) {
        char *line = ((char **)lines.data)[i];
        if (strcmp(line, folder.data) != 0 && lines.count - i < OUTPUT_FOLDERS_KEPT) {
            mfstr_add_to_end_cstr(&text, line);
            mfstr_add_to_end_cstr(&text, "\n");
            kept++;
        }
        mem_free(line);
    }
    mfarr_free(&lines);
    mfstr_add_to_end(&text, folder.length, folder.data);
    mfstr_add_to_end_cstr(&text, "\n");
    mfstr path = mfstr_new(300);
    output_folders_path(&path);
    fs_write_entire_file(path.data, text.data, text.length);
    mfstr_free(&path);
    mfstr_free(&text);
    mfstr_free(&folder);
}

// A temporary output's owner: the process id after the prefix; 0 when the name says none.
static int64_t part_owner(const char *name) {
    const char *p = name + strlen(TEMP_PART_PREFIX);
    int64_t pid = 0;
    while (*p >= '0' && *p <= '9' && pid < 100000000000LL) pid = pid * 10 + (*p++ - '0');
    return *p == '-' ? pid : 0;
}

static void sweep_part_files(const char *folder, bool own_too) {
    mfarr names = _mfarr_new(sizeof(char *), 64);
    fs_read_folder_contents_with(folder, collect_plain, &names);
    mfstr path = mfstr_new(300);
    for (int32_t i = 0; i < names.count; i++) {
        char *name = ((char **)names.data)[i];
        if (begins_with(name, TEMP_PART_PREFIX)) {
            int64_t owner = part_owner(name);
            // A name without an owner is of an older version of the program, which is gone by now.
            bool own = owner == process_own_id();
            if (owner == 0 || (own && own_too) || (!own && !process_id_is_running(owner))) {
                mfstr_assign_cstr(&path, folder);
                mfstr_add_to_end_cstr(&path, name);
                printf("Removing a temporary file a stopped export left: %s\n", path.data);
                fs_delete_file(path.data);
            }
        }
        mem_free(name);
    }
    mfstr_free(&path);
    mfarr_free(&names);
}

void temp_part_files_sweep(const char *folder) {
    if (folder && folder[0]) sweep_part_files(folder, false);
}

void temp_files_sweep(bool keep_frames) {
    if (!temp_claimed || temp_lock < 0) return;
    // Own files first: whatever the last holder of this number left mid-step.
    mfstr path = mfstr_new(300);
    temp_path_for(&path, "temp_frames", temp_instance, "/");
    if (folder_exists(path.data) && (frames_folder_unfinished(path.data) || !keep_frames))
        empty_frames_folder(path.data);
    // Other numbers: a lock that can be taken belongs to nobody running.
    for (int32_t n = 1; n <= 64; n++) {
        if (n == temp_instance) continue;
        temp_path_for(&path, "temp_frames", n, ".lock");
        if (!fs_does_file_exist(path.data)) continue;
        int64_t handle = -1;
        if (fs_lock_try(path.data, &handle) != 0) continue;
        remove_instance_files(n, keep_frames);
        fs_lock_release_and_delete(handle, path.data);
    }
    mfstr_free(&path);
    mfarr folders = output_folders_read();
    for (int32_t i = 0; i < folders.count; i++) {
        char *folder = ((char **)folders.data)[i];
        sweep_part_files(folder, true);
        mem_free(folder);
    }
    mfarr_free(&folders);
}

int temp_folder_claim(void) {
    if (temp_claimed) temp_folder_release();
    program_folders_find();
    temp_claimed = true;
    if (!lock_problem.data) lock_problem = mfstr_new(300);
    if (!lock_path_held.data) lock_path_held = mfstr_new(300);
    mfstr_clear(&lock_problem);
    const char *dir = program.directory.data ? program.directory.data : "";
    if (!folder_exists(temp_folder.data) && folder_create_all(temp_folder.data) != 0) {
        printf("Cannot create the folder for temporary files (%s); using the program folder\n", temp_folder.data);
        mfstr_assign_cstr(&temp_folder, dir);
    }
    // Each running instance holds the lock of its own numbered still and frames folder, so two
    // exports at once never mix their frames. A crashed instance's lock is gone with it (and with
    // the last of its tools, which keep it open).
    mfstr lock_path = mfstr_new(300);
    int result = 1;
    bool busy_only = true;
    for (int32_t n = 1; n <= 64 && result != 0; n++) {
        temp_path_for(&lock_path, "temp_frames", n, ".lock");
        int r = fs_lock_try(lock_path.data, &temp_lock);
        if (r == 0) {
            temp_instance = n;
            result = 0;
            mfstr_assign(&lock_path_held, lock_path.length, lock_path.data);
        } else if (r == 2) {
            busy_only = false;
            mfstr_add_to_end_cstr(&lock_problem, "The frames folder cannot be used: ");
            mfstr_add_to_end_cstr(&lock_problem, lock_path.data);
            mfstr_add_to_end_cstr(&lock_problem, " cannot be locked (");
            mfstr_add_to_end_cstr(&lock_problem, fs_last_error());
            mfstr_add_to_end_cstr(&lock_problem, ")");
            break;
        }
    }
    if (result != 0) {
        temp_instance = 1;
        if (busy_only) {
            mfstr_add_to_end_cstr(&lock_problem, "The frames folders in ");
            mfstr_add_to_end_cstr(&lock_problem, temp_folder.data);
            mfstr_add_to_end_cstr(&lock_problem, " are all in use by other running copies of Vodirudez");
        }
        printf("%s\n", lock_problem.data);
    } else {
        process_children_keep(temp_lock);
    }
    mfstr_free(&lock_path);
    return result;
}
