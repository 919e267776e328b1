// The task contract: a tool started from its command text, polled without waiting, stopped with
// everything it started, its elapsed time and the lines it wrote.
#include "app/tasks/task.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <stdio.h>

#include <string>

#include "platform/system.h"

namespace {

// A process that has ended but is not yet reaped by whoever adopted it counts as gone.
bool alive(int32_t pid) {
    if (pid <= 0 || kill(pid, 0) != 0) return false;
    std::string stat;
    if (FILE *f = fopen(("/proc/" + std::to_string(pid) + "/stat").c_str(), "r")) {
        char buffer[512] = {};
        stat = fgets(buffer, sizeof buffer, f) ? buffer : "";
        fclose(f);
    }
    size_t paren = stat.rfind(')');
    return paren == std::string::npos || paren + 2 >= stat.size() || stat[paren + 2] != 'Z';
}

std::string line(const task_tool &t, int32_t start, int32_t end) {
    return std::string(t.output.data + start, (size_t)(end - start));
}

bool ended_within(task_tool *t, int32_t ms) {
    double until = task_clock_ms() + ms;
    while (!task_poll(t, 20))
        if (task_clock_ms() > until) return false;
    return true;
}

TEST(Task, EndsWithItsStatusTimeAndLines) {
    task_tool t = {};
    // Progress output rewrites its line with CR; empty lines are passed over.
    ASSERT_EQ(task_start(&t, "sh -c 'printf \"one\\ntwo\\rthree\\n\\n\"; sleep 0.2; exit 3'"), 0);
    ASSERT_TRUE(ended_within(&t, 120000));  // a guard against a hang: it ends at the tool's end
    EXPECT_FALSE(t.running);
    EXPECT_EQ(t.status, 3);
    EXPECT_GE(task_elapsed_ms(&t), 150.0);
    double elapsed = task_elapsed_ms(&t);
    sleep_for(30);
    EXPECT_EQ(task_elapsed_ms(&t), elapsed);  // the clock stops at the end
    int32_t starts[16], ends[16];
    ASSERT_EQ(task_output_lines(&t, 6, starts, ends), 3);
    EXPECT_EQ(line(t, starts[0], ends[0]), "one");
    EXPECT_EQ(line(t, starts[1], ends[1]), "two");
    EXPECT_EQ(line(t, starts[2], ends[2]), "three");
    ASSERT_EQ(task_output_lines(&t, 1, starts, ends), 1);
    EXPECT_EQ(line(t, starts[0], ends[0]), "three");
    EXPECT_TRUE(task_poll(&t, 0));  // an ended task stays ended
    task_free(&t);
}

TEST(Task, PollNeverWaitsAndStopEndsWhatTheToolStarted) {
    task_tool t = {};
    // The tool starts a child of its own and says its id.
    ASSERT_EQ(task_start(&t, "sh -c 'sleep 30 & echo $!; wait'"), 0);
    while (t.output.length == 0 || t.output.data[t.output.length - 1] != '\n') ASSERT_FALSE(task_poll(&t, 20));
    int32_t child = atoi(t.output.data);
    ASSERT_TRUE(alive(child));
    double before = task_clock_ms();
    EXPECT_FALSE(task_poll(&t, 0));
    // A poll that waited would wait for the tool's 30 s; a loaded machine may hold a poll that
    // does not wait for a second or more.
    EXPECT_LT(task_clock_ms() - before, 10000.0);
    task_stop(&t);
    EXPECT_FALSE(t.running);
    EXPECT_NE(t.status, 0);
    for (int i = 0; i < 6000 && alive(child); i++) sleep_for(10);
    EXPECT_FALSE(alive(child));
    task_stop(&t);                                                        // harmless twice
    EXPECT_STREQ(t.output.data, (std::to_string(child) + "\n").c_str());  // its output stays
    task_free(&t);
}

TEST(Task, AToolThatCannotStartIsOverAtOnce) {
    task_tool t = {};
    EXPECT_EQ(task_start(&t, ""), 1);
    EXPECT_FALSE(t.running);
    EXPECT_EQ(t.status, -1);
    EXPECT_TRUE(task_poll(&t, 0));
    task_stop(&t);
    task_free(&t);
}

}  // namespace
