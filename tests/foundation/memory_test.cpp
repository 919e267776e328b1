// Allocation, mfstr/mfarr growth and editing.
#include "foundation/memory.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

// Checks the allocation functions and the growable string and array records built on them. The
// editing tests build a record with known contents, apply an operation and compare the contents,
// then check that length, capacity and terminator still agree. Growth tests pin down exact
// capacities, so a change of the growth policy shows up here. Running out of memory ends the
// process, so that test starts this same program again in a child and reads the child's output and
// exit status.
static std::string str_of(const mfstr &s) { return std::string(s.data, (size_t)s.length); }

// The invariants every operation must keep on a live string.
static void expect_sound(const mfstr &s) {
    // A fatal assertion leaves only this helper, not the calling test; it keeps the lines below
    // from reading through a null pointer.
    ASSERT_NE(s.data, nullptr);
    // Capacity counts the terminator too: a string of 7 bytes needs a capacity of at least 8.
    EXPECT_GE(s.capacity, s.length + 1);
    EXPECT_EQ(s.data[s.length], 0);
}

// Appending to an empty string, rather than using mfstr_new_from, starts from capacity 8. The
// seven bytes "abcdefg" and their NUL fill that exactly, so in the edit table a single added byte
// already forces the block to grow.
static mfstr str_from(const std::string &text) {
    mfstr s = mfstr_new(0);
    mfstr_add_to_end(&s, (int32_t)text.size(), text.data());
    return s;
}

// ---------------------------------------------------------------------------------------------
// Allocation

TEST(MemoryAlloc, BlocksResizeAndFree) {
    unsigned char *z = (unsigned char *)mem_alloc_zeroed(100);
    for (int i = 0; i < 100; i++) ASSERT_EQ(z[i], 0);
    mem_set_bytes(z, 0x1234, 100);  // low byte only
    EXPECT_EQ(z[99], 0x34);
    // The first 100 bytes must survive the resize; the first and the last of them are checked.
    z = (unsigned char *)mem_realloc(z, 10000);
    EXPECT_EQ(z[0], 0x34);
    EXPECT_EQ(z[99], 0x34);
    EXPECT_GE(mem_get_alloc_size(z), 10000u);
    EXPECT_NE(mem_free(z), 0);

    // The image decoder's way of using the hooks: realloc from null, and size 0.
    void *p = mem_realloc(nullptr, 16);
    ASSERT_NE(p, nullptr);
    // Shrinking to size 0 must give back a live block instead of freeing it and returning null, so
    // the caller still owns p and frees it.
    p = mem_realloc(p, 0);
    ASSERT_NE(p, nullptr);
    mem_free(p);
    // Freeing null is allowed and reports success, with a non-zero result as for a real block.
    EXPECT_NE(mem_free(nullptr), 0);
    void *empty = mem_alloc(0);
    EXPECT_NE(empty, nullptr);
    mem_free(empty);
}

TEST(MemoryAlloc, RawCopiesCompareAndStrings) {
    char b[16] = "abcdefgh";
    // Source first, target second. The ranges share b[2] to b[5]; a plain byte-by-byte copy from
    // the front would reread what it had just written and give "abababab".
    mem_copy_from_to(b, b + 2, 6);  // overlapping, forward
    EXPECT_STREQ(b, "ababcdef");
    // Target first this time: "abcdef" moves down to the front and the old last two bytes, "ef",
    // stay behind it.
    mem_copy_to_from(b, b + 2, 6);  // overlapping, backward
    EXPECT_STREQ(b, "abcdefef");
    char c[16] = {0};
    // The fast variants are used here only between separate buffers. The zeroed target supplies
    // the NUL after "abcd" and "ab".
    mem_copy_from_to_fast(b, c, 4);
    mem_copy_to_from_fast(c + 4, b, 2);
    EXPECT_STREQ(c, "abcdab");
    // Three bytes are cleared and the fourth must remain, which shows that the length is kept.
    mem_zero(c, 3);
    EXPECT_EQ(c[2], 0);
    EXPECT_EQ(c[3], 'd');
    EXPECT_EQ(mem_is_equal("abc", "abd", 2), 1);
    EXPECT_EQ(mem_is_equal("abc", "abd", 3), 0);
    // With a length of 0 nothing is compared, so different texts count as equal.
    EXPECT_EQ(mem_is_equal("x", "y", 0), 1);
    EXPECT_EQ(mem_check_overflows(), 0);
    EXPECT_EQ(mem_check_all_overflows(), 0);

    char *copy = mem_alloc_null_string("héllo");
    EXPECT_STREQ(copy, "héllo");
    mem_free(copy);

    buffer a = buffer_from_null_string("foo");
    buffer b2 = buffer_from_null_string("barbaz");
    EXPECT_EQ(a.length, 3);
    // The second record is only read: it is appended again below and freed separately, so both
    // results hold their own copy of its bytes.
    str_concatenate(&a, &b2);
    EXPECT_EQ(a.length, 9);
    EXPECT_STREQ(a.data, "foobarbaz");
    buffer none = {0, nullptr};
    str_concatenate(&none, &b2);  // a record without a block takes a copy of b
    EXPECT_STREQ(none.data, "barbaz");
    mem_free(a.data);
    mem_free(b2.data);
    mem_free(none.data);
}

