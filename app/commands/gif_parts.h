// The parallel GIF route's own command (vodirudez --gif-parts N ... -o OUTPUT) as text: its
// words read into a request, the plan of the stretches ("segments") its parts are made of, and
// the ffmpeg commands it runs: one palette over every frame (palettegen, as the ffmpeg GIF route
// makes it), then one paletteuse run per segment, each writing a part GIF of its own, which are
// spliced into the output in order (app/commands/gif_splice.h). Running them is
// app/tasks/gif_parts.h.
#pragma once

#include <stdint.h>

#include "foundation/memory.h"

enum {
    GIF_PARTS_MOST = 64,              // the largest --gif-parts
    GIF_PARTS_SHORTEST = 25,          // frames a segment holds at least when there are that many
    GIF_PARTS_MOST_SEGMENTS = 512,    // segments of one output at most
    GIF_PALETTE_SAMPLE_FRAMES = 250,  // frames a long stretch's palette looks at, about
};
// Decoded frames one backwards segment may hold (ffmpeg's reverse keeps all of them): 48 MB.
#define GIF_PARTS_BACKWARDS_BYTES ((int64_t)48 << 20)

struct gif_parts_request {
    int32_t parts;       // --gif-parts N: at most N parts are made at once
    const char *ffmpeg;  // --ffmpeg PROGRAM
    const char *frames;  // --frames PATTERN: the frames as ffmpeg's image reader names them, from 1
    const char *fps;     // --fps RATE: the rate they play at, a decimal number as written
    double rate;         // the same as a number
    const char *dither;  // --dither NAME: ffmpeg's paletteuse dithering
    int32_t loop;        // --loop N: plays, 0 forever
    bool bounce;         // --bounce: forwards, then backwards without the two turning frames again
    bool reverse;        // --reverse: backwards
    const char *output;  // -o FILE
};

// The words from "--gif-parts" on. 0 when they make a request (the texts point into argv); 2
// with the reason in `error` otherwise.
int gif_parts_parse(int argc, char **argv, gif_parts_request *r, mfstr *error);
// The usage line, as the reason of a wrong command line ends with it.
extern const char *const GIF_PARTS_USAGE;

// A run of frames made into one part: the frame files first..first+count-1, played from the
// last to the first when backwards.
struct gif_segment {
    int32_t first, count;
    bool backwards;
};
// Frames the output holds for `frames` frames read: with bounce the frames forwards and then
// backwards without the two turning frames again (2n - 2 from 3 frames on).
int64_t gif_parts_output_frames(int64_t frames, bool bounce);
// The segments of the output in the order they play (mfarr of gif_segment): each run of frames
// (forwards, backwards) cut into pieces of about equal length, as many as `parts` over the whole
// output but none shorter than GIF_PARTS_SHORTEST frames unless the run is; a backwards piece
// holds at most GIF_PARTS_BACKWARDS_BYTES of frames of `frame_bytes` each (at least one frame),
// and there are at most GIF_PARTS_MOST_SEGMENTS.
mfarr gif_parts_plan(int32_t frames, bool bounce, bool reverse, int32_t parts, int64_t frame_bytes);

// The file name of frame `number` under the pattern: "%d" or "%0Nd" is the number (N digits at
// least), "%%" a "%". 0, or 1 when the pattern holds no number or another "%" sequence.
int gif_parts_frame_name(const char *pattern, int64_t number, mfstr *out);
// Where the palette (part 0) and part k are written: beside the output, named after this
// program's process id (TEMP_PART_PREFIX<pid>-palette.png, TEMP_PART_PREFIX<pid>-p<k>.gif), so
// that a start of the program removes what a stopped run left.
void gif_parts_file(const char *output, int64_t pid, int32_t k, mfstr *out);
// Every how many frames the palette looks at: 1 up to twice GIF_PALETTE_SAMPLE_FRAMES frames.
int32_t gif_parts_palette_step(int32_t frames);
// ffmpeg's palette of the frames (read as the ffmpeg GIF route reads them; of every step-th one
// over a long stretch); its log names each frame file as it is opened, the palette's progress.
void gif_parts_palette_command(const gif_parts_request *r, int32_t frames, const char *palette, mfstr *out);
// ffmpeg's part of one segment: the segment's frames mapped to the palette, written as a GIF.
void gif_parts_segment_command(const gif_parts_request *r, const gif_segment *g, const char *palette, const char *part,
                               mfstr *out);
