// Export, as a task the frame loop polls: step 1 runs the frames command it is given (after
// creating the frames folder and erasing its old frames), step 2 the output command it is given
// (whatever the command boxes hold; the editor hands them over, app/editor/export_screen.h). export_begin starts the first step asked for and returns; export_poll reads the
// running tool's output without waiting longer than it is told, counts step 1's frames written
// against those expected and step 2's elapsed seconds, and starts the next step when one ends.
// export_cancel stops the running tool and runs no further step. At the end each step's product
// is checked and the outcome printed ("Saved <path> (<n> bytes)", or the failing step with the
// tool's exit status and last output) and kept as one line for the status screen
// (app/editor/export_screen.h). Which screen shows when is the frame loop's (app/frame.h).
#pragma once

#include <stdint.h>

#include "app/tasks/task.h"
#include "foundation/memory.h"
#include "graphics/image.h"
#include "platform/files.h"

// Where an export stands. The steps run in this order; a step not asked for is passed over, and
// step 2 runs only after step 1 succeeded (never after a failure or a cancel). Before step 1 it
// may ask whether to replace an existing output file, and between the steps whether to go on
// after a short step 1 (EXPORT_ASKING; Enter answers yes, Escape no).
enum export_phase : uint8_t {
    EXPORT_IDLE = 0,      // no export since start-up, or its outcome was let go (export_forget)
    EXPORT_STEP1 = 1,     // the frames command runs
    EXPORT_STEP2 = 2,     // the GIF command runs
    EXPORT_DONE = 3,      // over; result and outcome are final
    EXPORT_ASKING = 4,    // waiting for the answer to `question`
    EXPORT_CHECKING = 5,  // step 2's file is read back to its end (ffprobe decodes it)
};

enum export_question : uint8_t {
    EXPORT_ASK_NONE = 0,
    EXPORT_ASK_REPLACE = 1,      // the output file exists: replace it once the new one is complete?
    EXPORT_ASK_SHORT_FRAMES = 2  // step 1 wrote fewer frames than the stretch holds: make the output anyway?
};

// How a step's tool ended.
enum export_step_run : uint8_t {
    STEP_RAN = 0,          // it ran to its end (its exit status says how that went)
    STEP_NOT_STARTED = 1,  // the command could not be started
    STEP_CANCELLED = 2,    // stopped by export_cancel
};

// The export's whole state: one at a time, in `export_task_now`. The status screen reads it.
struct export_task {
    export_phase phase;
    bool step1, step2;  // the steps asked for
    bool cancelled;
    mfstr command1, command2;  // the frames command and the output command, as given to export_begin
    task_tool tool1, tool2;    // each step's tool: running while its phase lasts, then what it wrote
    export_step_run run1, run2;
    int32_t status1, status2;  // exit statuses (-1: none)
    // Step 2's target: the file named by the last argument of command2. The tool writes `temporary`
    // (a plain name in the folder of `placed_at`, the file the target's symbolic links lead to)
    // instead; it is renamed over `placed_at` only once the step has succeeded and the file was
    // read back whole, and deleted otherwise.
    mfstr target, temporary, placed_at;
    bool have_target, existed_before;
    int64_t size_before, time_before;
    // What was at the target when the export began or asked (`seen_there`: anything, also a link
    // that leads nowhere); just before the rename it is looked at again, and a file that appeared
    // or changed meanwhile is asked about again.
    bool seen_there;
    fs_info seen;
    bool in_place;               // the user agreed to write into the existing file (it has more names)
    export_question question;    // while phase is EXPORT_ASKING
    mfstr question_line;         // the question's first line (what is at the target)
    bool placing;                // the question came just before the rename (the new file is ready)
    task_tool tool3;             // the read-back of step 2's file (phase EXPORT_CHECKING)
    mfstr tool3_command;         // the read-back's command
    int64_t frames_in, decoded;  // frames step 2 read, and frames the read-back counted (-1: none)
    mfstr refusal;               // why the export did not start (checked before step 1), else empty
    mfstr start_error;           // why the last tool could not be started, else empty
    bool complete, placed;       // step 2's file was read back whole; it took the target's place
    mfstr place_error;           // why it could not take the target's place, else empty
    mfstr kept_new;              // where the whole new file was kept then, else empty
    mfstr check_error;           // why step 2's file could not be read back to check it, else empty
    mfstr check_problem;         // the read-back's words about the file (an error it met), else empty
    bool target_damaged;         // writing it in place failed after the first byte changed
    bool frames_short;           // step 1 wrote fewer frames than expected, by more than two
    bool kept;                   // the user chose to keep the existing target: nothing was run
    double progress_at;          // when the progress was last measured (task_clock_ms)
    // What the status screen shows.
    const char *step1_line, *step2_line;      // null until the step starts
    char format[16];                          // the output's format as the texts name it ("gif", "webp")
    char step2_line_text[64];                 // "Converting frames to gif..."
    int32_t frames_written, frames_expected;  // step 1's progress; expected 0 when unknown
    double step2_seconds;                     // step 2's elapsed time; < 0 before it starts
    int32_t step2_inputs;                     // frame files in the frames folder as step 2 began
    double step2_looked_ms;                   // when the growing GIF was last read for its frames
    int32_t step2_file_frames;                // the whole frames found in it then
    int32_t step2_done, step2_total;          // frames step 2's tool says it has done, of how many
                                              // (0 when it says nothing; total 0 when unknown)
    image backdrop;                           // the editor as last drawn, dimmed, when it began
                                              // (the editor keeps it here; freed by export_forget)
    mfstr outcome;                            // one line, once the phase is EXPORT_DONE
    int result;                               // 0 when every step asked for succeeded, else 1
};
extern export_task export_task_now;