// Allocation failure: the child (this same program, one disabled test) must print the line on
// standard output, flushed, and die by abort. Under ASan the allocator is told to give null.
TEST(MemoryAllocFailure, DISABLED_Child) {
    const char *kind = getenv("VZ_ALLOC_FAIL_KIND");
    // The kind comes from the parent test; without it there is nothing to try, and the test stops
    // here.
    ASSERT_NE(kind, nullptr);
    // 2^62 bytes is more than the address space can hold, so the request fails whatever memory the
    // machine has.
    const size_t huge = (size_t)1 << 62;
    std::string k = kind;
    if (k == "alloc") mem_alloc(huge);
    if (k == "zeroed") mem_alloc_zeroed(huge);
    if (k == "realloc") mem_realloc(mem_alloc(8), huge);
    if (k == "string") {
        mfstr s = mfstr_new(0);
        mfstr_add_to_end(&s, 1, "x");
        // One byte is already there, so the new length would be 1 + 2147483647 = 2^31, one more
        // than an int32_t can hold. The null source means that no bytes have to be supplied.
        mfstr_add_to_end(&s, INT32_MAX, nullptr);  // would pass 2^31 bytes
    }
    if (k == "array") {
        mfarr a = _mfarr_new(4, 0);
        _mfarr_add_to_end(&a, 4, 1, nullptr);
        // The same overflow for a count of items: one is present and INT32_MAX more are asked for.
        _mfarr_add_to_end(&a, 4, INT32_MAX, nullptr);
    }
    // A normal exit, whatever its code, fails the parent's check for SIGABRT.
    _exit(3);  // returned: the failure was not caught
}

TEST(MemoryAllocFailure, PrintsLineAndAborts) {
    for (const char *kind : {"alloc", "zeroed", "realloc", "string", "array"}) {
        SCOPED_TRACE(kind);
        int out[2];
        ASSERT_EQ(pipe(out), 0);
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            // The child's standard output becomes the pipe, and stays so across the exec.
            dup2(out[1], 1);
            close(out[0]);
            close(out[1]);
            const char *old = getenv("ASAN_OPTIONS");
            std::string asan = std::string(old ? old : "") + ":allocator_may_return_null=1";
            // The sanitizer reads its options when a program starts, so they have to be in the
            // environment before the exec. Options that were already set are kept in front.
            setenv("ASAN_OPTIONS", asan.c_str(), 1);
            setenv("VZ_ALLOC_FAIL_KIND", kind, 1);
            // Linux's link to the running program, so the test does not depend on where it was
            // built. The disabled child test runs only because of the extra flag, and the filter
            // picks it alone.
            execl("/proc/self/exe", "memory_test", "--gtest_also_run_disabled_tests",
                  "--gtest_filter=MemoryAllocFailure.DISABLED_Child", (char *)nullptr);
            _exit(127);
        }
        // Without this close the parent would hold the pipe open itself and wait forever in the
        // loop below.
        close(out[1]);
        std::string text;
        char chunk[4096];
        ssize_t got;
        while ((got = read(out[0], chunk, sizeof chunk)) > 0) text.append(chunk, (size_t)got);
        close(out[0]);
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGABRT) << "status " << status;
        // The line is searched for rather than compared with the whole text, since the test
        // framework prints to the same output.
        EXPECT_NE(text.find("MAMORY ALLOCATION FEILDER!!!\n"), std::string::npos) << text;
    }
}

