// GIF files as written by step 2: a walk over their blocks (frames, delays, colour tables, whether
// the file is complete up to its trailer) and the rewrite of the frame delays so that the GIF
// plays as long as the stretch it was made from. GIF delays are whole hundredths of a second, so
// a rate such as 30 frames per second cannot be one delay for every frame; the rewrite spreads
// the hundredths (3, 3, 4, ...) so that every frame ends as close as possible to its true time.
// Which rate to ask for is the caller's (app/commands.h: gif_frame_rates).
#pragma once

#include <stdint.h>

// The shortest delay written: browsers show shorter ones (0 and 1 hundredth) far slower.
enum {
    GIF_MIN_DELAY_CS = 2,
    GIF_MAX_DELAY_CS = 65535
};

struct gif_summary {
    int32_t frames;             // image descriptors
    int32_t frames_with_delay;  // frames with a graphic control extension before them
    int64_t total_delay_cs;     // sum of those frames' delays, in hundredths of a second
    int32_t min_delay_cs;       // over the frames with a delay; 0 when there are none
    int32_t max_delay_cs;
    bool global_color_table;     // the screen descriptor brings a colour table
    int32_t local_color_tables;  // frames that bring their own colour table
    bool complete;               // every block is whole and the trailer byte (0x3B) ends the file
};

// Walks a GIF in memory. 0 when it is a complete GIF; 1 when it is not a GIF at all or is cut
// short or malformed (the summary then holds what was read up to that point).
int gif_summarize(const uint8_t *data, int64_t size, gif_summary *out);
// The same for a file; 1 also when it cannot be read.
int gif_summarize_file(const char *path, gif_summary *out);

// The delay of every frame of a GIF in memory rewritten so that frame i ends at
// round((i + 1) * hundredths_per_frame) hundredths of a second, but no delay is below
// GIF_MIN_DELAY_CS or above GIF_MAX_DELAY_CS. A frame whose delay is a clear multiple of the
// shortest one stands for that many frames (frames merged by an optimisation). 0 when rewritten;
// 1 when the GIF is not complete, a frame has no delay field, or the value is not positive.
int gif_retime(uint8_t *data, int64_t size, double hundredths_per_frame);
// The same on a file, which is replaced by the rewritten one only when all went well
// (through a temporary file beside it). 0 when rewritten.
int gif_retime_file(const char *path, double hundredths_per_frame);
