#include "console/process.hpp"

// The command line and the environment are not consulted.
int main() { uplimit::start_program(); }