// ---------------------------------------------------------------------------------------------
// Growth and capacity

TEST(MfstrGrowth, Capacities) {
    // Requests are rounded up to a power of two and never go below 8: 9 gives 16, 200 gives 256,
    // and a negative request counts as a small one.
    struct {
        int32_t min;
        int32_t cap;
    } news[] = {{-5, 8}, {0, 8}, {8, 8}, {9, 16}, {200, 256}, {1000, 1024}};
    for (auto c : news) {
        mfstr s = mfstr_new(c.min);
        EXPECT_EQ(s.capacity, c.cap) << c.min;
        EXPECT_EQ(s.length, 0);
        expect_sound(s);
        mfstr_free(&s);
    }
    // Here the capacity is the next power of two above n, at least 8, plus one byte for the NUL.
    // So 7 bytes give 8 + 1 = 9, while 8 bytes give 16 + 1 = 17.
    struct {
        int32_t n;
        int32_t cap;
    } froms[] = {{0, 9}, {5, 9}, {7, 9}, {8, 17}, {16, 33}};
    for (auto c : froms) {
        mfstr s = mfstr_new_from(c.n, "0123456789abcdefghij");
        EXPECT_EQ(s.capacity, c.cap) << c.n;
        EXPECT_EQ(str_of(s), std::string("0123456789abcdefghij", (size_t)c.n));
        expect_sound(s);
        mfstr_free(&s);
    }
    // Arrays round up the same way but have no terminator, and their smallest capacity is 4 items.
    mfarr a = _mfarr_new(8, 500);
    EXPECT_EQ(a.capacity, 512);
    mfarr_free(&a);
    a = _mfarr_new(2, 0);
    EXPECT_EQ(a.capacity, 4);
    mfarr_free(&a);
}

TEST(MfstrGrowth, DoublesThenStepsByEightMiB) {
    const int32_t MiB = 1 << 20;
    // Fill to capacity - 1 bytes (the NUL takes the last), then need one more byte.
    struct {
        int32_t cap;
        int32_t grown;
    } cases[] = {{8, 16}, {4 * MiB, 8 * MiB}, {8 * MiB, 16 * MiB}, {16 * MiB, 24 * MiB}};
    for (auto c : cases) {
        mfstr s = mfstr_new(c.cap);
        ASSERT_EQ(s.capacity, c.cap);
        // A null source lengthens the string without supplying bytes, which is enough to fill it
        // here.
        mfstr_add_to_end(&s, c.cap - 1, nullptr);
        EXPECT_EQ(s.capacity, c.cap);  // exactly full: no growth yet
        expect_sound(s);
        mfstr_add_to_end(&s, 1, "z");
        EXPECT_EQ(s.capacity, c.grown) << c.cap;
        EXPECT_EQ(s.length, c.cap);
        // The new byte takes the place the terminator had, and the NUL moves one further.
        EXPECT_EQ(s.data[c.cap - 1], 'z');
        expect_sound(s);
        mfstr_free(&s);
    }
    // For arrays the step is 8 MiB in bytes, turned into whole items. With 3-byte items that is
    // 8388608 / 3, rounded down to 2796202 more items.
    struct {
        int32_t item;
        int32_t cap;
        int32_t grown;
    } arrays[] = {
        {8, 1048576, 2097152},  // 8 MiB of pointers grows by another 8 MiB worth
        {8, 524288, 1048576},   // 4 MiB doubles
        {4, 4, 8},
        {3, 4194304, 4194304 + 2796202},  // 12 MiB of 3-byte items: + 0x800000 / 3
    };
    for (auto c : arrays) {
        mfarr a = _mfarr_new(c.item, c.cap);
        ASSERT_EQ(a.capacity, c.cap);
        // An array has no terminator, so it takes its full capacity in items before it has to
        // grow, where a string stops one byte earlier.
        _mfarr_add_to_end(&a, c.item, c.cap, nullptr);
        EXPECT_EQ(a.capacity, c.cap);
        _mfarr_add_to_end(&a, c.item, 1, nullptr);
        EXPECT_EQ(a.capacity, c.grown) << c.item << " " << c.cap;
        EXPECT_EQ(a.count, c.cap + 1);
        mfarr_free(&a);
    }
}

