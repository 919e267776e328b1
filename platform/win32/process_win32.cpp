// External commands on Windows: the UTF-8 command line becomes the child's UTF-16 command line
// unchanged (the child parses it itself; the first token names the program, found in the system's
// usual search order), started with CreateProcessW. Standard output and standard error share one
// anonymous pipe; standard input is a pipe whose write end is closed at once. The pollable runner
// puts its child into a job object of its own, so a cancel ends the child with everything it
// started. Splitting the line into arguments is the child's business, not this file's.
#include "platform/process.h"

#include <ctype.h>
#include <stdio.h>
#include <string.h>
#include <wchar.h>

#include "platform/files.h"
#include "platform/program_imports.h"
#include "platform/win32/win32.h"

enum {
    READ_CHUNK = 65536,          // a whole pipe's worth at a time (a decoder streams frames of a megabyte)
    OUTPUT_PIPE_SIZE = 1 << 20,  // room for a whole decoded frame or more: a tool streaming frames
                                 // need not wait for each read of a poll (a suggestion to the system)
    KILLED_EXIT_CODE = 143,      // what a cancelled child's exit status reads, as after SIGTERM on POSIX
};

static thread_local int last_exit_status = -1;

// Every start makes its pipe ends inheritable, starts the child and closes the ends again; one
// start at a time, so that a child started on another thread meanwhile inherits nothing of this one.
static SRWLOCK start_lock = SRWLOCK_INIT;

static thread_local DWORD last_start_error = 0;
static thread_local char start_error_text[512];

static bool is_sentence_end(wchar_t c) { return c == L'\r' || c == L'\n' || c == L' ' || c == L'.'; }

// "the system refused to start it: <the system's own words> (error N)" for a code not named
// below; without the words where the system has none for it.
static const char *unnamed_start_error_text(DWORD err) {
    wchar_t *words = nullptr;
    DWORD flags = FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS;
    DWORD n = FormatMessageW(flags, nullptr, err, 0, (wchar_t *)&words, 0, nullptr);
    // The system's text is a sentence with its full stop and line end; here it goes inside a line.
    while (words && n > 0 && is_sentence_end(words[n - 1])) words[--n] = 0;
    char *text = words && n > 0 ? win32_utf8_new(words, nullptr) : nullptr;
    if (words) LocalFree(words);
    if (text && text[0]) {
        // "Not enough memory ..." reads "not enough memory ..." after the colon; "ERROR ..." stays.
        bool word = text[0] >= 'A' && text[0] <= 'Z' && !(text[1] >= 'A' && text[1] <= 'Z');
        if (word) text[0] = (char)(text[0] - 'A' + 'a');
        snprintf(start_error_text, sizeof start_error_text, "the system refused to start it: %s (error %lu)", text,
                 (unsigned long)err);
    } else {
        snprintf(start_error_text, sizeof start_error_text, "the system refused to start it (error %lu)",
                 (unsigned long)err);
    }
    mem_free(text);
    return start_error_text;
}

const char *process_start_error_text(void) {
    switch (last_start_error) {
        case 0: return "";
        case ERROR_FILE_NOT_FOUND: return "the program was not found";
        case ERROR_FILENAME_EXCED_RANGE: return "the command line is too long";
        case ERROR_ACCESS_DENIED: return "access is denied";
        case ERROR_BAD_EXE_FORMAT: return "the program is not a valid program for this system";
        case ERROR_INVALID_NAME: return "the program's name is not valid";
        default: return unnamed_start_error_text(last_start_error);
    }
}

// CreateProcessW takes a command line of at most 32767 UTF-16 characters with its end.
int process_command_fits(const char *command, mfstr *reason) {
    if (reason) mfstr_clear(reason);
    int32_t units = 0;
    if (command && command[0]) {
        wchar_t *line = win32_utf16_new(command);
        while (line[units]) units++;
        mem_free(line);
    }
    if (units < 32767) return 1;
    if (reason) {
        mfstr_add_to_end_cstr(reason, "it is too long: ");
        mfstr_add_to_end_int_forced(reason, units, 0);
        mfstr_add_to_end_cstr(reason, " characters, more than the system takes (32766)");
    }
    return 0;
}

void process_children_keep(int64_t handle) { (void)handle; }

