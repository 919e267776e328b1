// Numbers in text: the parsers read only their bytes, the formatters append exact text.
#include "foundation/numbers.h"

#include <gtest/gtest.h>
#include <string.h>

#include <cmath>
#include <string>

#include "guard_page.h"

// Checks how text turns into numbers and numbers into text, with tables of input and exact
// expected result. Parser cases pass pointer and length, and a second test puts the same kind of
// text against a guard page, so a read past the length faults. Formatter cases append to a
// growable string, which str_of copies out for comparison and expect_sound checks for terminator
// and room; each case then frees its string.
static std::string str_of(const mfstr &s) { return std::string(s.data, (size_t)s.length); }

// Capacity counts the NUL, so a string of length 5 needs at least 6. A null pointer ends this
// helper before the later lines dereference it, but the calling test goes on.
static void expect_sound(const mfstr &s) {
    ASSERT_NE(s.data, nullptr);
    EXPECT_GE(s.capacity, s.length + 1);
    EXPECT_EQ(s.data[s.length], 0);
}

// The caller owns the result and must pass it to mfstr_free.
static mfstr str_from(const std::string &text) {
    mfstr s = mfstr_new(0);
    mfstr_add_to_end(&s, (int32_t)text.size(), text.data());
    return s;
}

// Characters other than digits are skipped, so "12:30" gives 1230. A minus counts before the first
// digit and does not toggle: "--5" is -5, while "5-3" is 53. Digits accumulate modulo 2^64.
TEST(StrToInt, Table) {
    struct {
        std::string text;
        int64_t want;
    } cases[] = {
        {"-12", -12},
        {"-", 0},
        {"", 0},
        {"abc", 0},
        {" 42 ", 42},
        {"4x2", 42},
        {"1 2", 12},
        {"12:30", 1230},
        {"--5", -5},
        {"+7", 7},
        {"007", 7},
        {"5-3", 53},
        {"9223372036854775807", INT64_MAX},
        {"-9223372036854775808", INT64_MIN},
        {"9223372036854775808", INT64_MIN},  // wraps
        {"18446744073709551615", -1},
        {"18446744073709551616", 0},
        {"100000000000000000000", 7766279631452241920LL},  // 10^20 mod 2^64
        {"123456789012345678901234567890", (int64_t)14083847773837265618ULL},
        {"-123456789012345678901234567890", (int64_t)(0ULL - 14083847773837265618ULL)},
    };
    for (auto &c : cases) EXPECT_EQ(str_to_int(c.text.data(), (int32_t)c.text.size()), c.want) << c.text;
    // The length decides where parsing stops, not the NUL: two bytes of "1234" give 12. Zero and
    // negative lengths give 0.
    EXPECT_EQ(str_to_int("1234", 2), 12);
    EXPECT_EQ(str_to_int("1234", 0), 0);
    EXPECT_EQ(str_to_int("1234", -1), 0);
    EXPECT_EQ(str_to_int(nullptr, 4), 0);
}

TEST(StrToInt, ReadsNothingPastLength) {
    for (const char *t : {"-12", "-", "7", "x9", "123456789012345678901234567890"}) {
        guarded_bytes g(t, strlen(t));  // the byte after the text faults
        // The plain copy supplies the expected value, so this checks only that the guarded
        // placement changes nothing; the tables check the values themselves.
        EXPECT_EQ(str_to_int(g.data, (int32_t)strlen(t)), str_to_int(t, (int32_t)strlen(t))) << t;
        EXPECT_EQ(str_to_float(g.data, (int32_t)strlen(t)), str_to_float(t, (int32_t)strlen(t))) << t;
    }
    guarded_bytes none("", 0);
    EXPECT_EQ(str_to_int(none.data, 0), 0);
}

