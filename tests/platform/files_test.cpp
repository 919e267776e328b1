// Files and folders on real files in a temporary folder: existence tests, whole-file reads,
// deletion, folder listing order, folder creation and the desktop folder's sources.
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/files.h"

namespace {

// A folder with a unique name that lasts as long as the object: the constructor makes it and the
// destructor removes it with everything in it. Each test, and each table case that needs a fresh
// home, makes its own, so leftovers of one cannot change the result of another.
struct temp_dir {
    std::string path;
    temp_dir() {
        // mkdtemp writes the chosen name over the X characters, so the pattern must be a writable
        // array and not a string literal.
        char pattern[] = "/tmp/vz_files_XXXXXX";
        path = mkdtemp(pattern);
    }
    ~temp_dir() {
        // The single quotes keep the shell from splitting or expanding the path.
        std::string c = "rm -rf '" + path + "'";
        (void)!system(c.c_str());
    }
    // Gives a new string by value, so a c_str() taken from it inside a call is valid only until
    // the end of that statement. That is why paths used over several lines are kept in named
    // strings.
    std::string operator/(const std::string &name) const { return path + "/" + name; }
};

// Creates the file or empties an existing one before writing. ASSERT_NE needs a function returning
// void, and on failure it leaves this helper only: the calling test goes on.
void write_file(const std::string &path, const std::string &bytes) {
    FILE *f = fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr) << path;
    fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
}

// Flushes first so that text printed earlier does not end up in the capture. googletest allows one
// stdout capture at a time, so each call needs its capture_end before the next one. The returned
// string is always empty and just gives callers something to initialise a variable with.
std::string capture_begin() {
    fflush(stdout);
    testing::internal::CaptureStdout();
    return "";
}
// Ends the capture, puts the real stdout back and returns what was printed since capture_begin.
std::string capture_end() {
    fflush(stdout);
    return testing::internal::GetCapturedStdout();
}

// Filled by collect, which has no user pointer through which it could reach a local list. It is
// shared by the tests and only grows, so a test clears it before a listing whose result it
// compares.
std::vector<std::pair<std::string, bool>> listing;
void collect(const char *name, bool is_folder) { listing.emplace_back(name, is_folder); }

// The table shows the rule for both variables: an absolute value is used as it is, while an unset,
// empty or relative one falls back to .config or .cache under HOME.
TEST(files, user_folders_and_folder_trees) {
    temp_dir t;
    std::string saved_home = getenv("HOME") ? getenv("HOME") : "";
    setenv("HOME", t.path.c_str(), 1);
    struct {
        const char *variable, *value, *expected;  // expected: "T" stands for the temporary folder
    } cases[] = {
        {"XDG_CONFIG_HOME", nullptr, "T/.config/vodirudez/"},
        {"XDG_CONFIG_HOME", "/etc/xdg u/", "/etc/xdg u/vodirudez/"},
        {"XDG_CONFIG_HOME", "rel", "T/.config/vodirudez/"},
        {"XDG_CACHE_HOME", nullptr, "T/.cache/vodirudez/"},
        {"XDG_CACHE_HOME", "/var/c", "/var/c/vodirudez/"},
        {"XDG_CACHE_HOME", "", "T/.cache/vodirudez/"},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(std::string(c.variable) + "=" + (c.value ? c.value : "(unset)"));
        std::string before = getenv(c.variable) ? getenv(c.variable) : "";
        // Kept apart from the value, because an empty string in before could mean either unset or
        // set to nothing, and the two are restored differently.
        bool had = getenv(c.variable) != nullptr;
        if (c.value) setenv(c.variable, c.value, 1);
        else unsetenv(c.variable);
        bool config = std::string(c.variable) == "XDG_CONFIG_HOME";
        buffer b = config ? fs_get_user_config_path("/vodirudez/") : fs_get_user_cache_path("/vodirudez/");
        std::string expected = c.expected;
        // Only a leading T is replaced: "T/.cache/vodirudez/" becomes the temporary path followed
        // by "/.cache/vodirudez/". Expected values that start with a slash stay as they are.
        if (expected[0] == 'T') expected = t.path + expected.substr(1);
        ASSERT_NE(b.data, nullptr);
        EXPECT_EQ(std::string(b.data), expected);
        EXPECT_EQ(b.length, (int32_t)expected.size());
        // The caller owns the returned text and frees it with mem_free.
        mem_free(b.data);
        if (had) setenv(c.variable, before.c_str(), 1);
        else unsetenv(c.variable);
    }
    setenv("HOME", saved_home.c_str(), 1);

    // A whole tree at once; an existing one is fine; below a plain file nothing can be made.
    EXPECT_EQ(folder_create_all((t / "a/b c/ü/").c_str()), 0);
    EXPECT_EQ(folder_is_writable((t / "a/b c/ü").c_str()), 1);
    EXPECT_EQ(folder_create_all((t / "a/b c").c_str()), 0);
    // A plain file where the tree needs a folder, so that creating anything below it must fail.
    write_file(t / "plain", "x");
    std::string printed = capture_begin();
    EXPECT_EQ(folder_create_all((t / "plain/x/y").c_str()), 1);
    printed = capture_end();
    EXPECT_NE(printed.find("* ERROR:folder_create_all:"), std::string::npos) << printed;
    // The message names the whole path that was asked for, not the level at which the creation
    // stopped.
    EXPECT_NE(printed.find("Unable to create folder (" + (t / "plain/x/y") + ")"), std::string::npos) << printed;
    EXPECT_EQ(folder_is_writable((t / "plain").c_str()), 0);
    EXPECT_EQ(folder_is_writable((t / "missing").c_str()), 0);
    // Nobody can create a file under /proc, not even root, so the expected 0 does not depend on
    // who runs the test.
    EXPECT_EQ(folder_is_writable("/proc/self/"), 0);
}

