// External commands: the synchronous runner with captured output, the detached start and the
// pollable runner, driven with a purpose-built child program.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "foundation/cmdline.h"
#include "platform/process.h"

namespace {

// Runs the functions of process.h against real processes, mostly a helper program whose first
// argument selects what it does. The blocking tests go through run(), which gathers the child's
// output, its exit status and whatever the runner itself printed. The pollable tests start a
// process_captured and call process_poll until it returns nonzero, or stop it with process_kill.
// Several tests then read /proc to see whether children or descriptors remain. Stdout capture,
// environment variables and the descriptor limit belong to the whole process, so the tests that
// change them restore them and cannot overlap.
const std::string child = std::string(VZ_TEST_TOOLS) + "/vzchild_proc";

std::string quote_arg(const std::string &s) {
    // The quoted text is built in a growable string and copied into r before that string is freed.
    mfstr q = mfstr_new(64);
    cmdline_add_quoted(&q, s.c_str(), (int32_t)s.size());
    std::string r(q.data, (size_t)q.length);
    mfstr_free(&q);
    return r;
}

std::string cmd(const std::string &args) { return quote_arg(child) + " " + args; }

struct run_result {
    // Tells whether the command could be started: 0 if so, whatever the child's own exit code, and
    // 1 if not.
    int result;
    // The child's exit code, or -1 when no child was started.
    int status;
    std::string output;
    std::string printed;  // what the runner itself printed
};

run_result run(const std::string &command, const std::string &prefix = "") {
    // With no prefix the string goes in without storage and the runner has to create it. With a
    // prefix the test can see that output is appended behind existing text.
    mfstr out = {};
    if (!prefix.empty()) {
        out = mfstr_new(8);
        mfstr_add_to_end(&out, (int32_t)prefix.size(), prefix.data());
    }
    // Text buffered earlier must leave before the capture begins, or it would count as printed by
    // the runner. The flush after the call brings the runner's own lines into the capture before
    // it is read.
    fflush(stdout);
    testing::internal::CaptureStdout();
    int r = console_execute_command_with_output_silently(command.c_str(), &out);
    fflush(stdout);
    run_result res{r, process_last_exit_status(), "", testing::internal::GetCapturedStdout()};
    if (out.data) {
        EXPECT_EQ(out.data[out.length], 0);
        res.output.assign(out.data, (size_t)out.length);
    }
    mfstr_free(&out);
    return res;
}

// Process ids whose parent is this test program (zombies included).
std::vector<int> own_children() {
    std::vector<int> kids;
    DIR *d = opendir("/proc");
    while (dirent *e = readdir(d)) {
        int pid = atoi(e->d_name);
        // Entries of /proc that are not processes, such as "self", give 0 from atoi and are passed
        // over.
        if (pid <= 0) continue;
        std::string path = "/proc/" + std::string(e->d_name) + "/stat";
        FILE *f = fopen(path.c_str(), "r");
        // A process may end between the listing and this open, which is no error here.
        if (!f) continue;
        char buf[512] = {};
        size_t n = fread(buf, 1, sizeof buf - 1, f);
        fclose(f);
        buf[n] = 0;
        // The second field of stat is the program name in parentheses, and it may itself hold
        // spaces or parentheses. Scanning therefore starts after the last ')': "42 (a) b) Z 17"
        // gives state Z and parent 17.
        const char *close_paren = strrchr(buf, ')');
        int ppid = 0;
        char state = 0;
        if (close_paren && sscanf(close_paren + 1, " %c %d", &state, &ppid) == 2 && ppid == getpid())
            kids.push_back(pid);
    }
    closedir(d);
    return kids;
}

bool process_gone(int pid) {
    std::string path = "/proc/" + std::to_string(pid) + "/stat";
    FILE *f = fopen(path.c_str(), "r");
    if (!f) return true;
    char buf[512] = {};
    size_t n = fread(buf, 1, sizeof buf - 1, f);
    fclose(f);
    buf[n] = 0;
    const char *close_paren = strrchr(buf, ')');
    return close_paren && close_paren[2] == 'Z';  // a zombie waiting for its new parent is gone too
}

// Used for processes that are not children of this program: waitpid cannot report their end, so
// /proc is asked again and again.
bool eventually(bool (*test)(int), int pid) {
    for (int i = 0; i < 6000; i++) {  // a minute at most: ends as soon as the test holds
        if (test(pid)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

std::string temp_folder() {
    // mkdtemp writes the chosen name over the X's, so the pattern must be a writable array. The
    // caller removes the folder.
    char pattern[] = "/tmp/vz_process_XXXXXX";
    return mkdtemp(pattern);
}

}  // namespace

TEST(process, captures_merged_output) {
    // The cases fix several rules at once: stderr and stdout arrive in the order written, standard
    // input is at its end from the start, and no shell expands $HOME or '*'. The literals are
    // split after \x9f because a hex escape takes in every hex digit that follows, and the next
    // letter is an 'e'.
    struct {
        std::string args, prefix, output;
        int status;
    } cases[] = {
        {"stderr 'only on stderr'", "", "only on stderr\n", 0},
        {"interleave", "", "out1\nerr1\nout2\n", 0},
        {"silent", "", "", 0},
        {"silent", "kept", "kept", 0},
        {"stderr appended", "kept:", "kept:appended\n", 0},
        {"exit 3", "", "bye\n", 3},
        {"stdin", "", "eof after 0 bytes\n", 0},
        {"args 'a b' \"gr\xc3\xbc\xc3\x9f"
         "e/\xc3\xb6 \xc3\xa4\" plain $HOME '*' \"q\\\"uote\"",
         "",
         "[a b]\n[gr\xc3\xbc\xc3\x9f"
         "e/\xc3\xb6 \xc3\xa4]\n[plain]\n[$HOME]\n[*]\n[q\"uote]\n",
         0},
        {"fds", "", "0 1 2\n", 0},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.args);
        run_result r = run(cmd(c.args), c.prefix);
        EXPECT_EQ(r.result, 0);
        EXPECT_EQ(r.output, c.output);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.printed, "");
    }
}

TEST(process, output_without_storage_is_created) {
    mfstr out = {};
    ASSERT_EQ(console_execute_command_with_output(cmd("silent").c_str(), &out), 0);
    ASSERT_NE(out.data, nullptr);
    // The child writes nothing, yet the string must come back with storage and a terminator, so
    // callers can read data without a null check after a successful run.
    EXPECT_GE(out.capacity, 1024);
    EXPECT_EQ(out.length, 0);
    EXPECT_EQ(out.data[0], 0);
    mfstr_free(&out);
}

TEST(process, output_larger_than_one_read) {
    // 12411 bytes, three blocks of 4096 and a partial one, so the output has to be put together
    // from several pieces.
    const long n = 3 * 4096 + 123;
    run_result r = run(cmd("big " + std::to_string(n)));
    ASSERT_EQ(r.result, 0);
    ASSERT_EQ((long)r.output.size(), n);
    // The child writes the alphabet over and over. 4096 leaves 14 when divided by 26, so a lost or
    // doubled block of that size shows up as wrong letters. FAIL ends the test at the first wrong
    // byte instead of reporting thousands.
    for (long i = 0; i < n; i++) {
        if (r.output[(size_t)i] != (char)('a' + i % 26)) FAIL() << "byte " << i;
    }
}

TEST(process, bare_name_found_on_search_path) {
    run_result r = run("printf 'through PATH'");
    EXPECT_EQ(r.result, 0);
    EXPECT_EQ(r.output, "through PATH");
}

TEST(process, start_failures) {
    std::string dir = temp_folder();
    std::string not_executable = dir + "/plain.txt";
    // fopen creates the file without execute permission. It exists but cannot be run, which gives
    // error 13 (EACCES) instead of 2 (ENOENT).
    FILE *f = fopen(not_executable.c_str(), "w");
    fputs("no program\n", f);
    fclose(f);
    // printed: the exact lines; for a quote left open the splitter's own line comes first.
    struct {
        std::string command, splitter_line, printed;
    } cases[] = {
        {"vz_no_such_program_anywhere --flag", "", "Error starting process!!, 2 (ERROR_FILE_NOT_FOUND)\n"},
        {"/no/such/folder/tool", "", "Error starting process!!, 2 (ERROR_FILE_NOT_FOUND)\n"},
        {"", "", "Error starting process!!, 2 (ERROR_FILE_NOT_FOUND)\n"},
        {"   \t ", "", "Error starting process!!, 2 (ERROR_FILE_NOT_FOUND)\n"},
        {"ffprobe \"unclosed", "Unterminated quote", "Error starting process!!, 22 ()\n"},
        {quote_arg(not_executable), "", "Error starting process!!, 13 ()\n"},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.command);
        // The prefix shows that a failed start leaves text already in the output string alone.
        run_result r = run(c.command, "before");
        EXPECT_EQ(r.result, 1);
        EXPECT_EQ(r.status, -1);
        EXPECT_EQ(r.output, "before");
        if (c.splitter_line.empty()) {
            EXPECT_EQ(r.printed, c.printed);
        } else {
            // Only part of the splitter's line is compared, so its other wording is free to
            // change. Everything after its newline must match exactly.
            size_t nl = r.printed.find('\n');
            ASSERT_NE(nl, std::string::npos);
            EXPECT_NE(r.printed.substr(0, nl).find(c.splitter_line), std::string::npos) << r.printed;
            EXPECT_EQ(r.printed.substr(nl + 1), c.printed);
        }
    }
    unlink(not_executable.c_str());
    rmdir(dir.c_str());
}

