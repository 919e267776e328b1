// External commands on POSIX: splits a command line into words (no shell), finds the program on
// the search path and starts it with fork and execve (so the child can be told to die with the
// program, PR_SET_PDEATHSIG, which posix_spawn cannot do), and collects its merged standard
// output and standard error through one pipe. A pollable run's process group has a watchdog. Standard input is a pipe whose write end is closed at once. Children
// are always reaped. The detached start goes through a short-lived intermediate child so that
// the program itself never has to reap it.
#include "platform/process.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include "foundation/cmdline.h"
#include "platform/posix/spawn_posix.h"

extern char **environ;

enum {
    READ_CHUNK = 65536  // a whole pipe's worth at a time (a decoder streams frames of a megabyte)
};

static thread_local int last_exit_status = -1;

int posix_exit_status_from_wait(int wait_status) {
    if (WIFEXITED(wait_status)) return WEXITSTATUS(wait_status);
    if (WIFSIGNALED(wait_status)) return 128 + WTERMSIG(wait_status);
    return -1;
}

static thread_local int last_start_error = 0;
static thread_local char start_error_text[128];

const char *process_start_error_text(void) {
    if (last_start_error == 0) return "";
    if (last_start_error == ENOENT) return "the program was not found";
    const char *t = strerror_r(last_start_error, start_error_text, sizeof start_error_text);
    return t ? t : "";
}

static void print_start_failure(int err) {
    last_start_error = err;
    printf("Error starting process!!, %i (", err);
    if (err == ENOENT) printf("ERROR_FILE_NOT_FOUND");
    printf(")\n");
}

static void close_fd(int *fd) {
    if (*fd >= 0) close(*fd);
    *fd = -1;
}

// A close-on-exec pipe whose ends are both above the standard streams, so that moving them
// onto 0, 1 and 2 in the child never collides with a stream of the same number.
static int make_pipe(int fds[2]) {
    if (pipe2(fds, O_CLOEXEC) != 0) return errno;
    for (int i = 0; i < 2; i++) {
        if (fds[i] >= 3) continue;
        int moved = fcntl(fds[i], F_DUPFD_CLOEXEC, 3);
        int err = errno;
        close(fds[i]);
        fds[i] = moved;
        if (moved < 0) {
            close_fd(&fds[0]);
            close_fd(&fds[1]);
            return err;
        }
    }
    return 0;
}

static int64_t now_ms(void) {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (int64_t)ts.tv_sec * 1000 + ts.tv_nsec / 1000000;
}

static void sleep_ms(int64_t ms) {
    if (ms <= 0) return;
    timespec ts = {(time_t)(ms / 1000), (long)(ms % 1000) * 1000000L};
    while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {}
}

// Allocator settings every command child starts with. ImageMagick's GIF step takes a 128 MB
// colour table for every frame it writes and frees it again; glibc maps such a block afresh each
// time, and faulting in its 32768 pages costs more than the frame's work (the default route's
// step 2 ran about 2.3 times longer for it). With huge pages for the blocks malloc maps, a table
// faults in 64 pages and the memory still goes back to the system when freed. The fixed mmap
// threshold this once set (keeping such blocks in the heap) was as fast, but the heap fragmented
// around the freed tables and, depending only on how the environment's size laid out the first
// blocks, grew by tens of megabytes a frame (12.9 GB for 300 frames at 500 x 281 against 566 MB
// untuned); keeping freed memory (trim_threshold, top_pad) grew without bound too. A system
// without transparent huge pages, or a glibc without the setting, ignores it. Measured by
// bench/tunables_bench.cpp.
static const char *const CHILD_TUNABLES[] = {
    "glibc.malloc.hugetlb=1",
};

// 1 when the colon-separated tunables list holds an entry for `key` (the text before "=").
static bool tunables_have_key(const char *list, const char *key, size_t key_len) {
    for (const char *item = list; *item;) {
        const char *end = strchr(item, ':');
        size_t len = end ? (size_t)(end - item) : strlen(item);
        if (len > key_len && item[key_len] == '=' && memcmp(item, key, key_len) == 0) return true;
        if (!end) break;
        item = end + 1;
    }
    return false;
}

