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
