// The parallel GIF route's own program (vodirudez --gif-parts N ... -o OUTPUT.gif, the command
// of that route's second box): the palette of every frame first, then the segments' parts, up
// to N of them made at once by ffmpeg, each spliced into the output as soon as the parts before
// it are in, and deleted then. While it works it writes "Frame D / T" lines (T: the frames read
// for the palette plus the frames of the output, D: those done so far), which the export's
// progress reader takes. A part that fails stops the others; then the output and every part are
// deleted and the reason is the last line on standard error. An interrupt stops every tool and
// removes what was made; a stopped program's parts (beside the output, named after its process
// id) go at the next start of the program or after the export that ran it.
#pragma once

// The words from "--gif-parts" on. 0 when the output was written whole; 1 when it failed; 2 when
// the command line is wrong.
int gif_parts_main(int argc, char **argv);