TEST(MfstrGrowth, ZeroRecordsGrowAndFreeTwice) {
    // An all-zero record has no block yet. Removing from it or clearing it must do nothing, and
    // the first append allocates the smallest capacity.
    mfstr s = {0, 0, nullptr};
    mfstr_remove_from(&s, -3, 5);
    mfstr_remove_from_end(&s, 1);
    mfstr_clear(&s);
    mfstr_add_to_end(&s, 3, "abc");
    EXPECT_EQ(str_of(s), "abc");
    EXPECT_EQ(s.capacity, 8);
    expect_sound(s);
    mfstr_free(&s);
    // The first free resets the record, so the second finds nothing left to release.
    mfstr_free(&s);
    EXPECT_EQ(s.data, nullptr);
    EXPECT_EQ(s.capacity, 0);

    mfarr a = {0, 0, nullptr};
    // A search in an array without a block finds nothing, and the removal below must likewise
    // leave it alone.
    EXPECT_EQ(_mfarr_index_of_item(&a, 4, "abcd"), -1);
    _mfarr_remove_from(&a, 4, -1, 3);
    int v = 7;
    mfarr_push(&a, int, v);
    EXPECT_EQ(a.count, 1);
    EXPECT_EQ(a.capacity, 4);
    EXPECT_EQ(mfarr_at(&a, int, 0), 7);
    mfarr_free(&a);
    mfarr_free(&a);
    EXPECT_EQ(a.data, nullptr);
}

// ---------------------------------------------------------------------------------------------
// Editing a string: one table over the seven bytes abcdefg.

