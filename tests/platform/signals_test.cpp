// Told to stop from outside: a program that runs a tool (which has started a helper of its own)
// and holds a temporary output file gets SIGINT, SIGTERM, SIGHUP or SIGQUIT. The tool and its
// helper must end, the temporary file must be gone, and the program must end by that signal.
// Killed outright (SIGKILL, which no program sees coming), the tool and its helper still end with
// it; only the temporary file is left (the next start removes it), and so does a tool of the
// synchronous runner.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "platform/process.h"
#include "platform/signals.h"

namespace {

// Gone: no such process, or only its zombie is left (nobody may reap it inside a container).
bool process_gone(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    if (!stat) return true;
    std::string line;
    std::getline(stat, line);
    size_t close = line.rfind(')');
    return close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'Z';
}

bool wait_until_gone(pid_t pid) {
    for (int i = 0; i < 6000; i++) {
        if (process_gone(pid)) return true;
        timespec ts = {0, 10 * 1000000L};
        nanosleep(&ts, nullptr);
    }
    return false;
}

// The program under test, in a forked child: reports the tool's pid and its helper's pid on `report`,
// then waits to be stopped.
[[noreturn]] void program(int report, const std::string &temp) {
    signals_stop_cleanly();
    FILE *f = fopen(temp.c_str(), "w");
    fputs("half a GIF", f);
    fclose(f);
    signals_set_temporary_output(temp.c_str());
    process_captured p;
    if (process_start_captured(&p, "sh -c \"sleep 300 & echo $!; exec sleep 301\"") != 0) _exit(2);
    mfstr out = {};
    while (!(out.data && strchr(out.data, '\n'))) {
        if (process_poll(&p, &out, 100)) _exit(3);
    }
    int pids[2] = {p.pid, atoi(out.data)};
    if (write(report, pids, sizeof pids) != (ssize_t)sizeof pids) _exit(4);
    for (;;) pause();
}

TEST(Signals, StopEndsTheToolWithItsHelpersAndDeletesTheTemporaryOutput) {
    char dir_pattern[] = "/tmp/vz-signals-XXXXXX";
    ASSERT_NE(mkdtemp(dir_pattern), nullptr);
    std::string temp = std::string(dir_pattern) + "/out.gif.part";
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGKILL}) {
        SCOPED_TRACE(strsignal(sig));
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        fflush(nullptr);
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(fds[0]);
            program(fds[1], temp);
        }
        close(fds[1]);
        int pids[2] = {0, 0};
        ASSERT_EQ(read(fds[0], pids, sizeof pids), (ssize_t)sizeof pids);
        close(fds[0]);
        struct stat st;
        ASSERT_EQ(stat(temp.c_str(), &st), 0);
        ASSERT_FALSE(process_gone(pids[0]));
        ASSERT_FALSE(process_gone(pids[1]));

        kill(child, sig);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFSIGNALED(status));
        if (WIFSIGNALED(status)) EXPECT_EQ(WTERMSIG(status), sig);
        EXPECT_TRUE(wait_until_gone(pids[0])) << "the tool";
        EXPECT_TRUE(wait_until_gone(pids[1])) << "the tool's helper";
        if (sig == SIGKILL) {
            EXPECT_EQ(stat(temp.c_str(), &st), 0) << "nothing runs in a killed program";
            unlink(temp.c_str());
        } else {
            EXPECT_NE(stat(temp.c_str(), &st), 0) << "the temporary output is left";
        }
        // Whatever the test leaves must not run on.
        kill(-pids[0], SIGKILL);
    }
    rmdir(dir_pattern);
}

// The synchronous runner's tool, whose pid it writes into a file before it sleeps.
[[noreturn]] void program_running_sync(const std::string &pid_file) {
    std::string command = "sh -c \"echo $$ > '" + pid_file + "'; exec sleep 302\"";
    mfstr out = {};
    console_execute_command_with_output(command.c_str(), &out);
    _exit(5);
}

