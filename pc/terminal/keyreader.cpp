// The terminal's input as the DOS key stream; whatever else the terminal sends is dropped.
//
// Nothing the terminal says unasked may type: a reply to some earlier program's query, a mouse
// report of a terminal left with mouse reporting on. So the reader keeps its place in such a
// sequence across reads and across the Esc timeout, and only a key ends one early: a string
// ends at BEL, ST or a control byte (Enter, say), a CSI sequence at any byte that cannot be in
// one. What this costs: Alt with `[`, `]`, `P`, `X`, `^` or `_` is no key here, as those are
// what the sequences start with.
#include "pc/terminal/termout.h"

#include "machine/termkeys.h"
#include "pc/terminal/sequences.h"

namespace vgaterm::term {
namespace {

constexpr std::size_t kWait = std::string_view::npos;
constexpr char kBel = '\a';
// More parameter bytes than a key's sequence has (machine/termkeys.cpp's limit is 16 bytes).
constexpr std::size_t kMaxCsi = 16;

bool StartsString(char c) { return c == ']' || c == 'P' || c == '_' || c == '^' || c == 'X'; }

// The C1 controls as UTF-8 (U+0080-U+009F), as a terminal in 8-bit mode sends them.
constexpr char kC1Lead = '\xc2';
bool IsC1String(char c) { return c == '\x9d' || c == '\x90' || c == '\x9f' || c == '\x9e' || c == '\x98'; }
constexpr char kC1Csi = '\x9b';
constexpr char kC1St = '\x9c';

// CSI 1;m R is F3 with modifier m (2-16) as xterm sends it, and also a cursor report for row 1:
// read as the key, which a user may press; vgaterm never asks for the cursor.
bool ModifiedF3(const std::string& params) {
  if (params.size() < 3 || params.size() > 4 || params.compare(0, 2, "1;") != 0) return false;
  int m = 0;
  for (std::size_t i = 2; i < params.size(); ++i) {
    if (params[i] < '0' || params[i] > '9') return false;
    m = m * 10 + (params[i] - '0');
  }
  return m >= 2 && m <= 16;
}

}  // namespace

void KeyReader::CsiEnd(char final, std::string& keys) {
  if (csi_long_) return;
  if (csi_.empty() && final == 'M') {  // X10 mouse: three bytes of button and place follow
    mode_ = Mode::kMouse;
    mouse_left_ = 3;
    return;
  }
  if (csi_.empty() && final == '[') {  // the Linux console's ESC [ [ A-E
    mode_ = Mode::kLinuxKey;
    return;
  }
  // A key's sequence has digits and ';' only: a leader (? > < =) or an intermediate ($ space)
  // makes it an answer or an SGR mouse report.
  for (char c : csi_) {
    if ((c < '0' || c > '9') && c != ';') return;
  }
  if (final == 'M' || final == 'm') return;            // urxvt mouse reports
  if (final == 'R' && !ModifiedF3(csi_)) return;       // cursor reports
  std::string seq = "\x1b[";
  seq += csi_;
  seq += final;
  machine::DecodeTerminalKey(seq, false, keys);  // a key, or nothing for an unknown final
}

std::size_t KeyReader::Step(std::string_view in, bool more, std::string& keys) {
  const char b = in[0];
  const auto u = static_cast<std::uint8_t>(b);
  switch (mode_) {
    case Mode::kString:
      if (b == kBel) {
        mode_ = Mode::kKeys;
        return 1;
      }
      if (b == kEsc || b == kC1Lead) {
        if (in.size() < 2) return kWait;  // ST, or not: the next byte tells
        if (b == kEsc) {
          mode_ = Mode::kKeys;
          return in[1] == '\\' ? 2 : 0;  // else broken off: the ESC starts a sequence
        }
        if (in[1] == kC1St) {
          mode_ = Mode::kKeys;
          return 2;
        }
        return 1;
      }
      if (u < 0x20 || u == 0x7F) {  // a key breaks the string off
        mode_ = Mode::kKeys;
        return 0;
      }
      return 1;
    case Mode::kCsi:
      if (u >= 0x20 && u <= 0x3F) {
        if (csi_.size() < kMaxCsi) {
          csi_ += b;
        } else {
          csi_long_ = true;
        }
        return 1;
      }
      mode_ = Mode::kKeys;
      if (u >= 0x40 && u <= 0x7E) {
        CsiEnd(b, keys);
        return 1;
      }
      return 0;  // broken off: dropped, and this byte read afresh
    case Mode::kMouse:
      if (--mouse_left_ == 0) mode_ = Mode::kKeys;
      return 1;
    case Mode::kLinuxKey: {
      mode_ = Mode::kKeys;
      if (b < 'A' || b > 'E') return 0;
      const char seq[] = {kEsc, '[', '[', b};
      machine::DecodeTerminalKey(std::string_view(seq, 4), false, keys);
      return 1;
    }
    case Mode::kKeys:
      break;
  }
  if ((b == kEsc || b == kC1Lead) && in.size() >= 2) {
    const char c = in[1];
    if ((b == kEsc && c == '[') || (b == kC1Lead && c == kC1Csi)) {
      mode_ = Mode::kCsi;
      csi_.clear();
      csi_long_ = false;
      return 2;
    }
    if ((b == kEsc && StartsString(c)) || (b == kC1Lead && IsC1String(c))) {
      mode_ = Mode::kString;
      return 2;
    }
  }
  const std::size_t used = machine::DecodeTerminalKey(in, more, keys);
  if (used == 0) {
    timed_ = true;
    return kWait;
  }
  return used;
}

std::string KeyReader::Decode(bool more) {
  std::string keys;
  std::size_t pos = 0;
  timed_ = false;
  while (pos < buf_.size()) {
    const std::size_t used = Step(std::string_view(buf_).substr(pos), more, keys);
    if (used == kWait) break;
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
  if (!timed_ || buf_.empty() || now < since_ + esc_timeout_) return {};
  return Decode(false);
}

std::optional<Clock::time_point> KeyReader::deadline() const {
  if (!timed_ || buf_.empty()) return std::nullopt;
  return since_ + esc_timeout_;
}

}  // namespace vgaterm::term
