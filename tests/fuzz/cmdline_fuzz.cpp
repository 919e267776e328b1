// Command-line words: splitting arbitrary bytes never fails unsafely, and quoting each word then
// splitting the joined line gives the same words back.
// fuzz-sources: foundation/memory.cpp foundation/cmdline.cpp
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "foundation/cmdline.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size > 4096) return 0;
    char *text = (char *)malloc(size ? size : 1);
    if (size) memcpy(text, data, size);

    // Any input as one argument: quote, then split back.
    mfstr q = mfstr_new(0);
    cmdline_add_quoted(&q, text, (int32_t)size);
    mfarr one = cmdline_split_new(q.data, q.length);
    if (!one.data || one.count != 1) abort();
    mfstr *back = &mfarr_at(&one, mfstr, 0);
    if (back->length != (int32_t)size || memcmp(back->data, text, size) != 0) abort();
    cmdline_args_free(&one);

    // Any input as a command line: its words, quoted and joined, split into the same words.
    mfarr args = cmdline_split_new(text, (int32_t)size);
    if (args.data) {
        mfstr line = mfstr_new(0);
        for (int32_t i = 0; i < args.count; i++) {
            if (i) mfstr_add_to_end(&line, 1, " ");
            mfstr *a = &mfarr_at(&args, mfstr, i);
            cmdline_add_quoted(&line, a->data, a->length);
        }
        mfarr again = cmdline_split_new(line.data, line.length);
        if (!again.data || again.count != args.count) abort();
        for (int32_t i = 0; i < args.count; i++) {
            mfstr *a = &mfarr_at(&args, mfstr, i), *b = &mfarr_at(&again, mfstr, i);
            if (a->length != b->length || memcmp(a->data, b->data, (size_t)a->length) != 0) abort();
        }
        char **argv = cmdline_argv_new(&args);
        cmdline_argv_free(argv);
        cmdline_args_free(&again);
        mfstr_free(&line);
    }
    cmdline_args_free(&args);
    mfstr_free(&q);
    free(text);
    return 0;
}