TEST(process, no_child_left_behind) {
    // own_children also counts zombies, so a runner that returned without reaping its child would
    // be noticed here.
    for (int i = 0; i < 3; i++) run(cmd("exit 1"));
    run("vz_no_such_program_anywhere");
    EXPECT_TRUE(own_children().empty());
}

// Open descriptors of this test program.
int open_fd_count() {
    int n = 0;
    DIR *d = opendir("/proc/self/fd");
    while (dirent *e = readdir(d)) n += e->d_name[0] != '.';
    closedir(d);
    return n - 1;  // the listing's own descriptor
}

// Every way through the runners gives back every descriptor it opened.
TEST(process, no_descriptor_left_open) {
    // Counted before the capture starts and again after it ends, because the capture holds
    // descriptors of its own.
    const int before = open_fd_count();
    fflush(stdout);
    testing::internal::CaptureStdout();
    for (int i = 0; i < 3; i++) {
        mfstr out = {};
        console_execute_command_with_output(cmd("interleave").c_str(), &out);
        console_execute_command_with_output("vz_no_such_program_anywhere", &out);
        console_execute_command_with_output("ffprobe \"unclosed", &out);
        console_execute_command_with_output("", &out);
        console_execute_command_silently(cmd("silent").c_str());
        console_execute_command_silently("vz_no_such_program_anywhere");
        process_captured p;
        if (process_start_captured(&p, cmd("big 10000").c_str()) == 0)
            while (!process_poll(&p, &out, 100)) {}
        // The path that leaves early: one short poll while ticks are still to come, then a kill,
        // which must close the pipe although its end was never read.
        if (process_start_captured(&p, cmd("ticks 100 20").c_str()) == 0) {
            process_poll(&p, &out, 10);
            process_kill(&p);
        }
        // Nothing is polled or killed after this failed start, so the start itself has to close
        // what it opened.
        process_start_captured(&p, "vz_no_such_program_anywhere");
        mfstr_free(&out);
    }
    fflush(stdout);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(open_fd_count(), before);
    EXPECT_TRUE(own_children().empty());
}

