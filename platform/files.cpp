// The portable half of files and folders: a folder listing handed out in its one order, which
// every backend gathers in its own way (platform/<backend>/files_*.cpp).
#include "platform/files_backend.h"

#include <stdlib.h>
#include <string.h>

struct folder_entry {
    char *name;
    bool is_folder;
};

static int compare_entries(const void *a, const void *b) {
    return strcmp(((const folder_entry *)a)->name, ((const folder_entry *)b)->name);
}

folder_listing folder_listing_new(void) {
    folder_listing listing;
    listing.entries = mfarr_new(folder_entry, 64);
    return listing;
}

void folder_listing_add(folder_listing *listing, char *name, bool is_folder) {
    folder_entry entry = {name, is_folder};
    mfarr_add_to_end(&listing->entries, folder_entry, 1, &entry);
}

void folder_listing_deliver(folder_listing *listing, fs_folder_callback_with callback, void *user) {
    mfarr *entries = &listing->entries;
    folder_entry *items = (folder_entry *)entries->data;
    // Each group in name order, the same on every file system.
    if (entries->count > 1) qsort(items, (size_t)entries->count, sizeof(folder_entry), compare_entries);
    for (int pass = 1; pass >= 0; pass--) {
        for (int32_t i = 0; i < entries->count; i++) {
            if (items[i].is_folder == (pass == 1)) callback(items[i].name, items[i].is_folder, user);
        }
    }
    for (int32_t i = 0; i < entries->count; i++) mem_free(items[i].name);
    mfarr_free(entries);
}

static void call_plain(const char *name, bool is_folder, void *user) { ((fs_folder_callback)user)(name, is_folder); }

void fs_read_folder_contents(const char *folder, fs_folder_callback callback) {
    fs_read_folder_contents_with(folder, call_plain, (void *)callback);
}
