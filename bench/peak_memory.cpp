// Runs a command and tells the largest resident set its process reached, as the kernel counts
// it for a waited-for child (the VmHWM of the process). A Windows program under Wine runs as the
// very process that wine was started as, so this is the program's own peak memory, Wine's own
// libraries included.
//
//   peak_memory RESULTFILE COMMAND [ARGUMENTS...]
//
// Appends the peak in KiB as one line to RESULTFILE and ends with the command's exit code.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: peak_memory RESULTFILE COMMAND [ARGUMENTS...]\n");
        return 2;
    }
    pid_t child = fork();
    if (child < 0) {
        std::perror("fork");
        return 2;
    }
    if (child == 0) {
        execvp(argv[2], argv + 2);
        std::perror(argv[2]);
        _exit(127);
    }
    int status = 0;
    struct rusage usage = {};
    if (wait4(child, &status, 0, &usage) != child) {
        std::perror("wait4");
        return 2;
    }
    FILE* result = std::fopen(argv[1], "a");
    if (!result) {
        std::perror(argv[1]);
        return 2;
    }
    std::fprintf(result, "%ld\n", usage.ru_maxrss);
    std::fclose(result);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}
