// The window operations when no display can be reached: they say so and give nothing.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

#include "window/window.h"

namespace {

TEST(WindowWithoutDisplay, OpenFailsEveryTimeAndTheRestDoesNothing) {
    // No display at all: no invisible stand-in driver either.
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    unsetenv("SDL_VIDEODRIVER");
    input_init();
    testing::internal::CaptureStdout();
    EXPECT_EQ(window_open(100, 100, "x", 0), nullptr);
    EXPECT_EQ(window_open(100, 100, nullptr, 0), nullptr);  // tried again, not remembered
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "No display available (DISPLAY is not set)\nRegister class fail\n"
              "No display available (DISPLAY is not set)\nRegister class fail\n");
    // A display that cannot be reached names the reason.
    setenv("DISPLAY", ":4321", 1);
    testing::internal::CaptureStdout();
    EXPECT_EQ(window_open(100, 100, "x", 0), nullptr);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out.rfind("No display available (", 0), 0u) << out;
    EXPECT_NE(out.find(")\nRegister class fail\n"), std::string::npos) << out;
    unsetenv("DISPLAY");
    EXPECT_EQ(window_list[0].native_handle, nullptr);
    EXPECT_EQ(window_load_system_cursors(), 1);
    EXPECT_EQ(win_cursors[0], nullptr);
    cursor_set(CURSOR_ARROW);
    input_button_pressed('A', 1.0f);
    EXPECT_EQ(window_handle_events(), 1);  // the input frame still turns over
    EXPECT_FALSE(input_list['A'].pressed);
    window_init_graphics_software(nullptr);
    window_move_to(nullptr, 0, 0);
    window_display_image(nullptr, nullptr);
    window_display_image(&window_list[0], nullptr);
}

}  // namespace
