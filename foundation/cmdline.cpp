// Command-line words: shell-like splitting into arguments (quotes and backslashes only, nothing
// expanded) and its inverse, one argument written inside double quotes.
#include "foundation/cmdline.h"

#include <stdio.h>
#include <string.h>

// Turns a command line into separate arguments and back into quoted text or an execvp-style array.
// The splitter scans once, byte by byte, building one word at a time and moving it into the result
// array at a blank or at the end of the text. Each array it returns owns its strings, so it goes
// back through the matching free function. The argv copies are separate allocations that outlive
// the array they came from.
static int is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

void cmdline_args_free(mfarr *args) {
    if (args->data) {
        for (int32_t i = 0; i < args->count; i++) mfstr_free(&mfarr_at(args, mfstr, i));
    }
    mfarr_free(args);
}

mfarr cmdline_split_new(const char *text, int32_t length) {
    if (!text) length = 0;
    else if (length < 0) length = (int32_t)strlen(text);
    mfarr args = mfarr_new(mfstr, 4);
    mfstr word = {0, 0, 0};
    bool in_word = false;
    for (int32_t i = 0; i < length; i++) {
        char c = text[i];
        if (is_blank(c)) {
            if (in_word) {
                // The array takes over the word's storage here, so the word must not be freed or
                // appended to afterwards.
                mfarr_push(&args, mfstr, word);
                in_word = false;
            }
            continue;
        }
        // The word is opened before the byte is examined, so '' or "" alone still yields an empty
        // argument.
        if (!in_word) {
            word = mfstr_new(16);
            in_word = true;
        }
        if (c == '\'') {
            int32_t close = i + 1;
            while (close < length && text[close] != '\'') close++;
            if (close >= length) goto unterminated;
            mfstr_add_to_end(&word, close - i - 1, text + i + 1);
            // Leaves i on the closing quote with the word still open: a'b c'd becomes the single
            // word ab cd.
            i = close;
        } else if (c == '"') {
            int32_t j = i + 1;
            for (;;) {
                if (j >= length) goto unterminated;
                char d = text[j];
                if (d == '"') break;
                if (d == '\\' && j + 1 < length && (text[j + 1] == '"' || text[j + 1] == '\\')) {
                    mfstr_add_to_end(&word, 1, text + j + 1);
                    j += 2;
                } else {
                    mfstr_add_to_end(&word, 1, &d);
                    j++;
                }
            }
            i = j;
        } else if (c == '\\') {
            // At the very end of the text i stays put, so the backslash itself is added.
            if (i + 1 < length) i++;
            mfstr_add_to_end(&word, 1, text + i);
        } else {
            mfstr_add_to_end(&word, 1, &c);
        }
    }
    if (in_word) mfarr_push(&args, mfstr, word);
    return args;

unterminated:
    // Both jumps come from inside an open word, which is not in the array yet and needs its own
    // free.
    mfstr_free(&word);
    cmdline_args_free(&args);
    printf("* ERROR:%s:%i * Unterminated quote in the command line\n", "cmdline_split_new", __LINE__);
    return args;
}

void cmdline_add_quoted(mfstr *s, const char *arg, int32_t length) {
    if (!arg) length = 0;
    else if (length < 0) length = (int32_t)strlen(arg);
    mfstr_add_to_end(s, 1, "\"");
    int32_t run = 0;  // start of the bytes not yet written
    for (int32_t i = 0; i < length; i++) {
        if (arg[i] == '"' || arg[i] == '\\') {
            mfstr_add_to_end(s, i - run, arg + run);
            mfstr_add_to_end(s, 1, "\\");
            run = i;
        }
    }
    mfstr_add_to_end(s, length - run, arg + run);
    mfstr_add_to_end(s, 1, "\"");
}

char **cmdline_argv_new(const mfarr *args) {
    int32_t count = args->data ? args->count : 0;
    char **argv = (char **)mem_alloc(((size_t)count + 1) * sizeof(char *));
    for (int32_t i = 0; i < count; i++) {
        const mfstr *a = &mfarr_at(args, mfstr, i);
        int32_t n = a->data ? a->length : 0;
        argv[i] = (char *)mem_alloc((size_t)n + 1);
        if (n) memcpy(argv[i], a->data, (size_t)n);
        argv[i][n] = 0;
    }
    // cmdline_argv_free stops at this null.
    argv[count] = 0;
    return argv;
}

void cmdline_argv_free(char **argv) {
    if (!argv) return;
    for (char **p = argv; *p; p++) mem_free(*p);
    mem_free(argv);
}
