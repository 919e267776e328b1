// Playback as a task of the frame loop: one pollable ffmpeg writes raw BGRA frames of a fixed
// size to its standard output; each poll moves what has arrived into a byte queue (at most a few
// frames ahead, so a fast decoder waits on the pipe instead of filling memory), and takes the
// next frame out of it once its time has come. At the end of the stream the same command runs
// again from the start: the stretch loops. Frames that are late are dropped, so the picture keeps
// to the clock even when a frame cannot be shown in time. The clock starts with the first frame,
// and a frame due before the loop's next look is shown at this one (the loop looks about once a
// refresh), so a frame falling just after a look does not wait a whole refresh.
#include "app/tasks/playback.h"

#include <math.h>
#include <string.h>

#include "app/commands/preview.h"
#include "app/model/state.h"
#include "app/tasks/probe.h"
#include "app/tasks/task.h"
#include "app/tasks/thumb.h"
#include "platform/system.h"

struct playback_task {
    playback_kind kind;
    task_tool decoder;    // its output holds the bytes not yet taken as frames
    task_tool next;       // the next pass's decoder, started early: it waits on its full pipe, so
                          // the loop goes on without the tool's start-up time
    mfstr command;        // what runs (and runs again at the end)
    image frame;          // the frame shown
    bool have_frame;      // frame holds a decoded frame
    bool wants_draw;      // a new frame was taken since the last draw
    int32_t w, h;         // frame size
    int64_t frame_bytes;  // w * h * 4
    double rate;          // frames per second of the stream
    double interval_ms;   // time each frame shows (1000 / (rate x speed))
    double next_due_ms;   // clock time at which the next frame shows
    double lead_ms;       // how early a frame may show: half a refresh (or half an interval)
    bool clock_running;   // the first frame has come; before it next_due_ms means nothing
    int64_t index;        // frames of this pass taken (shown or dropped); 0 at each start
    int64_t passes_without_frame;
    int64_t shown;     // frames shown since the start
    int64_t taken;     // frames taken (shown or dropped) since the start, over every pass
    int64_t start_ms;  // where the stream starts in the video (stretch)
};

static playback_task playing;
// Play was asked for while the clip or its still was still on its way: it starts once they are,
// with the clip then loaded (never the one before it), and not at all when the clip it waited
// for was refused (waiting_for_load: asked for while a probe ran).
static bool stretch_waiting = false;
static bool waiting_for_load = false;

// How late the next frame may be before the clock starts again (a stall, not a slow pass).
static const double STALL_MS = 250.0;

static double stretch_rate(void) {
    if (output_fps > 0) return (double)output_fps;
    if (video.fps > 0 && isfinite(video.fps)) return video.fps;
    return 25.0;
}

static bool start_process(void) {
    playing.index = 0;
    return task_start(&playing.decoder, playing.command.data) == 0;
}

// The next pass: the decoder started early takes over (a new one is started for the pass after),
// or, when it could not be started, a new one now.
static bool next_pass(void) {
    playing.index = 0;
    if (playing.next.running) {
        task_tool spent = playing.decoder;
        playing.decoder = playing.next;
        playing.next = spent;
        mfstr_clear(&playing.next.output);
        task_start(&playing.next, playing.command.data);
        return true;
    }
    if (!start_process()) return false;
    task_start(&playing.next, playing.command.data);
    return true;
}

static int begin(playback_kind kind, int32_t w, int32_t h, double rate, double speed, double screen_rate) {
    playback_stop();
    if (w <= 0 || h <= 0 || !(rate > 0)) return 1;
    if (!playing.decoder.output.data) playing.decoder.output = mfstr_new(1 << 20);
    if (!playing.command.data) playing.command = mfstr_new(512);
    playing.kind = kind;
    playing.w = w;
    playing.h = h;
    playing.frame_bytes = (int64_t)w * h * 4;
    playing.rate = rate;
    playing.interval_ms = 1000.0 / (rate * (speed > 0.01 ? speed : 0.01));
    double refresh_ms = 1000.0 / (screen_rate > 0 ? screen_rate : 60.0);
    playing.lead_ms = 0.5 * (refresh_ms < playing.interval_ms ? refresh_ms : playing.interval_ms);
    playing.clock_running = false;
    playing.shown = 0;
    playing.taken = 0;
    playing.passes_without_frame = 0;
    playing.have_frame = false;
    playing.wants_draw = false;
    image_resize(&playing.frame, w, h);
    if (!start_process()) {
        playing.kind = PLAYBACK_NONE;
        return 1;
    }
    if (!playing.next.output.data) playing.next.output = mfstr_new(1 << 20);
    task_start(&playing.next, playing.command.data);
    playing.next_due_ms = 0;
    return 0;
}

int playback_start_stretch(void) {
    if (!video.path.data || video.path.length == 0 || !thumb_image.pixels || video.duration <= 0) return 1;
    if (!playing.command.data) playing.command = mfstr_new(512);
    build_playback_command(&playing.command, thumb_image.w, thumb_image.h);
    playing.start_ms = start_time;
    double screen = monitor_primary && monitor_primary->refresh_rate > 0 ? monitor_primary->refresh_rate : 60.0;
    return begin(PLAYBACK_STRETCH, thumb_image.w, thumb_image.h, stretch_rate(), anim_speed_modifier, screen);
}

