// Export: step 1 runs the frames command of the first command box into the frames folder (which
// it creates and empties of old frames first), step 2 the GIF command of the second box. Before
// each blocking command a dimmed status screen is presented. Afterwards each step's product is
// checked and the outcome printed on standard output: "Saved ..." or the failing step with the
// tool's exit status and the last lines it wrote. Building the commands is app/commands.h.
#include "app/export.h"

#include <stdio.h>
#include <string.h>

#include "app/screen/screen.h"
#include "app/startup.h"
#include "app/state.h"
#include "foundation/cmdline.h"
#include "graphics/text.h"
#include "graphics/textinput.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/window.h"

static void add_text(mfstr *s, const char *text) { mfstr_add_to_end(s, (int32_t)strlen(text), text); }

static bool begins_with_frame(const char *name) { return strncmp(name, "frame_", 6) == 0; }

static void collect_file_name(const char *name, bool is_folder, void *user)
{
    if (is_folder) return;
    char *copy = mem_alloc_null_string(name);
    _mfarr_add_to_end((mfarr *)user, sizeof(char *), 1, &copy);
}

void erase_frames_from_directory(const char *folder)
{
    mfarr names = _mfarr_new(sizeof(char *), 500);
    fs_read_folder_contents_with(folder, collect_file_name, &names);
    mfstr path = mfstr_new(300);
    for (int32_t i = 0; i < names.count; i++) {
        char *name = ((char **)names.data)[i];
        if (begins_with_frame(name)) {
            path.length = 0;
            add_text(&path, folder);
            add_text(&path, name);
            fs_delete_file(path.data);
        }
        mem_free(name);
    }
    mfstr_free(&path);
    mfarr_free(&names);
}

void save_video_webp(void) {}

// ---- Checking what a step produced ----

struct frames_found {
    int32_t count;
    int64_t bytes;
    const char *folder;
};

static bool is_frame_png(const char *name)
{
    size_t n = strlen(name);
    return begins_with_frame(name) && n >= 10 && strcmp(name + n - 4, ".png") == 0;
}

static void count_frame(const char *name, bool is_folder, void *user)
{
    if (is_folder || !is_frame_png(name)) return;
    frames_found *f = (frames_found *)user;
    mfstr path = mfstr_new(300);
    add_text(&path, f->folder);
    add_text(&path, name);
    int64_t size = 0, modified = 0;
    if (fs_get_file_stamp(path.data, &size, &modified) == 0) {
        f->count++;
        f->bytes += size;
    }
    mfstr_free(&path);
}

// Prints the last lines (up to `max_lines`) of a tool's output, each indented.
static void print_output_tail(const mfstr *out, int max_lines)
{
    if (!out->data || out->length == 0) {
        printf("  | (no output)\n");
        return;
    }
    // Progress output separates its updates with CR, so CR ends a line here too.
    int32_t end = out->length, shown = 0;
    int32_t starts[16], ends[16];
    while (end > 0 && shown < max_lines && shown < 16) {
        while (end > 0 && (out->data[end - 1] == '\n' || out->data[end - 1] == '\r')) end--;
        if (end == 0) break;
        int32_t start = end;
        while (start > 0 && out->data[start - 1] != '\n' && out->data[start - 1] != '\r') start--;
        starts[shown] = start;
        ends[shown] = end;
        shown++;
        end = start;
    }
    for (int i = shown - 1; i >= 0; i--)
        printf("  | %.*s\n", (int)(ends[i] - starts[i]), out->data + starts[i]);
}

static void print_step_failure(int step, const char *what, int started, int status, const mfstr *out)
{
    const char *label = step == 1 ? "1: Generate frames" : "2: Frames to gif";
    if (started != 0)
        printf("Export step %s failed: the command could not be started (exit status %d), %s\n",
               label, status, what);
    else
        printf("Export step %s failed: exit status %d, %s\n", label, status, what);
    print_output_tail(out, 6);
}

// The last argument of a command line (the GIF the command writes), into `target`; 0 when found.
static int last_argument(const char *command, mfstr *target)
{
    mfarr args = cmdline_split_new(command, -1);
    int found = 1;
    if (args.data && args.count >= 2) {
        // The GIF command writes a "%" of the file name as "%%" (ImageMagick reads one "%"
        // as a frame-number pattern); the file on disk has the single "%".
        mfstr *last = (mfstr *)args.data + (args.count - 1);
        target->length = 0;
        for (int32_t i = 0; i < last->length; i++) {
            mfstr_add_to_end(target, 1, last->data + i);
            if (last->data[i] == '%' && i + 1 < last->length && last->data[i + 1] == '%') i++;
        }
        if (!target->data) mfstr_add_to_end(target, 1, "");
        found = target->length > 0 ? 0 : 1;
    }
    cmdline_args_free(&args);
    return found;
}

