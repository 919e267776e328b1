// The text input editing model: the key and character handlers driven through one table of
// cases (text, selections, a sequence of events with the modifier keys held), copy, cut and paste
// with the copied and the pasted text passed in and out, plus the selection operations the
// handlers stand on. No display, input table or clipboard is involved.
#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "graphics/textinput.h"
#include "platform/input.h"

namespace {

// Builds a textinput from a text and a list of selections, runs its handlers or selection
// operations, and compares the resulting text and selections with literal expectations. Positions
// are byte offsets into UTF-8 content, so a two-byte letter moves a caret by two. The anchor is
// the end that stays put while Shift extends a selection, the caret the end that moves, and a
// caret below its anchor makes a backward selection. Selections are compared in list order, which
// need not be text order. Tests release the selections with textinput_free and the content
// separately with mfstr_free.
struct sel {
    int32_t anchor, caret;
};

// Single bits, so a case can hold several at once: MOD_CTRL | MOD_SHIFT is 3, which modifiers()
// splits into separate flags again.
enum {
    MOD_SHIFT = 1,
    MOD_CTRL = 2,
    MOD_ALT = 4
};

// One event: a key (virtual-key code) or a typed character, with the modifiers held meanwhile.
struct ev {
    // HandlersTable sends 'c' to the character handler and the other kinds to the key handler,
    // where a kind that is neither 'k' nor 'r' counts as lifted.
    char kind;  // 'k' key pressed, 'r' key repeated, 'l' key lifted, 'c' character
    // For a key this is narrowed to 16 bits before the call; for a character it is a whole code
    // point, so 0x1F600 fits and arrives as four bytes of text.
    uint32_t code;
    int mods;
};

ev key(uint32_t code, int mods = 0) { return {'k', code, mods}; }
ev chr(uint32_t code, int mods = 0) { return {'c', code, mods}; }

// An empty selection list in before means no selection at all, which differs from a caret such as
// {1, 1}: without one, typing has no place to go and the text must stay as it is.
struct input_case {
    const char *name;
    const char *text;
    std::vector<sel> before;
    std::vector<ev> events;
    const char *text_after;
    std::vector<sel> after;
};

// The braces fill textinput_modifiers by position, so the order shift, control, alt has to follow
// the declaration of that struct.
textinput_modifiers modifiers(int mods) {
    return {(mods & MOD_SHIFT) != 0, (mods & MOD_CTRL) != 0, (mods & MOD_ALT) != 0};
}

// Appends the selections straight to the array instead of calling textinput_add_selection, which
// would clamp them to the text. That lets a row start from {9, 9} in "abc" and test that the
// handlers themselves cope with stale positions. The caller has to free both the selections and
// the content.
textinput make_input(const char *text, const std::vector<sel> &sels) {
    textinput ti = textinput_new(16);
    mfstr_add_to_end_cstr(&ti.content, text);
    for (const sel &s : sels) {
        textinput_selection raw = {s.anchor, s.caret};  // unclamped on purpose where a case asks
        _mfarr_add_to_end(&ti.selections, (int32_t)sizeof raw, 1, &raw);
    }
    return ti;
}

// Copies the list in its stored order without sorting, so a row that starts with {5, 5}, {2, 2}
// also checks that the handlers keep that order.
std::vector<sel> selections_of(textinput *ti) {
    std::vector<sel> out;
    for (int32_t i = 0; i < ti->selections.count; i++) {
        out.push_back({textinput_selection_at(ti, i)->anchor, textinput_selection_at(ti, i)->caret});
    }
    return out;
}

// Turns a list into one string, for instance "(1,4)(5,5)", so that a single comparison covers
// count, order and direction and a failure prints both lists readably. An empty list gives an
// empty string.
std::string show(const std::vector<sel> &v) {
    std::string s;
    for (const sel &x : v) s += "(" + std::to_string(x.anchor) + "," + std::to_string(x.caret) + ")";
    return s;
}

// One code point but two bytes in UTF-8, C3 A9. Typed at carets 1 and 3 it leaves them at 3 and 7:
// the second moves by two for the earlier insertion and two for its own.
const uint32_t E_ACUTE = 0xE9;
// 70 letters, then "(" at offset 70 and ")" at 71. After the chain merges to (0,71), typing
// replaces everything up to and including "(", so the ")" that survives shows exactly where the
// merged range ended.
const char *const LONG_TEXT = "abcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrstuvwxyzabcdefghijklmnopqr()";  // 72 bytes

TEST(TextInput, HandlersTable) {
    // Edits at several carets must account for the bytes added or removed earlier in the text.
    // With carets 2 and 5, typing x puts the first at 3 and the second at 5 + 1 + 1 = 7, and
    // backspace gives 1 and 5 - 1 - 1 = 3. An arrow without Shift moves the caret first and then
    // collapses: on (1,4), right ends at 5, one past the old end, while left ends at 1, the low
    // end.
    const std::vector<input_case> cases = {
        {"select all then type", "hello", {{2, 2}}, {key(VK_A, MOD_CTRL)}, "hello", {{0, 5}}},
        {"select all, type x", "hello", {{2, 2}}, {key(VK_A, MOD_CTRL), chr('x')}, "x", {{1, 1}}},
        {"type over a selection", "abcdef", {{1, 4}}, {chr('x')}, "axef", {{2, 2}}},
        {"type over a backward selection", "abcdef", {{4, 1}}, {chr('x')}, "axef", {{2, 2}}},
        {"backspace over two bytes", "h\xc3\xa9", {{3, 3}}, {key(VK_BACK)}, "h", {{1, 1}}},
        {"left over two bytes", "h\xc3\xa9", {{3, 3}}, {key(VK_LEFT)}, "h\xc3\xa9", {{1, 1}}},
        {"right over two bytes", "h\xc3\xa9x", {{1, 1}}, {key(VK_RIGHT)}, "h\xc3\xa9x", {{3, 3}}},
        {"delete over two bytes", "h\xc3\xa9x", {{1, 1}}, {key(VK_DELETE)}, "hx", {{1, 1}}},
        {"ctrl+right to the space", "abc def", {{0, 0}}, {key(VK_RIGHT, MOD_CTRL)}, "abc def", {{3, 3}}},
        {"ctrl+right to the end", "abc def", {{3, 3}}, {key(VK_RIGHT, MOD_CTRL)}, "abc def", {{7, 7}}},
        {"ctrl+left to the space", "abc def", {{7, 7}}, {key(VK_LEFT, MOD_CTRL)}, "abc def", {{3, 3}}},
        {"ctrl+left to the start", "abc def", {{3, 3}}, {key(VK_LEFT, MOD_CTRL)}, "abc def", {{0, 0}}},
        {"ctrl+right stops at every word stop",
         "a,b.c/d:e\tf\ng",
         {{0, 0}},
         {key(VK_RIGHT, MOD_CTRL), key(VK_RIGHT, MOD_CTRL), key(VK_RIGHT, MOD_CTRL), key(VK_RIGHT, MOD_CTRL)},
         "a,b.c/d:e\tf\ng",
         {{7, 7}}},
        {"ctrl+shift+right selects a word",
         "abc def",
         {{0, 0}},
         {key(VK_RIGHT, MOD_CTRL | MOD_SHIFT)},
         "abc def",
         {{0, 3}}},
        {"ctrl+right over multibyte letters",
         "\xc3\xa9\xc3\xa9 x",
         {{0, 0}},
         {key(VK_RIGHT, MOD_CTRL)},
         "\xc3\xa9\xc3\xa9 x",
         {{4, 4}}},
        {"delete at the end", "abc", {{3, 3}}, {key(VK_DELETE)}, "abc", {{3, 3}}},
        {"backspace at the start", "abc", {{0, 0}}, {key(VK_BACK)}, "abc", {{0, 0}}},
        {"right at the end", "abc", {{3, 3}}, {key(VK_RIGHT)}, "abc", {{3, 3}}},
        {"left at the start", "abc", {{0, 0}}, {key(VK_LEFT)}, "abc", {{0, 0}}},
        {"right moves then collapses", "abcdef", {{1, 4}}, {key(VK_RIGHT)}, "abcdef", {{5, 5}}},
        {"left moves then collapses", "abcdef", {{1, 4}}, {key(VK_LEFT)}, "abcdef", {{1, 1}}},
        {"shift+left grows",
         "abcdef",
         {{4, 4}},
         {key(VK_LEFT, MOD_SHIFT), key(VK_LEFT, MOD_SHIFT)},
         "abcdef",
         {{4, 2}}},
        {"shift+right shrinks back", "abcdef", {{4, 2}}, {key(VK_RIGHT, MOD_SHIFT)}, "abcdef", {{4, 3}}},
        {"a repeated key acts like a press",
         "abc",
         {{0, 0}},
         {{'r', VK_RIGHT, 0}, {'r', VK_RIGHT, 0}},
         "abc",
         {{2, 2}}},
        {"a lifted key does nothing", "abc", {{0, 0}}, {{'l', VK_RIGHT, 0}}, "abc", {{0, 0}}},
        {"two carets, type x", "abcdefg", {{2, 2}, {5, 5}}, {chr('x')}, "abxcdexfg", {{3, 3}, {7, 7}}},
        {"three carets, type x",
         "abcdefg",
         {{2, 2}, {5, 5}, {7, 7}},
         {chr('x')},
         "abxcdexfgx",
         {{3, 3}, {7, 7}, {10, 10}}},
        {"carets one byte apart", "abcdefg", {{2, 2}, {3, 3}}, {chr('x')}, "abxcxdefg", {{3, 3}, {5, 5}}},
        {"carets added out of text order", "abcdefg", {{5, 5}, {2, 2}}, {chr('x')}, "abxcdexfg", {{7, 7}, {3, 3}}},
        {"two carets, type a two-byte letter",
         "abcd",
         {{1, 1}, {3, 3}},
         {chr(E_ACUTE)},
         "a\xc3\xa9"
         "bc\xc3\xa9"
         "d",
         {{3, 3}, {7, 7}}},
        {"two carets, backspace", "abcdefg", {{2, 2}, {5, 5}}, {key(VK_BACK)}, "acdfg", {{1, 1}, {3, 3}}},
        {"two carets, delete", "abcdefg", {{2, 2}, {5, 5}}, {key(VK_DELETE)}, "abdeg", {{2, 2}, {4, 4}}},
        {"backspace with a range removes only ranges",
         "abcdefg",
         {{1, 1}, {3, 5}},
         {key(VK_BACK)},
         "abcfg",
         {{1, 1}, {3, 3}}},
        {"delete with a range removes only ranges",
         "abcdefg",
         {{4, 6}, {1, 1}},
         {key(VK_DELETE)},
         "abcdg",
         {{4, 4}, {1, 1}}},
        {"backspace merges carets that meet", "abc", {{1, 1}, {2, 2}}, {key(VK_BACK)}, "c", {{0, 0}}},
        {"touching selections merge", "abcdef", {{1, 3}, {3, 5}}, {key(VK_SHIFT)}, "abcdef", {{1, 3}, {3, 5}}},
        {"touching selections merge on a key", "abcdef", {{1, 3}, {3, 5}}, {key(VK_F1)}, "abcdef", {{1, 5}}},
        {"equal carets merge", "abcdef", {{4, 4}, {4, 4}}, {key(VK_F1)}, "abcdef", {{4, 4}}},
        // A selection that grows by a merge must still take in entries the scan has already passed:
        // (52,52) grows to (32,71), which then overlaps (0,42) further back in the list.
        {"a grown selection merges with entries already passed",
         LONG_TEXT,
         {{52, 52}, {28, 28}, {72, 72}, {8, 8}, {0, 42}, {32, 71}},
         {key(VK_F1)},
         LONG_TEXT,
         {{0, 71}, {72, 72}}},
        {"typing over selections that merge in a chain",
         LONG_TEXT,
         {{52, 52}, {28, 28}, {72, 72}, {8, 8}, {0, 42}, {32, 71}},
         {chr(7)},
         "\x07)\x07",
         {{1, 1}, {3, 3}}},
        {"escape keeps the first", "abcdefg", {{5, 5}, {1, 1}, {3, 3}}, {key(VK_ESCAPE)}, "abcdefg", {{5, 5}}},
        {"escape with one selection", "abcdefg", {{1, 4}}, {key(VK_ESCAPE)}, "abcdefg", {{1, 4}}},
        {"ctrl+shift+a leaves no selection", "abc", {{1, 1}}, {key(VK_A, MOD_CTRL | MOD_SHIFT)}, "abc", {}},
        {"without selections keys and characters do nothing",
         "abc",
         {},
         {key(VK_A, MOD_CTRL), key(VK_BACK), chr('x'), key(VK_RIGHT)},
         "abc",
         {}},
        {"plain a is no select-all", "abc", {{1, 1}}, {key(VK_A)}, "abc", {{1, 1}}},
        {"ctrl+alt types (AltGr)", "ab", {{1, 1}}, {chr('@', MOD_CTRL | MOD_ALT)}, "a@b", {{2, 2}}},
        {"ctrl+x with carets only cuts nothing but merges them",
         "abc",
         {{1, 1}, {1, 1}},
         {chr(24, MOD_CTRL)},
         "abc",
         {{1, 1}}},
        {"ctrl+other letter types nothing", "ab", {{1, 1}}, {chr(1, MOD_CTRL)}, "ab", {{1, 1}}},
        {"control characters are inserted", "ab", {{1, 1}}, {chr('\n'), chr('\t')}, "a\n\tb", {{3, 3}}},
        {"a character without bytes keeps the selection", "abc", {{0, 2}}, {chr(0)}, "abc", {{0, 2}}},
        {"four-byte character", "", {{0, 0}}, {chr(0x1F600)}, "\xf0\x9f\x98\x80", {{4, 4}}},
        {"caret past the end is clamped by a key", "abc", {{9, 9}}, {key(VK_F1)}, "abc", {{3, 3}}},
        {"left from past the end", "abc", {{9, 9}}, {key(VK_LEFT)}, "abc", {{2, 2}}},
        {"ctrl+left from past the end", "abc def", {{40, 40}}, {key(VK_LEFT, MOD_CTRL)}, "abc def", {{3, 3}}},
        {"backspace from past the end", "abc", {{9, 9}}, {key(VK_BACK)}, "ab", {{2, 2}}},
        {"negative ends are clamped", "abc", {{-4, 2}}, {key(VK_F1)}, "abc", {{0, 2}}},
        {"typing at a caret past the end appends", "abc", {{9, 9}}, {chr('x'), key(VK_F1)}, "abcx", {{4, 4}}},
        {"typing over a range past the end", "abcdef", {{4, 20}}, {chr('x'), key(VK_F1)}, "abcdx", {{5, 5}}},
    };
    for (const input_case &c : cases) {
        // Adds the row's name to any failure below, since the line number alone would be the same
        // for the whole table.
        SCOPED_TRACE(c.name);
        textinput ti = make_input(c.text, c.before);
        for (const ev &e : c.events) {
            if (e.kind == 'c') {
                // There is neither text to paste nor a string to receive a copy here, so the row
                // that sends 24 with Control also checks that a cut of bare carets gets by with
                // null for both.
                textinput_character_input(&ti, e.code, modifiers(e.mods), nullptr, nullptr);
            } else {
                uint8_t action = e.kind == 'k' ? EVENT_PRESSED : e.kind == 'r' ? EVENT_REPEATED : EVENT_LIFTED;
                // The key handler is expected to return 0 for presses, repeats and lifts alike,
                // whether or not the event changed something.
                EXPECT_EQ(textinput_key_input(&ti, (uint16_t)e.code, action, modifiers(e.mods)), 0);
            }
        }
        EXPECT_STREQ(ti.content.data, c.text_after);
        // The string comparison stops at the first zero byte, so the stored length is checked on
        // its own. A zero byte appended by mistake would pass the line above but make the length
        // one too large.
        EXPECT_EQ(ti.content.length, (int32_t)strlen(c.text_after));
        EXPECT_EQ(show(selections_of(&ti)), show(c.after));
        textinput_free(&ti);
        mfstr_free(&ti.content);
    }
}

// Control+C, X and V: what is copied comes back to the caller, what is pasted is passed in.
TEST(TextInput, CopyCutPaste) {
    struct {
        const char *name;
        const char *text;
        std::vector<sel> before;
        // Control with a letter arrives as the letter's place in the alphabet: C is 3, V is 22 and
        // X is 24.
        uint32_t key;        // 3 copy, 24 cut, 22 paste
        // Null and "" must both leave the text and the selection alone: pasting nothing over (0,3)
        // in "abc" does not delete the selected text.
        const char *pasted;  // the text handed in for a paste
        const char *text_after;
        // Written in the format of show(). Pasting a two-byte letter at carets 0, 1 and 2 gives
        // "(2,2)(5,5)(8,8)", as each caret moves by two for its own insertion and two for each one
        // before it.
        const char *sels_after;
        const char *copied;
    } cases[] = {
        {"copy one selection", "hello world", {{6, 11}}, 3, nullptr, "hello world", "(6,11)", "world"},
        {"copy a backward selection", "hello world", {{5, 0}}, 3, nullptr, "hello world", "(5,0)", "hello"},
        {"copy joins selections in list order",
         "abcdefg",
         {{5, 7}, {0, 2}},
         3,
         nullptr,
         "abcdefg",
         "(5,7)(0,2)",
         "fgab"},
        {"copy of a caret copies nothing", "abc", {{1, 1}}, 3, nullptr, "abc", "(1,1)", ""},
        {"cut removes the selection", "hello world", {{5, 11}}, 24, nullptr, "hello", "(5,5)", " world"},
        {"cut of a caret changes nothing", "abc", {{1, 1}}, 24, nullptr, "abc", "(1,1)", ""},
        {"cut over two selections", "abcdefg", {{1, 2}, {4, 6}}, 24, nullptr, "acdg", "(1,1)(3,3)", "bef"},
        {"paste replaces the selection", "hello world", {{6, 11}}, 22, "there", "hello there", "(11,11)", ""},
        {"paste at every caret",
         "ab",
         {{0, 0}, {1, 1}, {2, 2}},
         22,
         "\xc3\xa4",
         "\xc3\xa4"
         "a\xc3\xa4"
         "b\xc3\xa4",
         "(2,2)(5,5)(8,8)",
         ""},
        {"paste of an empty text", "abc", {{0, 3}}, 22, "", "abc", "(0,3)", ""},
        {"paste of no text", "abc", {{0, 3}}, 22, nullptr, "abc", "(0,3)", ""},
        {"paste with a slash", "ab", {{1, 1}}, 22, "x/y", "ax/yb", "(4,4)", ""},
        {"copy of UTF-8 text", "x\xe2\x82\xacy", {{1, 4}}, 3, nullptr, "x\xe2\x82\xacy", "(1,4)", "\xe2\x82\xac"},
        {"copy without a selection", "abc", {}, 3, nullptr, "abc", "", ""},
        {"paste without a selection", "abc", {}, 22, "x", "abc", "", ""},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.name);
        textinput ti = make_input(c.text, c.before);
        // Starts as an empty string, so that rows which copy nothing can still be compared with
        // "".
        mfstr copied = mfstr_new(0);
        int32_t n = textinput_character_input(&ti, c.key, modifiers(MOD_CTRL), c.pasted, &copied);
        EXPECT_STREQ(ti.content.data, c.text_after);
        EXPECT_EQ(show(selections_of(&ti)), c.sels_after);
        EXPECT_STREQ(copied.data, c.copied);
        // The return value counts copied bytes, not characters: copying the euro sign returns 3.
        // Pastes return 0, because nothing was copied out.
        EXPECT_EQ(n, (int32_t)strlen(c.copied));
        mfstr_free(&copied);
        textinput_free(&ti);
        mfstr_free(&ti.content);
    }
    // Only Control+V without Alt asks for the text to paste; Control+Alt+V (AltGr) types a character.
    EXPECT_TRUE(textinput_character_pastes(22, modifiers(MOD_CTRL)));
    // Shift makes no difference to a paste; of the other modifiers, only Alt rules it out.
    EXPECT_TRUE(textinput_character_pastes(22, modifiers(MOD_CTRL | MOD_SHIFT)));
    EXPECT_FALSE(textinput_character_pastes(22, modifiers(MOD_CTRL | MOD_ALT)));
    EXPECT_FALSE(textinput_character_pastes(22, modifiers(0)));
    // The decision rests on the control code 22, so the plain letter v does not count as a paste
    // even with Control held.
    EXPECT_FALSE(textinput_character_pastes('v', modifiers(MOD_CTRL)));
    EXPECT_FALSE(textinput_character_pastes(3, modifiers(MOD_CTRL)));
}

