// The floor of bench/first_frame.sh: a process that starts, writes one byte to
// the terminal and ends, linked with the C library alone (no C++ run-time is
// used, so none is loaded).
#include <unistd.h>

int main() { return write(STDOUT_FILENO, "x", 1) == 1 ? 0 : 1; }
