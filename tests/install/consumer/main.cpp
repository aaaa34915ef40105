/*
 * Parses an amount and prints it with a path stem and the library version.
 */
#include <cstdio>

#include "support/support.h"

int main() {
  support::MoneyAmount amount;
  amount.ParseText("1.234,56");
  std::printf("%s|%s|%s\n", support::PathStem("C:\\Tools\\brelvant.exe"), amount.FormatText(),
              support::LibraryVersion);
  return 0;
}
