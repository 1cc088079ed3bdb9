// vorn run with its keys on a pipe, and its output cut into pages.
#pragma once

#include <string>
#include <vector>

#include "tests/support/process.h"

namespace vorntest {

inline const std::string kClear = "\x1b[2J";

inline support::Result RunVorn(const std::string& keys, bool inside_vgaterm = true) {
  support::Command c{.argv = {VORN_EXE}, .env = {"PATH=/usr/bin:/bin"}, .clean_env = true,
                     .input = keys};
  if (inside_vgaterm) c.env.push_back("VGATERM=1");
  return support::Run(c, 5000);
}

// The pages as lines: everything after each clear, cut at CR LF. The platform's start
// announcement to vgaterm (ESC _ S :) is not page text.
inline std::vector<std::vector<std::string>> Pages(std::string out, std::string* before_first = nullptr) {
  const std::string start = "\x1b_S:";
  for (std::size_t at; (at = out.find(start)) != std::string::npos;) out.erase(at, start.size());
  std::vector<std::vector<std::string>> pages;
  std::size_t at = out.find(kClear);
  if (before_first) *before_first = out.substr(0, at);
  while (at != std::string::npos) {
    std::size_t begin = at + kClear.size();
    at = out.find(kClear, begin);
    std::string text = out.substr(begin, at == std::string::npos ? std::string::npos : at - begin);
    std::vector<std::string> lines;
    std::size_t pos = 0;
    for (std::size_t end; (end = text.find("\r\n", pos)) != std::string::npos; pos = end + 2) {
      lines.push_back(text.substr(pos, end - pos));
    }
    if (pos != text.size()) lines.push_back(text.substr(pos) + "<no line end>");
    pages.push_back(lines);
  }
  return pages;
}

}  // namespace vorntest