// The parent's environment with CHILD_TUNABLES merged into GLIBC_TUNABLES: whatever the user
// set stays, and only the keys the user did not set are added. Release with child_env_free.
struct child_env {
    char **vars;
    mfstr tunables;
};

static child_env child_env_new(void) {
    child_env env = {nullptr, mfstr_new(256)};
    const char prefix[] = "GLIBC_TUNABLES=";
    const size_t prefix_len = sizeof prefix - 1;
    int32_t count = 0;
    const char *user = "";
    for (char **e = environ; *e; e++, count++) {
        if (strncmp(*e, prefix, prefix_len) == 0) user = *e + prefix_len;
    }
    mfstr_add_to_end(&env.tunables, (int32_t)prefix_len, prefix);
    mfstr_add_to_end_cstr(&env.tunables, user);
    for (const char *tunable : CHILD_TUNABLES) {
        size_t key_len = (size_t)(strchr(tunable, '=') - tunable);
        if (tunables_have_key(user, tunable, key_len)) continue;
        if (env.tunables.length > (int32_t)prefix_len && env.tunables.data[env.tunables.length - 1] != ':')
            mfstr_add_to_end(&env.tunables, 1, ":");
        mfstr_add_to_end_cstr(&env.tunables, tunable);
    }
    env.vars = (char **)mem_alloc(sizeof(char *) * (size_t)(count + 2));
    int32_t n = 0;
    for (char **e = environ; *e; e++) {
        if (strncmp(*e, prefix, prefix_len) != 0) env.vars[n++] = *e;
    }
    env.vars[n++] = env.tunables.data;
    env.vars[n] = nullptr;
    return env;
}

static void child_env_free(child_env *env) {
    mem_free(env->vars);
    mfstr_free(&env->tunables);
}

// Splits the command into a new argv. 0 on success; otherwise the error number to report
// (ENOENT for a line without words, EINVAL for a quote left open).
static int split_command(const char *command, char ***argv_out) {
    *argv_out = nullptr;
    if (!command) return ENOENT;
    mfarr args = cmdline_split_new(command, -1);
    if (!args.data) return EINVAL;
    if (args.count == 0) {
        cmdline_args_free(&args);
        return ENOENT;
    }
    *argv_out = cmdline_argv_new(&args);
    cmdline_args_free(&args);
    return 0;
}

static int find_program(const char *name, mfstr *found);

// A descriptor every tool child keeps open across its start (process_children_keep); -1: none.
static int kept_for_tools = -1;

void process_children_keep(int64_t handle) { kept_for_tools = handle >= 0 ? (int)handle : -1; }

// Closes every descriptor from 3 up except `a` and `b` (-1: none). close_range is a plain system
// call, safe between fork and exec.
static void close_all_but(int a, int b) {
    if (a > b) {
        int t = a;
        a = b;
        b = t;
    }
    unsigned from = 3;
    const int keeps[2] = {a, b};
    for (int keep : keeps) {
        if (keep < (int)from) continue;
        if (keep > (int)from) close_range(from, (unsigned)keep - 1, 0);
        from = (unsigned)keep + 1;
    }
    close_range(from, ~0u, 0);
}

