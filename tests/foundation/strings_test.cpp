// Text search, prefixes, splitting at a character, digit counts, UTF-8 decode and encode.
#include "foundation/strings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "guard_page.h"

// Pins down the text helpers case by case: searching returns a byte index or -1, splitting fills a
// caller's list, digit counting includes the sign, and UTF-8 goes both ways. The encoder and
// decoder are tested first against fixed byte tables and then against each other over the whole
// four-byte range. Guard pages sit right behind some inputs, so a read beyond the permitted bytes
// faults instead of passing unnoticed.
TEST(StringsSearch, Table) {
    EXPECT_EQ(strC_index_of_char("a/b/c", '/'), 1);
    EXPECT_EQ(strC_last_index_of_char("a/b/c", '/'), 3);
    EXPECT_EQ(strC_index_of_char("abc", '/'), -1);
    EXPECT_EQ(strC_last_index_of_char("abc", '/'), -1);
    EXPECT_EQ(strC_last_index_of_char("", '/'), -1);
    EXPECT_EQ(strC_index_of_char("", 0), -1);  // the NUL itself is never found
    EXPECT_EQ(strC_last_index_of_char("/", '/'), 0);
    EXPECT_EQ(strC_index_of("hello world", "o w"), 4);
    EXPECT_EQ(strC_index_of("hello world", "world!"), -1);
    EXPECT_EQ(strC_index_of("aab", "ab"), 1);
    EXPECT_EQ(strC_index_of("abc", ""), 0);
    EXPECT_EQ(strC_count_char("a/b//c/", '/'), 4);
    EXPECT_EQ(strC_count_char("", '/'), 0);
    // Counting works on bytes, not characters: each é is C3 A9, so C3 occurs twice.
    EXPECT_EQ(strC_count_char("\xC3\xA9\xC3\xA9", '\xC3'), 2);
}

// The text comes first and the prefix second. An empty prefix matches any text, and equal strings
// match as well.
TEST(StringsSearch, StrIsHere) {
    EXPECT_EQ(str_is_here("abcdef", "abc"), 1);
    EXPECT_EQ(str_is_here("abc", "abc"), 1);
    EXPECT_EQ(str_is_here("abx", "abc"), 0);
    EXPECT_EQ(str_is_here("anything", ""), 1);
    // Data shorter than the prefix, ending right before a guard page: no byte past its NUL is read.
    guarded_bytes g("ab", 3);
    EXPECT_EQ(str_is_here(g.data, "abc"), 0);
    guarded_bytes exact("key:", 4);  // exactly as many bytes as the prefix, no NUL
    EXPECT_EQ(str_is_here(exact.data, "key:"), 1);
}

// Empty pieces are kept, so the number of pieces is the number of separators plus one: "a,b,,c"
// has three commas and gives four pieces, and an empty text still gives one.
TEST(StringsSearch, FindSectsByChar) {
    struct {
        const char *text;
        std::vector<std::string> want;
    } cases[] = {
        {"a,b,,c", {"a", "b", "", "c"}},
        {"abc", {"abc"}},
        {"", {""}},
        {",", {"", ""}},
    };
    for (auto &c : cases) {
        std::string text = c.text;
        // The split needs a writable copy: the first piece starts at the buffer's own start and
        // still reads as "a", so the comma behind it must have become a NUL. The buffer has to
        // outlive the list.
        std::vector<char> bytes(text.begin(), text.end());
        bytes.push_back(0);
        mfarr list = mfarr_new(char *, 0);
        char *ignored = nullptr;
        mfarr_push(&list, char *, ignored);  // pieces are appended behind existing items
        strC_find_sects_by_char(&list, bytes.data(), ',');
        std::vector<std::string> got;
        // Starts at 1 because item 0 is the null pointer pushed beforehand, which must not be made
        // into a std::string.
        for (int32_t i = 1; i < list.count; i++) got.push_back(mfarr_at(&list, char *, i));
        EXPECT_EQ(got, c.want) << c.text;
        EXPECT_EQ(mfarr_at(&list, char *, 1), bytes.data());  // pieces point into the text
        mfarr_free(&list);
    }
}

// The minus sign counts as a digit: INT32_MIN has ten digits and a sign, so 11. INT64_MIN is the
// edge case, since its positive value does not fit in int64_t.
TEST(StringsDigits, IntDigitCount) {
    struct {
        int64_t n;
        int32_t want;
    } cases[] = {
        {0, 1},   {9, 1},          {10, 2},         {99, 2},         {100, 3},        {-1, 2},
        {-10, 3}, {INT32_MAX, 10}, {INT32_MIN, 11}, {INT64_MAX, 19}, {INT64_MIN, 20},
    };
    for (auto c : cases) EXPECT_EQ(int_digitCount(c.n), c.want) << c.n;
}

