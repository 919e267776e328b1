// What the user reads when a media tool cannot be used: which tool, and where the program looked
// for it (beside the program, then the search path) or why the system would not start it. These
// lines go on the screen; standard output is invisible to a windowed program on Windows.
#pragma once
#include <stdint.h>

// "<tool><suffix> was not found beside <program> or on PATH", e.g. "ffprobe.exe was not found
// beside vodirudez.exe or on PATH" (on Linux "ffprobe was not found beside vodirudez or on PATH").
// The text lives until the next call of either function.
const char *tool_not_found_line(const char *tool);

// Why `command` (a command line whose start just failed) did not start, from its first word: a
// bare name the search path does not hold gives tool_not_found_line, a full path with nothing
// there "<name> was not found at <path>", anything else "<name> could not be started: <the
// runner's reason>".
const char *tool_start_failure_line(const char *command);

// What a tool's system exit code means, when the system's table knows it (process_exit_reason_of):
// "gifski could not start: a DLL it needs is missing (STATUS_DLL_NOT_FOUND, 0xC0000135)", or
// "ffmpeg stopped: it crashed (STATUS_ACCESS_VIOLATION, 0xC0000005)", the tool named by the first
// word of `command` without its folder and program suffix. Null for any other code.
const char *tool_exit_line(const char *command, uint32_t exit_code);
// The tool `command` runs, by its first word without its folder and program suffix ("ffprobe"
// for "C:/tools/ffprobe.exe" -v error ...). The text lives until the next call.
const char *tool_name_of(const char *command);
