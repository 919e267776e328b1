// The lines that name a tool that cannot be used and where it was looked for. Finding the tools
// is app/model/state.cpp; starting them is the platform's runner.
#include "app/model/tool_lines.h"

#include <ctype.h>
#include <stdio.h>
#include <string.h>

#include "app/model/paths.h"
#include "foundation/cmdline.h"
#include "platform/files.h"
#include "platform/process.h"

// Builds the user-facing sentences for a tool that failed, splitting a command line to get the
// tool's name from its first word. The three functions that return a sentence share this buffer,
// so each new sentence overwrites the one before; text that must last has to be copied. Longer
// text is cut to fit.
static char line[1200];

static bool ends_with(const char *s, const char *end) {
    size_t n = strlen(s), m = strlen(end);
    // The length test comes first, so the pointer never lands before the start of s; an empty end
    // matches every string.
    return m <= n && strcmp(s + n - m, end) == 0;
}

const char *tool_not_found_line(const char *tool) {
    const char *suffix = process_program_suffix();
    const char *program_name = program.name.data && program.name.data[0] ? program.name.data : "the program";
    snprintf(line, sizeof line, "%s%s was not found beside %s or on PATH", tool, ends_with(tool, suffix) ? "" : suffix,
             program_name);
    return line;
}

const char *tool_start_failure_line(const char *command) {
    const char *reason = process_start_error_text();
    mfarr words = cmdline_split_new(command ? command : "", -1);
    // Points into words, as does name below, so words is freed only after the sentence is written.
    const char *word = words.count > 0 ? ((mfstr *)words.data)[0].data : "";
    const char *slash = strrchr(word, '/');
    const char *name = slash ? slash + 1 : word;
    if (!word[0]) {
        snprintf(line, sizeof line, "the command is empty");
    } else if (!slash && !process_program_on_search_path(word)) {
        // The result is already in line, so the returned pointer is not needed.
        tool_not_found_line(word);
    } else if (slash && !fs_does_file_exist(word)) {
        snprintf(line, sizeof line, "%s was not found at %s", name, word);
    } else {
        snprintf(line, sizeof line, "%s could not be started: %s", name,
                 reason && reason[0] ? reason : "the system refused it");
    }
    cmdline_args_free(&words);
    return line;
}

// Separate from line, because tool_exit_line formats this text into line and snprintf must not
// read from its own target.
static char name_text[300];

const char *tool_name_of(const char *command) {
    mfarr words = cmdline_split_new(command ? command : "", -1);
    const char *word = words.count > 0 ? ((mfstr *)words.data)[0].data : "";
    const char *slash = strrchr(word, '/');
    // Searching from the last slash onwards lets whichever separator comes last win: "C:/a\b.exe"
    // gives "b.exe".
    const char *backslash = strrchr(slash ? slash : word, '\\');
    const char *name = backslash ? backslash + 1 : slash ? slash + 1 : word;
    if (!name[0]) name = "the tool";
    // "gifski.exe" and "GIFSKI.EXE" are gifski.
    const char *suffix = process_program_suffix();
    size_t n = strlen(name), m = strlen(suffix), same = 0;
    // For "gifski.exe" and ".exe", n = 10 and m = 4: four matches from index 6 leave n = 6.
    // Requiring n > m keeps a name that is nothing but the suffix whole.
    while (m && n > m && same < m && tolower((unsigned char)name[n - m + same]) == tolower((unsigned char)suffix[same]))
        same++;
    if (m && same == m) n -= m;
    snprintf(name_text, sizeof name_text, "%.*s", (int)n, name);
    cmdline_args_free(&words);
    return name_text;
}

const char *tool_exit_line(const char *command, uint32_t exit_code) {
    const process_exit_reason *reason = process_exit_reason_of(exit_code);
    if (!reason) return nullptr;
    snprintf(line, sizeof line, "%s %s: %s (%s, 0x%08X)", tool_name_of(command),
             reason->started ? "stopped" : "could not start", reason->words, reason->name, (unsigned)exit_code);
    return line;
}
