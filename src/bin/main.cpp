#include <cstdio>

int main() {
  std::puts("Varnok: the editor window is not built yet.");
  return 0;
}
