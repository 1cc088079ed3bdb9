// The screen stream the platform writes to vgaterm: DAC port emulation, pixel spans, mode sets.
#include <cstdint>
#include <cstring>

#include "machine/protocol.h"
#include "platform/screen.h"

namespace platform_internal {

namespace proto = machine::protocol;

namespace {

// An unchanged gap shorter than this costs less sent as pixels than as a new span header
// (which carries the key).
constexpr int kMergeGap = 24 + static_cast<int>(proto::kKeyLength);

// Where `a` and `b` first differ in [from, n), or n. A word at a time: every key test syncs,
// an idle menu's picture is unchanged on all of them, and WebAssembly's memcmp goes a byte at
// a time.
int FirstDifference(const std::uint8_t* a, const std::uint8_t* b, int from, int n) {
  int i = from;
  for (; i + 16 <= n; i += 16) {
    std::uint64_t a0, a1, b0, b1;
    std::memcpy(&a0, a + i, 8);
    std::memcpy(&a1, a + i + 8, 8);
    std::memcpy(&b0, b + i, 8);
    std::memcpy(&b1, b + i + 8, 8);
    if (((a0 ^ b0) | (a1 ^ b1)) != 0) break;
  }
  while (i < n && a[i] == b[i]) ++i;
  return i;
}

}  // namespace

void ScreenResetDac(Screen& s, std::uint8_t mode) {
  s.dac.Load(mode);
  s.p_first = -1;
  s.p_rgb.clear();
}

void ScreenFlushDac(Screen& s, std::string& out) {
  if (s.p_first < 0 || s.p_rgb.empty()) {
    s.p_first = -1;
    return;
  }
  proto::AppendHeader(out, s.key, proto::kPalette, s.p_first, static_cast<int>(s.p_rgb.size() / 3));
  out += s.p_rgb;
  s.p_first = -1;
  s.p_rgb.clear();
}

bool ScreenFlushVideo(Screen& s, std::string& out) {
  const std::uint8_t* now = s.memory;
  std::uint8_t* held = s.held;
  if (!s.held_known) {
    if (FirstDifference(now, held, 0, kVideoBytes) == kVideoBytes) return false;
    proto::AppendHeader(out, s.key, proto::kPixels, 0, kVideoBytes);
    out.append(reinterpret_cast<const char*>(now), kVideoBytes);
    std::memcpy(held, now, kVideoBytes);
    s.held_known = true;
    proto::AppendCommand(out, s.key, proto::kPictureDone);
    return true;
  }
  bool sent = false;
  int i = 0;
  for (;;) {
    i = FirstDifference(now, held, i, kVideoBytes);
    if (i == kVideoBytes) break;
    int start = i, end = i + 1;  // [start, end) holds every difference seen so far
    for (int j = end; j < kVideoBytes && j - end < kMergeGap; ++j) {
      if (now[j] != held[j]) end = j + 1;
    }
    proto::AppendHeader(out, s.key, proto::kPixels, start, end - start);
    out.append(reinterpret_cast<const char*>(now + start), static_cast<std::size_t>(end - start));
    std::memcpy(held + start, now + start, static_cast<std::size_t>(end - start));
    sent = true;
    i = end;
  }
  if (sent) proto::AppendCommand(out, s.key, proto::kPictureDone);
  return sent;
}

bool ScreenSync(Screen& s, std::string& out) {
  std::size_t before = out.size();
  ScreenFlushDac(s, out);
  ScreenFlushVideo(s, out);
  return out.size() != before;
}

// A write of the write index sends what is pending first: the colours collected so far belong
// before anything drawn after this point.
void ScreenOutPort(Screen& s, std::uint16_t port, std::uint8_t value, std::string& out) {
  if (port == kDacWriteIndex) ScreenSync(s, out);
  const int stored = s.dac.Out(port, value);
  if (stored < 0) return;
  // A colour that does not continue the run being collected (the index wrapped past 255, or
  // the run was sent at a sync) starts a new P command.
  if (s.p_first >= 0 && s.p_first + static_cast<int>(s.p_rgb.size() / 3) != stored) {
    ScreenFlushDac(s, out);
  }
  if (s.p_first < 0) s.p_first = stored;
  s.p_rgb.append(reinterpret_cast<const char*>(&s.dac.colours[stored * 3]), 3);
}

std::uint8_t ScreenInPort(Screen& s, std::uint16_t port) { return s.dac.In(port); }

void ScreenSetMode(Screen& s, std::uint8_t mode, std::string& out) {
  if (!machine::ModeExists(mode)) return;
  proto::AppendModeSet(out, s.key, mode);
  std::memset(s.memory, 0, sizeof s.memory);
  std::memset(s.held, 0, sizeof s.held);
  s.held_known = true;
  ScreenResetDac(s, mode);
}

}  // namespace platform_internal
