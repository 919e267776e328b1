// Fitting under a size, apart from the tools: sizes read and written as people type them, the
// command line's words read into a request, and the search over estimates driven by a size model
// (a stand-in for the estimate, so that each search's answer can be checked against every point).
#include <gtest/gtest.h>
#include <math.h>

#include <string>
#include <vector>

#include "app/model/byte_size.h"
#include "app/model/cli_options.h"
#include "app/tasks/fit.h"

namespace {

// ---- Sizes ----

TEST(ByteSize, ReadsTheFormsPeopleType) {
    // A result of 0 means the text was read and 1 that it was refused; an empty or blank text is
    // read, as 0 bytes. Decimal units count in thousands and the "i" units in 1024s, so 25 MiB is
    // 25 * 1048576 = 26214400 bytes. The shown text is the tidied form: "  8  mb " comes back as
    // "8 MB" and "7,5 MB" as "7.5 MB".
    struct {
        const char *text;
        int result;
        int64_t bytes;
        bool binary;
        const char *shown;
    } rows[] = {
        {"8 MB", 0, 8000000, false, "8 MB"},
        {"8MB", 0, 8000000, false, "8 MB"},
        {"  8  mb ", 0, 8000000, false, "8 MB"},
        {"8", 0, 8000000, false, "8 MB"},  // a number alone counts in MB
        {"7.5", 0, 7500000, false, "7.5 MB"},
        {"7,5 MB", 0, 7500000, false, "7.5 MB"},
        {"500kB", 0, 500000, false, "500 kB"},
        {"500 K", 0, 500000, false, "500 kB"},
        {"25 MiB", 0, 26214400, true, "25 MiB"},
        {"1.5GiB", 0, 1610612736, true, "1.5 GiB"},
        {"900 B", 0, 900, false, "900 B"},
        {"8.", 0, 8000000, false, "8 MB"},
        {"", 0, 0, false, ""},  // empty: none
        {"   ", 0, 0, false, ""},
        {"abc", 1, 0, false, ""},
        {"8 MBs", 1, 0, false, ""},
        {"8 TB", 1, 0, false, ""},
        {"-8", 1, 0, false, ""},
        {"0", 1, 0, false, ""},
        {"1.2.3", 1, 0, false, ""},
        {"2000 GB", 1, 0, false, ""},
        {"99999999999999999999", 1, 0, false, ""},
    };
    for (auto &row : rows) {
        SCOPED_TRACE(row.text);
        // Starts from values that no row expects together, so a refused or empty text passes when
        // the reader has set the size back to 0 and decimal, not when it leaves the caller's value
        // alone.
        byte_size size = {123, true};
        mfstr shown = mfstr_new(16);
        EXPECT_EQ(byte_size_read(row.text, (int32_t)strlen(row.text), &size, &shown), row.result);
        EXPECT_EQ(size.bytes, row.bytes);
        EXPECT_EQ(size.binary, row.binary);
        EXPECT_EQ(std::string(shown.data ? shown.data : ""), row.shown);
        mfstr_free(&shown);
    }
}

TEST(ByteSize, WritesDownUnderALimitAndUpOverIt) {
    // Rounding to the nearest would print both 7999999 and 8000001 as 8.0 MB and hide which side
    // of an 8 MB limit they lie on; cut down and pushed up they read 7.9 and 8.1. The unit is
    // picked before the rounding, so 999999 going up gives "1000 kB", not "1.0 MB". Bytes and
    // thousands carry no decimal: 1500 bytes in binary is 1.46 KiB and is written "1 KiB".
    struct {
        int64_t bytes;
        bool binary, up;
        const char *text;
    } rows[] = {
        {5800000, false, false, "5.8 MB"}, {7999999, false, false, "7.9 MB"},      {8000001, false, true, "8.1 MB"},
        {9100000, false, true, "9.1 MB"},  {420000, false, false, "420 kB"},       {999999, false, true, "1000 kB"},
        {900, false, false, "900 B"},      {26214400, true, false, "25.0 MiB"},    {1500, true, false, "1 KiB"},
        {0, false, false, "0 B"},          {2500000000LL, false, false, "2.5 GB"},
    };
    for (auto &row : rows) {
        mfstr s = mfstr_new(16);
        byte_size_append(&s, row.bytes, row.binary, row.up);
        EXPECT_EQ(std::string(s.data), row.text) << row.bytes;
        mfstr_free(&s);
    }
}

// ---- The command line's words ----

struct Parsed {
    // What cli_parse returned: 0 for a command line it accepts, 2 for a wrong one.
    int code;
    std::string error;
    cli_request r;
    std::vector<std::string> words;  // the request points into them
};

// Hands the words to cli_parse as an argument array without a program name, so the first word
// already counts. The caller owns the request in the result and must call cli_request_free on it,
// since Parsed has no destructor that does so.
Parsed parse(std::vector<std::string> words) {
    Parsed p;
    // The words must be in their final place before the pointers are taken. Returning p keeps them
    // valid, because moving a vector hands over its buffer and leaves the strings where they are;
    // a copy of a Parsed would still point into the words of the first one.
    p.words = std::move(words);
    std::vector<char *> argv;
    for (auto &w : p.words) argv.push_back(w.data());
    p.r = {};
    mfstr error = mfstr_new(64);
    p.code = cli_parse((int)argv.size(), argv.data(), &p.r, &error);
    p.error = error.data ? error.data : "";
    mfstr_free(&error);
    return p;
}

TEST(CliOptions, ReadsValuesInEitherFormAndInAnyOrder) {
    // Times come out in milliseconds: 1:30 is 90000 and 00:01:35.5 is 95500. The lone "--" ends
    // the options, which is why "--odd name.mp4" is taken as the third clip and not refused as an
    // unknown option.
    Parsed p = parse({"--start", "1:30", "a.mp4", "--end=00:01:35.5", "-o", "out/", "--width", "320", "--speed=1.5x",
                      "--crop", "10,20,300,200", "b.mp4", "--fit-under", "8MB", "--bounce", "--", "--odd name.mp4"});
    ASSERT_EQ(p.code, 0) << p.error;
    EXPECT_EQ(p.r.clips.count, 3);
    EXPECT_STREQ(((const char **)p.r.clips.data)[2], "--odd name.mp4");
    EXPECT_EQ(p.r.start, 90000);
    EXPECT_EQ(p.r.end, 95500);
    EXPECT_EQ(p.r.width, 320);
    EXPECT_FALSE(p.r.has_height);
    EXPECT_DOUBLE_EQ(p.r.speed, 1.5);
    EXPECT_EQ(p.r.crop.x, 10);
    EXPECT_EQ(p.r.crop.h, 200);
    EXPECT_EQ(p.r.fit.bytes, 8000000);
    EXPECT_STREQ(p.r.fit_text.data, "8 MB");
    EXPECT_TRUE(p.r.bounce);
    EXPECT_STREQ(p.r.output, "out/");
    // Freed before p is assigned again, as the assignment overwrites the request and drops the
    // words it points into.
    cli_request_free(&p.r);

    // The three spellings of a speed: "1.5x" above is a factor, "150%" a percentage, and a bare
    // number such as "50" is a percentage too, giving 0.5.
    p = parse({"a.mp4", "-o", "x.gif", "--speed", "150%"});
    EXPECT_DOUBLE_EQ(p.r.speed, 1.5);
    cli_request_free(&p.r);
    p = parse({"a.mp4", "-o", "x.gif", "--speed", "50"});
    EXPECT_DOUBLE_EQ(p.r.speed, 0.5);
    cli_request_free(&p.r);
}

TEST(CliOptions, EachWrongCommandLineGivesItsOneLine) {
    // Each text is looked for inside the error, so a row may give just the telling part. A value
    // may begin with a dash: "-5" reaches --width and is refused as a width, while "--end" after
    // --start is seen as the next option and leaves --start without a value.
    struct {
        std::vector<std::string> words;
        const char *says;
    } rows[] = {
        {{"a.mp4", "-o", "x.gif", "--bogus"}, "--bogus is no option"},
        {{"a.mp4", "-o", "x.gif", "--bogus=1"}, "--bogus is no option"},
        {{"a.mp4", "-o", "x.gif", "--start"}, "--start needs a value: TIME"},
        {{"a.mp4", "--start", "--end", "5", "-o", "x.gif"}, "--start needs a value"},
        {{"a.mp4", "-o"}, "-o needs a value: OUTPUT"},
        {{"a.mp4", "-o", "x.gif", "--start", "abc"}, "\"abc\" is not a time"},
        {{"a.mp4", "-o", "x.gif", "--start", "5", "--end", "2"},
         "--end 00:00:02.000 is not after --start 00:00:05.000"},
        {{"a.mp4", "-o", "x.gif", "--start", "5", "--end", "5"}, "is not after"},
        {{"a.mp4", "-o", "x.gif", "--end", "5", "--duration", "2"}, "give --end or --duration, not both"},
        {{"a.mp4", "-o", "x.gif", "--duration", "0"}, "--duration must be longer than 0"},
        {{"a.mp4", "-o", "x.gif", "--width", "-5"}, "--width: \"-5\" is not a width"},
        {{"a.mp4", "-o", "x.gif", "--width", "99999"}, "is not a width"},
        {{"a.mp4", "-o", "x.gif", "--fps", "12.5"}, "is not a whole frame rate"},
        {{"a.mp4", "-o", "x.gif", "--speed", "0"}, "is not a speed"},
        {{"a.mp4", "-o", "x.gif", "--speed", "fast"}, "is not a speed"},
        {{"a.mp4", "-o", "x.gif", "--crop", "1,2,3"}, "is not X,Y,W,H"},
        {{"a.mp4", "-o", "x.gif", "--crop", "1,2,0,4"}, "is not X,Y,W,H"},
        {{"a.mp4", "-o", "x.gif", "--crop", "1,2,3,4,5"}, "is not X,Y,W,H"},
        {{"a.mp4", "-o", "x.gif", "--route", "bmp"}, "\"bmp\" is not a route (gif_imagemagick, gif_ffmpeg"},
        {{"a.mp4", "-o", "x.gif", "--loop", "x"}, "is not a count of plays"},
        {{"a.mp4", "-o", "x.gif", "--fit-under", "big"}, "--fit-under: \"big\" is not a size"},
        {{"a.mp4", "-o", "x.gif", "--force=yes"}, "--force takes no value"},
        {{"-o", "x.gif"}, "--export needs a clip"},
        {{"a.mp4"}, "-o OUTPUT is missing"},
        {{"a.mp4", "b.mp4", "-o", "x.gif"}, "-o must name a folder (ending in /) for several clips"},
    };
    for (auto &row : rows) {
        std::string words;
        for (auto &w : row.words) words += w + " ";
        SCOPED_TRACE(words);
        Parsed p = parse(row.words);
        EXPECT_EQ(p.code, 2);
        EXPECT_NE(p.error.find(row.says), std::string::npos) << p.error;
        EXPECT_EQ(p.error.find('\n'), std::string::npos);
        // The request is freed after a failed parse too, since options read before the wrong word
        // may already have filled parts of it.
        cli_request_free(&p.r);
    }
    // Help is accepted by itself, without the clip and the output that other command lines must
    // name.
    Parsed help = parse({"--help"});
    EXPECT_EQ(help.code, 0);
    EXPECT_TRUE(help.r.help);
    cli_request_free(&help.r);
}

TEST(CliOptions, TheUsageListsEveryOptionOfTheTable) {
    mfstr usage = mfstr_new(1024);
    cli_usage_append(&usage);
    // Walks the same table the parser's options are declared in, so an option added there without
    // reaching the usage text fails here. A line is expected as two spaces, the name and, for
    // options that take one, a space and the value's name.
    for (int32_t i = 0; i < CLI_OPTION_COUNT; i++) {
        std::string line = std::string("  ") + CLI_OPTIONS[i].name;
        if (CLI_OPTIONS[i].value_name) line += std::string(" ") + CLI_OPTIONS[i].value_name;
        EXPECT_NE(std::string(usage.data).find(line), std::string::npos) << line;
        EXPECT_NE(std::string(usage.data).find(CLI_OPTIONS[i].help), std::string::npos) << line;
    }
    mfstr_free(&usage);
}

// ---- The search ----

// A size model for the stand-in estimate: sizes grow with the area, the rate and the quality.
struct size_model {
    double per_pixel_frame;  // bytes per pixel and frame per second at quality 100
    double aspect;           // height / width
    // The width counts twice, as the height follows from it, so half the width gives a quarter of
    // the size. A rate of 0 stands for the source's own, taken as 30. Quality 90 gives a factor of
    // 0.92 and quality 40 one of 0.52. For {1000, 0, 90} that makes 0.05 * 1000 * 562.5 * 30 *
    // 0.92, about 776250 bytes.
    int64_t operator()(fit_choice c) const {
        double rate = c.fps == 0 ? 30.0 : c.fps;
        double quality = 0.2 + 0.8 * c.quality / 100.0;
        return (int64_t)(per_pixel_frame * c.width * (c.width * aspect) * rate * quality);
    }
};

// Builds a search over widths 320 to 1000, with rates and qualities listed from best to least. The
// level is what goes into a choice, the rate beside it what it amounts to: level 0 has rate 30.
// Without with_quality, 90 is the one quality on offer and the search has just width and rate to
// give up.
fit_search prepared(int64_t target, bool with_quality) {
    fit_search s = {};
    s.full_width = 1000;
    s.least_width = 320;
    int32_t rates[] = {0, 25, 24, 20, 15, 12, 10};
    for (int32_t r : rates) {
        s.fps_levels[s.fps_count] = r;
        s.fps_rates[s.fps_count] = r == 0 ? 30 : r;
        s.fps_count++;
    }
    s.quality_levels[s.quality_count++] = 90;
    if (with_quality)
        for (int32_t q : {80, 70, 60, 50, 40}) s.quality_levels[s.quality_count++] = q;
    s.target = target;
    return s;
}

// Runs the search to its answer, handing it the model's sizes; gives the estimates it asked for.
int32_t search_with(fit_search *s, const size_model &model, int32_t fail_after = -1) {
    int32_t asked = 0;
    while (fit_search_run(s) == FIT_SEARCH_NEEDS) {
        // A size of -1 reports a failed estimate. With fail_after at 1 the first request is
        // answered and those after it fail; the default of -1 turns this off.
        int64_t bytes = fail_after >= 0 && asked >= fail_after ? -1 : model(s->need);
        fit_search_learn(s, s->need, bytes);
        // Ends a search that keeps asking, so that it fails the checks on the count instead of
        // hanging the test.
        if (++asked > 40) break;
    }
    return asked;
}

// The best answer by trying every point: the highest quality whose smallest size and rate fit,
// then the highest rate at it, then the widest width (0 when nothing fits).
fit_choice best_by_trying(const fit_search &s, const size_model &model) {
    for (int32_t q = 0; q < s.quality_count; q++)
        for (int32_t f = 0; f < s.fps_count; f++) {
            // If even the least width is too big at this rate, no width fits, and the next lower
            // rate is tried. Stepping the width up one by one and stopping at the first that is
            // too big relies on the model growing with the width.
            fit_choice least = {s.least_width, s.fps_levels[f], s.quality_levels[q]};
            if (model(least) > s.target) continue;
            int32_t w = s.least_width;
            while (w + 1 <= s.full_width && model({w + 1, least.fps, least.quality}) <= s.target) w++;
            return {w, least.fps, least.quality};
        }
    return {0, 0, 0};
}

TEST(FitSearch, FindsTheLargestOutputThatFitsInFewEstimates) {
    size_model model = {0.05, 0.5625};
    int64_t full = model({1000, 0, 90});
    // The least width alone brings the size to 0.32 * 0.32 = 0.1024 of the full one, so 0.11 can
    // still be met by width. For 0.07 the rate must fall to 20 (0.1024 * 20 / 30 = 0.068), and for
    // 0.036 to 10 (0.034). Below that quality has to go: 0.03 is met at 70 and 0.02 at 40.
    struct {
        const char *what;
        double share;  // the target as a share of the full output's size
        bool quality;
    } rows[] = {
        {"the output as chosen fits", 1.2, false}, {"a smaller size", 0.5, false},
        {"a smaller size, just", 0.11, false},     {"a lower rate", 0.07, false},
        {"the lowest rate", 0.036, false},         {"a lower quality", 0.03, true},
        {"the lowest quality", 0.02, true},
    };
    for (auto &row : rows) {
        SCOPED_TRACE(row.what);
        fit_search s = prepared((int64_t)(full * row.share), row.quality);
        int32_t asked = search_with(&s, model);
        EXPECT_LE(asked, 14);
        EXPECT_TRUE(s.reachable);
        EXPECT_LE(model(s.best), s.target);
        // Quality and rate must match the exhaustive answer exactly; the width has some slack,
        // 1000 / 64 being 15 in whole numbers.
        fit_choice best = best_by_trying(s, model);
        EXPECT_EQ(s.best.quality, best.quality);
        EXPECT_EQ(s.best.fps, best.fps);
        // Within a step of the widest width that fits, or close enough to the target.
        EXPECT_TRUE(best.width - s.best.width <= 1000 / 64 || model(s.best) >= 0.9 * s.target)
            << s.best.width << " of " << best.width;
    }
}

TEST(FitSearch, ATargetOutOfReachGivesTheSmallestAndAnEstimateThatFailsTheOutputAsChosen) {
    size_model model = {0.05, 0.5625};
    // Even the smallest choice, 320 wide at rate 10 and quality 40, comes to about 14976 bytes in
    // the model, far over 1000.
    fit_search s = prepared(1000, true);
    search_with(&s, model);
    EXPECT_FALSE(s.reachable);
    EXPECT_TRUE(fit_choice_same(s.best, fit_choice{320, 10, 40}));

    // A quarter of the full size would be met at a width of 500, so the full output falls back
    // here because of the failed estimate and not because of the target.
    fit_search failing = prepared(model({1000, 0, 90}) / 4, false);
    search_with(&failing, model, 1);
    EXPECT_TRUE(failing.estimate_failed);
    EXPECT_TRUE(fit_choice_same(failing.best, fit_choice{1000, 0, 90}));
}

TEST(FitSearch, ALowerTargetAfterATryStepsDownWithWhatItLearnt) {
    size_model model = {0.05, 0.5625};
    fit_search s = prepared(model({1000, 0, 90}) / 3, false);
    search_with(&s, model);
    fit_choice first = s.best;
    int32_t known = s.known_count;
    // Changes the target alone and keeps the sizes learnt so far in the same search. The widest
    // fit drops from about 577 to 516, as the width goes with the square root of the target.
    s.target = s.target * 8 / 10;
    int32_t more = search_with(&s, model);
    EXPECT_LT(s.best.width, first.width);
    EXPECT_LE(model(s.best), s.target);
    EXPECT_LE(more, 4) << "the second search reuses the first one's estimates (" << known << ")";
}

}  // namespace