TEST(MfstrEdit, Table) {
    enum Op {
        ADD,
        ADD_START,
        ADD_END,
        SET,
        REMOVE,
        REMOVE_END,
        REMOVE_START,
        CLEAR
    };
    // Only ADD, SET and REMOVE use pos; the other operations ignore it. The source is null where
    // nothing is read from it.
    struct Case {
        Op op;
        int32_t pos;
        int32_t n;
        const char *src;
        std::string want;
    };
    // Built with an explicit count, because a std::string made from the literal "\0" would be
    // empty.
    const std::string Z(1, '\0');
    // Removal cuts its range to the string: 5 bytes from -2 cover -2 to 2, so only "abc" goes. ADD
    // clamps its position instead. SET stretches the string at either end and fills gaps with zero
    // bytes: at 9, positions 7 and 8 become zero; at -3, "XY" takes -3 and -2, -1 becomes zero and
    // the old text moves right by three. The INT32 limits check that adding position and count
    // does not overflow.
    std::vector<Case> cases = {
        {REMOVE, -2, 5, nullptr, "defg"},
        {REMOVE, 3, 100, nullptr, "abc"},
        {REMOVE, 7, 1, nullptr, "abcdefg"},
        {REMOVE, 2, 0, nullptr, "abcdefg"},
        {REMOVE, -10, 5, nullptr, "abcdefg"},
        {REMOVE, -1, 2, nullptr, "bcdefg"},
        {REMOVE, 0, 7, nullptr, ""},
        {REMOVE, 6, 1, nullptr, "abcdef"},
        {REMOVE, 2, INT32_MAX, nullptr, "ab"},
        {REMOVE, INT32_MIN, INT32_MIN, nullptr, "abcdefg"},
        {REMOVE_END, 0, 3, nullptr, "abcd"},
        {REMOVE_END, 0, 10, nullptr, ""},
        {REMOVE_END, 0, -1, nullptr, "abcdefg"},
        {REMOVE_START, 0, 2, nullptr, "cdefg"},
        {REMOVE_START, 0, 7, nullptr, ""},
        {REMOVE_START, 0, 0, nullptr, "abcdefg"},
        {ADD, 0, 2, "XY", "XYabcdefg"},
        {ADD, 7, 2, "XY", "abcdefgXY"},
        {ADD, 3, 2, "XY", "abcXYdefg"},
        {ADD, -5, 2, "XY", "XYabcdefg"},
        {ADD, 100, 2, "XY", "abcdefgXY"},
        {ADD, 3, 0, "XY", "abcdefg"},
        {ADD, 3, -2, "XY", "abcdefg"},
        {ADD_END, 0, 0, "XY", "abcdefg"},
        {ADD_END, 0, -1, "XY", "abcdefg"},
        {ADD_START, 0, 1, "X", "Xabcdefg"},
        {ADD_START, 0, -1, "X", "abcdefg"},
        {SET, 2, 2, "XY", "abXYefg"},
        {SET, 6, 2, "XY", "abcdefXY"},
        {SET, 9, 2, "XY", "abcdefg" + Z + Z + "XY"},
        {SET, -2, 2, "XY", "XYabcdefg"},
        {SET, -3, 2, "XY", "XY" + Z + "abcdefg"},
        {SET, -1, 2, "XY", "XYbcdefg"},
        {SET, 0, 0, "XY", "abcdefg"},
        {CLEAR, 0, 0, nullptr, ""},
    };
    for (size_t i = 0; i < cases.size(); i++) {
        const Case &c = cases[i];
        SCOPED_TRACE(testing::Message() << "case " << i);
        mfstr s = str_from("abcdefg");
        int32_t cap = s.capacity;
        switch (c.op) {
            case ADD: mfstr_add_to(&s, c.pos, c.n, c.src); break;
            case ADD_START: mfstr_add_to_start(&s, c.n, c.src); break;
            case ADD_END: mfstr_add_to_end(&s, c.n, c.src); break;
            case SET: mfstr_set_to(&s, c.pos, c.n, c.src); break;
            case REMOVE: mfstr_remove_from(&s, c.pos, c.n); break;
            case REMOVE_END: mfstr_remove_from_end(&s, c.n); break;
            case REMOVE_START: mfstr_remove_from_start(&s, c.n); break;
            case CLEAR: mfstr_clear(&s); break;
        }
        EXPECT_EQ(str_of(s), c.want);
        expect_sound(s);
        if (c.op == REMOVE || c.op == REMOVE_END || c.op == REMOVE_START || c.op == CLEAR) {
            EXPECT_EQ(s.capacity, cap);  // removal never reallocates
        }
        mfstr_free(&s);
    }
}

TEST(MfstrEdit, NullSourceReservesAndOwnBytesAreSafeSources) {
    mfstr s = str_from("abc");
    // Three bytes plus five reserved make a length of 8. Nothing is said of the reserved bytes'
    // contents, but the terminator must already stand behind them.
    mfstr_add_to_end(&s, 5, nullptr);
    EXPECT_EQ(s.length, 8);
    expect_sound(s);
    mfstr_free(&s);

    // Appending a string to itself while it grows: the source must be read before the move.
    s = str_from("abcdefg");
    mfstr_add_to_end(&s, s.length, s.data);
    EXPECT_EQ(str_of(s), "abcdefgabcdefg");
    // The source is "abc" in the middle of the string, and making room at the front shifts it, so
    // it must not be read from its old place afterwards.
    mfstr_add_to_start(&s, 3, s.data + 7);
    EXPECT_EQ(str_of(s), "abcabcdefgabcdefg");
    // The source bytes 1 to 4, "bcab", lie on both sides of the insertion point 3: "bc" stays
    // where it is while "ab" moves. Both halves must arrive as they were before the move.
    mfstr_add_to(&s, 3, 4, s.data + 1);
    EXPECT_EQ(str_of(s), "abcbcababcdefgabcdefg");
    expect_sound(s);
    mfstr_free(&s);
}

