// The window operations when no display can be reached: they say so and give nothing.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

#include "platform/window.h"

namespace {

TEST(WindowWithoutDisplay, OpenFailsEveryTimeAndTheRestDoesNothing) {
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    setenv("SDL_VIDEODRIVER", "x11", 1);
    input_init();
    testing::internal::CaptureStdout();
    EXPECT_EQ(window_open(100, 100, "x", 0), nullptr);
    EXPECT_EQ(window_open(100, 100, nullptr, 0), nullptr);  // tried again, not remembered
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Register class fail\nRegister class fail\n");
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