static void print_start_failure(DWORD err) {
    last_start_error = err;
    printf("Error starting process!!, %i (", (int)err);
    if (err == ERROR_FILE_NOT_FOUND) printf("ERROR_FILE_NOT_FOUND");
    else if (err == ERROR_INVALID_NAME) printf("ERROR_INVALID_NAME");
    printf(")\n");
}

static void close_handle(HANDLE *h) {
    if (*h && *h != INVALID_HANDLE_VALUE) CloseHandle(*h);
    *h = nullptr;
}

static bool is_blank(const char *command) {
    if (!command) return true;
    for (const char *c = command; *c; c++)
        if (*c != ' ' && *c != '\t' && *c != '\n' && *c != '\r') return false;
    return true;
}

// Child processes started with these creation flags and these standard handles.
struct child_start {
    HANDLE process;
    HANDLE thread;
    DWORD pid;
    DWORD error;  // 0 when started
};

static thread_local int refused_starts = 0;
static thread_local DWORD refused_start_error = 0;

void process_win32_refuse_starts(int count, DWORD error) {
    refused_starts = count;
    refused_start_error = error;
}

// CreateProcessW, or the refusal process_win32_refuse_starts asked for.
static BOOL create_process(wchar_t *line, BOOL inherit, DWORD flags, STARTUPINFOW *si, PROCESS_INFORMATION *pi) {
    if (refused_starts > 0) {
        refused_starts--;
        SetLastError(refused_start_error);
        return FALSE;
    }
    return CreateProcessW(nullptr, line, nullptr, nullptr, inherit, flags, nullptr, nullptr, si, pi);
}

static child_start start_child(const char *command, bool silently, bool suspended, HANDLE in, HANDLE out) {
    child_start r = {nullptr, nullptr, 0, 0};
    if (is_blank(command)) {
        r.error = ERROR_FILE_NOT_FOUND;
        return r;
    }
    STARTUPINFOW si;
    memset(&si, 0, sizeof si);
    si.cb = sizeof si;
    bool capture = in || out;
    if (capture) {
        si.dwFlags = STARTF_USESTDHANDLES;
        si.hStdInput = in;
        si.hStdOutput = out;
        si.hStdError = out;
    }
    DWORD flags = NORMAL_PRIORITY_CLASS | CREATE_UNICODE_ENVIRONMENT;
    if (silently) flags |= CREATE_NO_WINDOW;
    if (suspended) flags |= CREATE_SUSPENDED;
    // Under Wine a new process now and then dies while the system is still setting it up (its
    // own process on the host is gone before it has reported in), and CreateProcessW fails with
    // ERROR_INTERNAL_ERROR although nothing of the program ran: such a start is made once more.
    for (int attempt = 0;; attempt++) {
        wchar_t *line = win32_utf16_new(command);  // CreateProcessW may write into it
        PROCESS_INFORMATION pi;
        memset(&pi, 0, sizeof pi);
        BOOL started = create_process(line, capture ? TRUE : FALSE, flags, &si, &pi);
        r.error = started ? 0 : GetLastError();
        mem_free(line);
        if (started) {
            r.process = pi.hProcess;
            r.thread = pi.hThread;
            r.pid = pi.dwProcessId;
            return r;
        }
        if (r.error != ERROR_INTERNAL_ERROR || attempt == 1) break;
    }
    // A program in a folder that does not exist does not exist either: one code for both.
    if (r.error == 0 || r.error == ERROR_PATH_NOT_FOUND) r.error = ERROR_FILE_NOT_FOUND;
    return r;
}

// A job that ends with its last handle: should this program die, the tools it started die too.
// Null when none can be made (the child then runs outside one).
static HANDLE kill_on_close_job(void) {
    HANDLE job = CreateJobObjectW(nullptr, nullptr);
    if (job) {
        JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits;
        memset(&limits, 0, sizeof limits);
        limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
        SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits);
    }
    return job;
}

// An anonymous pipe whose ends are not inheritable; the child's end is made inheritable only for
// the moment of the start. `size` 0: the system's default.
static bool make_pipe(HANDLE *read_end, HANDLE *write_end, DWORD size) {
    *read_end = *write_end = nullptr;
    return CreatePipe(read_end, write_end, nullptr, size) != 0;
}

