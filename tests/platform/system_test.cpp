// Frame timer arithmetic, counter conversion, the monitor records, the machine figures, and the
// clipboard without a display.
#include <gtest/gtest.h>
#include <sched.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "platform/system.h"
#include "platform/system_backend.h"

namespace {

const int64_t MS = 1000000;  // counter ticks per millisecond (nanosecond counter)

TEST(FrameTimer, PeriodFromTheRate) {
    // The steps in these tests are written in nanoseconds, which fits only while the counter runs
    // at this frequency.
    EXPECT_EQ(win_time_frequency, 1000000000);
    struct {
        double rate;
        int32_t frame_us;
    } cases[] = {{60, 16666}, {144, 6944}, {59.94, 16683}, {1, 1000000}};
    for (auto c : cases) EXPECT_EQ(timer_new_at(c.rate, 0).frame_us, c.frame_us) << c.rate;
    EXPECT_EQ(timer_new_at(0, 0).frame_us, 16666);  // no rate: 60 Hz
    EXPECT_EQ(timer_new_at(-5, 0).frame_us, 16666);
}

TEST(FrameTimer, SleepTimeIsWhatIsLeftOfThePeriod) {
    // Creation at 500 ms and an update at 1000 ms show that the time left is counted from the last
    // update, not from the creation.
    frame_timer t = timer_new_at(60, 500 * MS);
    timer_update_at(&t, 1000 * MS);
    // The rest of the period is cut to whole milliseconds toward zero: 16666 - 2000 = 14666 gives
    // 14, 16666 - 17500 = -834 gives 0, and 16666 - 20000 = -3334 gives -3. A late frame therefore
    // gets a negative number, and callers must expect one.
    struct {
        int64_t elapsed_us;
        int32_t sleep_ms;
    } cases[] = {{0, 16}, {2000, 14}, {16666, 0}, {17500, 0}, {20000, -3}, {100000, -83}};
    for (auto c : cases)
        EXPECT_EQ(timer_get_sleep_time_at(&t, 1000 * MS + c.elapsed_us * 1000), c.sleep_ms) << c.elapsed_us;
}

TEST(FrameTimer, UpdatesSumMicrosecondsAndMilliseconds) {
    // An odd start shows that the totals count from the creation: the first update comes at
    // 16667006, which taken from zero would be 16667 microseconds and not 16666.
    frame_timer t = timer_new_at(60, 7);
    EXPECT_EQ(t.counter, 7);
    EXPECT_EQ(t.last_counter, 7);
    EXPECT_EQ(t.total_us, 0);
    int64_t now = 7;
    // The milliseconds come from the summed microseconds, and delta_ms is the difference of two
    // such totals. The second step lasts only 0.4 ms but moves the total from 16666 to 17066, so
    // total_ms goes from 16 to 17 and delta_ms is 1.
    struct {
        int64_t step_ns;
        int32_t delta_us;
        int64_t total_us;
        int64_t total_ms;
        int32_t delta_ms;
    } steps[] = {
        {16666999, 16666, 16666, 16, 16},  // sub-microsecond rest is cut
        {400000, 400, 17066, 17, 1},
        {999000, 999, 18065, 18, 1},
        {0, 0, 18065, 18, 0},
    };
    for (auto s : steps) {
        int64_t before = t.total_us, before_ms = t.total_ms;
        now += s.step_ns;
        timer_update_at(&t, now);
        EXPECT_EQ(t.last_counter, now - s.step_ns);
        EXPECT_EQ(t.counter, now);
        EXPECT_EQ(t.delta_us, s.delta_us);
        EXPECT_EQ(t.prev_total_us, before);
        EXPECT_EQ(t.total_us, s.total_us);
        EXPECT_EQ(t.prev_total_ms, before_ms);
        EXPECT_EQ(t.total_ms, s.total_ms);
        EXPECT_EQ(t.delta_ms, s.delta_ms);
    }
}

TEST(Counter, MicrosecondsStayExactForLongUptimes) {
    EXPECT_EQ(time_ticks_to_microseconds(1999, 1000000000), 1u);
    EXPECT_EQ(time_ticks_to_microseconds(3, 3), 1000000u);
    // Ten years of nanoseconds: ticks * 1,000,000 alone would overflow 64 bits.
    uint64_t ten_years_ns = 10ull * 365 * 24 * 3600 * 1000000000ull + 123456789;
    EXPECT_EQ(time_ticks_to_microseconds(ten_years_ns, 1000000000), ten_years_ns / 1000);
    // A frequency of zero yields 0 instead of a division by zero.
    EXPECT_EQ(time_ticks_to_microseconds(5, 0), 0u);
}

TEST(Counter, MonotonicAndSleepWaitsAtLeastTheTime) {
    int64_t a = time_get_current_high_res_time();
    sleep_for(20);
    int64_t b = time_get_current_high_res_time();
    // Only the lower bound is checked, since a loaded machine may wake the thread much later.
    EXPECT_GE(time_high_res_to_microseconds((uint64_t)(b - a)), 20000u);
    // Waits of zero and below have to return as well; a negative number can come straight from the
    // timer's sleep time.
    sleep_for(0);
    sleep_for(-5);
    EXPECT_GE(time_get_current_high_res_time(), b);
}

// Builds a report whose position, name and handle are fixed, because the record test expects
// exactly these back. The work area stays zero, which stands for the whole screen.
monitor_report report(int32_t w, int32_t h, int mode_ok, int32_t mw, int32_t mh, float rate, int primary) {
    monitor_report r = {};
    r.x = 100;
    r.y = -20;
    r.w = w;
    r.h = h;
    r.mode_ok = mode_ok;
    r.mode_w = mw;
    r.mode_h = mh;
    r.mode_refresh_rate = rate;
    r.name = "DISPLAY-1";
    r.native_handle = 3;
    r.primary = primary;
    return r;
}

TEST(Monitors, RecordsTheFallbacksAndThePrimary) {
    const char *size_msg = "ERROR: Failed to get monitor size.\n";
    const char *rate_msg = "ERROR: Failed to get monitor refresh rate. Defaulting to 60.\n";
    // The seven cases fill slots 0 to 6 in this order, and only the first is primary. A rate of 1
    // is treated like 0 and becomes 60 with the message, and a screen without a width is reported
    // but still stored.
    struct {
        monitor_report r;
        int32_t w, h;
        float rate;
        std::string out;
    } cases[] = {
        {report(1920, 1080, 1, 1920, 1080, 144, 1), 1920, 1080, 144, ""},
        {report(1920, 1080, 1, 2560, 1440, 60, 0), 2560, 1440, 60, ""},  // the mode's size wins
        {report(1920, 1080, 1, 0, 1440, 75, 0), 1920, 1080, 75, ""},     // unless it is incomplete
        {report(800, 600, 1, 800, 600, 0, 0), 800, 600, 60, rate_msg},
        {report(800, 600, 1, 800, 600, 1, 0), 800, 600, 60, rate_msg},
        {report(800, 600, 0, 0, 0, 0, 0), 800, 600, 60, rate_msg},  // no mode at all
        {report(0, 600, 0, 0, 0, 0, 0), 0, 600, 60, std::string(size_msg) + rate_msg},
    };
    // The table and the primary pointer are shared by the whole program, so the slot numbers below
    // hold only after a reset.
    monitors_table_reset();
    int slot = 0;
    for (auto &c : cases) {
        testing::internal::CaptureStdout();
        monitor *m = monitor_store(&c.r);
        fflush(stdout);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.out) << slot;
        // Records are handed out in the order of storing. The assertion also stops the test before
        // a null record is read.
        ASSERT_EQ(m, &monitors[slot]);
        EXPECT_EQ(m->w, c.w) << slot;
        EXPECT_EQ(m->h, c.h) << slot;
        EXPECT_EQ(m->refresh_rate, c.rate) << slot;
        EXPECT_EQ(m->x, 100);
        EXPECT_EQ(m->y, -20);
        EXPECT_STREQ(m->name, "DISPLAY-1");
        EXPECT_EQ(m->native_handle, 3);
        EXPECT_EQ(m->flags,
                  slot == 0 ? (uint32_t)(MONITOR_FLAG_IN_USE | MONITOR_FLAG_PRIMARY) : (uint32_t)MONITOR_FLAG_IN_USE);
        slot++;
    }
    EXPECT_EQ(monitor_primary, &monitors[0]);
    monitor_report extra = report(640, 480, 1, 640, 480, 60, 0);
    EXPECT_NE(monitor_store(&extra), nullptr);  // the eighth record
    EXPECT_EQ(monitor_store(&extra), nullptr);  // the table is full
    // A display beyond the table is still checked and reported, only not stored.
    monitor_report late = report(640, 480, 1, 640, 480, 0, 0);
    testing::internal::CaptureStdout();
    EXPECT_EQ(monitor_store(&late), nullptr);
    fflush(stdout);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), rate_msg);
    monitors_table_reset();
    EXPECT_EQ(monitors[0].flags, 0u);
    EXPECT_EQ(monitor_primary, nullptr);
}

