// The calendar takes no arguments: it runs in the current directory.
#include <cstdio>

int main() {
  std::fputs("quendaro: not yet assembled\n", stderr);
  return 1;
}
