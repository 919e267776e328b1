// Start-up: brings up the platform services in order, opens the window with its frame buffer,
// sets up the state, fonts, screen and settings, then runs the frame loop (app/frame.h) until the
// window closes. What a frame shows is app/draw.h; what input does is app/interact.h.
#pragma once

#include "platform/system.h"

struct platform_window;

// The command line (UTF-8 words, argv[0] the program): none, one video path (put into the
// program's form, "/" between folders: fs_path_normalize) that is loaded as if dropped once the
// editor stands, "--export" and its words, which run the export without a window (app/cli.h),
// "--version", which prints "vodirudez <version>", or "--help", which prints the usage and the
// options to standard output. Anything else prints the one-line usage to standard error. Returns
// the exit code when the program ends here (the export's, 0 after the
// version or the help, 2 after the usage), else -1.
int app_read_arguments(int argc, char **argv);

// The program's entry after the process starts: the arguments, paths, folders, system
// information, monitors, banner, input, then main_init. Returns the process exit code (non-zero
// when the window cannot open or the arguments are wrong).
int app_main(int argc, char **argv);

// Opens the window "Vodirudez" at win_w x win_h, installs the listeners and the window-event
// function, gives the window its frame buffer, centres it on the primary monitor, creates the
// frame timer, runs init_stuff and then the frame loop. Returns 0 after the window closed; prints
// the reason and returns 1 when the window cannot be opened.
int main_init(void);

// State set-up, fonts (from fonts_folder), the screen tree, the settings and the
// settings pushed into the screen. Needs program.directory.
void init_stuff(void);

// init_stuff's last step: the settings written into their nodes (forced).
void push_settings_into_screen(void);