TEST(Monitors, WorkAreaIsWithinTheScreen) {
    // The part windows may use: as the system says, else (none, or larger) the whole screen.
    struct {
        // Width and height are judged separately: 1800 x -1 keeps its width and takes only the
        // height, 1080, from the screen.
        int32_t work_w, work_h, want_w, want_h;
    } cases[] = {{1920, 1040, 1920, 1040}, {0, 0, 1920, 1080}, {4000, 1100, 1920, 1080}, {1800, -1, 1800, 1080}};
    monitors_table_reset();
    for (auto &c : cases) {
        monitor_report r = report(1920, 1080, 1, 1920, 1080, 60, 1);
        r.work_w = c.work_w;
        r.work_h = c.work_h;
        monitor *m = monitor_store(&r);
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->work_w, c.want_w) << c.work_w;
        EXPECT_EQ(m->work_h, c.want_h) << c.work_h;
    }
    monitors_table_reset();
}

TEST(Machine, ProcessorsAndMemoryMatchTheSystem) {
    // The processors the program may run on: all it is allowed, and one when it is held to one.
    cpu_set_t allowed;
    ASSERT_EQ(sched_getaffinity(0, sizeof allowed, &allowed), 0);
    EXPECT_EQ(system_get_processor_count(), CPU_COUNT(&allowed));
    cpu_set_t one;
    CPU_ZERO(&one);
    // The first allowed processor is searched for because number 0 may be outside the allowed set,
    // and the system refuses a mask without any allowed processor.
    for (int c = 0; c < CPU_SETSIZE; c++)
        if (CPU_ISSET(c, &allowed)) {
            CPU_SET(c, &one);
            break;
        }
    ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
    // The count follows the changed mask, so it must not be remembered from the first call. This
    // check does not end the test on failure, so the full mask is still restored below.
    EXPECT_EQ(system_get_processor_count(), 1);
    ASSERT_EQ(sched_setaffinity(0, sizeof allowed, &allowed), 0);
    std::ifstream meminfo("/proc/meminfo");
    std::string key;
    long kb = 0;
    // The file is read word by word, so numbers and units pass through key too. Without a MemTotal
    // entry kb stays 0 and the assertion below fails.
    while (meminfo >> key) {
        if (key == "MemTotal:") {
            meminfo >> kb;
            break;
        }
    }
    ASSERT_GT(kb, 0);
    EXPECT_EQ(system_get_memory_kb(), (int32_t)kb);
}

TEST(Clipboard, WithoutADisplayIsEmptyAndSays) {
    // The variables stay unset for the rest of the process, so any test that needs a display
    // cannot run after this one.
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    unsetenv("SDL_VIDEODRIVER");
    // This runs before the capture starts, so the text compared below comes from the read alone.
    clipboard_set_text("abc", 3);  // nowhere to put it: nothing happens
    testing::internal::CaptureStdout();
    buffer b = clipboard_get_text();
    fflush(stdout);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Can't open clipbeard\n");
    EXPECT_EQ(b.length, 0);
    EXPECT_EQ(b.data, nullptr);
    testing::internal::CaptureStdout();
    init_monitors();
    fflush(stdout);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "No display available (DISPLAY is not set)\n");
    EXPECT_EQ(monitor_primary, nullptr);
}

}  // namespace
