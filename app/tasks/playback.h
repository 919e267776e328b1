// Playing in the preview: the chosen stretch of the video, or a finished export's result. One
// ffmpeg decodes the frames scaled to the preview's still and streams them as raw BGRA pixels
// over a pipe (no file, no shell); the frame loop polls the task, which takes the frames as they
// come and shows each at its time, looping. Never waits for the decoder. Drawing the frame is
// app/draw.h; what starts and stops it is app/interact.h and the frame loop.
#pragma once

#include <stdint.h>

#include "foundation/memory.h"
#include "graphics/image.h"

enum playback_kind : uint8_t {
    PLAYBACK_NONE = 0,
    PLAYBACK_STRETCH = 1,  // start_time .. end_time of the loaded video, at the preview still's size
    PLAYBACK_RESULT = 2,   // a file (the export's result), fitted into a box, with its own frame times
};

// Plays start_time .. end_time of the loaded video, looping, at the size of the preview still
// (thumb_image), at the output rate when one is set (else the video's own) times the animation
// speed. Replaces whatever plays. Nothing without a video or a still. 0 when started.
int playback_start_stretch(void);
// Plays the file (any format ffmpeg reads) scaled to w x h, looping, in the file's own time: as
// frames at its rate (`file_rate`, frames per second; 0 when unknown) when the screen refreshes
// that often (`screen_rate`), else at the screen's rate, each the file's frame of its moment.
// 0 when started.
int playback_start_result(const char *path, int32_t w, int32_t h, double file_rate, double screen_rate);
// Stops the decoder (if any) and forgets the frames.
void playback_stop(void);
// Starts the stretch when nothing plays, else stops. Asked for while a clip is being loaded (the
// first or another) or its still made, it starts once the still is there, playing the clip then
// loaded (playback_stretch_waiting until then); a clip that was refused ends the wait unplayed.
void playback_toggle_stretch(void);
bool playback_stretch_waiting(void);

playback_kind playback_now(void);
bool playback_running(void);
// How soon the frame loop should look again: 2 ms while playing (each frame at its time), else 0.
int32_t playback_wait_ms(void);

// For the frame loop, once a pass: takes what the decoder has written, shows the next frame when
// its time has come, starts the decoder again at the end (looping). Never waits.
void playback_poll(void);
// True when a new frame was taken since the last frame drawn (playback_frame clears it).
bool playback_needs_frame(void);
// The frame to show in place of the still (null before the first one), and the stretch position
// it shows (ms of the video). Clears the request for a frame.
const image *playback_frame(void);
int64_t playback_position(void);

// Frames shown since the last start, and the decoder's frame rate (frames of the file per second,
// before the animation speed), for measuring.
int64_t playback_frames_shown(void);
double playback_rate(void);
// Frames of the stream taken (shown or dropped as late) since the start, over every pass: times
// the interval, the file's time played through.
int64_t playback_frames_taken(void);