// Open descriptor numbers of this program.
std::vector<int> open_fds() {
    std::vector<int> fds;
    DIR *d = opendir("/proc/self/fd");
    int own = dirfd(d);
    while (dirent *e = readdir(d)) {
        if (e->d_name[0] != '.' && atoi(e->d_name) != own) fds.push_back(atoi(e->d_name));
    }
    closedir(d);
    return fds;
}

// The descriptor limit that leaves exactly `free_slots` unused numbers below it.
rlim_t limit_with_free_slots(int free_slots) {
    std::vector<int> fds = open_fds();
    // The system refuses descriptor numbers at or above the limit, so the free numbers below it
    // count, not how many are open. With 0, 1, 2 and 5 open and two slots wanted, limit 4 leaves
    // one free (3) and limit 5 leaves two (3 and 4), so 5 is returned. The free count grows by at
    // most one a step and cannot skip the wanted value.
    for (int limit = 0;; limit++) {
        int used = 0;
        for (int fd : fds) used += fd < limit;
        if (limit - used == free_slots) return (rlim_t)limit;
    }
}

// With room for only `free_slots` more descriptors one of the two pipes cannot be made: the
// runner says so, starts nothing and closes what it had opened.
TEST(process, pipe_failure) {
    rlimit saved;
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
    const std::string command = cmd("interleave");
    // Two pipes take four descriptors, so none of these counts is enough. With 2 or 3 free the
    // first pipe succeeds and must be closed again when the second fails.
    for (int free_slots : {0, 1, 2, 3}) {
        SCOPED_TRACE(free_slots);
        fflush(stdout);
        testing::internal::CaptureStdout();
        const int before = open_fd_count();
        mfstr out = {};
        rlimit low = saved;
        // Worked out before the limit drops, since listing /proc/self/fd needs a free descriptor
        // itself. Only the soft limit is lowered, so the process may raise it again without
        // special rights.
        low.rlim_cur = limit_with_free_slots(free_slots);
        ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
        int r = console_execute_command_with_output(command.c_str(), &out);
        process_captured p;
        int rp = process_start_captured(&p, command.c_str());
        // The limit goes back up before the count, which opens a directory. Both counts are taken
        // while the capture is active, so its descriptors cancel out.
        setrlimit(RLIMIT_NOFILE, &saved);
        const int after = open_fd_count();
        if (rp == 0) process_kill(&p);
        fflush(stdout);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "Failed CreatePipe\nFailed CreatePipe\n");
        EXPECT_EQ(r, 1);
        EXPECT_EQ(rp, 1);
        EXPECT_EQ(process_exit_status(&p), -1);
        ASSERT_NE(out.data, nullptr);  // the output string is made all the same
        EXPECT_EQ(out.length, 0);
        mfstr_free(&out);
        EXPECT_EQ(after, before);
    }
    EXPECT_TRUE(own_children().empty());
}