// The child's side of a start, in the forked copy: only system calls from here on (the parent may
// have threads). Never returns: the program runs, or the error number goes to `report` and the
// copy ends.
[[noreturn]] static void become_child(const char *program, char *const argv[], char *const envp[], int in_fd,
                                      int out_fd, int err_fd, bool own_group, bool tool, pid_t parent, int report) {
    // The child dies with the program, however the program ends; a program that ended before
    // this line leaves the child to init, which the check after it sees.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent) _exit(127);
    if (own_group) setpgid(0, 0);
    int null_fd = open("/dev/null", O_RDWR | O_CLOEXEC);
    int streams[3] = {in_fd, out_fd, err_fd};
    for (int i = 0; i < 3; i++) {
        int from = streams[i] >= 0 ? streams[i] : null_fd;
        if (from >= 0) dup2(from, i);  // dup2 clears close-on-exec on the copy
    }
    int keep = -1;
    if (tool && kept_for_tools >= 3) {
        keep = kept_for_tools;
        fcntl(keep, F_SETFD, 0);  // inherited across the start
    }
    // The report pipe stays until the start (it closes on exec); everything else goes now.
    close_all_but(keep, report);
    struct sigaction dfl;
    memset(&dfl, 0, sizeof dfl);
    dfl.sa_handler = SIG_DFL;
    const int reset[] = {SIGPIPE, SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGCHLD, SIGUSR1, SIGUSR2};
    for (int sig : reset) sigaction(sig, &dfl, nullptr);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    execve(program, argv, envp);
    int e = errno;
    (void)!write(report, &e, sizeof e);
    _exit(127);
}

// Starts argv with the given descriptors as its standard streams (-1: /dev/null). Nothing else
// of the parent's open descriptors reaches the child (a tool keeps the descriptor of
// process_children_keep). Signals the parent ignores or blocks are back to their defaults in the
// child, and the child is killed should the program end before it (PR_SET_PDEATHSIG). The
// program is found on the search path as execvp would. Returns 0 or the error number.
static int spawn(char *const argv[], char *const envp[], int in_fd, int out_fd, int err_fd, bool own_group, bool tool,
                 pid_t *pid) {
    mfstr program = {};
    int err = find_program(argv[0], &program);
    int report[2] = {-1, -1};
    if (err == 0) err = make_pipe(report);
    if (err != 0) {
        mfstr_free(&program);
        return err;
    }
    pid_t parent = getpid();
    pid_t child = fork();
    if (child == 0) become_child(program.data, argv, envp, in_fd, out_fd, err_fd, own_group, tool, parent, report[1]);
    if (child < 0) err = errno;
    close_fd(&report[1]);
    if (child > 0) {
        // The group exists from here on, whichever of the two gets to it first.
        if (own_group) setpgid(child, child);
        int e = 0;
        ssize_t n;
        while ((n = read(report[0], &e, sizeof e)) < 0 && errno == EINTR) {}
        if (n == (ssize_t)sizeof e) {
            err = e;
            int status = 0;
            while (waitpid(child, &status, 0) < 0 && errno == EINTR) {}
        } else {
            *pid = child;
        }
    }
    close_fd(&report[0]);
    mfstr_free(&program);
    return err;
}

// ---------------------------------------------------------------------------------------------
// Children not yet reaped, for a program told to stop (signals_posix.cpp). A slot holds the
// child's pid, or minus it when the child leads its own process group; 0 when free. Slots are
// taken and freed with atomic operations, so a handler may read them at any moment.

enum {
    LIVE_SLOTS = 64
};
static int live_children[LIVE_SLOTS];

static void live_add(pid_t pid, bool own_group) {
    int value = own_group ? -(int)pid : (int)pid;
    for (int i = 0; i < LIVE_SLOTS; i++) {
        int expected = 0;
        if (__atomic_compare_exchange_n(&live_children[i], &expected, value, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST))
            return;
    }
}

static void live_remove(pid_t pid) {
    for (int i = 0; i < LIVE_SLOTS; i++) {
        int v = __atomic_load_n(&live_children[i], __ATOMIC_SEQ_CST);
        if (v == (int)pid || v == -(int)pid) {
            __atomic_store_n(&live_children[i], 0, __ATOMIC_SEQ_CST);
            return;
        }
    }
}