TEST(TextInput, NewAndFree) {
    textinput ti = textinput_new(100);
    // Room for the 100 bytes asked for plus the terminating zero.
    EXPECT_GE(ti.content.capacity, 101);
    EXPECT_EQ(ti.content.length, 0);
    EXPECT_EQ(ti.content.data[0], 0);
    EXPECT_EQ(ti.selections.count, 0);
    EXPECT_GE(ti.selections.capacity, 16);
    textinput_free(&ti);
    // The pointer is reset as well as released, so no dangling address to the selections stays
    // behind in the struct.
    EXPECT_EQ(ti.selections.data, nullptr);
    EXPECT_NE(ti.content.data, nullptr);  // the content belongs to the owner
    mfstr_free(&ti.content);
}

TEST(TextInput, SelectionOperations) {
    textinput ti = make_input("abcdefgh", {});
    // Adding clamps and does not merge; resetting leaves exactly one.
    textinput_add_selection(&ti, -3, 2);
    // The text is 8 bytes long, so 99 becomes 8. The two selections now touch at 2, yet stay
    // separate until the merge is asked for.
    textinput_add_selection(&ti, 2, 99);
    EXPECT_EQ(show(selections_of(&ti)), "(0,2)(2,8)");
    textinput_merge_selection_overlaps(&ti);
    EXPECT_EQ(show(selections_of(&ti)), "(0,8)");
    // Both ends are clamped independently and the direction is kept: 12 becomes 8, and the
    // selection stays backward with its caret at 5.
    textinput_reset_selections_to(&ti, 12, 5);
    EXPECT_EQ(show(selections_of(&ti)), "(8,5)");
    textinput_clear_selections(&ti);
    EXPECT_EQ(ti.selections.count, 0);
    textinput_fix_selections(&ti);  // nothing to fix
    EXPECT_EQ(ti.selections.count, 0);

    // Merging keeps list order for the rest and picks up a chain through a later entry.
    ti.selections.count = 0;
    // (3,5) touches (5,6), which in turn touches (6,7), so these three become (3,7) although they
    // are not neighbours in the list. (1,2) stays apart because its end at 2 lies below 3.
    for (sel s : std::vector<sel>{{6, 7}, {1, 2}, {3, 5}, {5, 6}}) textinput_add_selection(&ti, s.anchor, s.caret);
    textinput_merge_selection_overlaps(&ti);
    EXPECT_EQ(show(selections_of(&ti)), "(1,2)(3,7)");

    // Nearest selection index.
    struct {
        std::vector<sel> sels;
        // The index refers to list order. A position before the low end of the first listed
        // selection gives 0 even if a later entry contains it, as with position 1 and the list
        // (5,6), (1,2).
        int32_t pos, index;
    } nearest[] = {
        {{{1, 2}, {5, 6}}, 0, 0},                            // before the first's low end
        {{{1, 2}, {5, 6}}, 2, 0},                            // both ends count
        {{{1, 2}, {5, 6}}, 5, 1}, {{{1, 2}, {5, 6}}, 3, 1},  // none holds it: the last
        {{{5, 6}, {1, 2}}, 3, 0},                            // before the first one in list order
        {{{5, 6}, {1, 2}}, 1, 0},                            // inside the second, but before the first
        {{{5, 6}, {1, 2}}, 8, 1},
    };
    for (auto &n : nearest) {
        // Dropping the count to zero empties the list for the next row while keeping the allocated
        // array for reuse.
        ti.selections.count = 0;
        for (sel s : n.sels) textinput_add_selection(&ti, s.anchor, s.caret);
        EXPECT_EQ(textinput_get_nearest_selection_index_at_position(&ti, n.pos), n.index) << n.pos;
    }
    textinput_clear_selections(&ti);
    // An empty list also gives 0, so the result is no proof that a selection with that index
    // exists; a caller has to look at the count first.
    EXPECT_EQ(textinput_get_nearest_selection_index_at_position(&ti, 4), 0);
    textinput_free(&ti);
    mfstr_free(&ti.content);
}

