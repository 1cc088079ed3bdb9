/*
 * Reads the arguments once from left to right and writes each result straight into Options. Bad
 * input goes one of two ways: an unusable rate or channel count only adds a note and the parse
 * goes on, while a bad -t, an unknown letter, a second file or none ends it with a reason. Because
 * out is filled along the way, it may be half set when the parse returns false.
 */
#include "outside/dmp/options.h"

#include <cctype>
#include <cstdlib>

namespace dmp {

const char kUsage[] = "usage: dmp [-sRATE] [-cCHANNELS] [-t SECONDS] FILE";

namespace {

// A whole decimal number, or -1.
long WholeNumber(const std::string& text) {
  // Nine digits fit even a 32-bit long, so strtol can't overflow. A sign fails the digit test
  // below, so a negative result can only mean a refusal.
  if (text.empty() || text.size() > 9) return -1;
  for (char c : text)
    if (!std::isdigit(static_cast<unsigned char>(c))) return -1;
  return std::strtol(text.c_str(), nullptr, 10);
}

void TakeRate(const std::string& value, Options& out) {
  if (value.empty()) return;
  long rate = WholeNumber(value);
  if (rate >= kMinRate && rate <= kMaxRate) {
    out.rate = static_cast<int>(rate);
    return;
  }
  out.notes.push_back("dmp: rate \"" + value + "\" is not " + std::to_string(kMinRate) + "-" +
                      std::to_string(kMaxRate) + " Hz, using " + std::to_string(kDefaultRate));
}

void TakeChannels(const std::string& value, Options& out) {
  if (value.empty()) return;
  long channels = WholeNumber(value);
  if (channels == 1 || channels == 2) {
    out.channels = static_cast<int>(channels);
    return;
  }
  out.notes.push_back("dmp: channels \"" + value + "\" is not 1 or 2, using " +
                      std::to_string(kDefaultChannels));
}

}  // namespace

bool ParseOptions(const std::vector<std::string>& args, Options& out, std::string& error) {
  out = Options{};
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // Returns before the check for a missing file, so --help works alone; an error earlier in the
    // line still wins.
    if (arg == "--help" || arg == "--version") {
      out.ask = arg == "--help" ? Ask::kHelp : Ask::kVersion;
      return true;
    }
    if (arg.size() < 2 || arg[0] != '-') {
      if (!out.file.empty()) {
        error = "more than one file: " + out.file + ", " + arg;
        return false;
      }
      out.file = arg;
      continue;
    }
    char letter = static_cast<char>(std::tolower(static_cast<unsigned char>(arg[1])));
    std::string value = arg.substr(2);
    // -t also takes its value as the next argument.
    bool separate = value.empty() && letter == 't';
    if (separate) {
      if (i + 1 == args.size()) {
        error = "-" + std::string(1, letter) + " needs a value";
        return false;
      }
      // Stepping i past the value keeps the loop from taking it for FILE.
      value = args[++i];
    }
    switch (letter) {
      case 's': TakeRate(value, out); break;
      case 'c': TakeChannels(value, out); break;
      case 't': {
        char* end = nullptr;
        double s = std::strtod(value.c_str(), &end);
        // Text after the number fails on *end, as in "30x". The range is tested as a negation so
        // that a NaN, which strtod accepts, is refused too.
        if (value.empty() || *end != '\0' || !(s > 0 && s <= kMaxSeconds)) {
          error = "-t wants seconds, more than 0 and at most 3600: " + value;
          return false;
        }
        out.limit_s = s;
        break;
      }
      default: error = "unknown option " + arg; return false;
    }
  }
  if (out.file.empty()) {
    error = "no module file given";
    return false;
  }
  return true;
}

}  // namespace dmp
