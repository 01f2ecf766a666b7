// The launcher's entry point.
#include <cstdio>

int main() {
  std::puts("TOLM: the launcher window is not built yet; `make test` runs what exists.");
  return 0;
}
