/* Runs a program and reports its peak resident size. A child's peak counts the memory of the
 * process it was forked from, so the tests start the program from this small static launcher
 * instead of from the test process itself.
 * Usage: rss_probe REPORT_FILE PROGRAM [ARGS...]; the launcher ends as the program ended. */
#include <signal.h>
#include <stdio.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

int main(int argc, char** argv) {
  if (argc < 3) return 125;
  pid_t pid = fork();
  if (pid < 0) return 125;
  if (pid == 0) {
    execv(argv[2], argv + 2);
    _exit(127);
  }
  int status = 0;
  struct rusage usage;
  if (wait4(pid, &status, 0, &usage) < 0) return 125;
  FILE* f = fopen(argv[1], "w");
  if (f == NULL) return 125;
  fprintf(f, "%ld\n", usage.ru_maxrss);
  fclose(f);
  if (WIFSIGNALED(status)) {
    signal(WTERMSIG(status), SIG_DFL);
    raise(WTERMSIG(status));
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 125;
}