int playback_start_result(const char *path, int32_t w, int32_t h, double file_rate, double screen_rate) {
    if (!path || !path[0] || w <= 0 || h <= 0) return 1;
    if (!playing.command.data) playing.command = mfstr_new(512);
    // The file's rate when the screen shows that many frames a second, else the screen's (a frame
    // at each of its refreshes, each the file's frame of that moment).
    double screen = screen_rate > 0 ? screen_rate : 60.0;
    double rate = file_rate > 0 && file_rate <= screen + 0.5 ? file_rate : screen;
    int32_t whole = (int32_t)ceil(rate - 1e-6);
    if (whole < 1) whole = 1;
    build_result_playback_command(&playing.command, path, w, h, whole);
    playing.start_ms = 0;
    return begin(PLAYBACK_RESULT, w, h, (double)whole, 1.0, screen);
}

void playback_stop(void) {
    stretch_waiting = false;
    task_stop(&playing.decoder);
    task_stop(&playing.next);
    playing.kind = PLAYBACK_NONE;
    playing.have_frame = false;
    playing.wants_draw = false;
    if (playing.decoder.output.data) mfstr_clear(&playing.decoder.output);
}

// A clip being probed, or its still asked for or being made. While a second clip is probed the
// one before it is still loaded, still and all: what starts now would play that one.
static bool still_on_its_way(void) { return probe_running() || get_new_thumb || thumb_pending(); }

void playback_toggle_stretch(void) {
    if (playing.kind != PLAYBACK_NONE || stretch_waiting) playback_stop();
    else if (still_on_its_way()) {
        stretch_waiting = true;
        waiting_for_load = probe_running();
    } else playback_start_stretch();
}

bool playback_stretch_waiting(void) { return stretch_waiting; }

playback_kind playback_now(void) { return playing.kind; }
bool playback_running(void) { return playing.kind != PLAYBACK_NONE; }
int32_t playback_wait_ms(void) { return playback_running() ? 2 : 0; }

// Moves what the decoder has written into the queue until it holds `frames` frames or nothing
// more is there. True when the decoder has ended (everything it wrote is in the queue).
static bool fill_queue(int64_t frames) {
    mfstr *queue = &playing.decoder.output;
    if (!playing.decoder.running) return true;
    // A frame is many reads of the pipe; the decoder refills it while it is read, so a read that
    // finds nothing new is tried once more before the pass goes on.
    int32_t idle = 0;
    while (queue->length < frames * playing.frame_bytes && idle < 2) {
        int32_t before = queue->length;
        if (task_poll(&playing.decoder, 0)) return true;
        idle = queue->length == before ? idle + 1 : 0;
    }
    return false;
}

void playback_poll(void) {
    if (stretch_waiting && !still_on_its_way()) {
        stretch_waiting = false;
        if (!(waiting_for_load && probe_result() != 0)) playback_start_stretch();
    }
    if (playing.kind == PLAYBACK_NONE) return;
    bool ended = fill_queue(3);
    double now = task_clock_ms();
    // The decoder's start-up is no part of the file's time: the first frame shows when it comes.
    if (!playing.clock_running && playing.decoder.output.length >= playing.frame_bytes) {
        playing.clock_running = true;
        playing.next_due_ms = now;
    }
    // Late frames are taken out without being shown; the last one due by the next look is shown.
    bool took = false;
    double by = now + playing.lead_ms;
    while (playing.clock_running && by >= playing.next_due_ms && playing.decoder.output.length >= playing.frame_bytes) {
        bool last_due =
            by < playing.next_due_ms + playing.interval_ms || playing.decoder.output.length < 2 * playing.frame_bytes;
        if (last_due) memcpy(playing.frame.pixels, playing.decoder.output.data, (size_t)playing.frame_bytes);
        mfstr_remove_from(&playing.decoder.output, 0, (int32_t)playing.frame_bytes);
        playing.index++;
        playing.taken++;
        playing.next_due_ms += playing.interval_ms;
        if (last_due) {
            took = true;
            break;
        }
        if (!ended) ended = fill_queue(3);
    }
    if (took) {
        playing.have_frame = true;
        playing.wants_draw = true;
        playing.shown++;
        playing.passes_without_frame = 0;
        // After a real stall (the window was busy, the decoder starved) the clock starts again from
        // now rather than rushing to catch up; being a frame or two late is made good by the frames
        // dropped above, so the file keeps its own time.
        if (playing.next_due_ms < now - STALL_MS) playing.next_due_ms = now + playing.interval_ms;
    }
    if (ended && playing.decoder.output.length < playing.frame_bytes) {
        // The stream is over: from the start again, unless a whole pass gave no frame at all.
        if (playing.index == 0 && ++playing.passes_without_frame >= 2) {
            playback_stop();
            return;
        }
        if (!next_pass()) playback_stop();
    }
}

bool playback_needs_frame(void) { return playing.kind != PLAYBACK_NONE && playing.wants_draw; }

const image *playback_frame(void) {
    playing.wants_draw = false;
    return playing.kind != PLAYBACK_NONE && playing.have_frame ? &playing.frame : nullptr;
}

int64_t playback_position(void) {
    if (playing.kind != PLAYBACK_STRETCH || playing.index <= 0) return playing.start_ms;
    return playing.start_ms + (int64_t)((double)(playing.index - 1) * 1000.0 / playing.rate);
}

int64_t playback_frames_shown(void) { return playing.shown; }
int64_t playback_frames_taken(void) { return playing.taken; }
double playback_rate(void) { return playing.rate; }
