// The terminal's input as the DOS key stream, its answers to the queries dropped.
#include "pc/terminal/termout.h"

#include "machine/termkeys.h"
#include "pc/terminal/sequences.h"

namespace vgaterm::term {
namespace {

constexpr std::size_t kNotYet = std::string_view::npos;

// The length of a terminal's answer at the front of `in`, 0 when it is not one, kNotYet when it
// may be one still arriving.
std::size_t AnswerLength(std::string_view in, bool more) {
  if (in.size() < 2 || in[0] != kEsc) return 0;
  constexpr std::size_t kMaxAnswer = 8192;
  if (in[1] == '_') {  // APC, to ST
    const std::size_t end = in.find("\x1b\\", 2);
    if (end != std::string_view::npos) return end + 2;
    return more && in.size() < kMaxAnswer ? kNotYet : in.size();
  }
  if (in[1] != '[') return 0;
  if (in.size() < 3) return 0;  // the key decoder waits for more
  if (in[2] != '?' && in[2] != '>') return 0;
  for (std::size_t i = 3; i < in.size(); ++i) {
    const auto b = static_cast<std::uint8_t>(in[i]);
    if (b >= 0x40 && b <= 0x7E) return i + 1;
    if (b < 0x20 || b > 0x3F) return i;  // broken off: drop what came
  }
  return more && in.size() < 64 ? kNotYet : in.size();
}

}  // namespace

std::string KeyReader::Decode(bool more) {
  std::string keys;
  std::size_t pos = 0;
  while (pos < buf_.size()) {
    const std::string_view in = std::string_view(buf_).substr(pos);
    const std::size_t answer = AnswerLength(in, more);
    if (answer == kNotYet) break;
    if (answer > 0) {
      pos += answer;
      continue;
    }
    const std::size_t used = machine::DecodeTerminalKey(in, more, keys);
    if (used == 0) break;
    pos += used;
  }
  buf_.erase(0, pos);
  return keys;
}

std::string KeyReader::Feed(std::string_view bytes, Clock::time_point now) {
  if (!bytes.empty()) since_ = now;
  buf_.append(bytes);
  return Decode(true);
}

std::string KeyReader::Poll(Clock::time_point now) {
  if (buf_.empty() || now < since_ + esc_timeout_) return {};
  return Decode(false);
}

std::optional<Clock::time_point> KeyReader::deadline() const {
  if (buf_.empty()) return std::nullopt;
  return since_ + esc_timeout_;
}

}  // namespace vgaterm::term
