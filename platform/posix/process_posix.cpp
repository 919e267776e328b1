// External commands on POSIX: splits a command line into words (no shell), starts the program
// through the search path with posix_spawnp, and collects its merged standard output and standard
// error through one pipe. Standard input is a pipe whose write end is closed at once. Children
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
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include "foundation/cmdline.h"
#include "platform/posix/spawn_posix.h"

extern char **environ;

enum {
    READ_CHUNK = 4096
};

static thread_local int last_exit_status = -1;

int posix_exit_status_from_wait(int wait_status) {
    if (WIFEXITED(wait_status)) return WEXITSTATUS(wait_status);
    if (WIFSIGNALED(wait_status)) return 128 + WTERMSIG(wait_status);
    return -1;
}

static void print_start_failure(int err) {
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

// Allocator settings every command child starts with. Media tools allocate and free blocks of
// megabytes per frame; with glibc's sliding mmap threshold many of them are mapped, faulted in and
// handed back to the kernel again, which costs more time than the work itself (ImageMagick's GIF
// step runs 3 to 6 times faster with the fixed threshold). Only the threshold is set: keeping
// freed memory too (trim_threshold, top_pad) made ImageMagick's peak grow without bound on long
// stretches, while the threshold alone stays within 1.5 times the untuned peak (measured by
// bench/tunables_bench.cpp on 100 to 3000 frames).
static const char *const CHILD_TUNABLES[] = {
    "glibc.malloc.mmap_threshold=1073741824",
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

// Starts argv with the given descriptors as its standard streams (-1: /dev/null). Nothing else
// of the parent's open descriptors reaches the child. Signals the parent ignores or blocks are
// back to their defaults in the child. Returns 0 or the error number.
static int spawn(char *const argv[], char *const envp[], int in_fd, int out_fd, int err_fd, bool own_group,
                 pid_t *pid) {
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attr;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attr);

    if (in_fd >= 0) posix_spawn_file_actions_adddup2(&actions, in_fd, 0);
    else posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    if (out_fd >= 0) posix_spawn_file_actions_adddup2(&actions, out_fd, 1);
    else posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    if (err_fd >= 0) posix_spawn_file_actions_adddup2(&actions, err_fd, 2);
    else posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);

    sigset_t no_signals, defaults;
    sigemptyset(&no_signals);
    sigemptyset(&defaults);
    const int reset[] = {SIGPIPE, SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGCHLD, SIGUSR1, SIGUSR2};
    for (int sig : reset) sigaddset(&defaults, sig);
    short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
    if (own_group) {
        flags |= POSIX_SPAWN_SETPGROUP;
        posix_spawnattr_setpgroup(&attr, 0);
    }
    posix_spawnattr_setflags(&attr, flags);
    posix_spawnattr_setsigmask(&attr, &no_signals);
    posix_spawnattr_setsigdefault(&attr, &defaults);

    int err = posix_spawnp(pid, argv[0], &actions, &attr, argv, envp);

    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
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

// Starts the command with the merged output pipe and an input at its end; prints the runner's
// lines on failure.
static int start_captured(process_captured *p, const char *command, bool own_group) {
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

    char **argv = nullptr;
    int err = split_command(command, &argv);
    pid_t pid = 0;
    if (err == 0) {
        child_env env = child_env_new();
        err = spawn(argv, env.vars, in_pipe[0], out_pipe[1], out_pipe[1], own_group, &pid);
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

int console_execute_command_with_output_silently(const char *command, mfstr *output) {
    return _console_execute_command_with_output(command, output, true);
}

int console_execute_command_with_output(const char *command, mfstr *output) {
    return _console_execute_command_with_output(command, output, false);
}

int process_last_exit_status(void) { return last_exit_status; }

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

// Closes every descriptor from 3 up except `keep` (close_range is a plain system call, safe
// between fork and exec).
static void close_all_but(int keep) {
    if (keep > 3) close_range(3, (unsigned)keep - 1, 0);
    close_range((unsigned)keep + 1, ~0u, 0);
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
                close_all_but(report[1]);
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
    if (err != 0) {
        printf("Error starting process!!, %i, %i\n", err, 2);
        return 1;
    }
    return 0;
}

int console_execute_command_silently(const char *command) { return _console_execute_command(command, true); }

int console_execute_command(const char *command) { return _console_execute_command(command, false); }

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
    p->ended = 1;
}

int process_exit_status(const process_captured *p) { return p->ended ? p->exit_status : -1; }

// ---------------------------------------------------------------------------------------------
// For the backend's own use (dialogs)

int posix_run_capture_stdout(char *const argv[], mfstr *out, int *exit_status) {
    *exit_status = -1;
    if (!out->data) *out = mfstr_new(1024);
    int out_pipe[2];
    int err = make_pipe(out_pipe);
    if (err != 0) return err;
    pid_t pid = 0;
    err = spawn(argv, environ, -1, out_pipe[1], -1, false, &pid);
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