// The length is how many bytes to advance: 0 at the end of the text, and 1 with U+FFFD for a bad
// or cut-off sequence, so a reading loop still moves on. For C3 A9, the low five bits of C3 (3)
// shifted left by six plus the low six bits of A9 (0x29) give 0xE9.
TEST(StringsUtf8, ReadCharacter) {
    struct {
        std::string bytes;
        int length;
        uint32_t cp;
    } cases[] = {
        {"", 0, 0},
        {"A", 1, 0x41},
        {"\x7F", 1, 0x7F},
        {"\xC3\xA9", 2, 0xE9},
        {"\xE2\x82\xAC", 3, 0x20AC},
        {"\xF0\x9F\x98\x80", 4, 0x1F600},
        {"\xF7\xBF\xBF\xBF", 4, 0x1FFFFF},
        {"\x80", 1, 0xFFFD},  // stray continuation byte
        {"\xBF"
         "A",
         1, 0xFFFD},
        {"\xF8\x80\x80\x80", 1, 0xFFFD},
        {"\xFF", 1, 0xFFFD},
        {"\xC0\x80", 2, 0},  // over-long forms are accepted
        {"\xC3"
         "A",
         2, 0xC1},            // continuation bytes are masked, not checked
        {"\xC3", 1, 0xFFFD},  // cut short by the end of the text
        {"\xE2\x82", 1, 0xFFFD},
        {"\xF0\x9F\x98", 1, 0xFFFD},
    };
    for (auto &c : cases) {
        // NUL-terminated, the NUL the last readable byte: nothing beyond it may be read.
        guarded_bytes g(c.bytes.c_str(), c.bytes.size() + 1);
        utf8_char r = utf8_read_character(g.data);
        EXPECT_EQ(r.length, c.length) << testing::PrintToString(c.bytes);
        EXPECT_EQ(r.codepoint, c.cp) << testing::PrintToString(c.bytes);
    }
}

// Length 0 means nothing was encoded, which happens for code point 0 and for values above
// 0x1FFFFF, the most that four bytes can carry. The lengths change at 0x80, 0x800 and 0x10000, so
// the table holds the values on both sides of each step.
TEST(StringsUtf8, EncodeCharacter) {
    struct {
        uint32_t cp;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {0, {}},
        {0x41, {0x41}},
        {0x7F, {0x7F}},
        {0x80, {0xC2, 0x80}},
        {0xE9, {0xC3, 0xA9}},
        {0x7FF, {0xDF, 0xBF}},
        {0x800, {0xE0, 0xA0, 0x80}},
        {0x20AC, {0xE2, 0x82, 0xAC}},
        {0xD800, {0xED, 0xA0, 0x80}},  // surrogates are encoded like any other
        {0xFFFF, {0xEF, 0xBF, 0xBF}},
        {0x10000, {0xF0, 0x90, 0x80, 0x80}},
        {0x10FFFF, {0xF4, 0x8F, 0xBF, 0xBF}},
        {0x1FFFFF, {0xF7, 0xBF, 0xBF, 0xBF}},
        {0x200000, {}},
        {0xFFFFFFFF, {}},
    };
    for (auto &c : cases) {
        utf8_encoded e = utf8_encode_character_as_utf8(c.cp);
        // Must be an ASSERT: the loop below indexes the expected bytes by e.length, and a wrong
        // length could run past the vector.
        ASSERT_EQ(e.length, c.bytes.size()) << std::hex << c.cp;
        // Looks at all four bytes, since those beyond the length must be zero.
        for (int i = 0; i < 4; i++)
            EXPECT_EQ(e.bytes[i], i < e.length ? c.bytes[(size_t)i] : 0) << std::hex << c.cp << " byte " << i;
    }
}

TEST(StringsUtf8, EveryCodePointRoundTrips) {
    // Starts at 1 because 0 encodes to no bytes and could not come back with a matching length.
    for (uint32_t cp = 1; cp <= 0x1FFFFF; cp++) {
        utf8_encoded e = utf8_encode_character_as_utf8(cp);
        // Room for the longest sequence, four bytes, plus the NUL that ends the text for the
        // decoder.
        char text[5] = {0};
        for (int i = 0; i < e.length; i++) text[i] = (char)e.bytes[i];
        utf8_char r = utf8_read_character(text);
        // Stops at the first mismatch, so a broken codec reports one code point rather than up to
        // two million.
        if (r.codepoint != cp || r.length != e.length || utf8_character_length(text) != e.length) {
            ADD_FAILURE() << std::hex << cp;
            return;
        }
    }
}

// Judges by the lead byte and returns -1 for one that cannot start a character, where
// utf8_read_character gives length 1. Code that adds this length to a pointer must handle -1
// first.
TEST(StringsUtf8, CharacterLength) {
    struct {
        const char *text;
        int32_t want;
    } cases[] = {
        {"", 0},      {"a", 1},     {"\x7F", 1},  {"\xC3\xA9", 2}, {"\xE2\x82\xAC", 3}, {"\xF0\x9F\x98\x80", 4},
        {"\x80", -1}, {"\xBF", -1}, {"\xF8", -1}, {"\xFF", -1},
    };
    for (auto c : cases) EXPECT_EQ(utf8_character_length(c.text), c.want) << testing::PrintToString(c.text);
}
