// The ImageMagick policy file and MAGICK_CONFIGURE_PATH for the children started afterwards.
#include "app/tasks/magick_policy.h"

#include <string.h>

#include "app/model/paths.h"
#include "foundation/memory.h"
#include "foundation/numbers.h"
#include "platform/files.h"
#include "platform/system.h"

static void add_int(mfstr *s, int64_t value) { mfstr_add_to_end_int_forced(s, value, 0); }

static void add_policy(mfstr *s, const char *name, int64_t mib) {
    mfstr_add_to_end_cstr(s, "  <policy domain=\"resource\" name=\"");
    mfstr_add_to_end_cstr(s, name);
    mfstr_add_to_end_cstr(s, "\" value=\"");
    add_int(s, mib);
    mfstr_add_to_end_cstr(s, "MiB\"/>\n");
}

int routes_write_magick_policy(const char *folder, int64_t memory_kb) {
    int64_t mib = memory_kb / 1024;
    if (mib < 1024) mib = 1024;
    mfstr xml = mfstr_new(600);
    mfstr_add_to_end_cstr(&xml, "<policymap>\n");
    // The pixel cache stays in memory up to three quarters of it, then goes to mapped files and
    // to the disk; the distribution's own limits (a few hundred MiB) stop long stretches.
    add_policy(&xml, "memory", mib * 3 / 4);
    add_policy(&xml, "map", mib);
    add_policy(&xml, "disk", mib * 4);
    mfstr_add_to_end_cstr(&xml, "  <policy domain=\"resource\" name=\"area\" value=\"4GP\"/>\n");
    mfstr_add_to_end_cstr(&xml, "</policymap>\n");
    mfstr path = mfstr_new(300);
    mfstr_add_to_end_cstr(&path, folder);
    mfstr_add_to_end_cstr(&path, "policy.xml");
    int result = 0;
    file old = fs_does_file_exist(path.data) ? fs_read_entire_file(path.data) : file{nullptr, 0};
    if (!old.data || old.size != xml.length || memcmp(old.data, xml.data, (size_t)xml.length) != 0)
        result = fs_write_entire_file(path.data, xml.data, xml.length);
    file_free(&old);
    mfstr_free(&path);
    mfstr_free(&xml);
    return result;
}

void routes_use_magick_policy(void) {
    mfstr folder = mfstr_new(300);
    // Beside the program, or in the user's cache folder when the program's folder is not writable.
    mfstr_add_to_end_cstr(&folder, temp_folder.data ? temp_folder.data : "");
    mfstr_add_to_end_cstr(&folder, "magick-policy/");
    if (folder_create(folder.data) == 0 && routes_write_magick_policy(folder.data, system_get_memory_kb()) == 0) {
        // ImageMagick reads the folders of MAGICK_CONFIGURE_PATH before its own, and the first
        // value of a limit it finds is the one it keeps.
        mfstr value = mfstr_new(600);
        mfstr_add_to_end(&value, folder.length, folder.data);
        const char *user = system_get_environment_variable("MAGICK_CONFIGURE_PATH");
        if (user && *user && strstr(user, folder.data) != user) {
            mfstr_add_to_end_cstr(&value, system_path_list_separator());
            mfstr_add_to_end_cstr(&value, user);
        }
        if (!user || strstr(user, folder.data) != user)
            system_set_environment_variable("MAGICK_CONFIGURE_PATH", value.data);
        mfstr_free(&value);
    }
    mfstr_free(&folder);
}
