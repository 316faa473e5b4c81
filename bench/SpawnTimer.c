/* Times programs by starting them again and again, in turns, and prints a table of wall times
 * and peak resident memory.
 *
 *   ostrel-bench-spawn [--runs N] [--warmup N] [--summary FILE] [--raw FILE]
 *                      -- LABEL PROGRAM [ARG]... [-- LABEL PROGRAM [ARG]...]...
 *
 * Each round runs every command once, starting with a different one each round, so that a
 * drift of the machine's speed falls on all of them alike. A run is timed from just before
 * posix_spawn to the return of wait4; its peak memory is the ru_maxrss that wait4 reports.
 * Standard input, output and error of the commands are /dev/null. A run that does not exit
 * with status 0 stops everything: the time of a failed launch says nothing.
 *
 * The kernel counts in a child's peak the resident memory it had before exec: with fork, the
 * pages of this process that fork copies (posix_spawn and vfork would count all of this
 * process's memory). This program is linked statically and writes little memory, so that
 * share stays far below the peak of any dynamically linked program; it checks that and says
 * so when it does not hold.
 *
 * The table shows, per command: runs, median, minimum and 90th percentile of the wall time,
 * the ratio of its median to the first command's, the paired ratio (the median, over the
 * rounds, of its time divided by the first command's in the same round), its peak memory (the
 * largest of its runs) and the difference to the first command's. The paired ratio comes with
 * a 95% confidence interval. For scripts, --summary writes one line per command,
 * "LABEL MEDIAN_NS PEAK_KIB PAIRED_RATIO PAIRED_LOW PAIRED_HIGH", and --raw one line per run,
 * "LABEL NS PEAK_KIB", in the order of the runs. Labels hold no spaces. */

#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

struct command {
    const char* label;
    char** argv;
    long long* nanos;
    long* peakKib;
};

static void usage(void) {
    fprintf(stderr, "usage: ostrel-bench-spawn [--runs N] [--warmup N] [--summary FILE] "
                    "[--raw FILE] -- LABEL PROGRAM [ARG]... [-- LABEL PROGRAM [ARG]...]...\n");
    exit(2);
}

static long long now(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (long long)t.tv_sec * 1000000000LL + t.tv_nsec;
}

/* Opens /dev/null on fd, or ends the child. */
static void nullOn(int fd, int flags) {
    const int null = open("/dev/null", flags);
    if (null < 0 || dup2(null, fd) < 0) {
        _exit(126);
    }
    if (null != fd) {
        close(null);
    }
}

/* Runs cmd once; stores its wall time and peak memory. */
static void runOnce(const struct command* cmd, long long* nanos, long* peakKib) {
    const long long start = now();
    const pid_t pid = fork();
    if (pid < 0) {
        perror("ostrel-bench-spawn: fork");
        exit(1);
    }
    if (pid == 0) {
        nullOn(0, O_RDONLY);
        nullOn(1, O_WRONLY);
        nullOn(2, O_WRONLY);
        execv(cmd->argv[0], cmd->argv);
        _exit(127);
    }
    int status;
    struct rusage usage;
    while (wait4(pid, &status, 0, &usage) < 0) {
        if (errno != EINTR) {
            perror("ostrel-bench-spawn: wait4");
            exit(1);
        }
    }
    const long long end = now();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        fprintf(stderr, "ostrel-bench-spawn: %s (%s) failed with status 0x%x%s\n", cmd->label,
                cmd->argv[0], status,
                WIFEXITED(status) && WEXITSTATUS(status) == 127 ? " (cannot be started)" : "");
        exit(1);
    }
    *nanos = end - start;
    *peakKib = usage.ru_maxrss;
}

/* The resident memory that a child of this process has before it calls exec, in KiB: what
 * fork copies, the pages this process wrote. 0 when the system does not tell. */
static long inheritedKib(void) {
    FILE* status = fopen("/proc/self/status", "r");
    if (!status) {
        return 0;
    }
    char line[256];
    long total = 0;
    long value;
    while (fgets(line, sizeof(line), status)) {
        if (sscanf(line, "RssAnon: %ld", &value) == 1 ||
            sscanf(line, "RssShmem: %ld", &value) == 1) {
            total += value;
        }
    }
    fclose(status);
    return total;
}

static int compareLongLong(const void* a, const void* b) {
    const long long x = *(const long long*)a;
    const long long y = *(const long long*)b;
    return x < y ? -1 : x > y;
}

static int compareDouble(const void* a, const void* b) {
    const double x = *(const double*)a;
    const double y = *(const double*)b;
    return x < y ? -1 : x > y;
}

/* The value at fraction q of the sorted values (nearest rank). */
static long long quantile(const long long* sorted, int count, double q) {
    int index = (int)(q * (count - 1) + 0.5);
    return sorted[index];
}

