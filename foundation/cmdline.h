// Command-line words: splits a command line into arguments the way a POSIX shell splits words
// and quotes, and writes one argument back in double quotes. Nothing is expanded: no variables,
// globbing, "~", pipes, redirection or command substitution; such bytes are plain text.
//
// Splitting rules: blanks (space, tab, newline, CR) separate words; 'single quotes' keep every
// byte literally; inside "double quotes" \" and \\ stand for " and \ (any other backslash stays
// as it is); outside quotes a backslash keeps the next byte (a backslash at the very end stays a
// backslash); quoted and unquoted pieces next to each other form one word; "" or '' alone is an
// empty argument.
//
// Running a program with the words is left to the process runner (platform/process.h).
#pragma once

#include <stdint.h>

#include "foundation/memory.h"

// Splits the first `length` bytes of text (length < 0: up to the NUL) into a new mfarr of mfstr
// (item size sizeof(mfstr)), each argument NUL-terminated. Blank text gives a live array with
// count 0. A quote left open gives an empty record (data null, count 0) and prints
// "* ERROR:cmdline_split_new:<line> * Unterminated quote in the command line".
// Release with cmdline_args_free.
mfarr cmdline_split_new(const char *text, int32_t length);
void cmdline_args_free(mfarr *args);  // frees each string and the array; harmless twice

// Appends arg (length bytes; length < 0: up to the NUL) to s inside double quotes, with a
// backslash before each " and \ only: a path without those bytes appears as "path" exactly.
// Splitting the result gives back arg as one argument.
void cmdline_add_quoted(mfstr *s, const char *arg, int32_t length);

// New NULL-terminated array of new NUL-terminated copies of the arguments in args (an mfarr of
// mfstr), ready for execvp. Release with cmdline_argv_free.
char **cmdline_argv_new(const mfarr *args);
void cmdline_argv_free(char **argv);  // accepts null