TEST(Signals, KilledProgramTakesTheSynchronousToolAlong) {
    char dir_pattern[] = "/tmp/vz-signals-XXXXXX";
    ASSERT_NE(mkdtemp(dir_pattern), nullptr);
    std::string pid_file = std::string(dir_pattern) + "/pid";
    fflush(nullptr);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) program_running_sync(pid_file);
    int tool = 0;
    for (int i = 0; i < 6000 && tool == 0; i++) {
        FILE *f = fopen(pid_file.c_str(), "r");
        if (f) {
            if (fscanf(f, "%d", &tool) != 1) tool = 0;
            fclose(f);
        }
        if (tool == 0) {
            timespec ts = {0, 10 * 1000000L};
            nanosleep(&ts, nullptr);
        }
    }
    ASSERT_GT(tool, 0);
    ASSERT_FALSE(process_gone(tool));
    kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(wait_until_gone(tool)) << "the tool runs on without its program";
    kill(tool, SIGKILL);
    unlink(pid_file.c_str());
    rmdir(dir_pattern);
}

// In request mode the first interrupt only marks the request: the program goes on, the tool runs
// and the temporary output stays until the program answers it. Answering ends the program as the
// interrupt would have; a second interrupt before that stops it at once as above.
[[noreturn]] void program_on_request(int report, const std::string &temp, bool answer) {
    signals_stop_cleanly();
    signals_stop_on_request();
    FILE *f = fopen(temp.c_str(), "w");
    fputs("half a GIF", f);
    fclose(f);
    signals_set_temporary_output(temp.c_str());
    process_captured p;
    if (process_start_captured(&p, "sleep 300") != 0) _exit(2);
    int pid = p.pid;
    if (write(report, &pid, sizeof pid) != (ssize_t)sizeof pid) _exit(4);
    while (!signals_stop_requested()) process_poll(&p, nullptr, 20);
    int asked = signals_stop_requested();
    if (write(report, &asked, sizeof asked) != (ssize_t)sizeof asked) _exit(4);
    if (answer) {
        process_kill(&p);
        unlink(temp.c_str());
        signals_end_as_requested();
        _exit(5);  // not reached
    }
    for (;;) pause();
}

TEST(Signals, OnRequestTheFirstInterruptIsMarkedAndAnswered) {
    char dir_pattern[] = "/tmp/vz-signals-XXXXXX";
    ASSERT_NE(mkdtemp(dir_pattern), nullptr);
    std::string temp = std::string(dir_pattern) + "/out.gif.part";
    for (bool answer : {true, false}) {
        SCOPED_TRACE(answer ? "answered" : "a second interrupt");
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        fflush(nullptr);
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(fds[0]);
            program_on_request(fds[1], temp, answer);
        }
        close(fds[1]);
        int tool = 0, asked = 0;
        ASSERT_EQ(read(fds[0], &tool, sizeof tool), (ssize_t)sizeof tool);
        kill(child, SIGINT);
        ASSERT_EQ(read(fds[0], &asked, sizeof asked), (ssize_t)sizeof asked);
        close(fds[0]);
        EXPECT_EQ(asked, SIGINT);
        struct stat st;
        if (!answer) {
            // Marked only: everything still runs and is there.
            EXPECT_FALSE(process_gone(tool));
            EXPECT_EQ(stat(temp.c_str(), &st), 0);
            kill(child, SIGINT);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFSIGNALED(status));
        if (WIFSIGNALED(status)) { EXPECT_EQ(WTERMSIG(status), SIGINT); }
        EXPECT_TRUE(wait_until_gone(tool)) << "the tool";
        EXPECT_NE(stat(temp.c_str(), &st), 0) << "the temporary output is left";
        kill(-tool, SIGKILL);
    }
    rmdir(dir_pattern);
}

}  // namespace