// Covers the three results of fs_lock_try: 0 when the lock was taken, 1 when another process holds
// it, 2 when it could not be tried at all, here because the parent folder is missing.
TEST(files, lock_is_held_by_one_process_at_a_time) {
    temp_dir t;
    std::string path = t / "x.lock";
    int64_t mine = -1;
    ASSERT_EQ(fs_lock_try(path.c_str(), &mine), 0);
    // Another process cannot take it while this one holds it, and can once it is released.
    auto other_process_gets = [&]() {
        // The attempt has to come from a real second process, as the lock is meant to work between
        // processes. The child hands its result back as its exit status.
        pid_t pid = fork();
        if (pid == 0) {
            int64_t h = -1;
            // _exit ends the child on the spot. If it returned into the test instead, its copy of
            // temp_dir would delete the folder the parent is still using, and inherited output
            // buffers could be written twice.
            _exit(fs_lock_try(path.c_str(), &h));
        }
        int status = 0;
        waitpid(pid, &status, 0);
        // A child that died from a signal gives -1, which matches none of the expected results.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    };
    EXPECT_EQ(other_process_gets(), 1);
    fs_lock_release(mine);
    EXPECT_EQ(other_process_gets(), 0);
    int64_t h = -1;
    EXPECT_EQ(fs_lock_try((t / "no/such/folder.lock").c_str(), &h), 2);
}

}  // namespace

// The answer is 1 only for a regular file that can be read. Links are followed, so a link counts
// as what it points to, and a dangling one counts as missing.
TEST(files, does_file_exist) {
    temp_dir t;
    write_file(t / "plain", "x");
    mkdir((t / "folder").c_str(), 0755);
    // Opening a FIFO for reading normally waits for a writer, so a check that simply opened the
    // path could hang here.
    mkfifo((t / "fifo").c_str(), 0644);
    symlink((t / "plain").c_str(), (t / "link").c_str());
    symlink((t / "missing").c_str(), (t / "dangling").c_str());
    struct {
        const char *name;
        int expected;
    } cases[] = {{"plain", 1}, {"link", 1}, {"folder", 0}, {"fifo", 0}, {"dangling", 0}, {"missing", 0}};
    for (auto &c : cases) EXPECT_EQ(fs_does_file_exist((t / c.name).c_str()), c.expected) << c.name;
    if (geteuid() != 0) {  // root reads anything
        write_file(t / "locked", "x");
        chmod((t / "locked").c_str(), 0);
        EXPECT_EQ(fs_does_file_exist((t / "locked").c_str()), 0);
    }
}

