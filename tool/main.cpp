#include <cstdio>

#include "support/support.h"

int main() {
  std::printf("support library %s\n", support::LibraryVersion);
  return 0;
}
