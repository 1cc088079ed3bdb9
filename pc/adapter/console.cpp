#include "pc/adapter/console.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>

#include "machine/colours.h"
#include "machine/protocol.h"

namespace vga {

namespace proto = machine::protocol;

namespace {

// The bytes that leave the plain-glyph path: BEL, BS, TAB, LF, CR, ESC. Every other byte,
// control codes included, is a CP437 glyph.
constexpr std::array<bool, 256> kSpecial = [] {
  std::array<bool, 256> t{};
  for (int b : {7, 8, 9, 10, 13, 27}) t[b] = true;
  return t;
}();

constexpr int kMaxParam = proto::kMaxCsiParam;
constexpr int kMaxParams = proto::kMaxCsiParams;
constexpr int kMaxCsiLen = proto::kMaxCsiLength;  // bytes, ESC and '[' included
constexpr std::size_t kMaxReply = 4096;

// A missing parameter (-1) or, for counts and positions, a zero takes the default.
int ArgOr(int v, int def) { return v <= 0 ? def : v; }

}  // namespace

std::size_t Console::Write(const std::uint8_t* data, std::size_t len, bool stop_at_frame) {
  const std::uint8_t* p = data;
  const std::uint8_t* const end = data + len;
  stopped_at_frame_ = false;
  while (p < end) {
    switch (mode_) {
      case Mode::kNormal:
        if (!kSpecial[*p]) {
          p = PutRun(p, end);
        } else if (*p == 27 && p + 1 < end && p[1] == '[') {
          StartCsi();  // the common case, without a round through kEsc
          p = CsiRun(p + 2, end);
        } else {
          Step(*p++);
        }
        break;
      case Mode::kCsi:
        p = CsiRun(p, end);
        break;
      case Mode::kApcKey:
        p = ApcKeyRun(p, end);
        break;
      case Mode::kApcPayload:
        p = ApcPayload(p, end);
        break;
      default:
        Step(*p++);
        break;
    }
    if (frame_point_) {
      frame_point_ = false;
      if (stop_at_frame) {
        stopped_at_frame_ = true;
        return static_cast<std::size_t>(p - data);
      }
    }
  }
  return len;
}

std::string Console::TakeReply() {
  std::string r;
  r.swap(reply_);
  return r;
}

template <bool kEvery>
const std::uint8_t* Console::PutRun(const std::uint8_t* p, const std::uint8_t* end) {
  const std::uint8_t attr = s_.attr;
  const int cols = s_.cols;
  int row = s_.row, col = s_.col;
  while (p < end) {
    // Glyphs up to the end of the line, the end of the data or a control byte.
    const std::size_t room = static_cast<std::size_t>(cols - col);
    const std::uint8_t* const stop = p + std::min(room, static_cast<std::size_t>(end - p));
    Cell* dst = &s_.text[row * cols + col];
    const std::uint8_t* q = p;
    while (q < stop && (kEvery || !kSpecial[*q])) *dst++ = Cell{*q++, attr};
    col += static_cast<int>(q - p);
    p = q;
    if (col < cols) break;
    // Writing the last column (80, or 40) moves on at once, as the DOS console does; with wrap
    // off the cursor stays and the next glyph overwrites the last column.
    if (!s_.wrap) {
      col = cols - 1;
      continue;
    }
    col = 0;
    if (row == kRows - 1)
      ScrollUp();
    else
      ++row;
  }
  s_.row = row;
  s_.col = col;
  ++s_.version;
  return p;
}

void Console::ScrollUp() {
  const int cols = s_.cols;
  std::memmove(&s_.text[0], &s_.text[cols], sizeof(Cell) * cols * (kRows - 1));
  std::fill_n(&s_.text[cols * (kRows - 1)], cols, Cell{' ', s_.attr});
}

void Console::LineFeed() {
  if (s_.row == kRows - 1)
    ScrollUp();
  else
    ++s_.row;
}

void Console::Step(std::uint8_t b) {
  switch (mode_) {
    case Mode::kNormal:
      if (kSpecial[b])
        Control(b);
      else
        PutRun(&b, &b + 1);
      return;
    case Mode::kEsc:
      if (b == '[') {
        StartCsi();
      } else if (b == '_') {
        mode_ = Mode::kApcKey;
        apc_len_ = 2;
      } else if (b != 27) {
        mode_ = Mode::kNormal;  // not a sequence this console knows: dropped
      }
      return;
    case Mode::kCsi:
      CsiRun(&b, &b + 1);
      return;
    case Mode::kApcKey:
      if (ApcKeyRun(&b, &b + 1) == &b) Step(b);  // not the key: the byte is ordinary output
      return;
    case Mode::kApcLetter:
      if (proto::IsCommand(b)) {
        mode_ = Mode::kApcHeader;
        apc_cmd_ = b;
        apc_nargs_ = 0;
        apc_args_[0] = apc_args_[1] = -1;
        ++apc_len_;
      } else {
        mode_ = Mode::kNormal;
        Step(b);  // the header ends here; the byte is ordinary output
      }
      return;
    case Mode::kApcHeader:
      ApcHeaderByte(b);
      return;
    case Mode::kApcPayload:
      ApcPayload(&b, &b + 1);
      return;
  }
}

void Console::Control(std::uint8_t b) {
  switch (b) {
    case 7:  // BEL
      bell_ = true;
      return;
    case 8:  // BS: left, not past column 1, nothing erased
      if (s_.col > 0) --s_.col;
      break;
    case 9:  // TAB: next multiple-of-8 column, at most the last
      s_.col = std::min(s_.cols - 1, (s_.col / 8 + 1) * 8);
      break;
    case 10:  // LF: down, scrolling on the last row
      LineFeed();
      break;
    case 13:  // CR
      s_.col = 0;
      break;
    case 27:
      mode_ = Mode::kEsc;
      return;
    default:
      return;
  }
  ++s_.version;
}

void Console::StartCsi() {
  mode_ = Mode::kCsi;
  leader_ = 0;
  params_[0] = -1;
  nparams_ = 1;
  csi_len_ = 2;
}

const std::uint8_t* Console::CsiRun(const std::uint8_t* p, const std::uint8_t* end) {
  // Locals for the hot loop; written back when it stops.
  int len = csi_len_, np = nparams_;
  while (p < end) {
    const std::uint8_t b = *p++;
    len += len <= kMaxCsiLen;  // saturates: all that matters past the limit is "too long"
    if (static_cast<unsigned>(b - '0') < 10u) {
      if (np <= kMaxParams) {
        int& v = params_[np - 1];
        v = std::min(kMaxParam, std::max(v, 0) * 10 + (b - '0'));
      }
      continue;
    }
    if (b == ';') {
      if (np < kMaxParams) params_[np] = -1;
      if (np <= kMaxParams) ++np;  // parameters past the 16th are ignored
      continue;
    }
    if ((b == '=' || b == '?') && len == 3) {
      leader_ = b;
      continue;
    }
    csi_len_ = len;
    nparams_ = np;
    if (b >= 0x40 && b <= 0x7E) {
      mode_ = Mode::kNormal;
      if (len <= kMaxCsiLen) CsiDispatch(b);  // an overlong sequence is dropped whole
      return p;
    }
    // Malformed: dropped with this byte, unless it starts a new sequence.
    mode_ = b == 27 ? Mode::kEsc : Mode::kNormal;
    return p;
  }
  csi_len_ = len;
  nparams_ = np;
  return p;
}

void Console::CsiDispatch(std::uint8_t final) {
  const int n = std::min(nparams_, kMaxParams);
  const int p0 = params_[0];
  const int p1 = n > 1 ? params_[1] : -1;

  if (leader_ == '=' || leader_ == '?') {
    if (final != 'h' && final != 'l') return;
    const int m = std::max(p0, 0);
    if (m == 7) {
      // ESC[=7h / ESC[=7l, ESC[?7h / ESC[?7l: line wrap, as in DOS's ANSI driver (which has no
      // way to set mode 7; the platform's keyed mode set has).
      s_.wrap = final == 'h';
    } else if (leader_ == '=' && (m <= 3 || m == kPictureMode)) {
      SetMode(s_, m);  // 0-3: 40x25 and 80x25 text; 19: the picture
    }
    return;
  }
  if (leader_ != 0) return;

  switch (final) {
    case 'H':  // CUP -- Cursor Position
    case 'f':  // HVP -- Horizontal and Vertical Position
      s_.row = std::min(ArgOr(p0, 1), kRows) - 1;
      s_.col = std::min(ArgOr(p1, 1), s_.cols) - 1;
      break;
    case 'A':  // CUU -- Cursor Up, stopping at the edge
      s_.row = std::max(0, s_.row - ArgOr(p0, 1));
      break;
    case 'B':  // CUD -- Cursor Down
      s_.row = std::min(kRows - 1, s_.row + ArgOr(p0, 1));
      break;
    case 'C':  // CUF -- Cursor Forward
      s_.col = std::min(s_.cols - 1, s_.col + ArgOr(p0, 1));
      break;
    case 'D':  // CUB -- Cursor Back
      s_.col = std::max(0, s_.col - ArgOr(p0, 1));
      break;
    case 's':  // SCP -- Save Cursor Position
      saved_row_ = s_.row;
      saved_col_ = s_.col;
      return;
    case 'u':  // RCP -- Restore Cursor Position (a mode set since may have narrowed the screen)
      s_.row = saved_row_;
      s_.col = std::min(saved_col_, s_.cols - 1);
      break;
    case 'J':  // ED -- Erase Display: every value clears all and homes, as ANSI.SYS does
      std::fill_n(s_.text.begin(), s_.cols * kRows, Cell{' ', s_.attr});
      s_.row = s_.col = 0;
      break;
    case 'K':  // EL -- Erase in Line, cursor to the end
      std::fill_n(&s_.text[s_.row * s_.cols + s_.col], s_.cols - s_.col, Cell{' ', s_.attr});
      break;
    case 'm':  // SGR -- Select Graphic Rendition
      Sgr();
      return;
    case 'n':  // DSR -- Device Status Report
      if (p0 == 6 && reply_.size() < kMaxReply) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "\x1b[%d;%dR", s_.row + 1, s_.col + 1);
        reply_ += buf;
      }
      return;
    default:
      return;  // unknown: dropped
  }
  ++s_.version;
}

