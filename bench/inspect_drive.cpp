// Benchmark driver: runs quelm with its standard input and output on pipes,
// types one key string each time the command prompt "[ ]\b\b" appears, and
// drains the output as fast as it comes.  Keys are typed only at a prompt,
// never ahead: a key waiting during a long display would be taken as its
// pause key.
//
//   inspect_drive KEYS1 KEYS2 ... -- BINARY [ARGS...]
//   inspect_drive --drain
//
// Prints "SECONDS BYTES" for the run from start to exit.  With --drain it
// only reads its standard input the same way, prompts counted, so that a
// tool compared with quelm writes into just as fast a reader.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <sys/wait.h>
#include <unistd.h>

static const char prompt[] = "[ ]\b\b";
enum { PROMPT_LENGTH = sizeof prompt - 1, CHUNK = 1 << 20 };

static double seconds(void)
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec + (double)t.tv_nsec / 1e9;
}

// Counts prompts in data, including one that straddles the previous chunk,
// whose last bytes (fewer than a prompt) are kept in tail.
static int count_prompts(const char *data, size_t n, char *tail, size_t *tail_length)
{
    const size_t KEEP = PROMPT_LENGTH - 1;
    char joint[2 * KEEP];
    size_t head = n < KEEP ? n : KEEP;
    memcpy(joint, tail, *tail_length);
    memcpy(joint + *tail_length, data, head);
    size_t joint_length = *tail_length + head;

    int found = 0;
    for (size_t i = 0; i < *tail_length && i + PROMPT_LENGTH <= joint_length; i++)
        if (memcmp(joint + i, prompt, PROMPT_LENGTH) == 0)
            found++;
    const char *p = data;
    const char *end = data + n;
    while ((p = (const char *)memmem(p, (size_t)(end - p), prompt, PROMPT_LENGTH))) {
        found++;
        p += PROMPT_LENGTH;
    }

    // The new tail: the last KEEP bytes of the old tail followed by data.
    if (n >= KEEP) {
        memcpy(tail, end - KEEP, KEEP);
        *tail_length = KEEP;
    } else {
        size_t all = joint_length;      // old tail + all of data
        size_t keep = all < KEEP ? all : KEEP;
        memcpy(tail, joint + all - keep, keep);
        *tail_length = keep;
    }
    return found;
}

static int drain(void)
{
    static char buffer[CHUNK];
    char tail[PROMPT_LENGTH];
    size_t tail_length = 0;
    long long total = 0;
    int prompts = 0;
    for (;;) {
        ssize_t n = read(0, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        total += n;
        prompts += count_prompts(buffer, (size_t)n, tail, &tail_length);
    }
    printf("%lld %d\n", total, prompts);
    return 0;
}

int main(int argc, char **argv)
{
    if (argc == 2 && strcmp(argv[1], "--drain") == 0)
        return drain();
    int split = 1;
    while (split < argc && strcmp(argv[split], "--") != 0)
        split++;
    if (split + 1 >= argc) {
        fprintf(stderr, "usage: inspect_drive KEYS... -- BINARY [ARGS...]\n");
        return 2;
    }
    char **keys = argv + 1;
    int key_count = split - 1;

    int to_child[2], from_child[2];
    if (pipe(to_child) < 0 || pipe(from_child) < 0) {
        perror("pipe");
        return 2;
    }
    signal(SIGPIPE, SIG_IGN);
    double start = seconds();
    pid_t pid = fork();
    if (pid < 0) {
        perror("fork");
        return 2;
    }
    if (pid == 0) {
        dup2(to_child[0], 0);
        dup2(from_child[1], 1);
        close(to_child[0]);
        close(to_child[1]);
        close(from_child[0]);
        close(from_child[1]);
        execv(argv[split + 1], argv + split + 1);
        perror("exec");
        _exit(127);
    }
    close(to_child[0]);
    close(from_child[1]);

    static char buffer[CHUNK];
    char tail[PROMPT_LENGTH];
    size_t tail_length = 0;
    long long total = 0;
    int prompts = 0, typed = 0;
    for (;;) {
        ssize_t n = read(from_child[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        total += n;
        prompts += count_prompts(buffer, (size_t)n, tail, &tail_length);
        while (typed < prompts && typed < key_count) {
            size_t length = strlen(keys[typed]);
            if (write(to_child[1], keys[typed], length) != (ssize_t)length)
                break;
            typed++;
        }
    }
    close(to_child[1]);
    int status = 0;
    waitpid(pid, &status, 0);
    double elapsed = seconds() - start;
    printf("%.3f %lld\n", elapsed, total);
    if (typed < key_count) {
        fprintf(stderr, "inspect_drive: only %d of %d prompts seen\n", typed, key_count);
        return 1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}
