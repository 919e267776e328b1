// Command-line words: splitting, quoting, the round trip, and agreement with the real /bin/sh
// on texts where the shell expands nothing.
#include "foundation/cmdline.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "guard_page.h"

using words = std::vector<std::string>;

// The default of -2 stands for "the whole text", because -1 already has a meaning for
// cmdline_split_new: read up to the NUL. The data pointer must be non-null even when the text
// holds no words, since a null one is how a failed split is told from an empty result.
static words split(const std::string &text, int32_t length = -2) {
    mfarr args = cmdline_split_new(text.data(), length == -2 ? (int32_t)text.size() : length);
    words out;
    EXPECT_NE(args.data, nullptr) << text;
    for (int32_t i = 0; i < args.count; i++) {
        mfstr *a = &mfarr_at(&args, mfstr, i);
        // Each word must end in a NUL at its length, so that it also works as a C string.
        EXPECT_EQ(a->data[a->length], 0);
        out.emplace_back(a->data, (size_t)a->length);
    }
    cmdline_args_free(&args);
    return out;
}

// The quoting function appends, so starting from an empty string leaves just the quoted argument
// in the result.
static std::string quoted(const std::string &arg) {
    mfstr s = mfstr_new(0);
    cmdline_add_quoted(&s, arg.data(), (int32_t)arg.size());
    std::string out(s.data, (size_t)s.length);
    mfstr_free(&s);
    return out;
}

// An empty want list means no words at all, which differs from a list holding one empty word: the
// text "" gives {}, while a pair of quotes gives {""}.
struct split_case {
    std::string text;
    words want;
};

// Texts on which a POSIX shell (with globbing off) would give the same words.
static const std::vector<split_case> SHELL_LIKE = {
    {"", {}},
    {" \t\n\r ", {}},
    {"a b  c", {"a", "b", "c"}},
    {"  lead trail  ", {"lead", "trail"}},
    {"a\tb", {"a", "b"}},
    {"'a b' c", {"a b", "c"}},
    {"\"a b\"", {"a b"}},
    {"\"a\\\"b\"", {"a\"b"}},
    {"\"a\\\\b\"", {"a\\b"}},
    {"\"a\\nb\"", {"a\\nb"}},  // other backslashes stay inside double quotes
    {"\"a\\'b\"", {"a\\'b"}},
    {"a\\ b", {"a b"}},
    {"a\\\\b", {"a\\b"}},
    {"\\\"x", {"\"x"}},
    {"\\'", {"'"}},
    {"'a\\b'", {"a\\b"}},
    {"'a\"b'", {"a\"b"}},
    {"\"it's\"", {"it's"}},
    {"'it'\\''s'", {"it's"}},
    {"\"\"", {""}},
    {"''", {""}},
    {"a \"\" b ''", {"a", "", "b", ""}},
    {"a\"\"b", {"ab"}},
    {"x\"y z\"'w'v", {"xy zwv"}},
    {"-i -y --", {"-i", "-y", "--"}},
    {"caf\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC", {"caf\xC3\xA9", "\xE6\x97\xA5\xE6\x9C\xAC"}},
    {"ffmpeg -ss 00:00:01.000 -i \"/tmp/my clips/a.mp4\" -vf \"crop=10:20:0:0,scale=320:-1\" out_%04d.png",
     {"ffmpeg", "-ss", "00:00:01.000", "-i", "/tmp/my clips/a.mp4", "-vf", "crop=10:20:0:0,scale=320:-1",
      "out_%04d.png"}},
};

// Texts a shell would expand or treat specially: here they are plain bytes.
static const std::vector<split_case> EXPANDS_NOTHING = {
    {"$HOME ${X} $(ls) `ls`", {"$HOME", "${X}", "$(ls)", "`ls`"}},
    {"*.png ? [ab] ~ ~/x", {"*.png", "?", "[ab]", "~", "~/x"}},
    {"a|b > c < d ; e & f && g", {"a|b", ">", "c", "<", "d", ";", "e", "&", "f", "&&", "g"}},
    {"\"$HOME\" \"\\$x\" \"`ls`\"", {"$HOME", "\\$x", "`ls`"}},
    {"# not a comment", {"#", "not", "a", "comment"}},
    {"a\\", {"a\\"}},                      // a backslash at the very end stays
    {"a\\\nb", {"a\nb"}},                  // backslash keeps the next byte, even a newline
    {"a\tb\nc\rd", {"a", "b", "c", "d"}},  // newline and CR separate words too
};