int main(int argc, char** argv) {
    int runs = 100;
    int warmup = 5;
    const char* summaryPath = NULL;
    const char* rawPath = NULL;
    int i = 1;
    for (; i < argc && strcmp(argv[i], "--") != 0; ++i) {
        if (i + 1 >= argc) {
            usage();
        }
        if (strcmp(argv[i], "--runs") == 0) {
            runs = atoi(argv[++i]);
        } else if (strcmp(argv[i], "--warmup") == 0) {
            warmup = atoi(argv[++i]);
        } else if (strcmp(argv[i], "--summary") == 0) {
            summaryPath = argv[++i];
        } else if (strcmp(argv[i], "--raw") == 0) {
            rawPath = argv[++i];
        } else {
            usage();
        }
    }
    if (runs < 1 || warmup < 0 || i >= argc) {
        usage();
    }

    /* Split the rest at "--" into commands, in place. */
    struct command commands[16];
    int count = 0;
    while (i < argc) {
        ++i; /* the "--" */
        if (i + 1 >= argc || count == 16) {
            usage();
        }
        commands[count].label = argv[i++];
        commands[count].argv = &argv[i];
        while (i < argc && strcmp(argv[i], "--") != 0) {
            ++i;
        }
        if (i < argc) {
            argv[i] = NULL; /* ends this command's argv; the next loop step skips it */
        }
        commands[count].nanos = calloc((size_t)runs, sizeof(long long));
        commands[count].peakKib = calloc((size_t)runs, sizeof(long));
        if (!commands[count].nanos || !commands[count].peakKib) {
            perror("ostrel-bench-spawn");
            return 1;
        }
        ++count;
    }

    long long ignoredNanos;
    long ignoredKib;
    for (int round = 0; round < warmup + runs; ++round) {
        for (int k = 0; k < count; ++k) {
            const struct command* cmd = &commands[(round + k) % count];
            if (round < warmup) {
                runOnce(cmd, &ignoredNanos, &ignoredKib);
            } else {
                const int run = round - warmup;
                runOnce(cmd, &cmd->nanos[run], &cmd->peakKib[run]);
            }
        }
    }

    const long inherited = inheritedKib();

    if (rawPath) {
        FILE* raw = fopen(rawPath, "w");
        if (!raw) {
            perror(rawPath);
            return 1;
        }
        for (int run = 0; run < runs; ++run) {
            for (int k = 0; k < count; ++k) {
                fprintf(raw, "%s %lld %ld\n", commands[k].label, commands[k].nanos[run],
                        commands[k].peakKib[run]);
            }
        }
        fclose(raw);
    }

    FILE* summary = NULL;
    if (summaryPath && !(summary = fopen(summaryPath, "w"))) {
        perror(summaryPath);
        return 1;
    }

    /* Before the times are sorted: the median of the ratios of runs of the same round, which
     * are next to each other in time, is less disturbed by a machine whose load changes. */
    double* ratios = calloc((size_t)runs, sizeof(double));
    double* paired = calloc((size_t)count, sizeof(double));
    double* pairedLow = calloc((size_t)count, sizeof(double));
    double* pairedHigh = calloc((size_t)count, sizeof(double));
    if (!ratios || !paired || !pairedLow || !pairedHigh) {
        perror("ostrel-bench-spawn");
        return 1;
    }
    for (int k = 0; k < count; ++k) {
        for (int r = 0; r < runs; ++r) {
            ratios[r] = (double)commands[k].nanos[r] / (double)commands[0].nanos[r];
        }
        qsort(ratios, (size_t)runs, sizeof(double), compareDouble);
        paired[k] = ratios[(int)(0.5 * (runs - 1) + 0.5)];
        /* A 95% confidence interval of that median from the order statistics, which holds
         * whatever the distribution of the ratios. */
        const double spread = 0.98 * sqrt((double)runs);
        int low = (int)floor(0.5 * runs - spread);
        int high = (int)ceil(0.5 * runs + spread) - 1;
        pairedLow[k] = ratios[low < 0 ? 0 : low];
        pairedHigh[k] = ratios[high >= runs ? runs - 1 : high];
    }

    printf("%-18s %5s %10s %10s %10s %7s %7s %13s %10s %9s\n", "command", "runs", "median ms",
           "min ms", "p90 ms", "ratio", "paired", "paired 95%", "peak KiB", "+KiB");
    long long firstMedian = 0;
    long firstPeak = 0;
    int masked = 0;
    for (int k = 0; k < count; ++k) {
        struct command* cmd = &commands[k];
        qsort(cmd->nanos, (size_t)runs, sizeof(long long), compareLongLong);
        const long long median = quantile(cmd->nanos, runs, 0.5);
        long peak = 0;
        for (int r = 0; r < runs; ++r) {
            if (cmd->peakKib[r] > peak) {
                peak = cmd->peakKib[r];
            }
        }
        if (k == 0) {
            firstMedian = median;
            firstPeak = peak;
        }
        if (peak <= inherited) {
            masked = 1;
        }
        printf("%-18s %5d %10.3f %10.3f %10.3f %7.3f %7.3f   %.3f-%.3f %10ld %+9ld\n", cmd->label,
               runs, median / 1e6, cmd->nanos[0] / 1e6, quantile(cmd->nanos, runs, 0.9) / 1e6,
               (double)median / (double)firstMedian, paired[k], pairedLow[k], pairedHigh[k], peak,
               peak - firstPeak);
        if (summary) {
            fprintf(summary, "%s %lld %ld %.6f %.6f %.6f\n", cmd->label, median, peak, paired[k],
                    pairedLow[k], pairedHigh[k]);
        }
    }
    printf("(a child starts with %ld KiB of this timer's memory%s)\n", inherited,
           masked ? ", as much as a command's peak: that peak is not the command's own" : "");
    if (summary) {
        fclose(summary);
    }
    return 0;
}
