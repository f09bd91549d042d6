/* The start-up yardstick: a C program that writes one line and exits. bench/throughput.sh
 * compares a run of uplimit on empty input with runs of this. */
#include <unistd.h>

int main(void) {
  static const char line[] = "minimal\n";
  ssize_t written = write(1, line, sizeof line - 1);
  (void)written;
  return 0;
}
