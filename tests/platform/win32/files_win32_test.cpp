// The Windows file calls with non-ASCII names (UTF-8 in, UTF-16 to the system, "/" back): every
// operation of platform/files.h on names with umlauts, CJK text and spaces, folders before files,
// either separator going in, and the desktop folder of the Wine prefix (a temporary folder).
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/win32/win32.h"

// Only builds the name, ending in "/", and creates nothing. The process id keeps parallel runs
// apart, but each call within one process gives the same path, so tests that run together share
// this folder.
static std::string temp_base() {
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    char *t = win32_path_utf8_new(temp, nullptr);
    std::string base = std::string(t) + "vz files \xC3\xA4 \xC3\xB6 \xE6\x97\xA5\xE6\x9C\xAC " +
                       std::to_string(GetCurrentProcessId()) + "/";
    mem_free(t);
    return base;
}

// Writes through the C runtime instead of the functions under test, so that the reading calls are
// checked against bytes they did not produce. The wide open is needed because the narrow one would
// take the name in the ANSI code page.
static void write_file(const std::string &path, const std::string &bytes) {
    wchar_t *w = win32_utf16_new(path.c_str());
    FILE *f = _wfopen(w, L"wb");
    mem_free(w);
    // A failed assertion leaves only this helper; the calling test goes on without the file.
    ASSERT_NE(f, nullptr) << path;
    fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
}

// The folder callback takes no context argument, so the names gather in this shared list, which
// must be cleared before each listing. The "D " and "F " marks let one comparison check both kind
// and order.
static std::vector<std::string> listed;
static void collect(const char *name, bool is_folder) { listed.push_back(std::string(is_folder ? "D " : "F ") + name); }

