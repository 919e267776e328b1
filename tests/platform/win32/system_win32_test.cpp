// The Windows system services under Wine on Xvfb: the monitor table from EnumDisplayMonitors (one
// screen, whose display mode reports no refresh rate there, so the 60 Hz fallback and its message),
// the performance counter and the alertable sleep, the processor count and memory.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

#include "platform/system.h"
#include "platform/win32/win32.h"

TEST(Win32Monitors, OneScreenIsThePrimaryRecordWithTheSixtyHertzFallback) {
    testing::internal::CaptureStdout();
    init_monitors();
    std::string out = testing::internal::GetCapturedStdout();
    ASSERT_NE(monitors, nullptr);
    ASSERT_NE(monitor_primary, nullptr);
    EXPECT_EQ(monitor_primary, &monitors[0]);
    EXPECT_EQ(monitors[0].flags, (uint32_t)(MONITOR_FLAG_IN_USE | MONITOR_FLAG_PRIMARY));
    for (int i = 1; i < MONITOR_COUNT; i++) EXPECT_EQ(monitors[i].flags, 0u) << i;
    EXPECT_EQ(monitors[0].x, 0);
    EXPECT_EQ(monitors[0].y, 0);
    // The size of the Xvfb screen the test runs on (SCREEN=WxHxD).
    const char *screen = getenv("SCREEN");
    ASSERT_NE(screen, nullptr);
    int w = 0, h = 0;
    ASSERT_EQ(sscanf(screen, "%dx%d", &w, &h), 2);
    EXPECT_EQ(monitors[0].w, w);
    EXPECT_EQ(monitors[0].h, h);
    EXPECT_NE(monitors[0].native_handle, 0);
    ASSERT_NE(monitors[0].name, nullptr);
    EXPECT_EQ(std::string(monitors[0].name).rfind("\\\\.\\DISPLAY", 0), 0u) << monitors[0].name;

    // What the display mode says decides: a rate the mode reports is kept, none gives 60 and the line.
    DEVMODEW mode;
    memset(&mode, 0, sizeof mode);
    mode.dmSize = sizeof mode;
    ASSERT_TRUE(EnumDisplaySettingsW(nullptr, ENUM_CURRENT_SETTINGS, &mode));
    if (mode.dmDisplayFrequency > 1) {
        EXPECT_EQ(monitors[0].refresh_rate, (float)mode.dmDisplayFrequency);
        EXPECT_EQ(out, "");
    } else {
        EXPECT_EQ(monitors[0].refresh_rate, 60.0f);
        EXPECT_EQ(out, "ERROR: Failed to get monitor refresh rate. Defaulting to 60.\n");
    }

    // A second enumeration fills the same table anew.
    testing::internal::CaptureStdout();
    init_monitors();
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(monitors[1].flags, 0u);
    EXPECT_EQ(monitor_primary, &monitors[0]);
}

TEST(Win32Time, CounterAndSleep) {
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    EXPECT_EQ(win_time_frequency, f.QuadPart);
    int64_t a = time_get_current_high_res_time();
    sleep_for(25);
    int64_t b = time_get_current_high_res_time();
    EXPECT_GE(time_high_res_to_microseconds((uint64_t)(b - a)), 20000u);
    sleep_for(0);
    sleep_for(-5);  // nothing
    frame_timer t = timer_new(60.0);
    EXPECT_EQ(t.frame_us, 16666);
}

TEST(Win32Machine, ProcessorsAndMemory) {
    EXPECT_GE(system_get_processor_count(), 1);
    EXPECT_GT(system_get_memory_kb(), 0);
}

TEST(Win32Environment, SetAndGetUtf8Values) {
    EXPECT_EQ(system_get_environment_variable("VZ_NO_SUCH_VARIABLE_HERE"), nullptr);
    ASSERT_EQ(system_set_environment_variable("VZ_TEST_\xC3\xA4", "wert \xC3\xB6 \xE6\x97\xA5"), 0);
    const char *v = system_get_environment_variable("VZ_TEST_\xC3\xA4");
    ASSERT_NE(v, nullptr);
    EXPECT_STREQ(v, "wert \xC3\xB6 \xE6\x97\xA5");
    ASSERT_EQ(system_set_environment_variable("VZ_TEST_\xC3\xA4", ""), 0);
    v = system_get_environment_variable("VZ_TEST_\xC3\xA4");
    ASSERT_NE(v, nullptr);
    EXPECT_STREQ(v, "");
    EXPECT_EQ(system_set_environment_variable("", "x"), 1);
}
