// Child program for the process runner tests. The first argument picks the behaviour:
//   stderr TEXT     writes TEXT and a line end to standard error only
//   silent          writes nothing
//   interleave      writes out1/err1/out2 alternating between the two streams
//   big N           writes N bytes of a known pattern to standard output
//   args ...        writes every further argument as [arg] on a line of its own
//   stdin           reads standard input to its end, then reports how many bytes came
//   exit N          writes "bye" and ends with exit code N
//   fds             lists its open descriptors
//   env NAME        writes NAME's value, or "(unset)"
//   touch PATH      creates the file PATH
//   ticks N MS      writes "tick i" N times, MS milliseconds apart
//   group           starts a grandchild that sleeps; both write their pid, then sleep
//   stubborn        ignores SIGTERM, writes "ready", then sleeps
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static void write_all(int fd, const char *text, size_t n) {
    while (n > 0) {
        ssize_t w = write(fd, text, n);
        if (w <= 0) _exit(90);
        text += w;
        n -= (size_t)w;
    }
}

static void say(int fd, const char *text) { write_all(fd, text, strlen(text)); }

int main(int argc, char **argv) {
    if (argc < 2) return 99;
    const char *mode = argv[1];
    if (!strcmp(mode, "stderr") && argc > 2) {
        say(2, argv[2]);
        say(2, "\n");
    } else if (!strcmp(mode, "silent")) {
    } else if (!strcmp(mode, "interleave")) {
        say(1, "out1\n");
        say(2, "err1\n");
        say(1, "out2\n");
    } else if (!strcmp(mode, "big") && argc > 2) {
        long n = atol(argv[2]);
        char chunk[1000];
        for (long i = 0; i < n;) {
            int k = 0;
            for (; k < (int)sizeof chunk && i < n; k++, i++) chunk[k] = (char)('a' + i % 26);
            write_all(1, chunk, (size_t)k);
        }
    } else if (!strcmp(mode, "args")) {
        for (int i = 2; i < argc; i++) printf("[%s]\n", argv[i]);
    } else if (!strcmp(mode, "stdin")) {
        char buf[256];
        long total = 0;
        ssize_t n;
        while ((n = read(0, buf, sizeof buf)) > 0) total += n;
        printf("eof after %ld bytes\n", total);
    } else if (!strcmp(mode, "exit") && argc > 2) {
        printf("bye\n");
        return atoi(argv[2]);
    } else if (!strcmp(mode, "fds")) {
        DIR *d = opendir("/proc/self/fd");
        int own = dirfd(d);
        int fds[256];
        int n = 0;
        while (dirent *e = readdir(d)) {
            if (e->d_name[0] == '.') continue;
            int fd = atoi(e->d_name);
            if (fd != own && n < 256) fds[n++] = fd;
        }
        closedir(d);
        for (int i = 0; i < n; i++)
            for (int j = i + 1; j < n; j++)
                if (fds[j] < fds[i]) {
                    int t = fds[i];
                    fds[i] = fds[j];
                    fds[j] = t;
                }
        for (int i = 0; i < n; i++) printf(i ? " %d" : "%d", fds[i]);
        printf("\n");
    } else if (!strcmp(mode, "env") && argc > 2) {
        const char *v = getenv(argv[2]);
        printf("%s\n", v ? v : "(unset)");
    } else if (!strcmp(mode, "touch") && argc > 2) {
        int fd = open(argv[2], O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd < 0) return 2;
        close(fd);
    } else if (!strcmp(mode, "ticks") && argc > 3) {
        int n = atoi(argv[2]);
        int ms = atoi(argv[3]);
        for (int i = 0; i < n; i++) {
            printf("tick %d\n", i);
            fflush(stdout);
            usleep((useconds_t)ms * 1000);
        }
    } else if (!strcmp(mode, "group")) {
        pid_t child = fork();
        if (child == 0) {
            printf("grandchild %d\n", (int)getpid());
            fflush(stdout);
            sleep(60);
            _exit(0);
        }
        printf("child %d\n", (int)getpid());
        fflush(stdout);
        sleep(60);
    } else if (!strcmp(mode, "stubborn")) {
        signal(SIGTERM, SIG_IGN);
        printf("ready\n");
        fflush(stdout);
        sleep(60);
    } else {
        return 99;
    }
    return 0;
}
