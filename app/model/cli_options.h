// The command-line export's options as a table: each option's name, the form of its value, how
// it is read and its line of help; the words after --export read into a request, and the request
// applied to the choices (after Settings.txt) and to each clip (after it is probed). The values
// take the forms the editor's boxes take. Running the export is app/cli.h.
#pragma once

#include <stdint.h>

#include "app/model/byte_size.h"
#include "app/model/captions.h"
#include "app/model/state.h"
#include "foundation/memory.h"

struct cli_request {
    mfarr clips;         // const char *: the words that name clips, in order
    const char *output;  // -o: a file, or a folder (ending in "/", or one that exists)
    bool has_start, has_end, has_duration;
    int64_t start, end, duration;  // ms
    bool has_width, has_height, has_fps, has_speed, has_crop, has_route, has_loop;
    int32_t width, height, fps, route, loop;
    double speed;  // a factor (1.0 = as recorded)
    crop_rect crop;
    bool bounce, reverse, force, print_commands, help;
    byte_size fit;   // 0 bytes: no fit
    mfstr fit_text;  // "8 MB"
    // Per caption (CAPTION_TOP, CAPTION_BOTTOM); null or not has_: as Settings.txt left it.
    const char *caption_text[CAPTION_COUNT], *caption_colour[CAPTION_COUNT], *caption_outline[CAPTION_COUNT];
    bool has_caption_size[CAPTION_COUNT];
    int32_t caption_size[CAPTION_COUNT];
};

struct cli_option {
    const char *name;        // "--start"
    const char *value_name;  // "TIME"; null for a switch
    // Reads the value (null for a switch) into the request; 0 when read, else 1 with one line in
    // `error` saying what is wrong.
    int (*read)(cli_request *r, const char *value, mfstr *error);
    const char *help;  // one line
};
extern const cli_option CLI_OPTIONS[];
extern const int32_t CLI_OPTION_COUNT;

// Reads the words after "--export": clips and options in any order ("--name value" or
// "--name=value"; "--" makes every later word a clip). 0 when they make a request, else 2 with
// one line in `error` (an unknown option, a value missing or of the wrong form, an end not after
// the start, no clip, no -o, several clips with -o not a folder). Help asked for: 0 with r->help.
int cli_parse(int argc, char **argv, cli_request *r, mfstr *error);
void cli_request_free(cli_request *r);

// Whether `word` ("--name" or "--name=value") names an option whose value is text, not a path:
// a backslash in it stays one.
bool cli_option_is_verbatim(const char *word);

// The usage text: the synopsis and one line per option, from the table.
void cli_usage_append(mfstr *out);

// Whether -o names a folder for the clips to go into under their own names.
bool cli_output_is_folder(const cli_request *r);

// After Settings.txt: the choices the options set for every clip (size limit, rate, speed, route,
// loop, bounce, captions); the route follows -o's extension when --route is not given and the route chosen
// writes another one. 0 done; 2 with one line in `error` when --route and -o's extension disagree.
int cli_apply_choices(const cli_request *r, mfstr *error);
// After the clip is loaded (which resets its stretch, crop and name): the stretch (times beyond
// the clip's end are taken as its end, as the time boxes do), the crop and where the output goes.
// 0 done; 1 with one line in `error` when the stretch is empty or the crop leaves the frame.
int cli_apply_clip(const cli_request *r, mfstr *error);
