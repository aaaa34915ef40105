#pragma once
// The state brelvant-drives lists for one letter: the words after the fourth column of the
// letter's line, or "" when the letter is not listed.
#include <sstream>
#include <string>

namespace testing_support {

inline std::string ListedState(const std::string& listing, char letter) {
  std::istringstream lines(listing);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.rfind(std::string(1, letter) + ":", 0) != 0) continue;
    std::istringstream words(line);
    std::string word, state;
    for (int field = 0; words >> word; ++field) {
      if (field >= 4) state += (state.empty() ? "" : " ") + word;
    }
    return state;
  }
  return "";
}

}  // namespace testing_support