// Starts an export of the steps asked for with the given commands (step 1's frames command, step 2's
// output command) and returns at once. With no step asked for it is over at once. 0 when it began,
// 1 when an export is already running.
int export_begin(bool step1, bool step2, const char *frames_command, const char *output_command);
// Advances the export: takes the running tool's output (waiting at most timeout_ms for it), refreshes
// the progress about ten times a second, and when a step's tool has ended starts the next step or
// finishes. Sets update_window whenever the status screen has something new to show. 1 once the
// export is over (also when none was begun), 0 while it runs.
int export_poll(int32_t timeout_ms);
// Stops the running tool (a GIF it had begun is deleted) and finishes with "Cancelled". Harmless
// when nothing runs.
void export_cancel(void);
// A key pressed while the export runs (the frame loop hands it every one): Escape cancels; while
// it asks, Enter answers yes and Escape no.
void export_key_pressed(uint16_t key);
// Answers the question the export is asking (harmless when it asks none): replace the existing
// file (no: it stays, nothing runs), or go on after a short step 1 (no: stop, as failed).
void export_answer(bool yes);
// Lets go of a finished export's outcome and backdrop (phase EXPORT_IDLE again).
void export_forget(void);
bool export_running(void);  // phase is EXPORT_STEP1, EXPORT_STEP2, EXPORT_CHECKING or EXPORT_ASKING
// How soon the frame loop should look again: 10 ms while the export runs, else 0.
int32_t export_wait_ms(void);

// What the last export ended with; kept until the next export.
struct export_summary {
    int32_t frames_written;   // frame files in the frames folder after step 1; 0 when it did not run
    int32_t frames_expected;  // the stretch's length x the output rate (the video's rate when that
                              // is 0); 0 when unknown or when step 1 did not run
    double step2_seconds;     // how long step 2 ran; -1 when it did not run
    const char *outcome;      // the outcome line shown: "Saved <path> (<size>)", "Cancelled", or the
                              // failing step and the tool's last output line
};
export_summary export_last_summary(void);

// Whether the file at `path` is complete for its kind, told by its extension: a GIF ends with
// its trailer after whole blocks, a PNG with its IEND chunk, a WebP's RIFF size matches the file,
// an MP4's boxes cover the file and hold the movie box, a WebM's (Matroska's) elements have known
// sizes that cover the file and its segment exactly; any other file is not empty. (Videos and
// files of other kinds are also read back to their end by the export.)
bool export_output_complete(const char *path);

// Step 2's progress as its tool reports it in what it wrote: gifski's "Frame N / M", ffmpeg's
// "frame= N" statistics (total 0: the caller knows it). Both 0 when the output says neither.
void export_read_step2_progress(const char *output, int32_t length, int32_t *done, int32_t *total);

// Deletes every file directly in the folder (UTF-8, ending in "/") whose name begins "frame_".
void erase_frames_from_directory(const char *folder);

// Does nothing.
void save_video_webp(void);
