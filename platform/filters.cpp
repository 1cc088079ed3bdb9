// The platform's byte filters: console text for an ordinary UTF-8 terminal (CP437 glyphs out), the
// DOS key stream read from vgaterm, and a DOS command tail split into arguments.
#include <algorithm>
#include <array>
#include <cstring>

#include "machine/cp437.h"
#include "machine/protocol.h"
#include "machine/screen.h"
#include "platform/filters.h"
#include "platform/platform.h"

namespace platform_internal {

namespace {

namespace proto = machine::protocol;

// Filter states. A string ends where a terminal ends it: at ESC (ST is ESC \, and any other ESC
// starts a new sequence there), at CAN or SUB, and an OSC at BEL too.
enum {
  kText = 0,
  kEsc,      // after ESC
  kEscMore,  // ESC and intermediates (20h-2Fh), up to the final byte: ESC ( 0, ESC # 8
  kCsi,      // inside ESC [
  kString,   // a DCS, SOS, PM or APC string, or screen's and tmux's ESC k title
  kOsc,      // an OSC string
};

constexpr std::uint8_t kEscape = 27, kCancel = 0x18, kSubstitute = 0x1A, kBell = 7;

// Bytes that go out as themselves between sequences: printable ASCII and BEL, BS, TAB, LF, CR.
// ESC starts a sequence; every other byte goes out as its CP437 glyph, none of which is a C0 or
// C1 control or DEL (machine/cp437), so a 9Bh or 9Dh in a file is the glyph it is on the console.
constexpr std::array<bool, 256> kAsIs = [] {
  std::array<bool, 256> t{};
  for (int b = 0x20; b < 0x7F; ++b) t[b] = true;
  for (int b : {7, 8, 9, 10, 13}) t[b] = true;
  return t;
}();

// The two-byte escapes that pass: the private ones (30h-3Fh: ESC 7, ESC 8, ESC =, ...) and the
// standard ones (60h-7Eh: ESC c, ...) but the locking shifts, which would show every later
// character, the shell's after the program's, from another set, and ESC k, a title string in
// screen and tmux. 40h-5Fh are the 7-bit C1 controls: CSI and the string introducers, DECID
// (which the terminal answers), the single shifts; none passes.
bool PassesAfterEsc(std::uint8_t b) {
  if (b >= 0x30 && b <= 0x3F) return true;
  return b >= 0x60 && b <= 0x7E && b != 'k' && b != 'n' && b != 'o' && b != '|' && b != '}' &&
         b != '~';
}

bool StartsString(std::uint8_t b) {
  return b == 'P' || b == 'X' || b == '^' || b == '_' || b == 'k';
}

// The SGR codes the console knows (docs/protocol.md).
bool KnownSgr(int v) {
  return v == 0 || v == 1 || v == 5 || v == 7 || v == 8 || (v >= 30 && v <= 37) ||
         (v >= 40 && v <= 47);
}

// Each byte's glyph in UTF-8, once.
struct Glyph {
  char bytes[3];
  std::uint8_t len;
};
const std::array<Glyph, 256> kGlyphs = [] {
  std::array<Glyph, 256> t{};
  for (int b = 0; b < 256; ++b) {
    std::string u;
    cp437::AppendUtf8(u, static_cast<std::uint8_t>(b));
    t[b].len = static_cast<std::uint8_t>(u.size());
    std::memcpy(t[b].bytes, u.data(), u.size());
  }
  return t;
}();

// The filter's output, through a buffer it writes into directly: it comes a byte or a few at a
// time, and a string's append for each would cost more than the filtering.
class Out {
 public:
  static constexpr std::ptrdiff_t kStep = 96;  // the most one sequence or glyph writes

  explicit Out(std::string& s) : s_(s) {}
  ~Out() { Flush(); }
  Out(const Out&) = delete;
  Out& operator=(const Out&) = delete;

  // Where the next bytes go, with room for at least kStep of them; Done takes where they ended.
  char* At() {
    if (buf_ + sizeof buf_ - w_ < kStep) Flush();
    return w_;
  }
  std::size_t Room() const { return static_cast<std::size_t>(buf_ + sizeof buf_ - w_); }
  void Done(char* w) { w_ = w; }