TEST(CmdlineSplit, Table) {
    for (auto &c : SHELL_LIKE) EXPECT_EQ(split(c.text), c.want) << c.text;
    for (auto &c : EXPANDS_NOTHING) EXPECT_EQ(split(c.text), c.want) << c.text;
}

TEST(CmdlineSplit, LengthAndGuardPage) {
    // The length cuts the text to "a b", so "c" must not appear even though its byte is there to
    // read.
    EXPECT_EQ(split("a b c", 3), (words{"a", "b"}));
    EXPECT_EQ(split("a b c", 0), (words{}));
    mfarr args = cmdline_split_new("x \"y z\"", -1);  // negative length: up to the NUL
    ASSERT_EQ(args.count, 2);
    EXPECT_STREQ(mfarr_at(&args, mfstr, 1).data, "y z");
    cmdline_args_free(&args);
    cmdline_args_free(&args);  // twice is harmless
    // These texts end where a splitter is tempted to look one byte ahead: at a closing quote, or
    // at a backslash with nothing behind it. No NUL follows them, so the length alone must stop
    // the reading. The words are not checked here.
    for (const char *t : {"a \"b\\\\\"", "'x'", "y\\", "\"\\"}) {
        guarded_bytes g(t, strlen(t));  // the byte after the text faults
        mfarr a = cmdline_split_new(g.data, (int32_t)strlen(t));
        cmdline_args_free(&a);
    }
}

TEST(CmdlineSplit, UnterminatedQuoteFails) {
    // In the third text the backslash escapes the last quote, so the string stays open. In the
    // fourth, the complete word "ok" is not handed back either: a failure gives no words at all.
    for (const char *t : {"\"abc", "'abc", "a \"b\\\"", "ok 'x", "\""}) {
        testing::internal::CaptureStdout();
        mfarr args = cmdline_split_new(t, -1);
        fflush(stdout);
        std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(args.data, nullptr) << t;
        EXPECT_EQ(args.count, 0) << t;
        EXPECT_NE(out.find("* ERROR:cmdline_split_new:"), std::string::npos) << out;
        EXPECT_NE(out.find("Unterminated quote"), std::string::npos) << out;
        // The result of a failed split may still be passed to the free function.
        cmdline_args_free(&args);
    }
}

