// The parallel GIF route's program: reads its command line (app/commands/gif_parts.h), counts the
// frames, runs ffmpeg's palette and then the parts through the pollable runner, splices each part
// into the output as it comes in order (app/commands/gif_splice.h) and reports progress and
// failures on standard error. Every file it makes is noted for the signal handling, so an
// interrupt or a termination removes them; a kill leaves them to the sweep of TEMP_PART_PREFIX
// files (app/model/paths.h).
#include "app/tasks/gif_parts.h"

#include <stdio.h>
#include <string.h>

#include "app/commands/gif_parts.h"
#include "app/commands/gif_splice.h"
#include "app/commands/output_check.h"
#include "app/model/tool_lines.h"
#include "app/tasks/export.h"
#include "app/tasks/task.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/signals.h"
#include "platform/system.h"

namespace {

// One entry per segment of the plan, at the same index. main zeroes the array, so a part not yet
// begun has started, ended and done at 0 and an empty file name. `started` is set before the tool
// is launched and stays set, which is how clean_up knows that a file may be there.
struct part_run {
    task_tool tool;
    bool started, ended;
    // Only ever raised, and capped at the segment's count when the progress is added up.
    int32_t done;  // frames ffmpeg says it has made
    mfstr file;
};

// Shared by every step of the run. `parts` has plan.count entries, so the two are made and freed
// together. `output_open` says who must close and delete the output: while it is true, failed and
// stop_if_asked do both.
struct run_state {
    gif_parts_request request;
    mfarr plan;  // gif_segment
    part_run *parts;
    mfstr palette;
    int64_t output;  // the output's handle
    bool output_open;
    // `total` covers both passes: 200 frames read for the palette and 380 frames written make 580.
    // `palette_read` is the first pass's share of it.
    int64_t total, palette_read;
    double shown_at;
    // The count last printed; -1 until a progress line has been printed, which is not the same as
    // having printed 0.
    int64_t shown;
    bool terminal;
    mfstr reason;
};

// Only the last `keep` bytes of what a tool wrote are kept.
void keep_tail(mfstr *s, int32_t keep) {
    if (s->length > keep) mfstr_remove_from_start(s, s->length - keep);
}

// On a terminal a progress line ends in a carriage return, so the cursor still stands on it. The
// newline first keeps the message from being written over it.
void say(run_state *r, const char *line) {
    if (r->terminal && r->shown >= 0) fputc('\n', stderr);
    fprintf(stderr, "vodirudez: %s\n", line);
    fflush(stderr);
}

// "Frame D / T": at most ten times a second, and at the end.
void show_progress(run_state *r, bool now) {
    // The palette's frames, plus the whole count of each ended part, plus what each running part
    // reports, capped at its own count. With 200 palette frames read, one part of 50 ended and
    // another at 20 of 50, this gives 270.
    int64_t done = r->palette_read;
    const gif_segment *plan = (const gif_segment *)r->plan.data;
    for (int32_t i = 0; i < r->plan.count; i++)
        done += r->parts[i].ended ? plan[i].count : r->parts[i].done < plan[i].count ? r->parts[i].done : plan[i].count;
    double at = task_clock_ms();
    // `now` lifts the limit of one line per 100 ms, but a count already shown is not printed twice
    // even then.
    if (done == r->shown || (!now && at - r->shown_at < 100)) return;
    r->shown = done;
    r->shown_at = at;
    fprintf(stderr, "Frame %lld / %lld%s", (long long)done, (long long)r->total, r->terminal ? "\r" : "\n");
    fflush(stderr);
}

// Every tool stopped, every file this run made deleted.
void clean_up(run_state *r) {
    // Runs over the whole plan, parts not begun included, so the plan has to outlive this loop.
    // The test of r->parts covers a run that fails before the array is made.
    for (int32_t i = 0; r->parts && i < r->plan.count; i++) {
        part_run *p = &r->parts[i];
        // The tool goes before its file does, or it could still be writing to what is being
        // deleted. A part already spliced has no file left, which the existence test allows for.
        task_free(&p->tool);
        if (p->started && fs_does_file_exist(p->file.data)) fs_delete_file(p->file.data);
        signals_remove_temporary_file(p->file.data);
        mfstr_free(&p->file);
    }
    if (r->palette.data && fs_does_file_exist(r->palette.data)) fs_delete_file(r->palette.data);
    signals_remove_temporary_file(r->palette.data);
    mem_free(r->parts);
    r->parts = nullptr;
    mfarr_free(&r->plan);
    mfstr_free(&r->palette);
}

// Says the line first, while the strings it may come from are still alive, then undoes the run.
// The output is deleted only if this run has it open: when opening it failed, whatever stands at
// that path is left alone. Gives 1, the exit code its callers pass on.
int failed(run_state *r, const char *line) {
    say(r, line);
    if (r->output_open) {
        fs_close(r->output);
        r->output_open = false;
        fs_delete_file(r->request.output);
    }
    signals_set_temporary_output(nullptr);
    clean_up(r);
    mfstr_free(&r->reason);
    return 1;
}

// The run fails with the line, which is freed.
int fail_with(run_state *r, mfstr *line) {
    int code = failed(r, line->data);
    mfstr_free(line);
    return code;
}

// The run fails for the output that cannot be written, with the system's reason.
int fail_writing(run_state *r, const char *why) {
    // `why` may be the text of fs_last_error, so it is copied into the line before the clean-up
    // makes file calls that could replace it.
    mfstr line = mfstr_new(300);
    mfstr_assign_cstr(&line, "cannot write ");
    mfstr_add_to_end_cstr(&line, r->request.output);
    mfstr_add_to_end_cstr(&line, ": ");
    mfstr_add_to_end_cstr(&line, why);
    return fail_with(r, &line);
}

// Stops everything and ends as the interrupt asks (returns when none was asked for).
void stop_if_asked(run_state *r) {
    if (!signals_stop_requested()) return;
    // The same undoing as in failed, but without a message, and the process then ends through the
    // signal handling instead of an exit code from main.
    if (r->output_open) {
        fs_close(r->output);
        r->output_open = false;
        fs_delete_file(r->request.output);
    }
    clean_up(r);
    signals_end_as_requested();
}

// How many frames the pattern names, counted from 1 up to the first missing one.
int32_t count_frames(const char *pattern) {
    mfstr name = mfstr_new(300);
    int32_t n = 0;
    // A gap ends the count: with frames 1, 2, 3 and 5 on disk the result is 3, and frame 5 is not
    // used.
    while (n < 100000000) {
        gif_parts_frame_name(pattern, n + 1, &name);
        if (!fs_does_file_exist(name.data)) break;
        n++;
    }
    mfstr_free(&name);
    return n;
}

// The bytes a decoded frame takes (four a pixel), from the first frame's PNG header; a 1080p
// frame's when it cannot be read.
int64_t frame_bytes(const char *pattern) {
    int64_t bytes = (int64_t)1920 * 1080 * 4;
    mfstr name = mfstr_new(300);
    gif_parts_frame_name(pattern, 1, &name);
    int64_t h = -1;
    // A PNG starts with an 8-byte signature, then the first chunk's length (4) and its name, IHDR,
    // at offset 12. Width and height follow at 16 and 20, so 24 bytes are enough.
    uint8_t head[24];
    if (fs_open_read(name.data, &h) == 0) {
        int64_t n = fs_read_some(h, head, sizeof head);
        if (n == (int64_t)sizeof head && memcmp(head + 12, "IHDR", 4) == 0) {
            // Both numbers are big-endian: 00 00 01 E0 is 480. The top byte is widened before its
            // shift so that a large value cannot overflow an int. A 480 x 270 frame gives 518400
            // bytes.
            int64_t w = ((int64_t)head[16] << 24) | (head[17] << 16) | (head[18] << 8) | head[19];
            int64_t ht = ((int64_t)head[20] << 24) | (head[21] << 16) | (head[22] << 8) | head[23];
            if (w > 0 && ht > 0) bytes = w * ht * 4;
        }
        fs_close(h);
    }
    mfstr_free(&name);
    return bytes;
}

// Whole lines of ffmpeg's debug log: the frame files it opened, and the last line of the error
// levels (from its level tag on) as the reason should it fail. What is taken is dropped.
void read_palette_log(run_state *r, mfstr *out) {
    int32_t start = 0;
    for (int32_t i = 0; i < out->length; i++) {
        // Either character ends a line, so CR LF yields an extra empty line, which matches nothing
        // below.
        if (out->data[i] != '\n' && out->data[i] != '\r') continue;
        const char *line = out->data + start;
        int32_t n = i - start;
        // A copy with its own end, so that strstr does not run on into the following lines.
        mfstr text = mfstr_new_from(n, line);
        // The log also names the palette file itself; those lines are not frames and are left out
        // of the count.
        if (strstr(text.data, "Opening '") && strstr(text.data, "' for reading") && !strstr(text.data, r->palette.data))
            r->palette_read++;
        static const char *const LEVELS[] = {"[error] ", "[fatal] ", "[panic] "};
        for (const char *level : LEVELS) {
            const char *at = strstr(text.data, level);
            if (!at) continue;
            // What is kept starts after the tag: "[error] No such file" leaves "No such file".
            // Each later match replaces the one before.
            mfstr_assign_cstr(&r->reason, at + strlen(level));
        }
        mfstr_free(&text);
        start = i + 1;
    }
    // An unfinished last line stays in `out`, and the next call reads it once the rest has
    // arrived.
    mfstr_remove_from_start(out, start);
}

// Makes the palette and waits for it to be complete, since each part's command names that file. On
// failure the run has already been cleaned up through fail_with, and the caller only has to
// return.
int run_palette(run_state *r, int32_t frames) {
    mfstr command = mfstr_new(1000);
    gif_parts_palette_command(&r->request, frames, r->palette.data, &command);
    // Noted before the tool starts, so there is no moment at which the file exists and the signal
    // handling does not know of it.
    signals_add_temporary_file(r->palette.data);
    task_tool tool = {};
    tool.output = mfstr_new(4096);
    mfstr line = mfstr_new(300);
    int result = 0;
    if (task_start(&tool, command.data) != 0) {
        mfstr_assign_cstr(&line, "the palette could not be made: ");
        mfstr_add_to_end_cstr(&line, tool_start_failure_line(command.data));
        result = 1;
    } else {
        for (;;) {
            bool over = task_poll(&tool, 50);
            // Read before `over` is tested, so that the lines of the last poll still count and a
            // final error line still reaches the reason.
            read_palette_log(r, &tool.output);
            if (r->palette_read > frames) r->palette_read = frames;
            if (over) break;
            if (signals_stop_requested()) {
                // This tool is a local and not among r->parts, so clean_up would not reach it.
                task_free(&tool);
                stop_if_asked(r);
            }
            show_progress(r, false);
        }
        // An exit status of 0 is not enough: the parts need the file, so it has to exist as well.
        if (tool.status != 0 || !fs_does_file_exist(r->palette.data)) {
            mfstr_assign_cstr(&line, "the palette could not be made: ");
            if (r->reason.length) mfstr_add_to_end(&line, r->reason.length, r->reason.data);
            else {
                mfstr_add_to_end_cstr(&line, "ffmpeg ended with exit status ");
                mfstr_add_to_end_int_forced(&line, tool.status, 0);
            }
            result = 1;
        }
    }
    // The log may have shown fewer openings than there are frames. Setting the full number lets
    // the progress reach its total.
    r->palette_read = frames;
    task_free(&tool);
    mfstr_free(&command);
    if (result) return fail_with(r, &line);
    mfstr_free(&line);
    return 0;
}

// "part 3 of 8 (frames 251-375)"
void name_part(const run_state *r, int32_t k, mfstr *out) {
    // `k` counts from 0 and is printed from 1. A segment with first 251 and count 125 ends at 375;
    // played backwards it reads "(frames 375-251)".
    const gif_segment *g = (const gif_segment *)r->plan.data + k;
    int32_t last = g->first + g->count - 1;
    mfstr_assign_cstr(out, "part ");
    mfstr_add_to_end_int_forced(out, k + 1, 0);
    mfstr_add_to_end_cstr(out, " of ");
    mfstr_add_to_end_int_forced(out, r->plan.count, 0);
    mfstr_add_to_end_cstr(out, g->count == 1 ? " (frame " : " (frames ");
    mfstr_add_to_end_int_forced(out, g->backwards ? last : g->first, 0);
    if (g->count > 1) {
        mfstr_add_to_end_cstr(out, "-");
        mfstr_add_to_end_int_forced(out, g->backwards ? g->first : last, 0);
    }
    mfstr_add_to_end_cstr(out, ")");
}

// Part k (its tool over and well) into the output; 0, or 1 with the reason in `line`.
int splice_part(run_state *r, gif_splice *s, int32_t k, mfstr *line) {
    // `line` arrives holding the part's name, and most failures add to it, as in "part 3 of 8
    // (frames 251-375) holds 124 frames, not 125". A failed write replaces it, as the part is not
    // to blame.
    part_run *p = &r->parts[k];
    const gif_segment *g = (const gif_segment *)r->plan.data + k;
    int64_t h = -1;
    if (fs_open_read(p->file.data, &h) != 0) {
        mfstr_add_to_end_cstr(line, ": ");
        mfstr_add_to_end_cstr(line, fs_last_error());
        return 1;
    }
    const int32_t CHUNK = 1 << 20;
    uint8_t *chunk = (uint8_t *)mem_alloc(CHUNK);
    mfstr out = mfstr_new(CHUNK + 4096);
    gif_splice_next_part(s);
    int result = 0;
    for (;;) {
        int64_t n = fs_read_some(h, chunk, CHUNK);
        if (n < 0) {
            mfstr_add_to_end_cstr(line, ": ");
            mfstr_add_to_end_cstr(line, fs_last_error());
            result = 1;
            break;
        }
        if (n == 0) break;
        // Leaves `result` at 0: a part the splicer refuses is reported by the checks after the
        // loop, with the splicer's own error text.
        if (gif_splice_feed(s, chunk, n, &out) != 0) break;
        if (out.length && fs_write_all(r->output, out.data, out.length) != 0) {
            mfstr_assign_cstr(line, "cannot write ");
            mfstr_add_to_end_cstr(line, r->request.output);
            mfstr_add_to_end_cstr(line, ": ");
            mfstr_add_to_end_cstr(line, fs_last_error());
            result = 1;
            break;
        }
        mfstr_clear(&out);
    }
    fs_close(h);
    if (result == 0 && gif_splice_end_part(s) != 0) {
        mfstr_add_to_end_cstr(line, ": ");
        mfstr_add_to_end_cstr(line, s->error);
        mfstr_add_to_end_cstr(line, " and cannot be spliced");
        result = 1;
    } else if (result == 0 && s->part_frames != g->count) {
        // The part read well but is not as long as planned. It fails the run, as the output would
        // otherwise have frames missing or too many.
        mfstr_add_to_end_cstr(line, " holds ");
        mfstr_add_to_end_int_forced(line, s->part_frames, 0);
        mfstr_add_to_end_cstr(line, " frames, not ");
        mfstr_add_to_end_int_forced(line, g->count, 0);
        result = 1;
    }
    mfstr_free(&out);
    mem_free(chunk);
    if (result == 0) {
        // Deleted as soon as it is in the output, so spliced parts do not pile up on the disk.
        // After a failure the file is left for clean_up.
        fs_delete_file(p->file.data);
        signals_remove_temporary_file(p->file.data);
    }
    return result;
}

// Each round starts parts, polls those running and splices those whose turn has come. Parts may
// end in any order, but one splicer and one output handle serve them all, so splicing strictly
// follows the plan.
int run_parts(run_state *r) {
    int32_t count = r->plan.count;
    const gif_segment *plan = (const gif_segment *)r->plan.data;
    int32_t at_once = r->request.parts;
    // Throughout, next_splice <= next_start <= count. The parts between the two have begun but are
    // not spliced, and `running` counts those of them whose tool has not ended. `at_once` must be
    // at least 1, or nothing would start and the loop would not end.
    int32_t next_start = 0, next_splice = 0, running = 0;
    gif_splice splice;
    gif_splice_begin(&splice);
    mfstr command = mfstr_new(1000), line = mfstr_new(300);
    int result = 0;
    while (next_splice < count && result == 0) {
        if (signals_stop_requested()) {
            mfstr_free(&command);
            mfstr_free(&line);
            stop_if_asked(r);
        }
        // Parts start in order, never more than twice the parallel count ahead of the splice.
        while (running < at_once && next_start < count && next_start < next_splice + 2 * at_once) {
            // With 4 at once and the first part slow, the parts up to the eighth may start; the
            // ninth waits until the first is spliced. This bounds the finished files waiting on
            // disk.
            part_run *p = &r->parts[next_start];
            gif_parts_file(r->request.output, process_own_id(), next_start + 1, &p->file);
            signals_add_temporary_file(p->file.data);
            gif_parts_segment_command(&r->request, &plan[next_start], r->palette.data, p->file.data, &command);
            p->tool.output = mfstr_new(4096);
            // Set before the start is tried, so that clean_up looks for the file even when the
            // start fails.
            p->started = true;
            if (task_start(&p->tool, command.data) != 0) {
                name_part(r, next_start, &line);
                mfstr_add_to_end_cstr(&line, ": ");
                mfstr_add_to_end_cstr(&line, tool_start_failure_line(command.data));
                result = 1;
                break;
            }
            next_start++;
            running++;
        }
        if (result) break;
        bool waited = false;
        for (int32_t i = next_splice; i < next_start && result == 0; i++) {
            part_run *p = &r->parts[i];
            if (p->ended) continue;
            // Only the first running part polled in a round may wait, up to 20 ms; the others are
            // just looked at. A round's wait therefore does not grow with the number of parts.
            bool over = task_poll(&p->tool, waited ? 0 : 20);
            waited = true;
            int32_t done = 0, total = 0;
            export_read_step2_progress(p->tool.output.data, p->tool.output.length, &done, &total);
            // A poll whose text holds no progress leaves the 0 set above, which must not take the
            // count back.
            if (done > p->done) p->done = done;
            // Trimmed only after the progress is read. The 8192 bytes left are also where the
            // reason is looked for if the tool fails.
            keep_tail(&p->tool.output, 8192);
            if (!over) continue;
            p->ended = true;
            running--;
            if (p->tool.status != 0) {
                name_part(r, i, &line);
                mfstr reason = mfstr_new(200);
                tool_reason_line(p->tool.output.data, p->tool.output.length, &reason);
                mfstr_add_to_end_cstr(&line, ": ");
                if (reason.length) mfstr_add_to_end(&line, reason.length, reason.data);
                else {
                    mfstr_add_to_end_cstr(&line, "ffmpeg ended with exit status ");
                    mfstr_add_to_end_int_forced(&line, p->tool.status, 0);
                }
                mfstr_free(&reason);
                result = 1;
            }
        }
        // If parts 2 and 3 end before part 1, nothing is spliced until part 1 ends; then all three
        // go in within this one loop.
        while (result == 0 && next_splice < next_start && r->parts[next_splice].ended) {
            // Needed before each splice, as splice_part adds its reason to this text.
            name_part(r, next_splice, &line);
            if (splice_part(r, &splice, next_splice, &line) != 0) result = 1;
            else next_splice++;
        }
        show_progress(r, false);
    }
    if (result == 0) {
        mfstr out = mfstr_new(8);
        // The bytes that close the GIF, written once every part is in. If the splicer fails, the
        // write is not tried, and its own error is the one reported.
        if (gif_splice_finish(&splice, &out) != 0 || fs_write_all(r->output, out.data, out.length) != 0) {
            mfstr_assign_cstr(&line, "cannot write ");
            mfstr_add_to_end_cstr(&line, r->request.output);
            mfstr_add_to_end_cstr(&line, ": ");
            mfstr_add_to_end_cstr(&line, splice.error[0] ? splice.error : fs_last_error());
            result = 1;
        }
        mfstr_free(&out);
    }
    mfstr_free(&command);
    if (result) return fail_with(r, &line);
    mfstr_free(&line);
    return 0;
}

}  // namespace