// ---- The status screen ----

bool export_in_progress = false;
bool export_outcome_showing = false;
static export_summary last_summary = {0, 0, -1, ""};

export_summary export_last_summary(void) { return last_summary; }
void export_dismiss_outcome(void) {}
bool export_outcome_frame(void) { return false; }

struct status_screen {
    image *frame;
    textinput message;
    int32_t x, w;
};

static void status_begin(status_screen *s)
{
    s->frame = nullptr;
    if (main_window && main_window->frame_buffer.pixels) s->frame = &main_window->frame_buffer;
    if (s->frame) image_fill_rect(s->frame, 0, 0, win_w, win_h, 0xC81A1A1A);
    s->message = textinput_new(500);
    s->w = (win_w <= 880 ? win_w : 880) - 80;
    s->x = win_w / 2 - s->w / 2;
}

static void status_show(status_screen *s, const char *text, int32_t y)
{
    s->message.content.length = 0;
    add_text(&s->message.content, text);
    if (!s->frame) return;
    text_draw_with_textinput(s->frame, &font, 15.0f, 1.2f, 0.6f, s->x, y, s->w, 0xFFE6E6E6,
                             &s->message);
    window_display_image(main_window, s->frame);
}

static void status_end(status_screen *s)
{
    textinput_free(&s->message);
    mfstr_free(&s->message.content);
}

// ---- Export ----

int save_video_gif(bool step1, bool step2)
{
    export_in_progress = true;
    status_screen screen;
    status_begin(&screen);
    mfstr out1 = mfstr_new(1000), out2 = mfstr_new(1000);
    mfstr target = mfstr_new(300);
    int failed = 0;

    int started1 = 0, status1 = 0;
    if (step1) {
        status_show(&screen, "Generating frames...", 40);
        folder_create(frames_path.data);
        erase_frames_from_directory(frames_path.data);
        started1 = console_execute_command_with_output_silently(ui_get_text_from_node(UI_NODE_ID_CMDDDDD1), &out1);
        status1 = process_last_exit_status();
    }

    int started2 = 0, status2 = 0, have_target = 1;
    int64_t size_before = -1, time_before = 0, size_after = 0, time_after = 0;
    int existed_before = 0;
    if (step2) {
        status_show(&screen, "Converting frames to gif...", 60);
        const char *command = ui_get_text_from_node(UI_NODE_ID_CMDDDDD2);
        have_target = last_argument(command, &target) == 0;
        if (have_target) existed_before = fs_get_file_stamp(target.data, &size_before, &time_before) == 0;
        started2 = console_execute_command_with_output_silently(command, &out2);
        status2 = process_last_exit_status();
    }

    if (step1) {
        frames_found found = {0, 0, frames_path.data};
        fs_read_folder_contents_with(frames_path.data, count_frame, &found);
        if (started1 != 0 || status1 != 0 || found.count == 0) {
            mfstr what = mfstr_new(300);
            if (found.count == 0) {
                add_text(&what, "no frame_*.png was written in ");
                add_text(&what, frames_path.data);
            } else {
                temptext.length = 0;
                mfstr_add_to_end_int_forced(&temptext, found.count, 0);
                add_text(&what, "the tool reported an error after writing ");
                add_text(&what, temptext.data);
                add_text(&what, " frame_*.png in ");
                add_text(&what, frames_path.data);
            }
            print_step_failure(1, what.data, started1, status1, &out1);
            mfstr_free(&what);
            failed = 1;
        } else if (!step2) {
            printf("Saved %d frames in %s (%lld bytes)\n", found.count, frames_path.data,
                   (long long)found.bytes);
        }
    }
    if (step2) {
        bool written = false;
        if (have_target && fs_get_file_stamp(target.data, &size_after, &time_after) == 0)
            written = !existed_before || size_after != size_before || time_after != time_before;
        if (started2 == 0 && written) {
            printf("Saved %s (%lld bytes)\n", target.data, (long long)size_after);
        } else {
            mfstr what = mfstr_new(300);
            if (!have_target) {
                add_text(&what, "the command names no output file");
            } else {
                add_text(&what, target.data);
                add_text(&what, existed_before ? " was not changed" : " was not written");
            }
            print_step_failure(2, what.data, started2, status2, &out2);
            mfstr_free(&what);
            failed = 1;
        }
    }
    fflush(stdout);

    mfstr_free(&target);
    mfstr_free(&out1);
    mfstr_free(&out2);
    status_end(&screen);
    export_in_progress = false;
    update_window = 1;
    return failed;
}
