/* Prints the path the library chose for passes over arrays, as a C program built against the
 * shared library sees it (tests/lib/pass_paths_test.cpp starts it with UPLIMIT_PASS set). */
#include <stdio.h>

#include "uplimit/uplimit.h"

int main(void) {
  puts(uplimit_pass_path());
  return 0;
}