void posix_stop_children_from_signal(void) {
    int saved_errno = errno;
    for (int i = 0; i < LIVE_SLOTS; i++) {
        int v = __atomic_load_n(&live_children[i], __ATOMIC_SEQ_CST);
        if (v != 0) kill((pid_t)v, SIGTERM);  // a negative pid names the whole group
    }
    for (int round = 0; round < 50; round++) {
        bool any = false;
        for (int i = 0; i < LIVE_SLOTS; i++) {
            int v = __atomic_load_n(&live_children[i], __ATOMIC_SEQ_CST);
            if (v == 0) continue;
            pid_t pid = (pid_t)(v < 0 ? -v : v);
            int status = 0;
            pid_t r = waitpid(pid, &status, WNOHANG);
            if (r == 0) any = true;
            else if (v > 0) __atomic_store_n(&live_children[i], 0, __ATOMIC_SEQ_CST);
        }
        if (!any) break;
        timespec ts = {0, 10 * 1000000L};
        nanosleep(&ts, nullptr);
    }
    // Whatever is left, also in the groups of leaders that have ended, ends now.
    for (int i = 0; i < LIVE_SLOTS; i++) {
        int v = __atomic_load_n(&live_children[i], __ATOMIC_SEQ_CST);
        if (v != 0) kill((pid_t)v, SIGKILL);
    }
    errno = saved_errno;
}

static int wait_child(pid_t pid) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    return posix_exit_status_from_wait(status);
}

// ---------------------------------------------------------------------------------------------
// Watchdog of a tool's process group. The tool itself dies with the program (PR_SET_PDEATHSIG),
// but what it started lives on in its group. The watchdog is a forked copy that holds nothing
// but the read end of a pipe whose write end only the program holds: when the program ends in
// any way, the pipe reports its end and the watchdog ends the group. The program stands it down
// with one byte once the tool has ended or been stopped. native[0] holds the write end + 1 (0:
// none), native[1] the watchdog's pid.

[[noreturn]] static void watch_group(int pipe_end, pid_t group) {
    // Its own group, so a Ctrl+C at a terminal meant for the program does not end it first.
    setpgid(0, 0);
    close_all_but(pipe_end, -1);
    char c = 0;
    ssize_t n;
    while ((n = read(pipe_end, &c, 1)) < 0 && errno == EINTR) {}
    if (n == 1) _exit(0);
    kill(-group, SIGTERM);
    for (int i = 0; i < 50 && kill(-group, 0) == 0; i++) {
        timespec ts = {0, 10 * 1000000L};
        nanosleep(&ts, nullptr);
    }
    kill(-group, SIGKILL);
    _exit(0);
}

static void watchdog_start(process_captured *p) {
    int fds[2];
    if (make_pipe(fds) != 0) return;  // the tool still dies with the program, only its helpers may not
    pid_t dog = fork();
    if (dog == 0) watch_group(fds[0], (pid_t)p->pid);
    close(fds[0]);
    if (dog < 0) {
        close(fds[1]);
        return;
    }
    p->native[0] = (intptr_t)fds[1] + 1;
    p->native[1] = (intptr_t)dog;
}

static void watchdog_stand_down(process_captured *p) {
    if (p->native[0] == 0) return;
    int fd = (int)(p->native[0] - 1);
    char c = 1;
    (void)!write(fd, &c, 1);
    close(fd);
    int status = 0;
    while (waitpid((pid_t)p->native[1], &status, 0) < 0 && errno == EINTR) {}
    p->native[0] = p->native[1] = 0;
}

// Starts the command with the merged output pipe and an input at its end; prints the runner's
// lines on failure.
static int start_captured(process_captured *p, const char *command, bool own_group) {
    last_start_error = 0;
    memset(p, 0, sizeof *p);
    p->pid = 0;
    p->output_fd = -1;
    p->exit_status = -1;
    p->ended = 1;

    int out_pipe[2] = {-1, -1};
    int in_pipe[2] = {-1, -1};
    if (make_pipe(out_pipe) != 0 || make_pipe(in_pipe) != 0) {
        close_fd(&out_pipe[0]);
        close_fd(&out_pipe[1]);
        printf("Failed CreatePipe\n");
        return 1;
    }
#ifdef F_SETPIPE_SZ
    // Room for a whole decoded frame or more: a tool streaming frames need not wait for each read
    // of a poll (best effort; the system's limit may keep the pipe smaller).
    (void)fcntl(out_pipe[0], F_SETPIPE_SZ, 1 << 20);
#endif

    char **argv = nullptr;
    int err = split_command(command, &argv);
    pid_t pid = 0;
    if (err == 0) {
        child_env env = child_env_new();
        err = spawn(argv, env.vars, in_pipe[0], out_pipe[1], out_pipe[1], own_group, true, &pid);
        child_env_free(&env);
    }
    cmdline_argv_free(argv);

    // The child's ends belong to the child alone, and nothing is ever written to its input.
    close_fd(&out_pipe[1]);
    close_fd(&in_pipe[0]);
    close_fd(&in_pipe[1]);
    if (err != 0) {
        close_fd(&out_pipe[0]);
        print_start_failure(err);
        return 1;
    }
    p->pid = pid;
    p->output_fd = out_pipe[0];
    p->ended = 0;
    live_add(pid, own_group);
    if (own_group) watchdog_start(p);
    return 0;
}