void Console::SyncSgrFromAttr() {
  if (s_.attr == sgr_attr_) return;
  const std::uint8_t a = s_.attr;
  sgr_fg_ = a & 7;
  sgr_bold_ = (a & 8) != 0;
  sgr_bg_ = (a >> 4) & 7;
  sgr_blink_ = (a & 0x80) != 0;
  sgr_reverse_ = sgr_conceal_ = false;
  sgr_attr_ = a;
}

void Console::ComposeAttr() {
  std::uint8_t fg = sgr_reverse_ ? sgr_bg_ : sgr_fg_;
  const std::uint8_t bg = sgr_reverse_ ? sgr_fg_ : sgr_bg_;
  if (sgr_bold_) fg |= 8;
  if (sgr_conceal_) fg = bg;
  sgr_attr_ = static_cast<std::uint8_t>((sgr_blink_ ? 0x80 : 0) | (bg << 4) | fg);
  s_.attr = sgr_attr_;
}

void Console::Sgr() {
  SyncSgrFromAttr();
  const int n = std::min(nparams_, kMaxParams);
  for (int i = 0; i < n; ++i) {
    const int v = std::max(params_[i], 0);
    if (v == 0) {
      sgr_fg_ = 7;
      sgr_bg_ = 0;
      sgr_bold_ = sgr_blink_ = sgr_reverse_ = sgr_conceal_ = false;
    } else if (v == 1) {
      sgr_bold_ = true;
    } else if (v == 5) {
      sgr_blink_ = true;
    } else if (v == 7) {
      sgr_reverse_ = true;
    } else if (v == 8) {
      sgr_conceal_ = true;
    } else if (v >= 30 && v <= 37) {
      sgr_fg_ = machine::kAnsiToVga[v - 30];
    } else if (v >= 40 && v <= 47) {
      sgr_bg_ = machine::kAnsiToVga[v - 40];
    }
  }
  ComposeAttr();
}