// Starts the command with the merged output pipe and an input at its end. In a job of its own
// when `job` is given (the child starts suspended until it is in the job). Prints the runner's
// lines on failure. 0 with the child's handles and the output pipe's read end, else 1.
static int start_captured(const char *command, bool silently, HANDLE job, child_start *child, HANDLE *output) {
    *output = nullptr;
    last_start_error = 0;
    HANDLE out_read, out_write, in_read, in_write;
    if (!make_pipe(&out_read, &out_write, OUTPUT_PIPE_SIZE)) {
        printf("Failed CreatePipe\n");
        return 1;
    }
    if (!make_pipe(&in_read, &in_write, 0)) {
        close_handle(&out_read);
        close_handle(&out_write);
        printf("Failed CreatePipe\n");
        return 1;
    }
    AcquireSRWLockExclusive(&start_lock);
    // A tool the loader cannot start (a DLL missing) would otherwise stop at a system message box
    // until someone closes it; children inherit this mode, so it ends at once with its status
    // code instead, and the export's outcome line says what it means.
    SetErrorMode(GetErrorMode() | SEM_FAILCRITICALERRORS);
    if (!SetHandleInformation(out_write, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT) ||
        !SetHandleInformation(in_read, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT)) {
        ReleaseSRWLockExclusive(&start_lock);
        close_handle(&out_read);
        close_handle(&out_write);
        close_handle(&in_read);
        close_handle(&in_write);
        printf("Failed SetHandleInformation\n");
        return 1;
    }
    *child = start_child(command, silently, job != nullptr, in_read, out_write);
    // The child's ends belong to the child alone, and nothing is ever written to its input.
    close_handle(&out_write);
    close_handle(&in_read);
    ReleaseSRWLockExclusive(&start_lock);
    close_handle(&in_write);
    if (child->error) {
        close_handle(&out_read);
        print_start_failure(child->error);
        return 1;
    }
    if (job) {
        // A child that cannot join the job still runs; it is then ended on its own at a cancel.
        AssignProcessToJobObject(job, child->process);
        ResumeThread(child->thread);
    }
    close_handle(&child->thread);
    *output = out_read;
    return 0;
}

// The exit code; one from 0x80000000 up (a crash's status code) reads 255, so that every ended
// child has a status of 0 or more.
static int exit_code_of(HANDLE process) {
    DWORD code = 0;
    if (!GetExitCodeProcess(process, &code)) return -1;
    return code > 0x7fffffffu ? 255 : (int)code;
}

int _console_execute_command_with_output(const char *command, mfstr *output, bool silently) {
    last_exit_status = -1;
    if (!output->data) *output = mfstr_new(1024);

    child_start child;
    HANDLE pipe;
    HANDLE job = kill_on_close_job();
    if (start_captured(command, silently, job, &child, &pipe) != 0) {
        close_handle(&job);
        return 1;
    }

    char chunk[READ_CHUNK];
    for (;;) {
        DWORD n = 0;
        // Fails once every holder of the write end (the child and what it started) has closed it.
        if (!ReadFile(pipe, chunk, sizeof chunk, &n, nullptr) || n == 0) break;
        mfstr_add_to_end(output, (int32_t)n, chunk);
    }
    close_handle(&pipe);
    WaitForSingleObject(child.process, INFINITE);
    last_exit_status = exit_code_of(child.process);
    close_handle(&child.process);
    close_handle(&job);
    return 0;
}

int process_last_exit_status(void) { return last_exit_status; }

int64_t process_own_id(void) { return (int64_t)GetCurrentProcessId(); }

int process_id_is_running(int64_t pid) {
    if (pid <= 0 || pid > 0xffffffffLL) return 0;
    HANDLE h = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, (DWORD)pid);
    if (!h) return GetLastError() == ERROR_ACCESS_DENIED ? 1 : 0;
    int running = WaitForSingleObject(h, 0) == WAIT_TIMEOUT ? 1 : 0;
    CloseHandle(h);
    return running;
}

// ---------------------------------------------------------------------------------------------
// Detached start, program lookup