TEST(TextInput, SelectAllMatchingStrings) {
    struct {
        const char *text;
        const char *needle;
        // Counted before overlapping matches merge, so it can exceed the number of selections
        // left. In "aaaa", "aa" matches at 0, 1 and 2, which gives 3, while (0,2), (1,3) and (2,4)
        // join into (0,4).
        int32_t found;
        const char *sels;
    } cases[] = {
        {"one two one", "one", 2, "(0,3)(8,11)"},
        {"aaaa", "aa", 3, "(0,4)"},  // overlapping occurrences count, then merge
        {"abc", "", 0, ""},
        {"abc", "x", 0, ""},
        {"abc", "abcd", 0, ""},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(std::string(c.text) + " / " + c.needle);
        textinput ti = make_input(c.text, {});
        EXPECT_EQ(textinput_select_all_matching_strings(&ti, c.needle), c.found);
        EXPECT_EQ(show(selections_of(&ti)), c.sels);
        textinput_free(&ti);
        mfstr_free(&ti.content);
    }
}

TEST(TextInput, InsertReportsTheLengthChange) {
    textinput ti = make_input("abcdefg", {{1, 3}, {5, 5}});
    // The result is the net change in bytes over all selections: replacing the two bytes of (1,3)
    // with three adds 1, and the caret at 5 adds 3. That caret ends at 5 + 1 + 3 = 9.
    EXPECT_EQ(textinput_insert_text_at_all_selections(&ti, 3, "XYZ"), 1 + 3);
    EXPECT_STREQ(ti.content.data, "aXYZdeXYZfg");
    EXPECT_EQ(show(selections_of(&ti)), "(4,4)(9,9)");
    textinput_reset_selections_to(&ti, 0, 4);
    // Inserting nothing is how a selection is deleted: the four bytes "aXYZ" go, the result is -4,
    // and a caret is left at 0 for the next call.
    EXPECT_EQ(textinput_insert_text_at_all_selections(&ti, 0, nullptr), -4);
    EXPECT_STREQ(ti.content.data, "deXYZfg");
    EXPECT_EQ(textinput_insert_text_at_all_selections(&ti, 0, nullptr), 0);  // a caret removes nothing
    textinput_free(&ti);
    mfstr_free(&ti.content);
}

}  // namespace