// A failed start must not run the parent's exit work in a copy of it: text still waiting in the
// parent's output buffer would come out twice.
TEST(process, failed_start_does_not_flush_parent_buffers) {
    fflush(stdout);
    testing::internal::CaptureStdout();
    // There is no newline and no flush, so this text is still in the stdio buffer when the starts
    // are tried.
    printf("pending-");
    mfstr out = {};
    console_execute_command_with_output("vz_no_such_program_anywhere", &out);
    console_execute_command("vz_no_such_program_anywhere");
    fflush(stdout);
    std::string printed = testing::internal::GetCapturedStdout();
    mfstr_free(&out);
    EXPECT_EQ(printed, "pending-Error starting process!!, 2 (ERROR_FILE_NOT_FOUND)\n"
                       "Error starting process!!, 2, 2\n");
}

TEST(process, detached_start) {
    std::string dir = temp_folder();
    // The space in the name makes the start depend on correct quoting: unquoted, the child would
    // get two words and the marker would not appear.
    std::string marker = dir + "/started marker";
    EXPECT_EQ(console_execute_command_silently(cmd("touch " + quote_arg(marker)).c_str()), 0);
    bool seen = false;
    // The detached start returns without waiting for the child, so the file may turn up later.
    for (int i = 0; i < 6000 && !seen; i++) {
        seen = access(marker.c_str(), F_OK) == 0;
        if (!seen) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(seen);
    EXPECT_TRUE(own_children().empty());  // the detached child is never ours to reap

    fflush(stdout);
    testing::internal::CaptureStdout();
    EXPECT_EQ(console_execute_command("vz_no_such_program_anywhere"), 1);
    EXPECT_EQ(console_execute_command(""), 1);
    fflush(stdout);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Error starting process!!, 2, 2\nError starting process!!, 2, 2\n");
    unlink(marker.c_str());
    rmdir(dir.c_str());
}

TEST(process, poll_collects_until_end) {
    process_captured p;
    ASSERT_EQ(process_start_captured(&p, cmd("ticks 5 40").c_str()), 0);
    EXPECT_EQ(process_exit_status(&p), -1);
    mfstr out = {};
    // Counts the polls that returned 0, that is, those that came back before the child had ended.
    int polls = 0;
    while (!process_poll(&p, &out, 20)) polls++;
    EXPECT_GT(polls, 2);  // it did come back while the child still ran
    EXPECT_EQ(std::string(out.data), "tick 0\ntick 1\ntick 2\ntick 3\ntick 4\n");
    EXPECT_EQ(process_exit_status(&p), 0);
    EXPECT_EQ(process_poll(&p, &out, 0), 1);  // stays ended
    mfstr_free(&out);

    ASSERT_EQ(process_start_captured(&p, cmd("exit 7").c_str()), 0);
    out = {};
    while (!process_poll(&p, &out, 1000)) {}
    EXPECT_EQ(std::string(out.data), "bye\n");
    EXPECT_EQ(process_exit_status(&p), 7);
    mfstr_free(&out);

    ASSERT_EQ(process_start_captured(&p, cmd("big 100000").c_str()), 0);
    // Output must be drained even when nobody wants it: 100000 bytes exceed the usual 64 KiB pipe
    // buffer, and a child blocked on a full pipe would not end.
    while (!process_poll(&p, nullptr, 50)) {  // output not wanted
    }
    EXPECT_EQ(process_exit_status(&p), 0);
    EXPECT_TRUE(own_children().empty());
}

TEST(process, poll_failure_to_start) {
    process_captured p;
    fflush(stdout);
    testing::internal::CaptureStdout();
    EXPECT_EQ(process_start_captured(&p, "vz_no_such_program_anywhere"), 1);
    fflush(stdout);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Error starting process!!, 2 (ERROR_FILE_NOT_FOUND)\n");
    mfstr out = {};
    // A handle whose start failed counts as ended, so a loop that polls until nonzero stops at
    // once.
    EXPECT_EQ(process_poll(&p, &out, 0), 1);
    EXPECT_EQ(process_exit_status(&p), -1);
    process_kill(&p);  // harmless
    mfstr_free(&out);
}

// Reads lines "<word> <pid>" until `count` pids have arrived.
static std::vector<int> read_pids(process_captured *p, mfstr *out, size_t count) {
    std::vector<int> pids;
    for (int i = 0; i < 6000 && pids.size() < count; i++) {
        process_poll(p, out, 10);
        // out keeps growing from poll to poll, so the list is rebuilt from the whole text each
        // time, and earlier pids are not added twice.
        pids.clear();
        for (const char *line = out->data; line && *line;) {
            const char *space = strchr(line, ' ');
            const char *end = strchr(line, '\n');
            // A line without its newline may still be arriving: "12" could be the beginning of
            // "1234". Parsing stops there and the next poll tries again.
            if (!space || !end) break;
            pids.push_back(atoi(space + 1));
            line = end + 1;
        }
    }
    return pids;
}

TEST(process, kill_stops_child_and_its_group) {
    // A child ended by a signal reports 128 plus its number: 143 for SIGTERM, 137 for SIGKILL. The
    // stubborn case expects the second, so process_kill must go further when SIGTERM is not
    // enough. A pids count of 0 means waiting for the text "ready" instead.
    struct {
        const char *args;
        size_t pids;
        int status;
    } cases[] = {
        {"group", 2, 128 + SIGTERM},
        {"stubborn", 0, 128 + SIGKILL},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.args);
        process_captured p;
        ASSERT_EQ(process_start_captured(&p, cmd(c.args).c_str()), 0);
        mfstr out = {};
        std::vector<int> pids;
        // The kill must wait until the child has reported. Sent sooner, it could meet a child that
        // has no helper yet or does not resist SIGTERM yet.
        if (c.pids) {
            pids = read_pids(&p, &out, c.pids);
            ASSERT_EQ(pids.size(), c.pids) << out.data;
        } else {
            while (!strstr(out.data ? out.data : "", "ready")) process_poll(&p, &out, 10);
        }
        process_kill(&p);
        EXPECT_EQ(p.ended, 1);
        EXPECT_EQ(p.output_fd, -1);
        EXPECT_EQ(process_exit_status(&p), c.status);
        // The second pid need not be a child of this program, so its end is polled for rather than
        // expected at once.
        for (int pid : pids) EXPECT_TRUE(eventually(process_gone, pid)) << pid;
        EXPECT_TRUE(own_children().empty());
        process_kill(&p);  // twice is harmless
        mfstr_free(&out);
    }
}

