// Style-string tokenizer: entries, blanks and quotes, in-place cutting, every error code with its
// index and message.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/style.h"

namespace {

// Feeds literal texts to wss_parse_next_key_and_value in writable buffers and compares what each
// step leaves in the wss. run() steps to the first non-zero result and copies each entry out, so
// the two table tests can compare entries, the final code, the position and the printed text. The
// last two tests hold the wss themselves, because they look at the buffer bytes and pointers that
// run() hides. In an entry, has_value keeps a key without a value apart from a key whose value is
// empty.
struct entry {
    std::string key;
    bool has_value;
    std::string value;
    bool operator==(const entry &) const = default;
};

// gtest finds this operator when a comparison fails, so a mismatch prints as [a]=[1] or [solo] (no
// value) instead of raw bytes.
std::ostream &operator<<(std::ostream &os, const entry &e) {
    return os << "[" << e.key << "]" << (e.has_value ? "=[" + e.value + "]" : " (no value)");
}

struct run_result {
    std::vector<entry> entries;
    int last;  // the first non-zero result
    int pos;
    std::string output;
};

// Entries are copied into strings because w.key and w.value point into buf, which is gone when
// this returns.
run_result run(const std::string &text) {
    std::vector<char> buf(text.begin(), text.end());
    // wss_new gets only a pointer, so the terminator marks the end of the text. It also gives an
    // empty text one valid byte to point at.
    buf.push_back(0);
    run_result r;
    testing::internal::CaptureStdout();
    wss w = wss_new(buf.data());
    int guard = 0;
    // The assignment comes before the guard test, so last holds the result that ended the loop. If
    // the tokenizer never stopped, the guard would end the loop after 100 entries with last still
    // WSS_ENTRY, and the callers' comparisons would fail instead of hanging.
    while ((r.last = wss_parse_next_key_and_value(&w)) == WSS_ENTRY && guard++ < 100) {
        entry e{std::string(w.key, (size_t)w.key_len), w.value != nullptr, ""};
        // The copy above goes by length alone, so the terminator needs its own check.
        EXPECT_EQ(w.key[w.key_len], 0) << "key not terminated";
        if (w.value) {
            e.value.assign(w.value, (size_t)w.value_len);
            EXPECT_EQ(w.value[w.value_len], 0) << "value not terminated";
        } else {
            EXPECT_EQ(w.value_len, 0);
        }
        r.entries.push_back(e);
    }
    // Read after the step that ended the loop: the text's length at a normal end, the offending
    // index after an error.
    r.pos = w.pos;
    r.output = testing::internal::GetCapturedStdout();
    return r;
}

entry kv(const char *k, const char *v) { return {k, true, v}; }
// The value must be "" here, since the defaulted == compares it too and run() leaves it empty when
// there is no value.
entry k_only(const char *k) { return {k, false, ""}; }

TEST(StyleTokenizer, Entries) {
    struct row {
        std::string text;
        std::vector<entry> expected;
    } rows[] = {
        {"", {}},
        {" ,\t,\r\n , ,", {}},
        {"solo", {k_only("solo")}},
        {"a:1,,b:2", {kv("a", "1"), kv("b", "2")}},
        {"a :  b  ,c", {kv("a", "b"), k_only("c")}},
        {",, ,a:1,", {kv("a", "1")}},
        {"w:100% - 122", {kv("w", "100% - 122")}},
        {"two words : a  b ", {kv("two words", "a  b")}},
        {"\"my key\":\"a,b:c\"", {kv("my key", "a,b:c")}},
        {"\"q k\" \t: \" v \" , next", {kv("q k", " v "), k_only("next")}},
        {"\"lonely\"", {k_only("lonely")}},
        {"\"lonely\" , x:1", {k_only("lonely"), kv("x", "1")}},
        {"k:a\"b", {kv("k", "a\"b")}},        // a quote inside a value is an ordinary byte
        {"\x01:\x02", {kv("\x01", "\x02")}},  // other control bytes are ordinary characters
        {"id:SRCHPATH, type:textinput, padding:udlr 5, margin:r 2, w:100% - 122",
         {kv("id", "SRCHPATH"), kv("type", "textinput"), kv("padding", "udlr 5"), kv("margin", "r 2"),
          kv("w", "100% - 122")}},
        {"fill:rgb 45 45 45, w:100%, strokesize:1, strokefill:rgb 60 60 60, solo",
         {kv("fill", "rgb 45 45 45"), kv("w", "100%"), kv("strokesize", "1"), kv("strokefill", "rgb 60 60 60"),
          k_only("solo")}},
    };
    for (const row &r : rows) {
        run_result got = run(r.text);
        EXPECT_EQ(got.entries, r.expected) << "text: " << r.text;
        EXPECT_EQ(got.last, WSS_END) << "text: " << r.text;
        // Reaching the end means every byte was consumed, trailing blanks and commas included.
        EXPECT_EQ(got.pos, (int)r.text.size()) << "text: " << r.text;
        EXPECT_EQ(got.output, "") << "text: " << r.text;
    }
}

// The message with its source line number taken out: "* name:<n> * rest" -> "* name:# * rest".
std::string without_line_number(const std::string &msg) {
    const std::string head = "* wss_parse_next_key_and_value:";
    // Malformed output comes back as a marked text, so the caller's comparison fails and shows
    // what was printed.
    if (msg.compare(0, head.size(), head) != 0) return "bad prefix: " + msg;
    size_t i = head.size(), digits = 0;
    while (i < msg.size() && isdigit((unsigned char)msg[i])) i++, digits++;
    if (digits == 0) return "no line number: " + msg;
    return head + "#" + msg.substr(i);
}

TEST(StyleTokenizer, ErrorsGiveCodeIndexAndMessage) {
    // Messages that report the end of the text contain a real NUL byte. It is added as
    // std::string(1, '\0') because a NUL inside a literal would cut the expected text short.
    const std::string p = "* wss_parse_next_key_and_value:# * Wss PARSE ERROR";
    struct row {
        std::string text;
        // Entries delivered before the failing step. In "x:1, :y" the entry x is complete, then
        // the colon at index 5 fails, giving 1.
        size_t entries_before;
        int code;
        int pos;
        std::string message;
    } rows[] = {
        {":a", 0, 2, 0, p + ": expected start of key or end of Wss string, found key/value separator (:) at 0\n"},
        {"x:1, :y", 1, 2, 5, p + ": expected start of key or end of Wss string, found key/value separator (:) at 5\n"},
        {"\"ab", 0, 3, 3, p + " at 3: expected end of quoted key (\") but reached end of Wss string\n"},
        {"\"a b\" x:1", 0, 4, 6, p + ": unexpected character after quoted key (x) at 6, expected ':' or ',' or EOS\n"},
        {"a:", 0, 5, 2, p + ": expected start of value after ':', found (" + std::string(1, '\0') + ") at 2\n"},
        {"a:  \t", 0, 5, 5, p + ": expected start of value after ':', found (" + std::string(1, '\0') + ") at 5\n"},
        {"a:,b", 0, 5, 2, p + ": expected start of value after ':', found (,) at 2\n"},
        {"a: :", 0, 5, 3, p + ": expected start of value after ':', found (:) at 3\n"},
        {"k:\"v", 0, 6, 4, p + " at 4: expected end of quoted value (\") but reached end of Wss string\n"},
        {"k:\"v\" z", 0, 7, 6, p + ": unexpected character after quoted value (z) at 6, expected ',' or EOS\n"},
        {"k:\"v\":", 0, 7, 5, p + ": unexpected character after quoted value (:) at 5, expected ',' or EOS\n"},
        {"a:b:c", 0, 8, 3, p + ": expected end of value marker (',' or EOS), found key/value separator (:) at 3\n"},
        {"w:1, h:5:6, solo", 1, 8, 8,
         p + ": expected end of value marker (',' or EOS), found key/value separator (:) at 8\n"},
    };
    for (const row &r : rows) {
        run_result got = run(r.text);
        EXPECT_EQ(got.entries.size(), r.entries_before) << "text: " << r.text;
        EXPECT_EQ(got.last, r.code) << "text: " << r.text;
        EXPECT_EQ(got.pos, r.pos) << "text: " << r.text;
        EXPECT_EQ(without_line_number(got.output), r.message) << "text: " << r.text;
    }
}

TEST(StyleTokenizer, ErrorWritesNothingAndStepClearsEntry) {
    // Each text fails on its very first step, one for each code from 2 to 8, so no earlier entry
    // has put a NUL into the buffer.
    for (const char *text : {":a", "\"ab", "\"a b\" x", "a:", "k:\"v", "k:\"v\" z", "a:b:c"}) {
        std::string buf = text;
        testing::internal::CaptureStdout();
        wss w = wss_new(buf.data());
        EXPECT_GE(wss_parse_next_key_and_value(&w), 2) << text;
        testing::internal::GetCapturedStdout();
        // A cut made before the error was noticed would show here: a NUL over the first colon of
        // "a:b:c" makes buf differ from text.
        EXPECT_EQ(buf, text);
        EXPECT_EQ(w.key, nullptr);
        EXPECT_EQ(w.value, nullptr);
        EXPECT_EQ(w.key_len, 0);
        EXPECT_EQ(w.value_len, 0);
    }
}

TEST(StyleTokenizer, CutsInPlace) {
    // An array rather than a pointer to a literal, because the tokenizer writes NULs into it.
    char text[] = "a:1, b:2";
    wss w = wss_new(text);
    EXPECT_EQ(w.string, text);
    EXPECT_EQ(w.string_len, 8);
    EXPECT_EQ(w.pos, 0);
    ASSERT_EQ(wss_parse_next_key_and_value(&w), WSS_ENTRY);
    EXPECT_EQ(w.key, text + 0);
    EXPECT_EQ(w.value, text + 2);
    EXPECT_EQ(text[1], 0);  // the first colon
    EXPECT_EQ(text[3], 0);  // the first comma
    EXPECT_STREQ(w.key, "a");
    EXPECT_STREQ(w.value, "1");
    EXPECT_EQ(w.pos, 4);  // the blank after that comma
    ASSERT_EQ(wss_parse_next_key_and_value(&w), WSS_ENTRY);
    EXPECT_STREQ(w.key, "b");
    EXPECT_STREQ(w.value, "2");
    EXPECT_EQ(w.pos, 8);
    // The end step clears the key of the previous entry but leaves the position at the string's
    // length.
    EXPECT_EQ(wss_parse_next_key_and_value(&w), WSS_END);
    EXPECT_EQ(w.key, nullptr);
    EXPECT_EQ(w.pos, 8);

    // Quoted: the NULs land on the closing quotes; trailing blanks of unquoted parts are cut.
    char quoted[] = "\"k\":\"v\",x  :y  ";
    // A fresh wss drops the position from the first text. Indices here: quotes at 0, 2, 4 and 6, k
    // at 1, v at 5, comma at 7, x at 8, colon at 11, y at 12.
    w = wss_new(quoted);
    ASSERT_EQ(wss_parse_next_key_and_value(&w), WSS_ENTRY);
    EXPECT_EQ(w.key, quoted + 1);
    EXPECT_EQ(quoted[2], 0);
    EXPECT_EQ(w.value, quoted + 5);
    EXPECT_EQ(quoted[6], 0);
    ASSERT_EQ(wss_parse_next_key_and_value(&w), WSS_ENTRY);
    EXPECT_EQ(quoted[9], 0);   // first blank after x
    EXPECT_EQ(quoted[13], 0);  // first blank after y
    // The blanks after y are consumed too, so the position is the full length and not 13, where
    // the value was cut.
    EXPECT_EQ(w.pos, 15);
}

}  // namespace
