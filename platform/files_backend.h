// What the portable half of files and folders (platform/files.cpp) and a backend give each other.
// Not for callers outside platform/.
#pragma once

#include <stdint.h>

#include "foundation/memory.h"
#include "platform/files.h"

// A folder's listing as a backend gathers it: every entry's name (mem_alloc'd, owned by the
// listing) and whether it is a plain folder.
struct folder_listing {
    mfarr entries;
};
folder_listing folder_listing_new(void);
void folder_listing_add(folder_listing *listing, char *name, bool is_folder);
// Hands the entries to the callback as fs_read_folder_contents_with promises (the plain folders,
// then everything else, each group in byte order of the names) and frees the listing.
void folder_listing_deliver(folder_listing *listing, fs_folder_callback_with callback, void *user);