// Only huge pages are asked for: a fixed mmap threshold, trim_threshold or top_pad keep freed
// blocks, and ImageMagick's heap then grows far past its untuned peak (bench/tunables_bench.cpp).
TEST(process, children_get_allocator_tuning) {
    const std::string ours = "glibc.malloc.hugetlb=1";
    const char *saved = getenv("GLIBC_TUNABLES");
    // Copied because the setenv calls below may invalidate the pointer that getenv returned.
    std::string before = saved ? saved : "";
    // user: the parent's GLIBC_TUNABLES (null: unset); expected: what the child sees.
    struct {
        // The runner's setting goes behind the user's with a colon, and a colon already at the end
        // is not doubled. If the user sets hugetlb, even to 0, the whole value passes through
        // unchanged.
        const char *user;
        std::string expected;
    } cases[] = {
        {nullptr, ours},
        {"", ours},
        {"glibc.malloc.trim_threshold=5", "glibc.malloc.trim_threshold=5:" + ours},
        {"glibc.malloc.mmap_threshold=131072", "glibc.malloc.mmap_threshold=131072:" + ours},
        {"glibc.malloc.check=3:glibc.malloc.top_pad=0:glibc.malloc.hugetlb=0:glibc.malloc.trim_threshold=9",
         "glibc.malloc.check=3:glibc.malloc.top_pad=0:glibc.malloc.hugetlb=0:glibc.malloc.trim_threshold=9"},
        {"glibc.malloc.top_pad_extra=1:", "glibc.malloc.top_pad_extra=1:" + ours},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.user ? c.user : "(unset)");
        if (c.user) setenv("GLIBC_TUNABLES", c.user, 1);
        else unsetenv("GLIBC_TUNABLES");
        run_result r = run(cmd("env GLIBC_TUNABLES"));
        EXPECT_EQ(r.output, c.expected + "\n");
        EXPECT_EQ(std::string(getenv("GLIBC_TUNABLES") ? getenv("GLIBC_TUNABLES") : "(unset)"),
                  c.user ? c.user : "(unset)");  // the parent's own environment is untouched
    }
    if (saved) setenv("GLIBC_TUNABLES", before.c_str(), 1);
    else unsetenv("GLIBC_TUNABLES");
    run_result r = run(cmd("env HOME"));  // everything else passes through
    EXPECT_EQ(r.output, std::string(getenv("HOME") ? getenv("HOME") : "(unset)") + "\n");
}