TEST(MfstrEdit, CTextAppendAndAssign) {
    mfstr s = str_from("ab");
    mfstr_add_to_end_cstr(&s, "cd");
    mfstr_add_to_end_cstr(&s, "");
    mfstr_add_to_end_cstr(&s, nullptr);
    EXPECT_EQ(str_of(s), "abcd");
    expect_sound(s);

    // Assigning: longer, shorter, empty, from the string's own bytes, from a null source.
    struct {
        const char *text;
        int32_t n;
        std::string want;
    } cases[] = {
        {"0123456789abcdefghij", 20, "0123456789abcdefghij"},
        {"xy", 2, "xy"},
        {"xyz", 0, ""},
        {"xyz", -3, ""},
        {"\0z", 2, std::string("\0z", 2)},
    };
    // One string goes through all the cases, so each assignment must fully replace what the last
    // one left. In the final case the length counts, not the NUL: two bytes are kept although the
    // first is zero.
    for (auto &c : cases) {
        mfstr_assign(&s, c.n, c.text);
        EXPECT_EQ(str_of(s), c.want) << c.text;
        expect_sound(s);
    }
    mfstr_assign_cstr(&s, "hello world");
    // Source and target overlap in the same block: "world" starts at offset 6 and moves to the
    // front.
    mfstr_assign(&s, 5, s.data + 6);  // the tail of itself
    EXPECT_EQ(str_of(s), "world");
    // The length is found from the source's own NUL, which must happen before the string is
    // changed.
    mfstr_assign_cstr(&s, s.data + 1);
    EXPECT_EQ(str_of(s), "orld");
    // A null text empties the string but leaves it live and terminated.
    mfstr_assign_cstr(&s, nullptr);
    EXPECT_EQ(str_of(s), "");
    expect_sound(s);
    mfstr_free(&s);

    // An all-zero record is live afterwards, also when nothing is assigned.
    mfstr z = {};
    mfstr_assign_cstr(&z, "");
    expect_sound(z);
    EXPECT_EQ(z.length, 0);
    mfstr_free(&z);
    // A freed record is back in its zero state and can be used again without being set up anew.
    mfstr_assign_cstr(&z, "abc");
    EXPECT_EQ(str_of(z), "abc");
    expect_sound(z);
    mfstr_free(&z);
    mfstr_add_to_end_cstr(&z, "q");
    EXPECT_EQ(str_of(z), "q");
    mfstr_free(&z);
}

// ---------------------------------------------------------------------------------------------
// Arrays

static std::vector<int> ints_of(const mfarr &a) { return std::vector<int>((int *)a.data, (int *)a.data + a.count); }

// The items are copied into the array, so the vector may go away when the function returns.
static mfarr ints_from(std::vector<int> v) {
    mfarr a = mfarr_new(int, 0);
    mfarr_add_to_end(&a, int, (int32_t)v.size(), v.data());
    return a;
}