TEST(files, read_entire_file) {
    temp_dir t;
    // The length is passed because a string built from the literal alone would stop at the zero
    // byte after "ab". The six bytes are a, b, 0, c, d and 0xff.
    const std::string binary("ab\0cd\xff", 6);
    write_file(t / "empty", "");
    write_file(t / "binary", binary);
    // 70000 is beyond 65535, so a size cut to 16 bits would show up as 4464.
    std::string big(70000, 'q');
    write_file(t / "big", big);

    file f = fs_read_entire_file((t / "empty").c_str());
    // An empty file still gives a buffer with its closing zero, so null data means that the read
    // failed and not that the file was empty.
    ASSERT_NE(f.data, nullptr);
    EXPECT_EQ(f.size, 0);
    EXPECT_EQ(f.data[0], 0);
    file_free(&f);
    // file_free clears the pointer and the size, and the second call below relies on that.
    EXPECT_EQ(f.data, nullptr);
    EXPECT_EQ(f.size, 0);
    file_free(&f);  // freeing twice is harmless

    f = fs_read_entire_file((t / "binary").c_str());
    ASSERT_EQ(f.size, 6);
    EXPECT_EQ(std::string(f.data, 6), binary);
    // A zero follows the content but is not counted in size, so text files can be used as C
    // strings.
    EXPECT_EQ(f.data[6], 0);
    file_free(&f);

    f = fs_read_entire_file((t / "big").c_str());
    ASSERT_EQ(f.size, 70000);
    EXPECT_EQ(std::string(f.data, 70000), big);
    file_free(&f);

    // A file of the system that reports no length is still read to its end.
    f = fs_read_entire_file("/proc/self/status");
    EXPECT_GT(f.size, 0);
    file_free(&f);

    capture_begin();
    f = fs_read_entire_file((t / "missing").c_str());
    // The 2 is the errno value ENOENT.
    EXPECT_EQ(capture_end(), "Failed to open file 2\n");
    EXPECT_EQ(f.data, nullptr);
    EXPECT_EQ(f.size, 0);

    mkdir((t / "folder").c_str(), 0755);
    capture_begin();
    // On Linux a folder can be opened for reading, and only the read itself fails. That is why the
    // message differs from the one for a missing file.
    f = fs_read_entire_file((t / "folder").c_str());
    EXPECT_EQ(capture_end(), "Failed reading file\n");
    EXPECT_EQ(f.data, nullptr);
}

TEST(files, delete_file) {
    temp_dir t;
    write_file(t / "frame_0001.png", "x");
    mkdir((t / "folder").c_str(), 0755);
    EXPECT_EQ(fs_delete_file((t / "frame_0001.png").c_str()), 0);
    EXPECT_EQ(access((t / "frame_0001.png").c_str(), F_OK), -1);
    // The first name was deleted just above and the second is a folder. Both give 1 and the same
    // message, and the check after the loop shows that the folder was left alone.
    for (const char *name : {"frame_0001.png", "folder"}) {
        capture_begin();
        EXPECT_EQ(fs_delete_file((t / name).c_str()), 1) << name;
        EXPECT_EQ(capture_end(), "Failed to delete file\n") << name;
    }
    EXPECT_EQ(folder_exists((t / "folder").c_str()), 1);
}

