// Images under Windows names: a still in a folder whose name holds a space, umlauts and CJK text
// (as a user's profile or an unpacked zip's folder can) is decoded like any other.
#include <gtest/gtest.h>
#include <stdint.h>
#include <string.h>

#include <string>

#include "graphics/image.h"
#include "platform/files.h"
#include "platform/win32/win32.h"

// A 2 x 1 BMP, 24 bits, bottom-up: a red pixel, then a blue one.
static std::string two_pixel_bmp() {
    const uint8_t header[54] = {'B', 'M', 62, 0, 0,  0, 0, 0, 0, 0, 54, 0, 0, 0, 40, 0, 0, 0, 2, 0, 0, 0, 1, 0,
                                0,   0,   1,  0, 24, 0, 0, 0, 0, 0, 8,  0, 0, 0, 0,  0, 0, 0, 0, 0, 0, 0, 0, 0};
    std::string b((const char *)header, sizeof header);
    const uint8_t row[8] = {0, 0, 255, 255, 0, 0, 0, 0};  // blue, green, red per pixel; padded to 4
    b.append((const char *)row, sizeof row);
    return b;
}

TEST(Win32Image, LoadsFromANonAsciiFolder) {
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    char *t = win32_path_utf8_new(temp, nullptr);
    std::string folder =
        std::string(t) + "Vid\xC3\xA9o Tools \xE6\x97\xA5 " + std::to_string(GetCurrentProcessId()) + "/";
    mem_free(t);
    ASSERT_EQ(folder_create(folder.c_str()), 0);
    std::string still = folder + "temp_thumbnail \xC3\xB6.bmp";
    std::string bytes = two_pixel_bmp();
    ASSERT_EQ(fs_write_entire_file(still.c_str(), bytes.data(), (int32_t)bytes.size()), 0);

    image img{};
    ASSERT_EQ(image_load(&img, still.c_str()), 0);
    EXPECT_EQ(img.w, 2);
    EXPECT_EQ(img.h, 1);
    image_rgba8_to_bgra8(&img);
    EXPECT_EQ(img.pixels[0], 0xffff0000u);
    EXPECT_EQ(img.pixels[1], 0xff0000ffu);
    image_free(&img);

    image missing{};
    EXPECT_EQ(image_load(&missing, (folder + "none \xC3\xA4.bmp").c_str()), 1);
    EXPECT_EQ(missing.pixels, nullptr);

    EXPECT_EQ(fs_delete_file(still.c_str()), 0);
    wchar_t *w = win32_utf16_new(folder.c_str());
    RemoveDirectoryW(w);
    mem_free(w);
}