// The key, as far as it matches: the first byte that differs ends the header, and from it on
// the stream is ordinary output, so a forged header consumes nothing after ESC _ and the part
// of the key it got right. Those bytes show as text, ESC as its glyph: the cursor then moves the
// same however much of a guess was right, and a cursor report tells nothing of the key.
const std::uint8_t* Console::ApcKeyRun(const std::uint8_t* p, const std::uint8_t* end) {
  constexpr int kKeyEnd = 2 + static_cast<int>(proto::kKeyLength);
  while (p < end) {
    if (key_.empty() || *p != static_cast<std::uint8_t>(key_[apc_len_ - 2])) {
      mode_ = Mode::kNormal;
      std::uint8_t shown[kKeyEnd] = {27, '_'};
      std::memcpy(shown + 2, key_.data(), static_cast<std::size_t>(apc_len_ - 2));
      PutRun<true>(shown, shown + apc_len_);
      return p;
    }
    ++p;
    if (++apc_len_ == kKeyEnd) {
      mode_ = Mode::kApcLetter;
      break;
    }
  }
  return p;
}

void Console::ApcHeaderByte(std::uint8_t b) {
  const bool digit = b >= '0' && b <= '9';
  const bool second_sep = b == ';' && apc_nargs_ == 2;
  if (++apc_len_ > proto::kMaxHeader || (!digit && b != ';' && b != ':') || second_sep) {
    mode_ = Mode::kNormal;
    Step(b);  // the header is dropped; from this byte on the stream is ordinary output
    return;
  }
  if (digit) {
    if (apc_nargs_ == 0) apc_nargs_ = 1;
    long& v = apc_args_[apc_nargs_ - 1];
    v = std::min(proto::kMaxNumber, std::max(v, 0L) * 10 + (b - '0'));
  } else if (b == ';') {
    apc_nargs_ = apc_nargs_ == 0 ? 2 : apc_nargs_ + 1;
  } else {
    ApcHeaderDone();
  }
}