// The real shell's words for text, with globbing off, as <word> pieces.
static std::string shell_words(const std::string &text) {
    // The text goes in unquoted so that the shell itself splits it. "set -f" turns globbing off,
    // "--" keeps a word such as "-i" from being read as an option of set, and "for a" without a
    // list walks the resulting words.
    std::string script = "set -f; set -- " + text + "\nfor a; do printf '<%s>' \"$a\"; done";
    int out[2];
    if (pipe(out) != 0) return "pipe failed";
    pid_t pid = fork();
    if (pid == 0) {
        dup2(out[1], 1);
        close(out[0]);
        close(out[1]);
        execl("/bin/sh", "sh", "-c", script.c_str(), (char *)nullptr);
        // Reached only if the exec fails. _exit leaves without running the test program's exit
        // handlers or flushing output buffers copied from the parent.
        _exit(127);
    }
    // The parent has to drop its own write end, or the read loop below would never see the end of
    // the pipe.
    close(out[1]);
    std::string got;
    char chunk[512];
    ssize_t n;
    while ((n = read(out[0], chunk, sizeof chunk)) > 0) got.append(chunk, (size_t)n);
    close(out[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    return got;
}

// The brackets keep empty words visible: {"a", ""} becomes "<a><>", while no words give an empty
// string.
static std::string joined(const words &w) {
    std::string s;
    for (auto &x : w) s += "<" + x + ">";
    return s;
}

TEST(CmdlineSplit, AgreesWithTheShell) {
    // Only this table is handed to the shell; the texts of the other one would be expanded or run
    // there.
    for (auto &c : SHELL_LIKE) { EXPECT_EQ(joined(split(c.text)), shell_words(c.text)) << c.text; }
}

static const std::vector<std::string> AWKWARD = {
    "/tmp/a b/c.mp4",
    "it's",
    "say \"hi\"",
    "back\\slash\\",
    "\\\"",
    "\"\\\\\"",
    "$HOME/*.png",
    "`ls` $(id) ${X}",
    "~/v.mp4",
    "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E/\xC3\xA9t\xC3\xA9.mp4",
    "",
    "-rf",
    "--",
    "a\tb\nc\rd",
    "''",
    "  spaced  ",
    "#hash",
    "a|b;c&d>e<f",
};

TEST(CmdlineQuote, PlainPathsAreQuotedAsIs) {
    EXPECT_EQ(quoted("/home/u/My Videos/clip.mp4"), "\"/home/u/My Videos/clip.mp4\"");
    EXPECT_EQ(quoted(""), "\"\"");
    // The five bytes a"b\c gain one backslash before the quote and one before the backslash, plus
    // the outer quotes.
    EXPECT_EQ(quoted("a\"b\\c"), "\"a\\\"b\\\\c\"");
    EXPECT_EQ(quoted("$x 'y'"), "\"$x 'y'\"");  // only " and \ are escaped
    mfstr s = mfstr_new(0);
    mfstr_add_to_end(&s, 3, "-i ");
    // The text already in the string stays in front, and a length of -1 reads the argument up to
    // its NUL.
    cmdline_add_quoted(&s, "p q", -1);
    EXPECT_STREQ(s.data, "-i \"p q\"");
    mfstr_free(&s);
}

TEST(CmdlineQuote, RoundTripsAwkwardPaths) {
    std::string line = "ffmpeg -i";
    words want = {"ffmpeg", "-i"};
    for (auto &p : AWKWARD) {
        // Each path is tried alone first, then all of them in one line, where a badly closed quote
        // would also swallow its neighbours.
        EXPECT_EQ(split(quoted(p)), words{p}) << p;
        line += " " + quoted(p);
        want.push_back(p);
    }
    EXPECT_EQ(split(line), want);
}

TEST(CmdlineArgv, ExecsWithTheWords) {
    mfarr args = cmdline_split_new("printf <%s> 'a b' \"c\\\"d\" $HOME '' \xC3\xA9", -1);
    char **argv = cmdline_argv_new(&args);
    ASSERT_EQ(args.count, 7);
    EXPECT_STREQ(argv[0], "printf");
    EXPECT_STREQ(argv[2], "a b");
    EXPECT_EQ(argv[7], nullptr);
    // Freeing the words before argv is used for the exec shows that argv does not point into them.
    cmdline_args_free(&args);  // argv holds its own copies

    int out[2];
    ASSERT_EQ(pipe(out), 0);
    pid_t pid = fork();
    if (pid == 0) {
        dup2(out[1], 1);
        close(out[0]);
        close(out[1]);
        // printf repeats its format for each remaining argument, so the five words after "<%s>"
        // come out in five pairs of brackets, the empty one as "<>".
        execvp(argv[0], argv);
        _exit(127);
    }
    close(out[1]);
    std::string got;
    char chunk[256];
    ssize_t n;
    while ((n = read(out[0], chunk, sizeof chunk)) > 0) got.append(chunk, (size_t)n);
    close(out[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_EQ(got, "<a b><c\"d><$HOME><><\xC3\xA9>");
    cmdline_argv_free(argv);

    mfarr none = {0, 0, nullptr};
    // With no words the vector still holds its terminating null pointer.
    char **empty = cmdline_argv_new(&none);
    EXPECT_EQ(empty[0], nullptr);
    cmdline_argv_free(empty);
    cmdline_argv_free(nullptr);
}