 private:
  void Flush() {
    s_.append(buf_, static_cast<std::size_t>(w_ - buf_));
    w_ = buf_;
  }
  std::string& s_;
  char buf_[4096];
  char* w_ = buf_;
};

// Writes v (0 to 9999) in decimal at w; returns where it ended.
char* Number(char* w, int v) {
  if (v >= 10) {
    if (v >= 100) {
      if (v >= 1000) *w++ = static_cast<char>('0' + v / 1000);
      *w++ = static_cast<char>('0' + v / 100 % 10);
    }
    *w++ = static_cast<char>('0' + v / 10 % 10);
  }
  *w++ = static_cast<char>('0' + v % 10);
  return w;
}

char* Add(char* w, std::string_view v) {
  std::memcpy(w, v.data(), v.size());
  return w + v.size();
}

void StartCsi(TerminalTextFilter& f) {
  f.state = kCsi;
  f.leader = 0;
  f.params[0] = -1;
  f.nparams = 1;
  f.len = 2;
}

// A whole ESC [ sequence, read as the console reads it: what the console obeys goes out in a
// form a terminal takes the same way, with only the parameters the console uses; what it
// ignores goes nowhere.
void PassCsi(const TerminalTextFilter& f, std::uint8_t final, Out& out) {
  const int n = std::min(f.nparams, proto::kMaxCsiParams);
  const int p0 = f.params[0];
  const int p1 = n > 1 ? f.params[1] : -1;
  char* const start = out.At();
  char* w = Add(start, "\x1b[");
  if (f.leader != 0) {
    if (final != 'h' && final != 'l') return;
    const int m = std::max(p0, 0);
    if (m == 7) {
      w = Add(w, "?7");  // ESC[=7h, ESC[?7h: line wrap, the terminal's own
    } else if (f.leader == '=' && (m <= 3 || m == machine::kPictureMode)) {
      *w++ = '=';  // a mode set, which no terminal makes: it passes as the console takes it
      w = Number(w, m);
    } else {
      return;
    }
    *w++ = static_cast<char>(final);
    return out.Done(w);
  }
  switch (final) {
    case 'H':  // CUP -- Cursor Position
    case 'f':  // HVP -- Horizontal and Vertical Position
      if (p0 >= 0) w = Number(w, p0);
      if (p1 >= 0) w = Number(Add(w, ";"), p1);
      break;
    case 'A':  // CUU, CUD, CUF, CUB -- the cursor moves
    case 'B':
    case 'C':
    case 'D':
      if (p0 >= 0) w = Number(w, p0);
      break;
    case 's':  // SCP, RCP -- without parameters (with them ESC[s may set a terminal's margins)
    case 'u':
      break;
    case 'J':  // ED -- every value clears all, and the DOS console homes the cursor; a terminal
      return out.Done(Add(w, "2J\x1b[H"));  // does neither
    case 'K':  // EL -- from the cursor to the end of the line, whatever the value
      break;
    case 'm':  // SGR -- the codes the console knows, a missing one 0; none, nothing goes
      for (int i = 0; i < n; ++i) {
        const int v = std::max(f.params[i], 0);
        if (!KnownSgr(v)) continue;
        if (w - start > 2) *w++ = ';';
        w = Number(w, v);
      }
      if (w - start == 2) return;
      break;
    case 'n':  // DSR -- the cursor position only
      if (p0 != 6) return;
      *w++ = '6';
      break;
    default:
      return;  // unknown: dropped
  }
  *w++ = static_cast<char>(final);
  out.Done(w);
}

// ESC [ sequence bytes from p, with the console's limits: a byte that is none of its grammar
// drops the sequence with it (CAN and SUB included, which a terminal aborts on too), but ESC,
// which starts a new one; an overlong sequence is dropped whole at its final byte. Returns
// where the sequence ended, or `end`.
const char* CsiRun(TerminalTextFilter& f, const char* p, const char* end, Out& out) {
  while (p < end) {
    const auto b = static_cast<std::uint8_t>(*p++);
    f.len += f.len <= proto::kMaxCsiLength;  // saturates: past the limit only "too long" counts
    if (static_cast<unsigned>(b - '0') < 10u) {
      if (f.nparams <= proto::kMaxCsiParams) {
        int& v = f.params[f.nparams - 1];
        v = std::min(proto::kMaxCsiParam, std::max(v, 0) * 10 + (b - '0'));
      }
    } else if (b == ';') {
      if (f.nparams < proto::kMaxCsiParams) f.params[f.nparams] = -1;
      if (f.nparams <= proto::kMaxCsiParams) ++f.nparams;  // past the 16th: ignored
    } else if ((b == '=' || b == '?') && f.len == 3) {
      f.leader = b;
    } else {
      f.state = b == kEscape ? kEsc : kText;
      if (b >= 0x40 && b <= 0x7E && f.len <= proto::kMaxCsiLength) PassCsi(f, b, out);
      return p;
    }
  }
  return p;
}

}  // namespace

void FilterForTerminal(TerminalTextFilter& filter, std::string_view in, std::string& to) {
  // A copy of the state, which the compiler can keep in registers while the output is written.
  TerminalTextFilter f = filter;
  Out out(to);
  const char* p = in.data();
  const char* const end = p + in.size();
  while (p < end) {
    if (f.state == kText) {
      // The bytes that go out as they are, then the one that ends them.
      for (;;) {
        char* w = out.At();
        const char* const stop = p + std::min(static_cast<std::size_t>(end - p), out.Room());
        while (p < stop && kAsIs[static_cast<std::uint8_t>(*p)]) *w++ = *p++;
        out.Done(w);
        if (p != stop || p == end) break;
      }
      if (p == end) break;
      const auto b = static_cast<std::uint8_t>(*p++);
      if (b != kEscape) {
        char* const w = out.At();
        std::memcpy(w, kGlyphs[b].bytes, sizeof kGlyphs[b].bytes);
        out.Done(w + kGlyphs[b].len);
      } else if (p < end && *p == '[') {
        StartCsi(f);  // the common case, without a round through kEsc
        p = CsiRun(f, p + 1, end, out);
      } else {
        f.state = kEsc;
      }
      continue;
    }
    if (f.state == kCsi) {
      p = CsiRun(f, p, end, out);
      continue;
    }
    const auto b = static_cast<std::uint8_t>(*p++);
    switch (f.state) {
      case kEsc:
        if (b == '[') {
          StartCsi(f);
        } else if (b == ']') {
          f.state = kOsc;
        } else if (StartsString(b)) {
          f.state = kString;
        } else if (b >= 0x20 && b <= 0x2F) {
          f.state = kEscMore;
        } else if (b != kEscape) {  // ESC ESC: the second starts the sequence
          if (PassesAfterEsc(b)) {
            char* const w = out.At();
            w[0] = '\x1b';
            w[1] = static_cast<char>(b);
            out.Done(w + 2);
          }
          f.state = kText;
        }
        break;
      case kEscMore:
        if (b == kEscape)
          f.state = kEsc;
        else if (b < 0x20 || b > 0x2F)
          f.state = kText;  // the final byte, or one that ends the sequence: dropped with it
        break;
      case kString:
      case kOsc:
        if (b == kEscape)
          f.state = kEsc;
        else if (b == kCancel || b == kSubstitute || (b == kBell && f.state == kOsc))
          f.state = kText;
        break;
    }
  }
  filter = f;
}

std::size_t DecodeDosKey(std::string_view in, bool more, std::string& keys) {
  if (in.empty()) return 0;
  if (in[0] != '\0') {
    keys += in[0];
    return 1;
  }
  if (in.size() == 1) {
    if (more) return 0;
    keys += '\0';
    return 1;
  }
  keys.append(in.data(), 2);
  return 2;
}

std::vector<std::string> SplitCommandTail(std::string_view tail) {
  return SplitWords(tail.substr(0, std::min<std::size_t>(tail.size(), 126)));
}

}  // namespace platform_internal