// Folders come first, and each group is sorted by name, with ".hidden" before "a" because the dot
// has the lower byte value. Hidden files are listed, "c/inner" is not because the listing stays on
// one level, and the link "e" counts as a file although it points to a folder.
TEST(files, folder_listing_puts_folders_first) {
    temp_dir t;
    write_file(t / "b", "");
    write_file(t / "a", "");
    write_file(t / ".hidden", "");
    mkdir((t / "d").c_str(), 0755);
    mkdir((t / "c").c_str(), 0755);
    write_file(t / "c/inner", "");
    symlink((t / "c").c_str(), (t / "e").c_str());
    const std::vector<std::pair<std::string, bool>> expected = {{"c", true},  {"d", true},  {".hidden", false},
                                                                {"a", false}, {"b", false}, {"e", false}};
    // Extra slashes at the end of the folder path must not change the result.
    for (const std::string &folder : {t.path, t.path + "/", t.path + "//"}) {
        listing.clear();
        fs_read_folder_contents(folder.c_str(), collect);
        EXPECT_EQ(listing, expected) << folder;
    }

    // Cleared once for three listings: collect only appends, so an entry from a missing folder, a
    // file or an empty folder would still be there at the check.
    listing.clear();
    fs_read_folder_contents((t / "missing").c_str(), collect);
    fs_read_folder_contents((t / "a").c_str(), collect);  // a file is no folder
    mkdir((t / "empty").c_str(), 0755);
    fs_read_folder_contents((t / "empty").c_str(), collect);
    EXPECT_TRUE(listing.empty());

    // A callback may delete what it is told about (the export empties its frames folder so).
    struct ctx {
        std::string dir;
        int seen;
    } c{t / "c", 0};
    write_file(t / "c/frame_0002.png", "");
    // This variant passes a user pointer through to the callback. The lambda captures nothing, so
    // it can serve as a plain function pointer, and it gets its state from that pointer.
    fs_read_folder_contents_with(
        c.dir.c_str(),
        [](const char *name, bool, void *user) {
            ctx *cc = (ctx *)user;
            cc->seen++;
            unlink((cc->dir + "/" + name).c_str());
        },
        &c);
    // Both "inner" and "frame_0002.png" are reported, although each is deleted during its own
    // callback.
    EXPECT_EQ(c.seen, 2);
    listing.clear();
    fs_read_folder_contents(c.dir.c_str(), collect);
    EXPECT_TRUE(listing.empty());
}