TEST(Win32Files, EveryCallTakesNonAsciiNames) {
    std::string base = temp_base();
    // Holds only if nothing in this process has left the shared folder behind.
    EXPECT_EQ(folder_exists(base.c_str()), 0);
    ASSERT_EQ(folder_create(base.c_str()), 0);
    EXPECT_EQ(folder_exists(base.c_str()), 1);
    EXPECT_EQ(folder_create(base.c_str()), 0);       // already there
    EXPECT_EQ(fs_does_file_exist(base.c_str()), 0);  // a folder is no file

    std::string clip = base + "clip \xC3\xA9t\xC3\xA9 \xE6\x97\xA5.txt";
    // The explicit length keeps the zero byte in the middle; built from the bare literal, the
    // string would end after "hello".
    write_file(clip, std::string("hello\0world", 11));
    EXPECT_EQ(fs_does_file_exist(clip.c_str()), 1);
    // folder_exists answers 1 for a plain file too, so it tells that the path is taken, not that
    // it is a folder. Use fs_does_file_exist to tell the two apart.
    EXPECT_EQ(folder_exists(clip.c_str()), 1);
    EXPECT_EQ(folder_create(clip.c_str()), 0);  // exists, nothing created

    file f = fs_read_entire_file(clip.c_str());
    ASSERT_NE(f.data, nullptr);
    EXPECT_EQ(f.size, 11);
    EXPECT_EQ(std::string(f.data, 11), std::string("hello\0world", 11));
    // The buffer holds one byte more than size, a terminating zero, so text can be used as a C
    // string.
    EXPECT_EQ(f.data[11], 0);
    file_free(&f);
    EXPECT_EQ(f.data, nullptr);
    EXPECT_EQ(f.size, 0);

    // Read piece by piece from where a seek put the reading (the MP4 index reader seeks over the media).
    int64_t handle = 0;
    ASSERT_EQ(fs_open_read(clip.c_str(), &handle), 0);
    char piece[8] = {};
    // Offset 6 lies just past "hello" and its zero byte, which leaves 5 of the 11 bytes. The read
    // asks for 8 and returns 5, so a short count at the end of the file is no error.
    EXPECT_EQ(fs_seek(handle, 6), 0);
    EXPECT_EQ(fs_read_some(handle, piece, 8), 5);
    EXPECT_EQ(std::string(piece, 5), "world");
    EXPECT_EQ(fs_seek(handle, 0), 0);
    EXPECT_EQ(fs_read_some(handle, piece, 5), 5);
    EXPECT_EQ(std::string(piece, 5), "hello");
    EXPECT_EQ(fs_close(handle), 0);

    int64_t size = 0, modified = 0;
    ASSERT_EQ(fs_get_file_stamp(clip.c_str(), &size, &modified), 0);
    EXPECT_EQ(size, 11);
    // The stamp is in nanoseconds: 1,500,000,000 seconds times 1,000,000,000. A raw Windows file
    // time, counted in 100 ns units since 1601, is near 1.3e17 for these years and would fail the
    // comparison.
    EXPECT_GT(modified, 1500000000LL * 1000000000LL);  // after 2017: a time since 1970
    // A folder has no file stamp and gives the failure result.
    EXPECT_EQ(fs_get_file_stamp(base.c_str(), &size, &modified), 1);

    // Backslashes separate folders too.
    std::string backslashed = clip;
    for (char &c : backslashed)
        if (c == '/') c = '\\';
    EXPECT_EQ(fs_does_file_exist(backslashed.c_str()), 1);

    std::string written = base + "geschrieben \xC3\xA4.txt";
    ASSERT_EQ(fs_write_entire_file(written.c_str(), "abc\0def", 7), 0);
    f = fs_read_entire_file(written.c_str());
    ASSERT_NE(f.data, nullptr);
    EXPECT_EQ(std::string(f.data, (size_t)f.size), std::string("abc\0def", 7));
    file_free(&f);
    ASSERT_EQ(fs_write_entire_file(written.c_str(), "x", 1), 0);  // replaced whole
    f = fs_read_entire_file(written.c_str());
    EXPECT_EQ(f.size, 1);
    file_free(&f);
    EXPECT_EQ(fs_delete_file(written.c_str()), 0);
    testing::internal::CaptureStdout();
    // Writing does not create a missing parent folder; it fails with 1 and prints the path in
    // UTF-8, as it was given.
    EXPECT_EQ(fs_write_entire_file((base + "no folder/x").c_str(), "x", 1), 1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Failed to write file (" + base + "no folder/x)\n");

    std::string empty = base + "leer \xC3\xBC.txt";
    write_file(empty, "");
    f = fs_read_entire_file(empty.c_str());
    // An empty file still gets a buffer with its terminating zero. That tells it apart from a
    // failed read, which also has size 0 but a null data pointer.
    ASSERT_NE(f.data, nullptr);
    EXPECT_EQ(f.size, 0);
    EXPECT_EQ(f.data[0], 0);
    file_free(&f);

    ASSERT_EQ(folder_create((base + "sub \xC3\xB6").c_str()), 0);
    listed.clear();
    fs_read_folder_contents(base.c_str(), collect);
    // The folder comes first although "sub" sorts after both files, and the files follow by name.
    // The entries "." and ".." are not passed on, and the file written earlier is already deleted.
    std::vector<std::string> expected = {"D sub \xC3\xB6", "F clip \xC3\xA9t\xC3\xA9 \xE6\x97\xA5.txt",
                                         "F leer \xC3\xBC.txt"};
    EXPECT_EQ(listed, expected);
    listed.clear();
    // The same path without its final "/" must give the same list.
    std::string without_slash = base.substr(0, base.size() - 1);
    fs_read_folder_contents(without_slash.c_str(), collect);
    EXPECT_EQ(listed, expected);
    listed.clear();
    fs_read_folder_contents((base + "missing").c_str(), collect);
    EXPECT_TRUE(listed.empty());

    EXPECT_EQ(fs_delete_file(clip.c_str()), 0);
    EXPECT_EQ(fs_does_file_exist(clip.c_str()), 0);
    testing::internal::CaptureStdout();
    EXPECT_EQ(fs_delete_file(clip.c_str()), 1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Failed to delete file\n");
    testing::internal::CaptureStdout();
    f = fs_read_entire_file(clip.c_str());
    // The 2 is the system's number for a file that is not found.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Failed to open file 2\n");
    EXPECT_EQ(f.data, nullptr);
    EXPECT_EQ(f.size, 0);

    EXPECT_EQ(fs_delete_file(empty.c_str()), 0);
    // RemoveDirectoryW removes only empty folders, so the files go first, then the subfolder, then
    // the base. Later tests in this process build the same base path.
    wchar_t *w = win32_utf16_new((base + "sub \xC3\xB6").c_str());
    RemoveDirectoryW(w);
    mem_free(w);
    w = win32_utf16_new(base.c_str());
    RemoveDirectoryW(w);
    mem_free(w);
}

TEST(Win32Files, CreatingAFolderInAMissingParentFailsWithItsLine) {
    // The missing parent is what makes this fail: folder_create makes one level only, while
    // folder_create_all makes the whole chain.
    std::string path = temp_base() + "no parent/child \xC3\xA4";
    testing::internal::CaptureStdout();
    EXPECT_EQ(folder_create(path.c_str()), 1);
    std::string out = testing::internal::GetCapturedStdout();
    // rfind with position 0 finds the text only at the very start, so this is a prefix check. What
    // stands between the prefix and the message is left open.
    EXPECT_EQ(out.rfind("* ERROR:folder_create:", 0), 0u) << out;
    EXPECT_NE(out.find(" * Unable to create folder (" + path + ")\n"), std::string::npos) << out;
}

TEST(Win32Files, DesktopIsTheShellsFolderWithForwardSlashes) {
    buffer desktop = fs_get_desktop_path("/");
    ASSERT_NE(desktop.data, nullptr);
    // The text is copied so that the buffer can be released before an assertion may end the test.
    std::string path(desktop.data, (size_t)desktop.length);
    mem_free(desktop.data);
    EXPECT_EQ(path.find('\\'), std::string::npos) << path;
    ASSERT_GE(path.size(), 4u);
    EXPECT_EQ(path.substr(1, 2), ":/") << path;
    EXPECT_EQ(path.substr(path.size() - 9), "/Desktop/") << path;
    EXPECT_EQ(path.find("//"), std::string::npos) << path;

    // The prefix's Desktop is the test's temporary folder (wine-prefix.sh): a file put there from
    // the build machine's side is seen through the path.
    const char *unix_desktop = getenv("WINE_DESKTOP");
    ASSERT_NE(unix_desktop, nullptr);
    // Wine maps drive Z: to the root of the build machine's file system, so the same folder is
    // reached here by a second route.
    std::string marker = std::string("Z:") + unix_desktop + "/marker \xC3\xA4.txt";
    write_file(marker, "x");
    EXPECT_EQ(fs_does_file_exist((path + "marker \xC3\xA4.txt").c_str()), 1);
    EXPECT_EQ(fs_delete_file((path + "marker \xC3\xA4.txt").c_str()), 0);

    buffer home = fs_get_home_path("/");
    ASSERT_NE(home.data, nullptr);
    EXPECT_EQ(path.rfind(home.data, 0), 0u) << "the Desktop lies in the profile " << home.data;
    EXPECT_EQ(std::string(home.data).find('\\'), std::string::npos) << home.data;
    mem_free(home.data);

    buffer bare = fs_get_desktop_path(nullptr);
    ASSERT_NE(bare.data, nullptr);
    // Without a separator the path has no final "/" and is one byte shorter; length does not count
    // the terminating zero.
    EXPECT_EQ(std::string(bare.data) + "/", path);
    EXPECT_EQ(bare.length + 1, (int32_t)path.size());
    mem_free(bare.data);
}

TEST(Win32Files, UserFoldersTreesAndLocks) {
    buffer config = fs_get_user_config_path("/vodirudez/Settings.txt");
    buffer cache = fs_get_user_cache_path("/vodirudez/");
    ASSERT_NE(config.data, nullptr);
    ASSERT_NE(cache.data, nullptr);
    std::string c(config.data), k(cache.data);
    mem_free(config.data);
    mem_free(cache.data);
    EXPECT_EQ(c.find('\\'), std::string::npos) << c;
    // Settings belong to the roaming part of the profile and the cache to the local part. The text
    // passed in is put after that folder, so it has to bring its own leading "/".
    EXPECT_NE(c.find("/AppData/Roaming/vodirudez/Settings.txt"), std::string::npos) << c;
    EXPECT_NE(k.find("/AppData/Local/vodirudez/"), std::string::npos) << k;

    std::string base = temp_base();
    std::string deep = base + "eins \xC3\xA4/zwei \xE6\x97\xA5/drei";
    ASSERT_EQ(folder_create_all(deep.c_str()), 0);
    EXPECT_EQ(folder_exists(deep.c_str()), 1);
    EXPECT_EQ(folder_create_all((deep + "/").c_str()), 0);  // already there, with a trailing "/"
    EXPECT_EQ(folder_is_writable(deep.c_str()), 1);
    EXPECT_EQ(folder_is_writable((deep + "/missing").c_str()), 0);
    listed.clear();
    fs_read_folder_contents(deep.c_str(), collect);
    EXPECT_TRUE(listed.empty()) << "the writability probe leaves nothing behind";

    std::string lock = deep + "/temp_frames \xC3\xB6.lock";
    // fs_lock_try has three results: 0 when the lock is taken, 1 when it is already held, even by
    // this same process, and 2 when the lock file cannot be opened. Only a 0 gives a handle to
    // release.
    int64_t first = -1, second = -1;
    ASSERT_EQ(fs_lock_try(lock.c_str(), &first), 0);
    EXPECT_EQ(fs_lock_try(lock.c_str(), &second), 1);
    fs_lock_release(first);
    ASSERT_EQ(fs_lock_try(lock.c_str(), &second), 0);
    fs_lock_release(second);
    EXPECT_EQ(fs_does_file_exist(lock.c_str()), 1);  // the file stays
    EXPECT_EQ(fs_lock_try((base + "no folder/x.lock").c_str(), &second), 2);

    testing::internal::CaptureStdout();
    // The released lock file still exists, and since a file cannot have anything below it,
    // creating this folder must fail.
    std::string blocked = lock + "/below a file";
    EXPECT_EQ(folder_create_all(blocked.c_str()), 1);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out.rfind("* ERROR:folder_create_all:", 0), 0u) << out;
    EXPECT_NE(out.find("Unable to create folder (" + blocked + ")\n"), std::string::npos) << out;
}

// What the editor asks of names and paths the user gives: "\\" becomes "/", the characters
// Windows forbids in a file name and its device names are found.
TEST(Win32Files, UserNamesAndPaths) {
    // An array and not a pointer to a literal, because the path is rewritten in place. Both
    // separators are one byte, so the length stays the same.
    char path[] = "C:\\Users\\jos\xC3\xA9\\Desktop\\";
    fs_path_normalize(path);
    EXPECT_STREQ(path, "C:/Users/jos\xC3\xA9/Desktop/");
    // The forbidden column is the character found, or 0 for none. A device name counts in any
    // case, with an extension ("CON.gif") or a trailing space ("aux "), but not as the beginning
    // of a longer word ("console").
    const struct {
        const char *name;
        int32_t forbidden;
        int reserved;
    } table[] = {
        {"clip \xC3\xA4 \xC3\xB6", 0, 0},
        {"a\\b", '\\', 0},
        {"a:b", ':', 0},
        {"a/b", '/', 0},
        {"what?", '?', 0},
        {"a*", '*', 0},
        {"<x>", '<', 0},
        {"a|b", '|', 0},
        {"say \"hi\"", '"', 0},
        {"tab\there", '\t', 0},
        {"con", 0, 1},
        {"CON.gif", 0, 1},
        {"Nul", 0, 1},
        {"com1", 0, 1},
        {"LPT9.x", 0, 1},
        {"com0", 0, 0},
        {"console", 0, 0},
        {"aux ", 0, 1},
        {"", 0, 0},
    };
    for (const auto &row : table) {
        SCOPED_TRACE(row.name);
        // This length is in bytes, unlike fs_name_length, which counts UTF-16 units.
        int32_t n = (int32_t)strlen(row.name);
        EXPECT_EQ(fs_name_forbidden_character(row.name, n), row.forbidden);
        EXPECT_EQ(fs_name_is_reserved(row.name, n), row.reserved);
    }
}

// Names are counted as the system counts them, in UTF-16 units ("\xC3\xA9" is one, a character
// beyond the first plane two); a file held open without sharing delete access is told apart.
TEST(Win32Files, NameLengthsAndAFileHeldOpen) {
    // 200 characters of two bytes each are 400 bytes: a count in bytes would put this name over
    // the limit of 255, although the system accepts it.
    std::string e200;
    for (int i = 0; i < 200; i++) e200 += "\xC3\xA9";
    const struct {
        std::string name;
        int32_t units;
    } table[] = {{"clip.gif", 8}, {e200, 200}, {"\xE6\x97\xA5\xE6\x9C\xAC", 2}, {"\xF0\x9D\x84\x9E", 2}, {"", 0}};
    for (const auto &row : table) EXPECT_EQ(fs_name_length(row.name.c_str()), row.units) << row.name;
    EXPECT_STREQ(fs_name_length_unit(), "characters");
    std::string base = temp_base();
    ASSERT_EQ(folder_create_all(base.c_str()), 0);
    EXPECT_EQ(fs_name_limit(base.c_str()), 255);
    // 259 is MAX_PATH, 260, less the terminating zero.
    EXPECT_EQ(fs_path_limit(base.c_str()), 259);

    std::string path = base + "held \xC3\xA9.gif";
    write_file(path, "GIF89a");
    EXPECT_EQ(fs_is_held_open(path.c_str()), 0);
    wchar_t *w = win32_utf16_new(path.c_str());
    // Only FILE_SHARE_DELETE decides: sharing reads, or reads and writes, still counts as held,
    // because the file could not be deleted or replaced meanwhile.
    const struct {
        DWORD share;
        int held;
    } opens[] = {
        {FILE_SHARE_READ, 1}, {FILE_SHARE_READ | FILE_SHARE_WRITE, 1}, {FILE_SHARE_READ | FILE_SHARE_DELETE, 0}};
    for (const auto &o : opens) {
        HANDLE h = CreateFileW(w, GENERIC_READ, o.share, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(h, INVALID_HANDLE_VALUE);
        EXPECT_EQ(fs_is_held_open(path.c_str()), o.held) << o.share;
        // The error text is compared only after a held result; the other case promises nothing
        // about it.
        if (o.held) { EXPECT_STREQ(fs_last_error(), "The file is in use by another program"); }
        // Each handle must be closed before the next round, or an earlier one without delete
        // sharing would make the last case look held.
        CloseHandle(h);
    }
    EXPECT_EQ(fs_is_held_open(path.c_str()), 0) << "closed again";
    // A file that does not exist counts as not held, so a 0 does not prove that the file is there.
    EXPECT_EQ(fs_is_held_open((base + "none.gif").c_str()), 0);
    mem_free(w);
    fs_delete_file(path.c_str());
    folder_delete(base.c_str());
}