int _console_execute_command_with_output(const char *command, mfstr *output, bool silently) {
    (void)silently;  // a child never gets a console window of its own here
    last_exit_status = -1;
    if (!output->data) *output = mfstr_new(1024);

    process_captured p;
    if (start_captured(&p, command, false) != 0) return 1;

    char chunk[READ_CHUNK];
    for (;;) {
        ssize_t n = read(p.output_fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        mfstr_add_to_end(output, (int32_t)n, chunk);
    }
    close_fd(&p.output_fd);
    last_exit_status = wait_child(p.pid);
    live_remove(p.pid);
    return 0;
}

int process_last_exit_status(void) { return last_exit_status; }

int64_t process_own_id(void) { return (int64_t)getpid(); }

int process_id_is_running(int64_t pid) {
    if (pid <= 0 || pid > 0x7fffffff) return 0;
    return kill((pid_t)pid, 0) == 0 || errno == EPERM ? 1 : 0;
}

int process_command_fits(const char *command, mfstr *reason) {
    if (reason) mfstr_clear(reason);
    mfarr args = cmdline_split_new(command ? command : "", -1);
    if (!args.data) return 0;  // the runner says what is wrong with it
    // Linux takes one word of at most 32 pages, and all words with the environment (each with its
    // pointer) within the argument limit.
    const int64_t word_limit = 32 * (int64_t)sysconf(_SC_PAGESIZE);
    int64_t limit = (int64_t)sysconf(_SC_ARG_MAX);
    int64_t total = 0, longest = 0;
    for (int32_t i = 0; i < args.count; i++) {
        int64_t n = ((mfstr *)args.data)[i].length + 1;
        total += n + (int64_t)sizeof(char *);
        if (n > longest) longest = n;
    }
    cmdline_args_free(&args);
    for (char **e = environ; *e; e++) total += (int64_t)strlen(*e) + 1 + (int64_t)sizeof(char *);
    total += 64;  // the allocator setting every child gets
    int fits = 1;
    mfstr why = mfstr_new(160);
    if (longest > word_limit) {
        mfstr_add_to_end_cstr(&why, "one of its words is ");
        mfstr_add_to_end_int_forced(&why, (int32_t)longest - 1, 0);
        mfstr_add_to_end_cstr(&why, " bytes long, more than the system takes in one word (");
        mfstr_add_to_end_int_forced(&why, (int32_t)word_limit - 1, 0);
        mfstr_add_to_end_cstr(&why, " bytes)");
        fits = 0;
    } else if (limit > 0 && total > limit) {
        mfstr_add_to_end_cstr(&why, "it is too long: with the environment it takes ");
        mfstr_add_to_end_int_forced(&why, (int32_t)total, 0);
        mfstr_add_to_end_cstr(&why, " bytes, more than the system's argument limit (");
        mfstr_add_to_end_int_forced(&why, (int32_t)limit, 0);
        mfstr_add_to_end_cstr(&why, " bytes)");
        fits = 0;
    }
    if (reason && !fits) mfstr_add_to_end(reason, why.length, why.data);
    mfstr_free(&why);
    return fits;
}

// ---------------------------------------------------------------------------------------------
// Detached start

// Finds `name` the way posix_spawnp would: as given when it holds a "/", else in each folder of
// PATH. Gives a new string in *found, or the error number.
static int find_program(const char *name, mfstr *found) {
    *found = mfstr_new(256);
    if (!name[0]) return ENOENT;
    if (strchr(name, '/')) {
        mfstr_add_to_end_cstr(found, name);
        struct stat st;
        if (stat(name, &st) != 0) return errno;
        if (!S_ISREG(st.st_mode)) return EACCES;
        return access(name, X_OK) == 0 ? 0 : errno;
    }
    const char *path = getenv("PATH");
    if (!path) path = "/bin:/usr/bin";
    int err = ENOENT;
    for (const char *dir = path;;) {
        const char *end = strchr(dir, ':');
        int32_t dir_len = end ? (int32_t)(end - dir) : (int32_t)strlen(dir);
        mfstr_clear(found);
        if (dir_len == 0) mfstr_add_to_end(found, 1, ".");  // an empty entry is the current folder
        else mfstr_add_to_end(found, dir_len, dir);
        mfstr_add_to_end(found, 1, "/");
        mfstr_add_to_end_cstr(found, name);
        struct stat st;
        if (stat(found->data, &st) == 0 && S_ISREG(st.st_mode)) {
            if (access(found->data, X_OK) == 0) return 0;
            err = EACCES;
        }
        if (!end) break;
        dir = end + 1;
    }
    mfstr_clear(found);
    return err;
}

int process_program_on_search_path(const char *name) {
    if (!name) return 0;
    mfstr found;
    int err = find_program(name, &found);
    mfstr_free(&found);
    return err == 0 ? 1 : 0;
}

// The dynamic loader says itself which library it missed, in the tool's output.
int process_program_missing_library(const char *program, mfstr *library) {
    (void)program;
    (void)library;
    return 0;
}

const char *process_program_suffix(void) { return ""; }

int process_convert_may_be_imagemagick(void) { return 1; }

buffer process_get_executable_path(void) {
    buffer result = {0, nullptr};
    char path[4096];
    ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0 || n >= (ssize_t)sizeof path - 1 || path[0] != '/') return result;
    path[n] = 0;
    return buffer_from_null_string(path);
}

