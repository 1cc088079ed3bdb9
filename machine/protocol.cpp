#include "machine/protocol.h"

#include <cstdio>

namespace machine::protocol {

bool IsKey(std::string_view key) {
  if (key.size() != kKeyLength) return false;
  for (char c : key) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

std::string KeyFromBytes(const std::uint8_t (&bytes)[kKeyLength / 2]) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string key;
  for (std::uint8_t b : bytes) {
    key += kHex[b >> 4];
    key += kHex[b & 15];
  }
  return key;
}

void AppendHeader(std::string& out, std::string_view key, char letter, int a, int b) {
  out += "\x1b_";
  out += key;
  char head[32];
  const int n = std::snprintf(head, sizeof head, "%c%d;%d:", letter, a, b);
  out.append(head, static_cast<std::size_t>(n));
}

void AppendCommand(std::string& out, std::string_view key, char letter) {
  out += "\x1b_";
  out += key;
  out += letter;
  out += ':';
}

void AppendModeSet(std::string& out, std::string_view key, int mode) {
  out += "\x1b_";
  out += key;
  char head[24];
  const int n = std::snprintf(head, sizeof head, "%c%d:", kModeSet, mode);
  out.append(head, static_cast<std::size_t>(n));
}

namespace {

// ESC _ key LETTER n : and `text`, cut to `max` bytes; nothing for an empty text.
void AppendText(std::string& out, std::string_view key, char letter, std::string_view text,
                long max) {
  if (text.empty()) return;
  text = text.substr(0, static_cast<std::size_t>(max));
  out += "\x1b_";
  out += key;
  char head[24];
  const int n = std::snprintf(head, sizeof head, "%c%zu:", letter, text.size());
  out.append(head, static_cast<std::size_t>(n));
  out += text;
}

}  // namespace

void AppendFailedFile(std::string& out, std::string_view key, std::string_view name) {
  AppendText(out, key, kFailedFile, name, kMaxFileName);
}

void AppendErrorLine(std::string& out, std::string_view key, std::string_view line) {
  AppendText(out, key, kErrorLine, line, kMaxErrorLine);
}

}  // namespace machine::protocol
