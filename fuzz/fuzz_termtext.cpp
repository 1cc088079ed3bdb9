// The platform's filter for console text on an ordinary terminal, on any bytes: the first four
// choose two places where the rest is cut into three writes. What the three writes give must be
// what one write gives, and each write's output must be safe for a terminal on its own: UTF-8
// glyphs, none a C1 control; no C0 control but BEL, BS, TAB, LF and CR; no DEL; and only whole
// sequences, of the forms the console obeys (docs/protocol.md) and the two-byte escapes that pass.
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>

#include "fuzz/common.h"
#include "machine/cp437.h"
#include "platform/filters.h"

namespace {

namespace pi = platform_internal;

[[noreturn]] void Fail(const char* what, std::string_view out) {
  fuzzing::Fail("terminal text",
                std::string(what) + " in " + std::to_string(out.size()) + " bytes of output");
}

bool Digit(char c) { return c >= '0' && c <= '9'; }

// An ESC [ sequence at the front of `s` (after ESC [); how long it is, or why it may not pass.
std::size_t CsiLength(std::string_view s, std::string_view out) {
  std::size_t j = 0;
  const char leader = !s.empty() && (s[0] == '?' || s[0] == '=') ? s[j++] : 0;
  int params = 1, digits = 0;
  for (; j < s.size() && (Digit(s[j]) || s[j] == ';'); ++j) {
    if (s[j] == ';') {
      ++params;
      digits = 0;
    } else if (++digits > 4) {
      Fail("a parameter past 9999", out);
    }
  }
  if (j == s.size()) Fail("a write that ends inside an ESC [ sequence", out);
  if (params > 16) Fail("more than 16 parameters", out);
  const char final = s[j];
  if (leader != 0 ? final != 'h' && final != 'l' : std::strchr("HfABCDsuJKmn", final) == nullptr) {
    Fail("an ESC [ sequence the console does not obey", out);
  }
  return j + 1;
}

void CheckSafe(std::string_view out) {
  std::size_t i = 0;
  while (i < out.size()) {
    const auto b = static_cast<std::uint8_t>(out[i]);
    if (b == 27) {
      if (i + 1 == out.size()) Fail("a write that ends in ESC", out);
      const auto c = static_cast<std::uint8_t>(out[i + 1]);
      if (c == '[') {
        i += 2 + CsiLength(out.substr(i + 2), out);
        continue;
      }
      const bool passes = (c >= 0x30 && c <= 0x3F) ||
                          (c >= 0x60 && c <= 0x7E && std::strchr("kno|}~", c) == nullptr);
      if (!passes) Fail("an escape that may not pass", out);
      i += 2;
    } else if (b < 0x20) {
      if (b != 7 && b != 8 && b != 9 && b != 10 && b != 13) Fail("a C0 control", out);
      ++i;
    } else if (b == 0x7F) {
      Fail("DEL", out);
    } else if (b < 0x80) {
      ++i;
    } else {
      const cp437::Utf8Char ch = cp437::DecodeUtf8(out.substr(i));
      if (ch.len == 0) Fail("bad UTF-8", out);
      if (ch.cp < 0xA0) Fail("a C1 control", out);
      i += ch.len;
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 4) return 0;
  const std::string_view in(reinterpret_cast<const char*>(data) + 4, size - 4);
  std::size_t a = (data[0] | (data[1] << 8)) % (in.size() + 1);
  std::size_t b = (data[2] | (data[3] << 8)) % (in.size() + 1);
  if (a > b) std::swap(a, b);

  pi::TerminalTextFilter whole_filter;
  std::string whole;
  pi::FilterForTerminal(whole_filter, in, whole);
  CheckSafe(whole);

  pi::TerminalTextFilter f;
  std::string joined;
  for (const std::string_view part : {in.substr(0, a), in.substr(a, b - a), in.substr(b)}) {
    std::string out;
    pi::FilterForTerminal(f, part, out);
    CheckSafe(out);
    joined += out;
  }
  if (joined != whole) Fail("cut writes differ from one", whole);
  if (f.state != whole_filter.state) Fail("the state after cut writes differs", whole);
  return 0;
}
