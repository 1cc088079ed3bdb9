// The whole demo pack run through galvero on headless vgaterm, as a newcomer would try it:
// past the opening, every entry of the main menu, and out through entry 5; each screen checked
// against the pack's own files.
#pragma once

#include <string>
#include <vector>

namespace packwalk {

struct Walk {
  std::string vgaterm{};             // the vgaterm to run
  std::vector<std::string> program{};  // galvero, with its arguments
  std::string pack{};                // the pack it shows, checked against what it shows
  std::string out{};                 // a scratch folder for the screens (made)
  std::string cwd{};                 // where it starts; the pack when empty
  std::vector<std::string> env{};    // NAME=value for the run
};

// Runs the walk; its failures are the calling test's.
void WalkEveryEntry(const Walk& w);

}  // namespace packwalk
