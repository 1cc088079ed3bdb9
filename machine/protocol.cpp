#include "machine/protocol.h"

#include <cstdio>

namespace machine::protocol {

void AppendHeader(std::string& out, char letter, int a, int b) {
  char head[40];
  const int n = std::snprintf(head, sizeof head, "\x1b_%c%d;%d:", letter, a, b);
  out.append(head, static_cast<std::size_t>(n));
}

void AppendCommand(std::string& out, char letter) {
  out += "\x1b_";
  out += letter;
  out += ':';
}

void AppendModeSet(std::string& out, int mode) {
  char seq[16];
  const int n = std::snprintf(seq, sizeof seq, "\x1b[=%dh", mode);
  out.append(seq, static_cast<std::size_t>(n));
}

}  // namespace machine::protocol