void Console::ApcHeaderDone() {
  mode_ = Mode::kNormal;
  const long a = apc_args_[0], n = apc_args_[1];
  const bool none = apc_nargs_ == 0;
  // A name belongs to the runtime error right after it: a program that goes on drawing (the
  // menu, once the program it started has failed) has not failed on it.
  failed_file_.clear();
  switch (apc_cmd_) {
    case proto::kPictureDone:
      if (none) frame_point_ = true;
      return;
    case proto::kProgramStart:
      if (!none) return;
      if (!IsTextMode(s_.mode)) SetMode(s_, kTextMode);
      s_.attr = s_.At(s_.row, s_.col).attr & 0x7F;
      return;
    case proto::kModeSet:  // the BIOS mode set: one number, a mode the adapter has
      if (apc_nargs_ == 1 && machine::ModeExists(static_cast<int>(a))) {
        SetMode(s_, static_cast<int>(a));
      }
      return;
    case proto::kPalette:  // DAC entries a..a+n-1, three bytes each
      payload_left_ = n > 0 ? static_cast<std::size_t>(n) * 3 : 0;
      payload_valid_ = proto::PaletteInRange(a, n);
      break;
    case proto::kPixels:  // picture bytes a..a+n-1
      payload_left_ = n > 0 ? static_cast<std::size_t>(n) : 0;
      payload_valid_ = proto::PixelsInRange(a, n);
      break;
    case proto::kFailedFile:  // a name of a bytes
      payload_left_ = a > 0 ? static_cast<std::size_t>(a) : 0;
      payload_valid_ = apc_nargs_ == 1 && proto::FileNameInRange(a);
      break;
    case proto::kErrorLine:  // a line of a bytes, collected here
      payload_left_ = a > 0 ? static_cast<std::size_t>(a) : 0;
      payload_valid_ = apc_nargs_ == 1 && proto::ErrorLineInRange(a);
      error_line_.clear();
      break;
    default:
      return;
  }
  payload_pos_ = 0;
  // An out-of-range header still has its payload consumed, so the stream stays in step.
  if (payload_left_ > 0) mode_ = Mode::kApcPayload;
}

const std::uint8_t* Console::ApcPayload(const std::uint8_t* p, const std::uint8_t* end) {
  const std::size_t take = std::min(static_cast<std::size_t>(end - p), payload_left_);
  if (payload_valid_ && take > 0) {
    if (apc_cmd_ == proto::kFailedFile) {
      failed_file_.append(reinterpret_cast<const char*>(p), take);
    } else if (apc_cmd_ == proto::kErrorLine) {
      error_line_.append(reinterpret_cast<const char*>(p), take);
    } else if (apc_cmd_ == proto::kPixels) {
      const std::size_t at = static_cast<std::size_t>(apc_args_[0]) + payload_pos_;
      const std::size_t room = at < s_.pixels.size() ? s_.pixels.size() - at : 0;
      if (room > 0) std::memcpy(&s_.pixels[at], p, std::min(take, room));
      ++s_.version;
    } else {
      for (std::size_t k = 0; k < take; ++k) {
        const std::size_t idx = payload_pos_ + k;
        const std::size_t entry = static_cast<std::size_t>(apc_args_[0]) + idx / 3;
        if (entry > 255) break;
        Rgb666& c = s_.dac[entry];
        const std::uint8_t v = p[k] & 0x3F;
        switch (idx % 3) {
          case 0: c.r = v; break;
          case 1: c.g = v; break;
          default: c.b = v; break;
        }
      }
      ++s_.version;
    }
  }
  payload_pos_ += take;
  payload_left_ -= take;
  if (payload_left_ == 0) {
    mode_ = Mode::kNormal;
    if (payload_valid_ && apc_cmd_ == proto::kPalette) frame_point_ = true;
    if (payload_valid_ && apc_cmd_ == proto::kErrorLine) {
      error_lines_.push_back(std::exchange(error_line_, {}));
    }
  }
  return p + take;
}

}  // namespace vga
