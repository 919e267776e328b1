// The command-line export: vodirudez --export CLIP... [options] -o OUTPUT runs the editor's
// export without a window. The choices come from Settings.txt and then the options
// (app/model/cli_options.h); each clip is probed, its two commands built by the same builders as
// the editor's boxes, and run by the same export task (or fitted under a size by the fit task);
// the progress goes to standard error, a bar with frames and the time left on a terminal, plain
// lines otherwise. Ctrl+C stops the running tool and removes what it had begun.
#pragma once

// The words after "--export". Returns the exit status: 0 every clip exported (or its commands
// printed), 1 one failed (its reason on standard error, one line per clip), 2 the command line is
// wrong (one line); interrupted, it ends as the interrupt would.
int cli_main(int argc, char **argv);

// The usage text onto standard output (--help).
void cli_print_usage(void);