TEST(MfarrEdit, Table) {
    enum Op {
        ADD,
        ADD_START,
        SET,
        REMOVE,
        REMOVE_END,
        REMOVE_START,
        MOVE
    };
    // The field a is the position, or where a MOVE starts; b is used by MOVE alone, as its
    // destination.
    struct Case {
        Op op;
        int32_t a;
        int32_t b;
        int32_t n;
        std::vector<int> want;
    };
    const int src[] = {8, 9};
    // The destination of a MOVE is the index of the first moved item in the result: taking 1, 2
    // out of 0 to 5 and placing them at 3 gives 0, 3, 4, 1, 2, 5. A move that does not fit is
    // ignored as a whole, not clamped as a removal is. SET beyond the end fills the gap with zero
    // items: at 7, item 6 becomes 0.
    std::vector<Case> cases = {
        {REMOVE, -2, 0, 4, {2, 3, 4, 5}},
        {REMOVE, 3, 0, 100, {0, 1, 2}},
        {REMOVE, 6, 0, 1, {0, 1, 2, 3, 4, 5}},
        {REMOVE, 1, 0, 2, {0, 3, 4, 5}},
        {REMOVE_END, 0, 0, 2, {0, 1, 2, 3}},
        {REMOVE_END, 0, 0, 9, {}},
        {REMOVE_START, 0, 0, 2, {2, 3, 4, 5}},
        {REMOVE_START, 0, 0, 0, {0, 1, 2, 3, 4, 5}},
        {ADD, 2, 0, 2, {0, 1, 8, 9, 2, 3, 4, 5}},
        {ADD, 0, 0, 1, {8, 0, 1, 2, 3, 4, 5}},
        {ADD, 6, 0, 2, {0, 1, 2, 3, 4, 5, 8, 9}},
        {ADD, 2, 0, 0, {0, 1, 2, 3, 4, 5}},
        {ADD_START, 0, 0, 2, {8, 9, 0, 1, 2, 3, 4, 5}},
        {SET, 4, 0, 2, {0, 1, 2, 3, 8, 9}},
        {SET, 5, 0, 2, {0, 1, 2, 3, 4, 8, 9}},
        {SET, 7, 0, 2, {0, 1, 2, 3, 4, 5, 0, 8, 9}},
        {SET, -1, 0, 2, {8, 9, 1, 2, 3, 4, 5}},
        {MOVE, 1, 3, 2, {0, 3, 4, 1, 2, 5}},
        {MOVE, 4, 0, 2, {4, 5, 0, 1, 2, 3}},
        {MOVE, 0, 4, 2, {2, 3, 4, 5, 0, 1}},
        {MOVE, 2, 2, 1, {0, 1, 2, 3, 4, 5}},   // from = to
        {MOVE, -1, 2, 1, {0, 1, 2, 3, 4, 5}},  // from < 0
        {MOVE, 1, 2, 0, {0, 1, 2, 3, 4, 5}},   // n <= 0
        {MOVE, 6, 0, 1, {0, 1, 2, 3, 4, 5}},   // from >= count
        {MOVE, 1, -1, 1, {0, 1, 2, 3, 4, 5}},  // to < 0
        {MOVE, 0, 5, 2, {0, 1, 2, 3, 4, 5}},   // to + n > count
        {MOVE, 5, 0, 3, {0, 1, 2, 3, 4, 5}},   // items past the end: ignored, nothing read
    };
    for (size_t i = 0; i < cases.size(); i++) {
        const Case &c = cases[i];
        SCOPED_TRACE(testing::Message() << "case " << i);
        mfarr a = ints_from({0, 1, 2, 3, 4, 5});
        switch (c.op) {
            case ADD: mfarr_add_to(&a, int, c.a, c.n, src); break;
            case ADD_START: mfarr_add_to_start(&a, int, c.n, src); break;
            case SET: mfarr_set_to(&a, int, c.a, c.n, src); break;
            case REMOVE: mfarr_remove_from(&a, int, c.a, c.n); break;
            case REMOVE_END: mfarr_remove_from_end(&a, c.n); break;
            case REMOVE_START: mfarr_remove_from_start(&a, int, c.n); break;
            case MOVE: mfarr_move_items(&a, int, c.a, c.b, c.n); break;
        }
        EXPECT_EQ(ints_of(a), c.want);
        // Unlike a string, an array may be exactly full, as there is no terminator to make room
        // for.
        EXPECT_GE(a.capacity, a.count);
        mfarr_free(&a);
    }
}

TEST(MfarrEdit, IndexOfItemAndOwnItemsAsSource) {
    mfarr a = ints_from({5, 6, 7, 6});
    int six = 6, absent = 9;
    // The value stands at 1 and at 3; the first position is the answer.
    EXPECT_EQ(mfarr_index_of_item(&a, int, &six), 1);
    EXPECT_EQ(mfarr_index_of_item(&a, int, &absent), -1);
    mfarr_add_to_end(&a, int, a.count, a.data);  // grows while copying itself
    EXPECT_EQ(ints_of(a), (std::vector<int>{5, 6, 7, 6, 5, 6, 7, 6}));
    mfarr_remove_from(&a, int, 0, 8);
    // The search must go by the count, now 0, whatever bytes the block still holds.
    EXPECT_EQ(mfarr_index_of_item(&a, int, &six), -1);
    mfarr_free(&a);
}