int _console_execute_command(const char *command, bool silently) {
    (void)silently;
    char **argv = nullptr;
    int err = split_command(command, &argv);
    mfstr program = {};
    if (err == 0) err = find_program(argv[0], &program);

    int report[2] = {-1, -1};
    if (err == 0) err = make_pipe(report);
    if (err == 0) {
        int null_in = open("/dev/null", O_RDONLY | O_CLOEXEC);
        child_env env = child_env_new();
        pid_t middle = fork();
        if (middle == 0) {
            // Only system calls from here on: this is a copy of a possibly threaded parent.
            pid_t child = fork();
            if (child == 0) {
                if (null_in >= 0) dup2(null_in, 0);
                close_all_but(report[1], -1);
                sigset_t none;
                sigemptyset(&none);
                sigprocmask(SIG_SETMASK, &none, nullptr);
                struct sigaction dfl;
                memset(&dfl, 0, sizeof dfl);
                dfl.sa_handler = SIG_DFL;
                sigaction(SIGPIPE, &dfl, nullptr);
                execve(program.data, argv, env.vars);
                int e = errno;
                (void)!write(report[1], &e, sizeof e);
                _exit(127);
            }
            if (child < 0) {
                int e = errno;
                (void)!write(report[1], &e, sizeof e);
            }
            _exit(0);
        }
        if (middle < 0) err = errno;
        child_env_free(&env);
        close_fd(&report[1]);
        if (null_in >= 0) close(null_in);
        if (middle > 0) {
            wait_child(middle);
            int e = 0;
            ssize_t n;
            while ((n = read(report[0], &e, sizeof e)) < 0 && errno == EINTR) {}
            if (n == (ssize_t)sizeof e) err = e;
        }
        close_fd(&report[0]);
    }
    mfstr_free(&program);
    cmdline_argv_free(argv);
    last_start_error = err;
    if (err != 0) {
        printf("Error starting process!!, %i, %i\n", err, 2);
        return 1;
    }
    return 0;
}

