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

    // Settings.txt: beside the program, else the user's own.
    mfstr_assign_cstr(&settings_path, dir);
    mfstr_add_to_end_cstr(&settings_path, "Settings.txt");
    if (!fs_does_file_exist(settings_path.data)) {
        buffer user = fs_get_user_config_path("/vodirudez/Settings.txt");
        if (user.data) mfstr_assign_cstr(&settings_path, user.data);
        mem_free(user.data);
    }

    // Temporary files: beside the program when it runs from a folder of its own that it may
    // write to; an installed program (even one that could write to its bin/ folder, as root can)
    // and one in a read-only folder use the user's cache folder.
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

void temp_folder_release(void) {
    fs_lock_release(temp_lock);
    temp_lock = -1;
    temp_claimed = false;
    temp_instance = 1;
}

int temp_folder_claim(void) {
    if (temp_claimed) temp_folder_release();
    program_folders_find();
    temp_claimed = true;
    const char *dir = program.directory.data ? program.directory.data : "";
    if (!folder_exists(temp_folder.data) && folder_create_all(temp_folder.data) != 0) {
        printf("Cannot create the folder for temporary files (%s); using the program folder\n", temp_folder.data);
        mfstr_assign_cstr(&temp_folder, dir);
    }
    // Each running instance holds the lock of its own numbered still and frames folder, so two
    // exports at once never mix their frames. A crashed instance's lock is gone with it.
    mfstr lock_path = mfstr_new(300);
    int result = 1;
    for (int32_t n = 1; n <= 64 && result != 0; n++) {
        temp_path_for(&lock_path, "temp_frames", n, ".lock");
        int r = fs_lock_try(lock_path.data, &temp_lock);
        if (r == 0) {
            temp_instance = n;
            result = 0;
        } else if (r == 2) {
            break;
        }
    }
    if (result != 0) {
        temp_instance = 1;
        printf("The temporary files in %s are in use by another Vodirudez (cannot take %s)\n", temp_folder.data,
               lock_path.data);
    }
    mfstr_free(&lock_path);
    return result;
}
