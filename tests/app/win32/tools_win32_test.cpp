// Finding the media tools on Windows: "ffprobe.exe", "ffmpeg.exe" and "magick.exe" beside the
// program are written as quoted full paths; without them the bare names are used, and never
// "convert", even when a convert.exe is on the search path (Windows has one of its own).
#include <gtest/gtest.h>

#include <string>

#include "app/model/paths.h"
#include "app/model/route_table.h"
#include "app/model/settings.h"
#include "app/model/state.h"
#include "app/model/time_text.h"
#include "app/model/tool_lines.h"
#include "app/tasks/magick_policy.h"
#include "platform/files.h"
#include "platform/system.h"
#include "platform/win32/win32.h"

static std::string temp_folder_new(const char *name) {
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    char *t = win32_path_utf8_new(temp, nullptr);
    std::string dir = std::string(t) + name + std::to_string(GetCurrentProcessId()) + "/";
    mem_free(t);
    EXPECT_EQ(folder_create(dir.c_str()), 0);
    return dir;
}

TEST(Win32Tools, BesideTheProgramAsQuotedPathsElseBareNamesNeverConvert) {
    std::string prog = temp_folder_new("vz prog \xC3\xA4 ");
    std::string path_dir = temp_folder_new("vz path ");
    // A convert.exe on the search path, as System32 holds one.
    ASSERT_EQ(fs_write_entire_file((path_dir + "convert.exe").c_str(), "MZ", 2), 0);
    std::string search =
        path_dir + ";" + (system_get_environment_variable("PATH") ? system_get_environment_variable("PATH") : "");
    ASSERT_EQ(system_set_environment_variable("PATH", search.c_str()), 0);

    program_paths_set((prog + "vodirudez.exe").c_str());
    state_init();
    EXPECT_STREQ(cmd_ffprobe_path.data, "ffprobe");
    EXPECT_STREQ(cmd_ffmpeg_path.data, "ffmpeg");
    EXPECT_STREQ(cmd_magick_path.data, "magick");

    for (const char *tool : {"ffprobe.exe", "ffmpeg.exe", "magick.exe"})
        ASSERT_EQ(fs_write_entire_file((prog + tool).c_str(), "MZ", 2), 0);
    find_external_tools();
    EXPECT_EQ(std::string(cmd_ffprobe_path.data), "\"" + prog + "ffprobe.exe\"");
    EXPECT_EQ(std::string(cmd_ffmpeg_path.data), "\"" + prog + "ffmpeg.exe\"");
    EXPECT_EQ(std::string(cmd_magick_path.data), "\"" + prog + "magick.exe\"");
}

// The private ImageMagick policy goes in front of a MAGICK_CONFIGURE_PATH the user has, joined by
// Windows' list separator ";" (a ":" would split "C:/..." after its drive letter). The tool lines
// name the tool with ".exe" and the program's own file name.
TEST(Win32Tools, PolicyFolderListAndToolLines) {
    std::string prog = temp_folder_new("vz policy \xC3\xA9 ");
    program_paths_set((prog + "vodirudez.exe").c_str());
    program_folders_find();
    ASSERT_EQ(system_set_environment_variable("MAGICK_CONFIGURE_PATH", "D:/elsewhere"), 0);
    routes_use_magick_policy();
    EXPECT_EQ(std::string(system_get_environment_variable("MAGICK_CONFIGURE_PATH")),
              std::string(temp_folder.data) + "magick-policy/;D:/elsewhere");
    routes_use_magick_policy();  // once in front is enough
    EXPECT_EQ(std::string(system_get_environment_variable("MAGICK_CONFIGURE_PATH")),
              std::string(temp_folder.data) + "magick-policy/;D:/elsewhere");
    EXPECT_STREQ(tool_not_found_line("ffprobe"), "ffprobe.exe was not found beside vodirudez.exe or on PATH");
    EXPECT_STREQ(tool_start_failure_line("vz-none -i x"), "vz-none.exe was not found beside vodirudez.exe or on PATH");
    EXPECT_STREQ(tool_start_failure_line(("\"" + prog + "gifski.exe\"  --fps 10").c_str()),
                 ("gifski.exe was not found at " + prog + "gifski.exe").c_str());
    EXPECT_STREQ(tool_exit_line(("\"" + prog + "GIFSKI.EXE\"  --fps 10").c_str(), 0xC0000135u),
                 "GIFSKI could not start: a DLL it needs is missing (STATUS_DLL_NOT_FOUND, 0xC0000135)");
}