// The integer part wraps to signed 32 bits before it becomes a double: 2147483648 turns into
// -2147483648, and 4294967296 into 0.
TEST(StrToFloat, Table) {
    struct {
        std::string text;
        double want;
    } cases[] = {
        {"250", 250.0},
        {"-250", -250.0},
        {"", 0.0},
        {"-", 0.0},
        {"x", 0.0},
        {"1 5", 15.0},
        {"1.5", 1.5},
        {"-0.25", -0.25},
        {"10.", 10.0},
        {".5", 0.5},
        {"2147483647", 2147483647.0},
        {"2147483648", -2147483648.0},  // the 32-bit accumulator wraps
        {"4294967296", 0.0},
        {"99999999999999999999999999", -469762049.0},  // 10^26 - 1 wrapped to 32 bits
    };
    for (auto &c : cases) EXPECT_DOUBLE_EQ(str_to_float(c.text.data(), (int32_t)c.text.size()), c.want) << c.text;
}

// The digits argument is a minimum width that includes the minus sign: -5 at width 3 is "-05", at
// width 2 just "-5". Longer numbers are not cut, and widths of zero or less add no padding.
TEST(NumberFormat, IntForced) {
    struct {
        int64_t v;
        int32_t digits;
        const char *want;
    } cases[] = {
        {5, 2, "05"},
        {123, 2, "123"},
        {0, 0, "0"},
        {7, 3, "007"},
        {-5, 3, "-05"},
        {-5, 0, "-5"},
        {-5, 2, "-5"},
        {0, 2, "00"},
        {-7, 1, "-7"},
        {0, -4, "0"},
        {59, 2, "59"},
        {1000, 3, "1000"},
        {INT64_MAX, 0, "9223372036854775807"},
        {INT64_MIN, 0, "-9223372036854775808"},
        {INT64_MIN, 22, "-009223372036854775808"},
        {42, 40, "0000000000000000000000000000000000000042"},  // wider than any fixed scratch text
        {5, INT32_MIN, "5"},
        {-5, INT32_MIN, "-5"},
    };
    for (auto &c : cases) {
        mfstr s = str_from("t=");
        mfstr_add_to_end_int_forced(&s, c.v, c.digits);
        EXPECT_EQ(str_of(s), std::string("t=") + c.want) << c.v << "," << c.digits;
        expect_sound(s);
        mfstr_free(&s);
    }
}

// Extra decimals are cut off, not rounded: 0.57 is stored slightly low, so two places give "0.56".
// At least one decimal is written even when zero or fewer are asked for. The width covers the
// integer part with its sign, so -3.5 at width 3 is "-03.5".
TEST(NumberFormat, FloatForced) {
    struct {
        double x;
        int32_t digits;
        int32_t frac;
        std::string want;
    } cases[] = {
        {30000.0 / 1001.0, 0, 5, "29.97002"},
        {29.97002997002997, 0, 5, "29.97002"},
        {0.5, 0, 2, "0.50"},
        {-0.25, 0, 2, "-0.25"},
        {3, 2, 1, "03.0"},
        {0.57, 0, 2, "0.56"},
        {0, 0, 1, "0.0"},
        {0, 0, 0, "0.0"},
        {12.5, 0, -3, "12.5"},
        {25, 0, 5, "25.00000"},
        {7, 4, 2, "0007.00"},
        {-3.5, 3, 1, "-03.5"},
        {-0.0, 0, 1, "0.0"},
        {1e20, 0, 1, "100000000000000000000.0"},
        {2.5, INT32_MIN, 1, "2.5"},
        {INFINITY, 0, 2, "inf"},
        {-INFINITY, 0, 2, "-inf"},
        {NAN, 0, 2, "nan"},
    };
    for (auto &c : cases) {
        mfstr s = mfstr_new(0);
        mfstr_add_to_end_float_forced(&s, c.x, c.digits, c.frac);
        EXPECT_EQ(str_of(s), c.want) << c.x << "," << c.digits << "," << c.frac;
        expect_sound(s);
        mfstr_free(&s);
    }
    // The largest doubles: every integer digit exactly, no undefined conversion anywhere.
    mfstr s = mfstr_new(0);
    mfstr_add_to_end_float_forced(&s, -1.7976931348623157e308, 0, 3);
    // One minus, 309 integer digits, the point and three decimals make 314 characters.
    EXPECT_EQ(s.length, 1 + 309 + 1 + 3);
    EXPECT_EQ(str_of(s).substr(0, 6), "-17976");
    mfstr_free(&s);
}