TEST(files, folder_exists_and_create) {
    temp_dir t;
    write_file(t / "file", "");
    // Despite its name, folder_exists gives 1 for anything at the path, a plain file included.
    EXPECT_EQ(folder_exists((t / "file").c_str()), 1);
    EXPECT_EQ(folder_exists(t.path.c_str()), 1);
    EXPECT_EQ(folder_exists((t / "missing").c_str()), 0);

    capture_begin();
    EXPECT_EQ(folder_create((t / "file").c_str()), 0);  // something is there already
    EXPECT_EQ(folder_create((t / "temp_frames/").c_str()), 0);
    EXPECT_EQ(folder_create((t / "temp_frames").c_str()), 0);
    EXPECT_EQ(capture_end(), "");
    struct stat st;
    ASSERT_EQ(stat((t / "temp_frames").c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    // The 0 that folder_create gave for this path means only that something is there: the file is
    // still a file and was not replaced.
    ASSERT_EQ(stat((t / "file").c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));

    // Unlike folder_create_all, folder_create makes one level only, so a missing parent is an
    // error and is not created on the way.
    std::string nested = t / "no/parent";
    capture_begin();
    EXPECT_EQ(folder_create(nested.c_str()), 1);
    std::string printed = capture_end();
    // A pattern is used because the message contains a number after the function name and the
    // changing temporary path.
    EXPECT_TRUE(testing::internal::RE::FullMatch(
        printed,
        testing::internal::RE("\\* ERROR:folder_create:[0-9]+ \\* Unable to create folder \\(.*/no/parent\\)\n")))
        << printed;
    EXPECT_EQ(folder_exists((t / "no").c_str()), 0);
}

TEST(files, file_stamp) {
    temp_dir t;
    write_file(t / "gif", "12345");
    int64_t size = -1, modified = -1;
    EXPECT_EQ(fs_get_file_stamp((t / "gif").c_str(), &size, &modified), 0);
    EXPECT_EQ(size, 5);
    // The time is in nanoseconds since 1970: 1600000000 seconds, in September 2020, times
    // 1000000000. A value in seconds or milliseconds would be far too small to pass. The cast
    // makes the multiplication 64 bits wide, as the product does not fit an int.
    EXPECT_GT(modified, (int64_t)1600000000 * 1000000000);
    // Either output may be null when the caller only wants to know whether there is a file.
    EXPECT_EQ(fs_get_file_stamp((t / "gif").c_str(), nullptr, nullptr), 0);
    EXPECT_EQ(fs_get_file_stamp(t.path.c_str(), &size, &modified), 1);
    EXPECT_EQ(fs_get_file_stamp((t / "missing").c_str(), &size, &modified), 1);
}

// The user-dirs entry wins over an existing Desktop folder, and without either the result is the
// home folder itself. Entries that are unquoted, relative, not closed or commented out are
// ignored. An entry naming the home folder counts as a real answer even when Desktop exists.
TEST(files, desktop_path_sources) {
    const char *saved_home = getenv("HOME");
    // Copied at once, because the pointer from getenv may stop being valid when setenv changes the
    // variable.
    std::string home_before = saved_home ? saved_home : "";
    const char *saved_config = getenv("XDG_CONFIG_HOME");
    std::string config_before = saved_config ? saved_config : "";
    // With this unset, the user-dirs file is looked up in .config under the temporary home, where
    // the cases write it.
    unsetenv("XDG_CONFIG_HOME");

    // dirs: the user-dirs file's text ("" for none); desktop: make $HOME/Desktop; expected with
    // HOME standing for the temporary home folder.
    struct {
        const char *what;
        std::string dirs;
        bool desktop;
        std::string expected;
    } cases[] = {
        {"nothing", "", false, "HOME/"},
        {"Desktop folder", "", true, "HOME/Desktop/"},
        {"user-dirs", "# comment\nXDG_DOWNLOAD_DIR=\"$HOME/Downloads\"\nXDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n", true,
         "HOME/Schreibtisch/"},
        {"absolute", "XDG_DESKTOP_DIR=\"/srv/shared desk/\"\n", false, "/srv/shared desk/"},
        {"disabled", "XDG_DESKTOP_DIR=\"$HOME/\"\n", true, "HOME/"},
        {"escaped", "  XDG_DESKTOP_DIR = \"$HOME/B\\\"\xc3\xbc ro\"\n", false, "HOME/B\"\xc3\xbc ro/"},
        {"last wins", "XDG_DESKTOP_DIR=\"$HOME/one\"\nXDG_DESKTOP_DIR=\"$HOME/two\"", false, "HOME/two/"},
        {"unquoted", "XDG_DESKTOP_DIR=$HOME/Bureau\n", true, "HOME/Desktop/"},
        {"relative", "XDG_DESKTOP_DIR=\"Bureau\"\n", false, "HOME/"},
        {"open quote", "XDG_DESKTOP_DIR=\"$HOME/Bureau\n", false, "HOME/"},
        {"commented", "#XDG_DESKTOP_DIR=\"$HOME/Bureau\"\n", false, "HOME/"},
        {"other key", "XDG_DESKTOP_DIRECTORY=\"$HOME/Bureau\"\n", false, "HOME/"},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.what);
        // A new home for each case, so a Desktop folder or user-dirs file from an earlier case
        // cannot decide a later one.
        temp_dir home;
        setenv("HOME", home.path.c_str(), 1);
        if (!c.dirs.empty()) {
            mkdir((home / ".config").c_str(), 0755);
            write_file(home / ".config/user-dirs.dirs", c.dirs);
        }
        if (c.desktop) mkdir((home / "Desktop").c_str(), 0755);
        std::string expected = c.expected;
        // rfind with position 0 tests for a prefix. "HOME/two/" becomes the temporary path plus
        // "/two/", and absolute results are left alone.
        if (expected.rfind("HOME", 0) == 0) expected = home.path + expected.substr(4);
        buffer b = fs_get_desktop_path("/");
        ASSERT_NE(b.data, nullptr);
        EXPECT_EQ(std::string(b.data), expected);
        EXPECT_EQ(b.length, (int32_t)expected.size());
        mem_free(b.data);
    }

    {
        // XDG_CONFIG_HOME moves the user-dirs file; no suffix gives the bare folder.
        temp_dir home, config;
        setenv("HOME", home.path.c_str(), 1);
        setenv("XDG_CONFIG_HOME", config.path.c_str(), 1);
        write_file(config / "user-dirs.dirs", "XDG_DESKTOP_DIR=\"$HOME/Pulpit\"\n");
        buffer b = fs_get_desktop_path(nullptr);
        ASSERT_NE(b.data, nullptr);
        EXPECT_EQ(std::string(b.data), home.path + "/Pulpit");
        // The 7 is the length of "/Pulpit" with its slash. $HOME inside the entry still means the
        // home folder, even though the file was read from another place.
        EXPECT_EQ(b.length, (int32_t)(home.path.size() + 7));
        mem_free(b.data);
        unsetenv("XDG_CONFIG_HOME");
    }

    if (home_before.empty()) unsetenv("HOME");
    else setenv("HOME", home_before.c_str(), 1);
    if (!config_before.empty()) setenv("XDG_CONFIG_HOME", config_before.c_str(), 1);
}

// The pictures folder: the user-dirs file's entry, else $HOME/Pictures, also while it does not exist.
TEST(files, pictures_path_sources) {
    const char *saved_home = getenv("HOME");
    std::string home_before = saved_home ? saved_home : "";
    const char *saved_config = getenv("XDG_CONFIG_HOME");
    std::string config_before = saved_config ? saved_config : "";
    unsetenv("XDG_CONFIG_HOME");
    // The "desktop only" case shows that a user-dirs file without a pictures entry still leads to
    // the default folder.
    struct {
        const char *what;
        std::string dirs;
        std::string expected;
    } cases[] = {
        {"nothing", "", "HOME/Pictures/"},
        {"user-dirs", "XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\nXDG_PICTURES_DIR=\"$HOME/Bilder\"\n", "HOME/Bilder/"},
        {"absolute", "XDG_PICTURES_DIR=\"/srv/photos\"\n", "/srv/photos/"},
        {"desktop only", "XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n", "HOME/Pictures/"},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.what);
        temp_dir home;
        setenv("HOME", home.path.c_str(), 1);
        if (!c.dirs.empty()) {
            mkdir((home / ".config").c_str(), 0755);
            write_file(home / ".config/user-dirs.dirs", c.dirs);
        }
        std::string expected = c.expected;
        if (expected.rfind("HOME", 0) == 0) expected = home.path + expected.substr(4);
        buffer b = fs_get_pictures_path("/");
        ASSERT_NE(b.data, nullptr);
        EXPECT_EQ(std::string(b.data), expected);
        mem_free(b.data);
    }
    if (home_before.empty()) unsetenv("HOME");
    else setenv("HOME", home_before.c_str(), 1);
    if (!config_before.empty()) setenv("XDG_CONFIG_HOME", config_before.c_str(), 1);
}

