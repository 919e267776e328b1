// The private ImageMagick policy that lets the ImageMagick route hold long stretches: resource
// limits written into a folder of the program's own, named to every child started afterwards.
#pragma once

#include <stdint.h>

// Writes folder + "policy.xml": ImageMagick resource limits that let its pixel cache grow to what
// `memory_kb` of memory allows (three quarters of it in memory, all of it mapped, disk beyond),
// in place of the distribution's small defaults. The folder must exist. 0 when written.
int routes_write_magick_policy(const char *folder, int64_t memory_kb);
// Creates temp_folder + "magick-policy/" (beside the program unless its folder is read-only) with that policy for this machine's memory and
// puts the folder in front of MAGICK_CONFIGURE_PATH for every child started afterwards.
void routes_use_magick_policy(void);