int _console_execute_command(const char *command, bool silently) {
    child_start child = start_child(command, silently, false, nullptr, nullptr);
    last_start_error = child.error;
    if (child.error) {
        printf("Error starting process!!, %i, %i\n", (int)child.error, 2);
        return 1;
    }
    close_handle(&child.thread);
    close_handle(&child.process);
    return 0;
}

static bool is_file(const wchar_t *path) {
    DWORD attributes = GetFileAttributesW(path);
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

int process_program_on_search_path(const char *name) {
    if (!name || !name[0]) return 0;
    wchar_t *wname = win32_utf16_new(name);
    int found = 0;
    if (strchr(name, '/') || strchr(name, '\\') || strchr(name, ':')) {
        found = is_file(wname);
    } else {
        // The order CreateProcessW searches in: the program's folder, the current folder, the
        // system folders, then the search path; ".exe" is added to a name without one.
        wchar_t path[MAX_PATH * 4];
        DWORD n = SearchPathW(nullptr, wname, L".exe", MAX_PATH * 4, path, nullptr);
        found = n > 0 && n < MAX_PATH * 4 && is_file(path);
    }
    mem_free(wname);
    return found;
}

struct import_check {
    wchar_t folder[MAX_PATH * 4];  // the program's folder with its last "\\"
    mfstr *missing;
    int found_missing;
};

static bool starts_with_nocase(const char *s, const char *start) {
    for (; *start; s++, start++)
        if (tolower((unsigned char)*s) != *start) return false;
    return true;
}

// The loader looks in the program's folder, then the system's (this program's own folder and the
// system folders are where LoadLibraryExW looks; the references are not resolved and nothing runs).
// API set names are the system's own, never files.
static void check_import(const char *name, void *context) {
    import_check *c = (import_check *)context;
    if (c->found_missing || starts_with_nocase(name, "api-ms-") || starts_with_nocase(name, "ext-ms-")) return;
    wchar_t *wname = win32_utf16_new(name);
    size_t folder = wcslen(c->folder), n = wcslen(wname);
    bool there = false;
    if (folder + n + 1 < MAX_PATH * 4) {
        wchar_t beside[MAX_PATH * 4];
        memcpy(beside, c->folder, folder * sizeof(wchar_t));
        memcpy(beside + folder, wname, (n + 1) * sizeof(wchar_t));
        there = is_file(beside);
    }
    if (!there) {
        HMODULE m = LoadLibraryExW(wname, nullptr, DONT_RESOLVE_DLL_REFERENCES);
        if (m) {
            there = true;
            FreeLibrary(m);
        }
    }
    mem_free(wname);
    if (!there) {
        c->found_missing = 1;
        mfstr_add_to_end_cstr(c->missing, name);
    }
}

int process_program_missing_library(const char *program, mfstr *library) {
    if (!program || !program[0]) return 0;
    wchar_t *wname = win32_utf16_new(program);
    import_check c;
    DWORD n = 0;
    if (strchr(program, '/') || strchr(program, '\\') || strchr(program, ':')) {
        n = GetFullPathNameW(wname, MAX_PATH * 4, c.folder, nullptr);
    } else {
        n = SearchPathW(nullptr, wname, L".exe", MAX_PATH * 4, c.folder, nullptr);
    }
    mem_free(wname);
    if (n == 0 || n >= MAX_PATH * 4) return 0;
    int32_t length = 0;
    char *path = win32_path_utf8_new(c.folder, &length);
    file f = fs_read_entire_file(path);
    mem_free(path);
    if (!f.data) return 0;
    wchar_t *end = wcsrchr(c.folder, L'\\');
    wchar_t *end2 = wcsrchr(c.folder, L'/');
    if (end2 > end) end = end2;
    if (end) end[1] = 0;
    else c.folder[0] = 0;
    mfstr_clear(library);
    c.missing = library;
    c.found_missing = 0;
    program_imports_each((const uint8_t *)f.data, f.size, check_import, &c);
    file_free(&f);
    return c.found_missing;
}

const char *process_program_suffix(void) { return ".exe"; }

int process_convert_may_be_imagemagick(void) { return 0; }

buffer process_get_executable_path(void) {
    buffer result = {0, nullptr};
    DWORD capacity = MAX_PATH;
    for (int attempt = 0; attempt < 6; attempt++, capacity *= 4) {
        wchar_t *path = (wchar_t *)mem_alloc(sizeof(wchar_t) * capacity);
        DWORD n = GetModuleFileNameW(nullptr, path, capacity);
        if (n > 0 && n < capacity) {
            path[n] = 0;
            int32_t length = 0;
            result.data = win32_path_utf8_new(path, &length);
            result.length = length;
            mem_free(path);
            return result;
        }
        mem_free(path);
        if (n == 0) break;
    }
    return result;
}

// ---------------------------------------------------------------------------------------------
// Pollable runner

static HANDLE handle_of(intptr_t v) { return (HANDLE)v; }

int process_start_captured(process_captured *p, const char *command) {
    memset(p, 0, sizeof *p);
    p->output_fd = -1;
    p->exit_status = -1;
    p->ended = 1;
    HANDLE job = kill_on_close_job();
    child_start child;
    HANDLE pipe;
    if (start_captured(command, true, job, &child, &pipe) != 0) {
        close_handle(&job);
        return 1;
    }
    p->pid = (int32_t)child.pid;
    p->output_fd = 0;
    p->native[0] = (intptr_t)child.process;
    p->native[1] = (intptr_t)job;
    p->native[2] = (intptr_t)pipe;
    p->ended = 0;
    return 0;
}

static void close_output(process_captured *p) {
    HANDLE pipe = handle_of(p->native[2]);
    close_handle(&pipe);
    p->native[2] = 0;
    p->output_fd = -1;
}

static void finish(process_captured *p) {
    HANDLE process = handle_of(p->native[0]), job = handle_of(p->native[1]);
    close_handle(&process);
    close_handle(&job);  // kills what is left of the job (the limit above)
    p->native[0] = p->native[1] = 0;
    p->ended = 1;
}

// Reads what the pipe holds now without blocking. false once the output is at its end.
static bool read_available(process_captured *p, mfstr *output) {
    HANDLE pipe = handle_of(p->native[2]);
    char chunk[READ_CHUNK];
    for (;;) {
        DWORD available = 0;
        if (!PeekNamedPipe(pipe, nullptr, 0, nullptr, &available, nullptr)) return false;
        if (available == 0) return true;
        DWORD n = 0;
        if (!ReadFile(pipe, chunk, available < sizeof chunk ? available : sizeof chunk, &n, nullptr) || n == 0)
            return false;
        if (output) mfstr_add_to_end(output, (int32_t)n, chunk);
    }
}

int process_poll(process_captured *p, mfstr *output, int32_t timeout_ms) {
    if (p->ended) return 1;
    if (output && !output->data) *output = mfstr_new(1024);
    ULONGLONG deadline = GetTickCount64() + (ULONGLONG)(timeout_ms > 0 ? timeout_ms : 0);
    HANDLE process = handle_of(p->native[0]);
    for (;;) {
        if (p->output_fd >= 0 && !read_available(p, output)) close_output(p);
        if (p->exit_status < 0 && WaitForSingleObject(process, 0) == WAIT_OBJECT_0) {
            p->exit_status = exit_code_of(process);
            if (p->exit_status < 0) p->exit_status = 255;
            DWORD code = 0;
            if (GetExitCodeProcess(process, &code)) p->exit_code = code;
        }
        if (p->output_fd < 0 && p->exit_status >= 0) {
            finish(p);
            return 1;
        }
        ULONGLONG now = GetTickCount64();
        if (now >= deadline) return 0;
        // Anonymous pipes cannot be waited on: look again shortly (or as soon as the child ends).
        ULONGLONG left = deadline - now;
        DWORD wait = (DWORD)(left < 5 ? left : 5);
        if (p->exit_status < 0) WaitForSingleObject(process, wait);
        else Sleep(wait);
    }
}

void process_kill(process_captured *p) {
    if (p->ended) return;
    HANDLE process = handle_of(p->native[0]), job = handle_of(p->native[1]);
    if (job) TerminateJobObject(job, KILLED_EXIT_CODE);
    if (p->exit_status < 0) {
        if (!job) TerminateProcess(process, KILLED_EXIT_CODE);
        WaitForSingleObject(process, 5000);
        p->exit_status = exit_code_of(process);
        if (p->exit_status < 0) p->exit_status = KILLED_EXIT_CODE;
    }
    close_output(p);
    finish(p);
}