namespace {

bool is_root() { return geteuid() == 0; }

// The marker for a file that cannot be opened differs from the empty string of an empty file, so a
// comparison can tell a lost file from an emptied one.
std::string read_all(const std::string &path) {
    FILE *f = fopen(path.c_str(), "rb");
    if (!f) return "(missing)";
    std::string s;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
    fclose(f);
    return s;
}

// A small file system of its own (a tmpfs; needs root), unmounted at the end.
struct small_disk {
    std::string path;
    bool mounted = false;
    small_disk(const std::string &where, const char *options) : path(where) {
        mkdir(path.c_str(), 0755);
        std::string c = "mount -t tmpfs -o " + std::string(options) + " tmpfs '" + path + "' 2>/dev/null";
        // Stays false when the mount is refused, as it can be even for root in a container. Users
        // of the type check it and skip, since the path would otherwise be an ordinary folder on
        // the big disk.
        mounted = system(c.c_str()) == 0;
    }
    ~small_disk() {
        if (mounted) (void)!system(("umount '" + path + "'").c_str());
    }
    std::string operator/(const std::string &name) const { return path + "/" + name; }
};

}  // namespace

// A lock that cannot be taken for any reason but another holder says so and why: a folder of
// its name, a missing folder; a holder that deletes the file as it lets go leaves nothing that
// a later taker could share with someone else.
TEST(files, lock_failures_and_deleting_release) {
    temp_dir t;
    int64_t h = -1;
    mkdir((t / "folder.lock").c_str(), 0755);
    EXPECT_EQ(fs_lock_try((t / "folder.lock").c_str(), &h), 2);
    // The text is the C library's wording for EISDIR, so the reason for the failure reaches the
    // caller and not just the 2.
    EXPECT_STREQ(fs_last_error(), "Is a directory");
    EXPECT_EQ(fs_lock_try((t / "no/such/folder.lock").c_str(), &h), 2);
    EXPECT_STREQ(fs_last_error(), "No such file or directory");

    std::string path = t / "x.lock";
    ASSERT_EQ(fs_lock_try(path.c_str(), &h), 0);
    fs_lock_release_and_delete(h, path.c_str());
    struct stat st;
    EXPECT_NE(stat(path.c_str(), &st), 0);
    // The file is gone, so this attempt has to create it again before it can take the lock.
    ASSERT_EQ(fs_lock_try(path.c_str(), &h), 0);
    fs_lock_release(h);
}

