// The Windows runners with a purpose-built child (vzchild_win32.exe): merged output of any length
// in the child's order, arguments with non-ASCII text and spaces, standard input at its end, exit
// codes, the exact lines for programs that cannot start, a start the system refuses, program
// lookup, a pipe that holds a decoded frame, and a cancel that ends the child together with what
// it started.
#include <ctype.h>
#include <gtest/gtest.h>
#include <stdio.h>

#include <string>

#include "platform/files.h"
#include "platform/process.h"
#include "platform/program_imports.h"
#include "platform/win32/win32.h"

static std::string child() { return std::string("\"") + VZ_TEST_TOOLS + "/vzchild_win32.exe\""; }

static int run(const std::string &command, std::string *out) {
    mfstr output = {};
    int r = console_execute_command_with_output_silently(command.c_str(), &output);
    *out = output.data ? std::string(output.data, (size_t)output.length) : "";
    mfstr_free(&output);
    return r;
}

TEST(Win32Runner, MergesBothStreamsBeyondOnePipeBufferInTheChildsOrder) {
    std::string out;
    ASSERT_EQ(run(child() + " mixed 600", &out), 0);
    std::string expected;
    for (int i = 0; i < 600; i++) {
        char line[64];
        snprintf(line, sizeof line, "%s line %05d\n", i % 2 ? "err" : "out", i);
        expected += line;
    }
    EXPECT_GT(out.size(), 4096u);
    EXPECT_EQ(out, expected);
    EXPECT_EQ(process_last_exit_status(), 0);
}

TEST(Win32Runner, AppendsToWhatTheOutputHolds) {
    mfstr output = mfstr_new(4);
    mfstr_add_to_end(&output, 7, "before ");
    ASSERT_EQ(console_execute_command_with_output((child() + " args x").c_str(), &output), 0);
    EXPECT_STREQ(output.data, "before [x]\n");
    mfstr_free(&output);
}

TEST(Win32Runner, QuotedArgumentsArriveWholeAsUtf16) {
    std::string out;
    ASSERT_EQ(run(child() + " args \"\xC3\xA4 \xC3\xB6\" plain \"\" \"Z:/a b/\xE6\x97\xA5.mp4\"", &out), 0);
    EXPECT_EQ(out, "[\xC3\xA4 \xC3\xB6]\n[plain]\n[]\n[Z:/a b/\xE6\x97\xA5.mp4]\n");
}

// The program's own words as system_get_arguments gives them: UTF-8 from the UTF-16 command line
// (the C runtime's argv is in the ANSI code page, which holds neither the CJK nor the umlauts here).
TEST(Win32Runner, ProgramWordsComeFromTheUtf16CommandLine) {
    std::string out;
    ASSERT_EQ(run(child() + " words \"C:\\Vid\xC3\xA9o Tools\\clip \xC3\xA4.mp4\" \xE6\x97\xA5 \"\"", &out), 0);
    EXPECT_EQ(out, "[C:\\Vid\xC3\xA9o Tools\\clip \xC3\xA4.mp4]\n[\xE6\x97\xA5]\n[]\n");
}

TEST(Win32Runner, StandardInputIsAtItsEnd) {
    std::string out;
    ASSERT_EQ(run(child() + " stdin", &out), 0);
    EXPECT_EQ(out, "stdin ended after 0 bytes\n");
}

TEST(Win32Runner, KeepsTheExitCode) {
    const struct {
        const char *arg;
        int status;
    } cases[] = {{"0", 0}, {"3", 3}, {"255", 255}, {"1000", 1000}, {"3221225477", 255}};  // the last: a crash's code
    for (const auto &c : cases) {
        std::string out;
        ASSERT_EQ(run(child() + " exit " + c.arg, &out), 0) << c.arg;
        EXPECT_EQ(process_last_exit_status(), c.status) << c.arg;
    }
}

