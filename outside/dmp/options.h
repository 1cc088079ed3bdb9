// dmp's command line: -sRATE -cCHANNELS [-t SECONDS] FILE. A pack's settings lines reach it,
// so no option names a file to write; rendering to WAV is asked for in the environment.
#pragma once

#include <string>
#include <vector>

namespace dmp {

constexpr int kDefaultRate = 44100;
constexpr int kMinRate = 8000;
constexpr int kMaxRate = 96000;
constexpr int kDefaultChannels = 2;
constexpr double kMaxSeconds = 3600;

extern const char kUsage[];

// What the command line asks for: the module played, or only a text about dmp.
enum class Ask { kPlay, kHelp, kVersion };

struct Options {
  Ask ask = Ask::kPlay;
  int rate = kDefaultRate;
  int channels = kDefaultChannels;
  std::string file;
  double limit_s = 0;  // 0: until the module ends
  // Settings that fell back to their default, one line each ("dmp: ...").
  std::vector<std::string> notes;
};

// Fills `out` from the arguments (without the program name). A setting that cannot be used
// (an empty one, a rate out of range, a channel count other than 1 or 2) takes its default,
// with a note when it was not empty. Returns false, with the reason in `error`, for arguments
// that make no sense: an unknown option, no file or two, -t without a usable value. --help or
// --version in the place of an option ends the parse there, with `ask` set.
bool ParseOptions(const std::vector<std::string>& args, Options& out, std::string& error);

}  // namespace dmp