// What is at a path: a file with its links, a folder, a link to a file, a link to nothing (there
// all the same), nothing; and where a write through a link lands.
TEST(files, info_and_links) {
    temp_dir t;
    write_file(t / "a.gif", "12345");
    // Set explicitly so that the mode checked below does not depend on the umask.
    chmod((t / "a.gif").c_str(), 0400);
    ASSERT_EQ(link((t / "a.gif").c_str(), (t / "b.gif").c_str()), 0);
    // A relative target counts from the folder of the link, not from the working directory. The
    // next link is absolute and points to this one, which makes a chain of two steps to a.gif.
    ASSERT_EQ(symlink("a.gif", (t / "rel.gif").c_str()), 0);
    ASSERT_EQ(symlink((t / "rel.gif").c_str(), (t / "abs.gif").c_str()), 0);
    ASSERT_EQ(symlink("gone/x.gif", (t / "dangling.gif").c_str()), 0);
    ASSERT_EQ(symlink("loop2", (t / "loop1").c_str()), 0);
    ASSERT_EQ(symlink("loop1", (t / "loop2").c_str()), 0);
    mkdir((t / "dir.gif").c_str(), 0755);

    fs_info i;
    ASSERT_EQ(fs_get_info((t / "a.gif").c_str(), &i), 0);
    EXPECT_EQ(i.kind, FS_FILE);
    EXPECT_EQ(i.links, 2);
    EXPECT_EQ(i.size, 5);
    EXPECT_EQ(i.mode, 0400u);
    EXPECT_FALSE(i.link);
    // Saved because i is filled again below. The same identity through abs.gif proves that the
    // whole chain was followed to this very file.
    uint64_t identity = i.identity;
    ASSERT_EQ(fs_get_info((t / "abs.gif").c_str(), &i), 0);
    EXPECT_TRUE(i.link);
    EXPECT_EQ(i.kind, FS_FILE);
    EXPECT_EQ(i.identity, identity);
    // A dangling link gives 0 with kind FS_NOTHING, while a path with nothing at it, like none.gif
    // below, gives 1.
    ASSERT_EQ(fs_get_info((t / "dangling.gif").c_str(), &i), 0);
    EXPECT_TRUE(i.link);
    EXPECT_EQ(i.kind, FS_NOTHING);
    ASSERT_EQ(fs_get_info((t / "dir.gif").c_str(), &i), 0);
    EXPECT_EQ(i.kind, FS_FOLDER);
    EXPECT_EQ(fs_get_info((t / "none.gif").c_str(), &i), 1);
    EXPECT_STREQ(fs_last_error(), "No such file or directory");

    // One string is reused for all the calls and freed once at the end.
    mfstr out = {};
    struct {
        const char *name;
        std::string lands;
        int result;
    } cases[] = {
        {"a.gif", t / "a.gif", 0},       {"rel.gif", t / "a.gif", 0},
        {"abs.gif", t / "a.gif", 0},     {"dangling.gif", t / "gone/x.gif", 0},
        {"none.gif", t / "none.gif", 0},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A path that is no link resolves to itself, even when nothing is there. The dangling link
        // gives the place a write would go to, although the folder "gone" does not exist.
        EXPECT_EQ(fs_resolve_link((t / c.name).c_str(), &out), c.result);
        EXPECT_EQ(std::string(out.data), c.lands);
    }
    EXPECT_EQ(fs_resolve_link((t / "loop1").c_str(), &out), 1);
    EXPECT_STREQ(fs_last_error(), "Too many levels of symbolic links");
    mfstr_free(&out);
}