TEST(Win32Runner, ProgramsThatCannotStartPrintOneExactLine) {
    const struct {
        const char *command;
        const char *line;
    } cases[] = {
        {"vz-no-such-tool --version", "Error starting process!!, 2 (ERROR_FILE_NOT_FOUND)\n"},
        {"\"Z:/vz-no-such-folder/tool.exe\" -i x", "Error starting process!!, 2 (ERROR_FILE_NOT_FOUND)\n"},
        {"", "Error starting process!!, 2 (ERROR_FILE_NOT_FOUND)\n"},
        {"   ", "Error starting process!!, 2 (ERROR_FILE_NOT_FOUND)\n"},
    };
    for (const auto &c : cases) {
        std::string out = "untouched";
        testing::internal::CaptureStdout();
        int r = run(c.command, &out);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.line) << c.command;
        EXPECT_EQ(r, 1) << c.command;
        EXPECT_EQ(out, "") << c.command;
        EXPECT_EQ(process_last_exit_status(), -1) << c.command;
    }
}

TEST(Win32Runner, DetachedStartReportsAMissingProgram) {
    testing::internal::CaptureStdout();
    EXPECT_EQ(console_execute_command_silently("vz-no-such-tool"), 1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Error starting process!!, 2, 2\n");
    EXPECT_EQ(console_execute_command_silently((child() + " exit 0").c_str()), 0);
}

TEST(Win32Runner, FindsProgramsTheWayCreateProcessDoes) {
    EXPECT_EQ(process_program_on_search_path("cmd"), 1);
    EXPECT_EQ(process_program_on_search_path("cmd.exe"), 1);
    EXPECT_EQ(process_program_on_search_path("vz-no-such-tool"), 0);
    std::string path = std::string(VZ_TEST_TOOLS) + "/vzchild_win32.exe";
    EXPECT_EQ(process_program_on_search_path(path.c_str()), 1);
    EXPECT_EQ(process_program_on_search_path(VZ_TEST_TOOLS), 0);  // a folder
    EXPECT_STREQ(process_program_suffix(), ".exe");
    EXPECT_EQ(process_convert_may_be_imagemagick(), 0);
}

TEST(Win32Runner, OwnExecutablePathUsesForwardSlashes) {
    buffer exe = process_get_executable_path();
    ASSERT_NE(exe.data, nullptr);
    std::string path(exe.data);
    mem_free(exe.data);
    EXPECT_EQ(path.find('\\'), std::string::npos) << path;
    EXPECT_EQ(path.substr(1, 2), ":/") << path;
    EXPECT_NE(path.find("/platform_process_win32_test.exe"), std::string::npos) << path;
}

TEST(Win32PollableRunner, CollectsTheSameOutputAndTheExitCode) {
    process_captured p;
    ASSERT_EQ(process_start_captured(&p, (child() + " mixed 600").c_str()), 0);
    mfstr output = {};
    while (!process_poll(&p, &output, 50)) {}
    std::string sync;
    ASSERT_EQ(run(child() + " mixed 600", &sync), 0);
    EXPECT_EQ(std::string(output.data, (size_t)output.length), sync);
    EXPECT_EQ(process_exit_status(&p), 0);
    mfstr_free(&output);

    ASSERT_EQ(process_start_captured(&p, (child() + " exit 7").c_str()), 0);
    EXPECT_EQ(process_exit_status(&p), -1);
    while (!process_poll(&p, nullptr, 50)) {}
    EXPECT_EQ(process_exit_status(&p), 7);
    process_kill(&p);  // harmless on an ended record
    EXPECT_EQ(process_exit_status(&p), 7);
}

// A decoder's frame (600 kB here) fits in the output pipe: the child writes it all and ends while
// nothing reads, and a poll then takes it whole.
TEST(Win32PollableRunner, TheOutputPipeHoldsAFrame) {
    const int32_t frame = 600 * 1000;
    process_captured p;
    ASSERT_EQ(process_start_captured(&p, (child() + " bytes " + std::to_string(frame)).c_str()), 0);
    HANDLE process = (HANDLE)p.native[0];
    EXPECT_EQ(WaitForSingleObject(process, 60000), (DWORD)WAIT_OBJECT_0) << "the child waits on a full pipe";
    mfstr output = {};
    while (!process_poll(&p, &output, 50)) {}
    EXPECT_EQ(process_exit_status(&p), 0);
    ASSERT_EQ(output.length, frame);
    EXPECT_EQ(output.data[0], 'a');
    EXPECT_EQ(output.data[frame - 1], (char)('a' + (frame - 1) % 26));
    mfstr_free(&output);
}

TEST(Win32PollableRunner, AMissingProgramIsNotStarted) {
    process_captured p;
    testing::internal::CaptureStdout();
    EXPECT_EQ(process_start_captured(&p, "vz-no-such-tool"), 1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Error starting process!!, 2 (ERROR_FILE_NOT_FOUND)\n");
    EXPECT_EQ(p.ended, 1);
    EXPECT_EQ(process_exit_status(&p), -1);
}

// A start the system refuses (stood in for: Wine's refusals cannot be brought about at will).
// ERROR_INTERNAL_ERROR, which Wine gives when a new process dies while it is being set up, is
// tried once more: one such refusal goes unnoticed, two are the reason shown. Any other code
// fails at once. A code without words of its own reads the system's words and number.
TEST(Win32PollableRunner, ARefusedStartIsMadeOnceMoreOnlyAfterAnInternalError) {
    const struct {
        int refusals;
        DWORD error;
        bool started;
    } cases[] = {
        {1, ERROR_INTERNAL_ERROR, true}, {2, ERROR_INTERNAL_ERROR, false}, {1, ERROR_NOT_ENOUGH_MEMORY, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.refusals << " x " << c.error);
        process_win32_refuse_starts(c.refusals, c.error);
        process_captured p;
        testing::internal::CaptureStdout();
        int r = process_start_captured(&p, (child() + " args x").c_str());
        std::string printed = testing::internal::GetCapturedStdout();
        process_win32_refuse_starts(0, 0);
        if (c.started) {
            ASSERT_EQ(r, 0);
            mfstr output = {};
            while (!process_poll(&p, &output, 100)) {}
            EXPECT_STREQ(output.data, "[x]\n");
            EXPECT_EQ(process_exit_status(&p), 0);
            EXPECT_STREQ(process_start_error_text(), "");
            mfstr_free(&output);
            continue;
        }
        EXPECT_EQ(r, 1);
        EXPECT_EQ(printed, "Error starting process!!, " + std::to_string(c.error) + " ()\n");
        std::string reason = process_start_error_text(),
                    start = "the system refused to start it: ", end = " (error " + std::to_string(c.error) + ")";
        ASSERT_GT(reason.size(), start.size() + end.size()) << reason;
        EXPECT_EQ(reason.substr(0, start.size()), start) << reason;
        EXPECT_EQ(reason.substr(reason.size() - end.size()), end) << reason;
        std::string words = reason.substr(start.size(), reason.size() - start.size() - end.size());
        EXPECT_EQ(words.find_first_of(".\r\n"), std::string::npos) << reason;
    }
    // The synchronous runner makes the same second start.
    process_win32_refuse_starts(1, ERROR_INTERNAL_ERROR);
    std::string out;
    EXPECT_EQ(run(child() + " args y", &out), 0);
    process_win32_refuse_starts(0, 0);
    EXPECT_EQ(out, "[y]\n");
}

TEST(Win32PollableRunner, KillEndsTheChildAndWhatItStarted) {
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    char *temp_utf8 = win32_path_utf8_new(temp, nullptr);
    std::string pid_file = std::string(temp_utf8) + "vz-tree-pid.txt";
    mem_free(temp_utf8);
    DeleteFileA(pid_file.c_str());

    process_captured p;
    ASSERT_EQ(process_start_captured(&p, (child() + " tree \"" + pid_file + "\"").c_str()), 0);
    mfstr output = {};
    // The child says so once its own child runs and the id is written.
    while (!output.data || !strstr(output.data, "tree started")) ASSERT_EQ(process_poll(&p, &output, 100), 0);
    mfstr_free(&output);
    FILE *f = fopen(pid_file.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    unsigned long grandchild = 0;
    ASSERT_EQ(fscanf(f, "%lu", &grandchild), 1);
    fclose(f);
    HANDLE g = OpenProcess(SYNCHRONIZE, FALSE, (DWORD)grandchild);
    ASSERT_NE(g, nullptr) << "the grandchild runs before the cancel";
    EXPECT_EQ(WaitForSingleObject(g, 0), (DWORD)WAIT_TIMEOUT);

    process_kill(&p);
    EXPECT_EQ(p.ended, 1);
    EXPECT_EQ(process_exit_status(&p), 143);
    EXPECT_EQ(WaitForSingleObject(g, 20000), (DWORD)WAIT_OBJECT_0) << "the grandchild ended with the job";
    CloseHandle(g);
    DeleteFileA(pid_file.c_str());
}

static void add_name(const char *name, void *context) { ((std::string *)context)->append(name).append(";"); }

static std::string lower(std::string s) {
    for (char &c : s) c = (char)tolower((unsigned char)c);
    return s;
}

// The import table of a real program of this build (the child), whole and cut short; a copy whose
// second DLL has a name no system has: the check names that DLL, and the runner's record keeps the
// loader's status when it is started anyway.
TEST(Win32Programs, ImportedDllsAndOneThatIsMissing) {
    std::string exe = std::string(VZ_TEST_TOOLS) + "/vzchild_win32.exe";
    file f = fs_read_entire_file(exe.c_str());
    ASSERT_NE(f.data, nullptr);
    std::string names;
    ASSERT_EQ(program_imports_each((const uint8_t *)f.data, f.size, add_name, &names), 0);
    EXPECT_NE(lower(names).find("kernel32.dll;"), std::string::npos) << names;
    for (int32_t cut = 0; cut < f.size; cut += 1 + cut / 8) {
        std::string part;
        int r = program_imports_each((const uint8_t *)f.data, cut, add_name, &part);
        EXPECT_TRUE(r == 1 || part == names) << cut;
        EXPECT_EQ(names.compare(0, part.size(), part), 0) << cut;  // never a name that is not there
    }
    mfstr missing = mfstr_new(64);
    EXPECT_EQ(process_program_missing_library(exe.c_str(), &missing), 0) << missing.data;

    // The second DLL renamed in place (the same length): "vzmissing" and its rest.
    size_t semi = names.find(';');
    std::string second = names.substr(semi + 1, names.find(';', semi + 1) - semi - 1);
    ASSERT_GE(second.size(), 5u) << names;
    std::string bytes(f.data, (size_t)f.size);
    size_t at = bytes.find(second + '\0');
    ASSERT_NE(at, std::string::npos);
    std::string renamed = std::string("vzzzzzzzzzzzzzzzzzzzzzzzz").substr(0, second.size() - 4) + ".dll";
    bytes.replace(at, second.size(), renamed);
    file_free(&f);
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    char *t = win32_path_utf8_new(temp, nullptr);
    std::string copy = std::string(t) + "vz imports \xC3\xA4 " + std::to_string(GetCurrentProcessId()) + ".exe";
    mem_free(t);
    ASSERT_EQ(fs_write_entire_file(copy.c_str(), bytes.data(), (int32_t)bytes.size()), 0);
    EXPECT_EQ(process_program_missing_library(copy.c_str(), &missing), 1);
    EXPECT_EQ(std::string(missing.data), renamed);
    mfstr_free(&missing);

    process_captured p;
    ASSERT_EQ(process_start_captured(&p, ("\"" + copy + "\" exit 3").c_str()), 0);
    mfstr out = {};
    while (!process_poll(&p, &out, 1000)) {}
    EXPECT_EQ(p.exit_code, 0xC0000135u);
    EXPECT_EQ(process_exit_status(&p), 255);
    const process_exit_reason *why = process_exit_reason_of(p.exit_code);
    ASSERT_NE(why, nullptr);
    EXPECT_STREQ(why->name, "STATUS_DLL_NOT_FOUND");
    mfstr_free(&out);
    fs_delete_file(copy.c_str());
}