// ---------------------------------------------------------------------------------------------
// Pollable runner

int process_start_captured(process_captured *p, const char *command) { return start_captured(p, command, true); }

static void try_reap(process_captured *p, bool block) {
    if (p->exit_status >= 0 || p->pid <= 0) return;
    int status = 0;
    pid_t r;
    while ((r = waitpid(p->pid, &status, block ? 0 : WNOHANG)) < 0 && errno == EINTR) {}
    if (r == p->pid) p->exit_status = posix_exit_status_from_wait(status);
    else if (r < 0) p->exit_status = 255;  // not our child any more: nothing left to wait for
    if (p->exit_status >= 0) live_remove(p->pid);
}

int process_poll(process_captured *p, mfstr *output, int32_t timeout_ms) {
    if (p->ended) return 1;
    if (output && !output->data) *output = mfstr_new(1024);
    int64_t deadline = now_ms() + (timeout_ms > 0 ? timeout_ms : 0);
    char chunk[READ_CHUNK];
    for (;;) {
        int64_t left = deadline - now_ms();
        if (left < 0) left = 0;
        if (p->output_fd >= 0) {
            pollfd pfd = {p->output_fd, POLLIN, 0};
            int r = poll(&pfd, 1, (int)left);
            if (r < 0 && errno == EINTR) continue;
            if (r > 0) {
                ssize_t n = read(p->output_fd, chunk, sizeof chunk);
                if (n > 0) {
                    if (output) mfstr_add_to_end(output, (int32_t)n, chunk);
                } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
                    close_fd(&p->output_fd);
                }
            }
        }
        try_reap(p, false);
        if (p->output_fd < 0 && p->exit_status >= 0) {
            watchdog_stand_down(p);
            p->ended = 1;
            return 1;
        }
        left = deadline - now_ms();
        if (left <= 0) return 0;
        // Output over but the child still runs: look again shortly.
        if (p->output_fd < 0) sleep_ms(left < 5 ? left : 5);
    }
}

// 1 once the child has ended, without reaping it (so its process group id stays reserved).
static int has_exited(pid_t pid) {
    siginfo_t info;
    memset(&info, 0, sizeof info);
    if (waitid(P_PID, (id_t)pid, &info, WEXITED | WNOHANG | WNOWAIT) < 0) return errno != EINTR;
    return info.si_pid == pid;
}

void process_kill(process_captured *p) {
    if (p->ended) return;
    if (p->exit_status < 0 && p->pid > 0) {
        kill(-p->pid, SIGTERM);
        for (int i = 0; i < 100 && !has_exited(p->pid); i++) sleep_ms(5);
        // Whatever is left of the group (also what ignored the request) ends now.
        kill(-p->pid, SIGKILL);
        try_reap(p, true);
    } else if (p->pid > 0) {
        // The child has been reaped but still-open output means others in its group hold it.
        kill(-p->pid, SIGKILL);
    }
    close_fd(&p->output_fd);
    watchdog_stand_down(p);
    p->ended = 1;
}

// ---------------------------------------------------------------------------------------------
// For the backend's own use (dialogs)

int posix_run_capture_stdout(char *const argv[], mfstr *out, int *exit_status) {
    *exit_status = -1;
    if (!out->data) *out = mfstr_new(1024);
    int out_pipe[2];
    int err = make_pipe(out_pipe);
    if (err != 0) return err;
    pid_t pid = 0;
    err = spawn(argv, environ, -1, out_pipe[1], -1, false, false, &pid);
    close_fd(&out_pipe[1]);
    if (err == 0) {
        char chunk[READ_CHUNK];
        for (;;) {
            ssize_t n = read(out_pipe[0], chunk, sizeof chunk);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            mfstr_add_to_end(out, (int32_t)n, chunk);
        }
        *exit_status = wait_child(pid);
    }
    close_fd(&out_pipe[0]);
    return err;
}
