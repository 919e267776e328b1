// The program's own paths: the executable's path, name and folder, where its fonts, Settings.txt
// and temporary files are, and the lock that gives each running instance temporary files of its
// own. Finding the media tools is app/model/state.h (state_init).
#pragma once

#include <stdint.h>

#include "foundation/memory.h"

// The executable's own paths, UTF-8 with "/" as the only separator.
struct program_paths {
    buffer path;       // full path of the executable
    buffer name;       // the part after the last "/"
    buffer directory;  // the part up to and including the last "/"
};

extern program_paths program;

// Where the program's own files are (program_folders_find), each ending as shown:
extern mfstr fonts_folder;      // ".../fonts/": beside the program, else <prefix>/share/vodirudez/fonts/
extern mfstr settings_path;     // the Settings.txt read: the user's own, else the one beside the program
extern mfstr temp_folder;       // ".../": the program folder, else the user's cache folder + "vodirudez/"
extern int32_t temp_instance;   // 1; n when n-1 running instances hold the lower numbers (temp_folder_claim)
extern bool program_installed;  // the program lies in <prefix>/bin/ of an installed layout (program_folders_find)

// The "Vodirudez folder" for output, ending in "/": the program's own folder when it runs from a
// folder of its own that it may write to; installed, or in a folder it may not write to, the
// folder "Vodirudez/" in the user's Pictures folder (which may not exist yet).
void program_output_folder(mfstr *out);

// Derives program.path, .name and .directory from the given executable path ("/" separators; a
// backslash is an ordinary byte of a name). Replaces what was there before.
void program_paths_set(const char *exe_path);

// The same from the running executable's own path. Returns 0, or 1 when it cannot be found.
int program_paths_init(void);

// Finds fonts_folder, settings_path and temp_folder from program.directory; creates nothing.
// Fonts: program folder + "fonts/" when it holds a font, else the data folder of an installed
// layout (the program in <prefix>/bin/, the fonts in <prefix>/share/vodirudez/fonts/), else the
// data folder the program was built for; with none of them the program folder's. Settings.txt: the
// user's own $XDG_CONFIG_HOME/vodirudez/Settings.txt (%APPDATA% on Windows) when it is there,
// else the one beside the program when that is there, else the user's own path. Temporary files:
// the program folder when the program is not installed (an installed layout, or the Windows
// installer's uninstall.exe beside it) and may write there, else $XDG_CACHE_HOME/vodirudez/
// (%LOCALAPPDATA% on Windows). Once temp_folder_claim has run, temp_folder stays.
void program_folders_find(void);

// For the running program, once: creates temp_folder when it is missing (falling back to the
// program folder, with a message, when it cannot) and takes the lock "temp_frames.lock" there, or
// "temp_frames_<n>.lock" for the first free n, so that every running instance has a still and
// a frames folder of its own; temp_instance is that n. 0 when a lock is held, 1 (with a message,
// temp_instance 1) when none could be taken.
int temp_folder_claim(void);
// When the lock cannot be taken for any reason but another running instance (a folder of the
// lock's name, a file of another user's, ...) nothing of the folder is used: no export runs, and
// this says why as one line for the screen ("" once a lock is held). The lock stays open in every
// tool the program starts (process_children_keep), so it is held as long as anything may write
// into the frames folder. A frames folder that a dead instance left mid-step (it holds
// TEMP_FRAMES_MARKER) is emptied before it is used.
const char *temp_claim_problem(void);
// Gives the lock back as the program ends; temp_folder is found anew from then on. Claiming again
// releases first.
void temp_folder_release(void);
// The program's own temporary files at its end: the still, the size estimate's folder, the
// frames folder (kept with its frames when keep_frames asks so) and the lock file.
void temp_files_remove_own(bool keep_frames);
// At start-up, the files of instances that are gone: their stills, estimate folders, lock files
// and frames folders (a frames folder of finished frames stays when keep_frames asks so), and
// in the output folders of the last runs the temporary outputs (TEMP_PART_PREFIX + the owner's
// process id) whose owner no longer runs.
void temp_files_sweep(bool keep_frames);
// The temporary outputs in `folder` (ending in "/") whose owner no longer runs, deleted: what the
// tools of a step that ended left beside its output (the parallel GIF route's parts when its
// program was stopped from outside).
void temp_part_files_sweep(const char *folder);
// Notes the folder of a temporary output file that is about to be written, for temp_files_sweep.
void temp_output_folder_note(const char *temporary_path);

// Names of the program's temporary files.
#define TEMP_PART_PREFIX ".vodirudez-part-"            // a temporary output beside the target
#define TEMP_FRAMES_MARKER ".vodirudez-writing"        // in the frames folder while step 1 writes
#define TEMP_OUTPUT_FOLDERS "temp_output_folders.txt"  // in temp_folder: where the last runs wrote
// temp_folder + base + ("_<n>" for instances after the first) + ending.
void temp_path_for(mfstr *out, const char *base, int32_t instance, const char *ending);
