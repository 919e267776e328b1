// ffprobe output readers over arbitrary bytes (an exact-size copy, no NUL): the key=value line
// parser walked line by line, the time-stamp reader, and the two scans of a video load.
// fuzz-sources: PROGRAM
// fuzz-pkg: sdl2
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "app/commands/probe_parse.h"
#include "app/editor/load_video.h"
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

static void inside(const char *p, int32_t n, const char *start, const char *end) {
    if (!p) {
        if (n != 0) abort();
        return;
    }
    if (n < 0 || p < start || p + n > end) abort();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size > 8192) return 0;
    char *text = (char *)malloc(size ? size : 1);
    if (size) memcpy(text, data, size);
    int32_t len = (int32_t)size;
    const char *end = text + size;

    for (int32_t at = 0; at < len;) {
        kv k = parse_kv(text + at, len - at);
        inside(k.key, k.key_len, text + at, end);
        inside(k.value, k.value_len, text + at, end);
        (void)kv_key_is(&k, "width");
        (void)kv_value_is(&k, "video");
        while (at < len && text[at] != '\n') at++;
        at++;
    }
    // A time stamp read leniently and written back in the one time text form.
    mfstr t = mfstr_new(0);
    time_text_append(&t, read_time_stamp(text, len));
    if (t.data[t.length] != 0) abort();
    mfstr_free(&t);
    (void)probe_scan_general_output(text, len);
    probe_scan_stream_output(text, len);
    free(text);
    return 0;
}