TEST(process, program_lookup_and_own_path) {
    std::string dir = temp_folder();
    std::string plain = dir + "/plain";
    FILE *f = fopen(plain.c_str(), "w");
    fclose(f);
    // Being found takes more than existing: /tmp is a folder, and plain is a file without execute
    // permission, so both give 0. A name with a slash is checked as a path.
    struct {
        std::string name;
        int expected;
    } cases[] = {{"sh", 1}, {"/bin/sh", 1}, {child, 1}, {"vz_no_such_program_anywhere", 0},
                 {"", 0},   {"/tmp", 0},    {plain, 0}, {dir + "/missing", 0}};
    for (auto &c : cases) EXPECT_EQ(process_program_on_search_path(c.name.c_str()), c.expected) << c.name;

    const char *saved = getenv("PATH");
    std::string before = saved ? saved : "";
    setenv("PATH", dir.c_str(), 1);
    EXPECT_EQ(process_program_on_search_path("sh"), 0);  // only the search path counts
    setenv("PATH", before.c_str(), 1);

    // The caller owns the returned buffer and frees its data with mem_free. The length leaves out
    // the terminator.
    buffer exe = process_get_executable_path();
    ASSERT_NE(exe.data, nullptr);
    std::string path(exe.data);
    EXPECT_EQ(exe.length, (int32_t)path.size());
    EXPECT_EQ(path[0], '/');
    EXPECT_NE(path.find("/platform_process_test"), std::string::npos) << path;
    mem_free(exe.data);
    unlink(plain.c_str());
    rmdir(dir.c_str());
}

