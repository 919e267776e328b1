// Reading an output back (app/commands/output_check.h): extensions, the decode command and its
// answer, route frame counts and loop limits, the tool's reason line.
#include "app/commands/output_check.h"

#include <string.h>

#include "app/model/route_table.h"
#include "app/model/state.h"
#include "foundation/cmdline.h"

// Text helpers for checking a written output. The path's extension decides which check a file
// gets; build_decode_check_command writes an ffprobe line, and read_decode_check splits what that
// printed into a frame count and the first other line. route_output_frames and route_loop_limit
// work out frame counts and loop limits for a route, while tool_reason_line searches a tool's
// output from its end. Extensions are compared with the path's letters lowered but the table's as
// they stand, so table entries must be lower case and end with nullptr.
static bool ends_with_any(const char *path, const char *const *extensions) {
    size_t n = strlen(path);
    for (int i = 0; extensions[i]; i++) {
        size_t m = strlen(extensions[i]);
        if (n < m) continue;
        bool same = true;
        for (size_t k = 0; k < m && same; k++) {
            char c = path[n - m + k];
            if (c >= 'A' && c <= 'Z') c = (char)(c - 'A' + 'a');
            same = c == extensions[i][k];
        }
        if (same) return true;
    }
    return false;
}

static const char *const VIDEO_EXTENSIONS[] = {".mp4", ".mov", ".m4v", ".mkv", ".webm", ".avi", nullptr};
static const char *const KNOWN_EXTENSIONS[] = {".gif", ".png", ".apng", ".webp", ".mp4",
                                               ".mov", ".mkv", ".webm", nullptr};

bool output_is_video(const char *path) { return path && ends_with_any(path, VIDEO_EXTENSIONS); }

bool output_kind_known(const char *path) { return path && ends_with_any(path, KNOWN_EXTENSIONS); }

void build_decode_check_command(const char *path, mfstr *out) {
    mfstr_clear(out);
    mfstr_add_to_end_cstr(out, cmd_ffprobe_path.data ? cmd_ffprobe_path.data : "ffprobe");
    mfstr_add_to_end_cstr(out, " -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames"
                               " -of default=noprint_wrappers=1:nokey=1 ");
    cmdline_add_quoted(out, path, -1);
}

int64_t read_decode_check(const char *output, int32_t length, mfstr *problem) {
    mfstr_clear(problem);
    int64_t count = -1;
    for (int32_t i = 0; output && i < length;) {
        int32_t end = i;
        while (end < length && output[end] != '\n' && output[end] != '\r') end++;
        int32_t a = i, b = end;
        while (a < b && output[a] == ' ') a++;
        while (b > a && output[b - 1] == ' ') b--;
        // At most 17 digits are taken as a number, which keeps the sum below within 64 bits; a
        // longer run of digits counts as text.
        bool digits = b > a && b - a < 18;
        for (int32_t k = a; k < b && digits; k++) digits = output[k] >= '0' && output[k] <= '9';
        // Only the first number becomes the count. A later one is handled like any other line and
        // can end up in `problem`.
        if (digits && count < 0) {
            count = 0;
            for (int32_t k = a; k < b; k++) count = count * 10 + (output[k] - '0');
        } else if (b > a && problem->length == 0) {
            mfstr_add_to_end(problem, b - a, output + a);
        }
        i = end + 1;
    }
    return count;
}

// Five frames bounce as 1 2 3 4 5 4 3 2, which is 2 * 5 - 2 = 8. Two frames give 2 either way, and
// a single one must skip the formula, which would make it 0.
int64_t route_output_frames(int64_t n, bool bounce) { return bounce && n > 2 ? 2 * n - 2 : n; }

int64_t route_loop_limit(int32_t route) { return route_info_of(route)->loops ? 65535 : 0; }

static bool starts_with(const char *s, int32_t n, const char *prefix) {
    int32_t m = (int32_t)strlen(prefix);
    return n >= m && memcmp(s, prefix, (size_t)m) == 0;
}

void tool_reason_line(const char *output, int32_t length, mfstr *line) {
    mfstr_clear(line);
    int32_t end = output ? length : 0;
    while (end > 0) {
        while (end > 0 && (output[end - 1] == '\n' || output[end - 1] == '\r' || output[end - 1] == ' ')) end--;
        // A carriage return ends a line too, because ffmpeg rewrites its progress line in place
        // with it.
        int32_t start = end;
        while (start > 0 && output[start - 1] != '\n' && output[start - 1] != '\r') start--;
        const char *s = output + start;
        int32_t n = end - start;
        int32_t lead = 0;
        while (lead < n && s[lead] == ' ') lead++;
        bool noise = starts_with(s + lead, n - lead, "frame=") || starts_with(s + lead, n - lead, "size=") ||
                     starts_with(s + lead, n - lead, "video:") ||
                     starts_with(s + lead, n - lead, "Last message repeated") ||
                     starts_with(s + lead, n - lead, "Conversion failed!") ||
                     starts_with(s + lead, n - lead, "Exiting normally");
        if (n > lead && !noise) {
            mfstr_add_to_end(line, n - lead, s + lead);
            return;
        }
        // The line break before `start` is left for the trimming at the top of the loop. A line
        // found there is never empty, so `end` shrinks on every pass.
        end = start;
    }
}