// Gives 0 when the GIF is complete, 1 when the run failed and 2 when the command line could not be
// read.
int gif_parts_main(int argc, char **argv) {
    for (int i = 0; i < argc; i++) fs_path_normalize(argv[i]);
    run_state r = {};
    r.reason = mfstr_new(200);
    // Lets the first call of show_progress print "Frame 0 / T", since 0 then differs from what was
    // last shown.
    r.shown = -1;
    r.terminal = system_stderr_is_terminal() != 0;
    mfstr error = mfstr_new(300);
    if (gif_parts_parse(argc, argv, &r.request, &error) != 0) {
        fprintf(stderr, "vodirudez: %s\n", error.data);
        mfstr_free(&error);
        mfstr_free(&r.reason);
        return 2;
    }
    mfstr_free(&error);
    // An interrupt stops the tools and removes what was made; so does a termination, by the
    // signal handling itself.
    signals_stop_cleanly();
    // Set up before the first file is made; from here on the run's loops have to ask
    // signals_stop_requested themselves.
    signals_stop_on_request();
    int32_t frames = count_frames(r.request.frames);
    if (frames == 0) {
        mfstr line = mfstr_new(300);
        mfstr_assign_cstr(&line, "there are no frames: ");
        mfstr name = mfstr_new(300);
        gif_parts_frame_name(r.request.frames, 1, &name);
        mfstr_add_to_end(&line, name.length, name.data);
        mfstr_add_to_end_cstr(&line, " does not exist");
        say(&r, line.data);
        mfstr_free(&name);
        mfstr_free(&line);
        mfstr_free(&r.reason);
        return 1;
    }
    r.plan =
        gif_parts_plan(frames, r.request.bounce, r.request.reverse, r.request.parts, frame_bytes(r.request.frames));
    r.parts = (part_run *)mem_alloc((size_t)r.plan.count * sizeof(part_run));
    memset(r.parts, 0, (size_t)r.plan.count * sizeof(part_run));
    r.total = frames + gif_parts_output_frames(frames, r.request.bounce);
    r.palette = mfstr_new(300);
    // Number 0 is the palette's; the parts take 1 and up, so their names cannot meet.
    gif_parts_file(r.request.output, process_own_id(), 0, &r.palette);
    signals_set_temporary_output(r.request.output);
    if (fs_open_write(r.request.output, &r.output) != 0) return fail_writing(&r, fs_last_error());
    r.output_open = true;
    show_progress(&r, true);
    // Both steps clean up after themselves when they fail, so nothing here may be touched or freed
    // again.
    if (run_palette(&r, frames) != 0) return 1;
    if (run_parts(&r) != 0) return 1;
    // Closing can be what reveals a failed write, so its result decides whether the output counts
    // as made.
    int closed = fs_close(r.output);
    // Cleared whatever the result, so that failed does not close the handle a second time. It then
    // does not delete the file either, which is why that is done by hand below.
    r.output_open = false;
    if (closed != 0) {
        mfstr why = mfstr_new(200);
        mfstr_assign_cstr(&why, fs_last_error());  // before the delete sets another
        fs_delete_file(r.request.output);
        int code = fail_writing(&r, why.data);
        mfstr_free(&why);
        return code;
    }
    show_progress(&r, true);
    if (r.terminal) fputc('\n', stderr);
    // From here the output is finished and must stay: a signal that arrives during the clean-up no
    // longer removes it.
    signals_set_temporary_output(nullptr);
    clean_up(&r);
    mfstr_free(&r.reason);
    return 0;
}
