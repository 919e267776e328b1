// The settings reader over arbitrary text (an exact-size copy, no NUL), applied repeatedly to the
// same state as start-up does once.
// fuzz-sources: PROGRAM
// fuzz-pkg: sdl2
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "app/model/paths.h"
#include "app/model/route_table.h"
#include "app/model/settings.h"
#include "app/model/state.h"
#include "app/model/time_text.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    program_paths_init();
    state_init();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size > 8192) return 0;
    char *text = (char *)malloc(size ? size : 1);
    if (size) memcpy(text, data, size);
    settings_apply_text(text, (int32_t)size);
    free(text);
    return 0;
}