// What a start can hold: a word of 128 KiB or more, or a line with the environment beyond the
// argument limit, is refused before any start with the reason; a start tried all the same says
// the system's reason.
TEST(process, command_size_limits) {
    const std::string word_200k(200 * 1024, 'w');
    std::string many_words;
    // 40 words of 100 KiB each stay below the limit for one word but come to about 4 MB together,
    // so this case fails on the total alone.
    for (int i = 0; i < 40; i++) many_words += " " + std::string(100 * 1024, 'a' + i % 26);
    struct {
        std::string command;
        int fits;
        const char *reason;
    } cases[] = {
        {cmd("args small"), 1, ""},
        {cmd("args " + std::string(100 * 1024, 'x')), 1, ""},
        {cmd("args " + word_200k), 0, "one of its words is 204800 bytes long"},
        {cmd("args" + many_words), 0, "it is too long: with the environment it takes"},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.command.size());
        mfstr reason = {};
        EXPECT_EQ(process_command_fits(c.command.c_str(), &reason), c.fits);
        std::string why = reason.data ? reason.data : "";
        // rfind from position 0 tests only whether the text begins with the reason, because the
        // figures after it depend on the environment.
        EXPECT_EQ(why.rfind(c.reason, 0), 0u) << why;
        mfstr_free(&reason);
        // The command is run even when it was judged too large, so the prediction is checked
        // against what the start really does.
        run_result r = run(c.command);
        EXPECT_EQ(r.result, c.fits ? 0 : 1);
        if (!c.fits) EXPECT_STREQ(process_start_error_text(), "Argument list too long");
        else EXPECT_STREQ(process_start_error_text(), "");
    }
    run("vz_no_such_program_anywhere");
    EXPECT_STREQ(process_start_error_text(), "the program was not found");
}

// A handle kept for the tools stays open in them (and nowhere else), so a lock it holds lasts
// as long as any tool runs, even after the program let go of its own descriptor.
TEST(process, kept_handle_reaches_tools_only) {
    int fds[2];
    // Close-on-exec would normally shut both ends in a started program, so a descriptor that shows
    // up there got through because of process_children_keep.
    ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0);
    process_children_keep(fds[0]);
    run_result r = run(cmd("fds"));
    // The kept handle is a setting for all later starts, so -1 clears it before the comparison
    // run.
    process_children_keep(-1);
    run_result without = run(cmd("fds"));
    // If fds[0] were 5, the child would list "0 1 2 5". The write end, which was not registered,
    // must be missing from the list.
    EXPECT_EQ(r.output, "0 1 2 " + std::to_string(fds[0]) + "\n");
    EXPECT_EQ(without.output, "0 1 2\n");
    close(fds[0]);
    close(fds[1]);
}