// Renaming only onto nothing, and a replacement that keeps the target's permissions.
TEST(files, rename_new_and_permissions) {
    temp_dir t;
    write_file(t / "new", "new");
    write_file(t / "old", "old");
    std::string printed = capture_begin();
    EXPECT_EQ(fs_rename_new((t / "new").c_str(), (t / "old").c_str()), 1);
    EXPECT_EQ(capture_end(), "");
    // The refused rename changed neither side: "old" keeps its content, and "new" is still there
    // for the next rename.
    EXPECT_EQ(read_all(t / "old"), "old");
    EXPECT_EQ(fs_rename_new((t / "new").c_str(), (t / "fresh").c_str()), 0);
    EXPECT_EQ(read_all(t / "fresh"), "new");

    // The two files get different modes, so the check fails if nothing is copied. The first
    // argument of fs_copy_permissions is the source, the second the file that is changed.
    chmod((t / "old").c_str(), 0604);
    chmod((t / "fresh").c_str(), 0644);
    EXPECT_EQ(fs_copy_permissions((t / "old").c_str(), (t / "fresh").c_str()), 0);
    struct stat st;
    ASSERT_EQ(stat((t / "fresh").c_str(), &st), 0);
    // st_mode also holds the file type, and the mask removes it: 0100604 becomes 0604.
    EXPECT_EQ(st.st_mode & 07777, 0604u);
}

// In place, every hard link sees the new content; on a full disk the target keeps every byte.
TEST(files, replace_contents_in_place) {
    temp_dir t;
    // Longer than the 17 bytes that replace it, so old bytes left at the end would be noticed.
    write_file(t / "target", std::string(3000, 'o'));
    ASSERT_EQ(link((t / "target").c_str(), (t / "other name").c_str()), 0);
    write_file(t / "source", "short new content");
    EXPECT_EQ(fs_replace_contents((t / "target").c_str(), (t / "source").c_str()), 0);
    // A hard link is a second name for the same file. Had the target been replaced by a rename,
    // this name would still show the old 3000 bytes.
    EXPECT_EQ(read_all(t / "other name"), "short new content");
    EXPECT_EQ(read_all(t / "source"), "short new content");

    if (!is_root()) GTEST_SKIP() << "a small disk of its own needs root";
    // Declared after t and so destroyed before it: the disk is unmounted before temp_dir deletes
    // the folder that holds the mount point.
    small_disk disk(t / "disk", "size=256k");
    if (!disk.mounted) GTEST_SKIP() << "no tmpfs could be mounted";
    std::string original(100 * 1024, 'k');
    write_file(disk / "keep.webm", original);
    // The two files take 200 of the 256 KiB. The new content needs 200 KiB where the target has
    // 100, so at least 44 KiB are missing.
    write_file(disk / "filler", std::string(100 * 1024, 'f'));
    write_file(t / "big", std::string(200 * 1024, 'n'));
    EXPECT_EQ(fs_replace_contents((disk / "keep.webm").c_str(), (t / "big").c_str()), 1);
    EXPECT_STREQ(fs_last_error(), "No space left on device");
    // Compared inside EXPECT_TRUE so that a failure does not print 100 KiB of content.
    EXPECT_TRUE(read_all(disk / "keep.webm") == original) << "the target changed";
}

// Whether files can be created in a folder, with the reason when not; the name limit.
TEST(files, can_create_in_and_name_limit) {
    temp_dir t;
    EXPECT_EQ(fs_can_create_in(t.path.c_str()), 1);
    EXPECT_EQ(fs_can_create_in((t / "missing").c_str()), 0);
    EXPECT_STREQ(fs_last_error(), "No such file or directory");
    // 255 bytes is the usual limit for one file name on Linux file systems.
    EXPECT_EQ(fs_name_limit(t.path.c_str()), 255);
    listing.clear();
    fs_read_folder_contents(t.path.c_str(), collect);
    EXPECT_TRUE(listing.empty()) << "the probe file is left";

    if (!is_root()) GTEST_SKIP() << "a read-only disk of its own needs root";
    // Root passes permission bits, so a folder without write permission would prove nothing here.
    // A read-only mount refuses root as well.
    small_disk disk(t / "ro", "size=64k,ro");
    if (!disk.mounted) GTEST_SKIP() << "no tmpfs could be mounted";
    EXPECT_EQ(folder_is_writable(disk.path.c_str()), 0);
    EXPECT_EQ(fs_can_create_in(disk.path.c_str()), 0);
    EXPECT_STREQ(fs_last_error(), "Read-only file system");
}
