// Remembered choices as text: what is written, that the text read back gives the same choices,
// that a damaged or foreign text changes nothing and says why, and the file's place and its
// writing whole (a temporary file renamed into place) in a fresh state folder.
#include "state_fixture.h"

#include "app/model/captions.h"
#include "app/model/remembered.h"

using namespace media_test;

namespace {

// Comparing text_now() before and after a call checks every written choice at once, which is how
// the tests below show that nothing, or only the expected line, has changed.
struct RememberedTest : WorkedExampleFixture {
    std::string text_now() {
        mfstr s = mfstr_new(64);
        remembered_choices_text(&s);
        std::string r = s.data;
        mfstr_free(&s);
        return r;
    }
    // Passes the length along with the data, so a text with a zero byte inside reaches the parser
    // whole. The result is 0 when the text was applied and 1 when it was refused.
    int apply(const std::string &t, const char **why) {
        return remembered_choices_apply_text(t.data(), (int32_t)t.size(), why);
    }
};

TEST_F(RememberedTest, WrittenAndReadBackTheChoicesAreTheSame) {
    output_route = ROUTE_WEBP, output_loop = 3, output_bounce = 1, output_reverse = 1, output_quality = 70;
    webp_lossless = 1, gif_dither = GIF_DITHER_BAYER, output_size = {640, 0}, output_fps = 12;
    // The speed is a factor here but is written as a percentage, so 1.5 becomes "anim_speed 150"
    // and must come back as 1.5.
    anim_speed_modifier = 1.5, gif_alpha_fuzz_amount = 5, gif_remap_colors = 1;
    // The folder's own quotes are written without escapes between the outer ones, so the reader
    // must not stop at the first quote it meets inside the value.
    set_string(&output_path, "/home/u/My \"GIFs\" /");
    captions[CAPTION_TOP].size_percent = 12;
    set_string(&captions[CAPTION_TOP].colour, "#ffcc00");
    set_string(&captions[CAPTION_BOTTOM].outline, "none");
    set_string(&captions[CAPTION_BOTTOM].colour, "not a colour");  // typed wrong: not kept
    set_string(&captions[CAPTION_TOP].text, "the text is not remembered");
    std::string written = text_now();
    // The line for the bottom caption's colour is absent because "not a colour" is not accepted;
    // the other choices are written even where the test left them alone.
    EXPECT_EQ(written,
              "# Vodirudez last choices, written on exit; Settings.txt gives the defaults\n"
              "output_route webp\noutput_folder \"/home/u/My \"GIFs\" /\"\nmax_width 640\nmax_height 0\n"
              "output_fps 12\nanim_speed 150\ngif_color_change_treshold 5\ngif_optimize_colors 1\n"
              "output_loop 3\noutput_bounce 1\noutput_reverse 1\noutput_quality 70\nwebp_lossless 1\n"
              "gif_dither bayer\ncaption_top_size 12\ncaption_top_colour \"#ffcc00\"\n"
              "caption_top_outline \"black\"\ncaption_bottom_size 8\ncaption_bottom_outline \"none\"\n# end\n");

    reset_choices();
    set_string(&output_path, "D:/out/");
    // Starts as a non-null text, so that the null check below proves a successful call clears the
    // reason.
    const char *why = "unset";
    ASSERT_EQ(apply(written, &why), 0) << why;
    EXPECT_EQ(why, nullptr);
    // The colour typed wrong was not kept: the start value stands.
    EXPECT_EQ(text_now(), written.substr(0, written.find("caption_bottom_outline")) +
                              "caption_bottom_colour \"white\"\n" +
                              written.substr(written.find("caption_bottom_outline")));
    EXPECT_EQ(std::string(output_path.data), "/home/u/My \"GIFs\" /");
    EXPECT_EQ(captions[CAPTION_TOP].text.length, 0);  // never the texts, the clip or its times
    EXPECT_DOUBLE_EQ(anim_speed_modifier, 1.5);
}

TEST_F(RememberedTest, ADamagedOrForeignTextChangesNothing) {
    // The number differs from the 90 set near the end of the test, where it shows that the text
    // really was applied.
    output_quality = 33;
    std::string good = text_now();
    // Each row damages the good text in one way. The last 6 characters are the line "# end\n", so
    // removing them leaves a text without its end mark. Skipping 14 characters drops the old line
    // "max_width 500\n" behind its out-of-range replacement. The zero byte needs std::string(1,
    // '\0'), as a plain literal would end at it.
    struct Case {
        std::string text;
        const char *why;
    } cases[] = {
        {"", "empty"},
        {"max_width 100\n# end\n", "not a file of remembered choices"},
        {std::string("\xEF\xBB\xBF") + good, "not a file of remembered choices"},
        {good.substr(0, good.size() - 6), "cut short"},
        {good + "max_width 1\n", "lines after its end"},
        {good.substr(0, good.find("max_width")) + "max_widht 100\n" + good.substr(good.find("max_width")),
         "a line it does not know"},
        {good.substr(0, good.find("max_width 500")) + "max_width 500000\n" +
             good.substr(good.find("max_width 500") + 14),
         "a value out of its range"},
        {good.substr(0, good.find("output_route ")) + "output_route tiff\n" + good.substr(good.find("output_folder")),
         "a value out of its range"},
        {good.substr(0, good.find("caption_top_colour")) + "caption_top_colour \"red:x\"\n" +
             good.substr(good.find("caption_top_outline")),
         "a value out of its range"},
        {good.substr(0, 30) + std::string(1, '\0') + good.substr(31), "not text"},
    };
    for (const Case &c : cases) {
        // The values go back to those in the good text before each row, so a row that was wrongly
        // applied cannot make the following rows fail as well.
        output_quality = 33;
        output_size = {500, 500};
        const char *why = nullptr;
        EXPECT_EQ(apply(c.text, &why), 1) << c.text;
        EXPECT_STREQ(why, c.why) << c.text;
        EXPECT_EQ(text_now(), good) << "nothing applied: " << c.text;
    }
    // CR LF line ends read as LF ones.
    std::string crlf;
    for (char ch : good) crlf += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
    output_quality = 90;
    // The reason pointer may be null when the caller does not want it.
    EXPECT_EQ(apply(crlf, nullptr), 0);
    EXPECT_EQ(output_quality, 33);
}

TEST_F(RememberedTest, TheFileLivesInTheStateFolderAndIsRenamedIntoPlace) {
    std::string state = root + "state/";
    // Points the state folder into the test's own directory, so the choices remembered for the
    // real user are neither read nor overwritten.
    setenv("XDG_STATE_HOME", state.c_str(), 1);
    mfstr path = mfstr_new(64);
    remembered_choices_path(&path);
    EXPECT_EQ(std::string(path.data), state + "vodirudez/last-choices.txt");
    output_loop = 7;
    ASSERT_EQ(remembered_choices_save(), 0);  // the folders are made
    std::string written = read_file(path.data);
    EXPECT_NE(written.find("\noutput_loop 7\n"), std::string::npos);
    // "ls -A" lists names that start with a dot too, so a hidden temporary file would also show up
    // here.
    EXPECT_EQ(sh_output("ls -A '" + state + "vodirudez/'"), "last-choices.txt\n");  // no part file left

    output_loop = 0;
    std::string out = captured_stdout([] { remembered_choices_load(); });
    EXPECT_EQ(output_loop, 7);
    EXPECT_EQ(out, "");
    // The first 40 characters end inside the opening comment line, so the end mark is missing. The
    // load must then say so and leave output_loop at the 0 set just below.
    write_file(path.data, written.substr(0, 40));
    output_loop = 0;
    out = captured_stdout([] { remembered_choices_load(); });
    EXPECT_EQ(output_loop, 0);
    EXPECT_EQ(out, "Remembered choices ignored (" + std::string(path.data) + "): cut short\n");

    // Turned off: neither read nor written.
    remember_choices = 0;
    // The complete file is put back first, so output_loop staying 0 is due to the switch alone and
    // not to the damage from the step before.
    write_file(path.data, written);
    out = captured_stdout([] { remembered_choices_load(); });
    EXPECT_EQ(output_loop, 0);
    output_loop = 9;
    // Refused with 1 while turned off, and the file still holds the 7 saved earlier instead of the
    // new 9.
    EXPECT_EQ(remembered_choices_save(), 1);
    EXPECT_EQ(read_file(path.data), written);
    // The switch and the environment variable outlive this test within the process, so both are
    // put back for the tests that follow.
    remember_choices = 1;
    unsetenv("XDG_STATE_HOME");
    mfstr_free(&path);
}

}  // namespace
