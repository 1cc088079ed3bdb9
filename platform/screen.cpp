// The screen stream the platform writes to vgaterm: DAC port emulation, pixel spans, mode sets.
#include <cstdio>
#include <cstring>

#include "pc/default_dac.h"
#include "platform/internal.h"

namespace platform_internal {

namespace {

void AppendHeader(std::string& out, char letter, int a, int b) {
  char head[40];
  int n = std::snprintf(head, sizeof head, "\x1b_%c%d;%d:", letter, a, b);
  out.append(head, static_cast<std::size_t>(n));
}

// An unchanged gap shorter than this costs less sent as pixels than as a new span header.
constexpr int kMergeGap = 24;

}  // namespace

void ScreenResetDac(Screen& s, std::uint8_t mode) {
  const vga::DacTable& table = mode == 19 ? vga::kDefaultDacPicture : vga::kDefaultDacText;
  std::memcpy(s.dac, table.data(), sizeof s.dac);
  s.write_index = s.read_index = 0;
  s.write_step = s.read_step = 0;
  s.reading = false;
  s.p_first = -1;
  s.p_rgb.clear();
}

void ScreenFlushDac(Screen& s, std::string& out) {
  if (s.p_first < 0 || s.p_rgb.empty()) {
    s.p_first = -1;
    return;
  }
  AppendHeader(out, 'P', s.p_first, static_cast<int>(s.p_rgb.size() / 3));
  out += s.p_rgb;
  s.p_first = -1;
  s.p_rgb.clear();
}

bool ScreenFlushVideo(Screen& s, std::string& out) {
  const std::uint8_t* now = s.memory;
  std::uint8_t* held = s.held;
  if (!s.held_known) {
    if (std::memcmp(now, held, kVideoBytes) == 0) return false;
    AppendHeader(out, 'W', 0, kVideoBytes);
    out.append(reinterpret_cast<const char*>(now), kVideoBytes);
    std::memcpy(held, now, kVideoBytes);
    s.held_known = true;
    out += "\x1b_V:";
    return true;
  }
  bool sent = false;
  int i = 0;
  while (i < kVideoBytes) {
    // Skip equal bytes a block at a time: most of the picture is unchanged on most syncs.
    if (i + 64 <= kVideoBytes && std::memcmp(now + i, held + i, 64) == 0) {
      i += 64;
      continue;
    }
    if (now[i] == held[i]) {
      ++i;
      continue;
    }
    int start = i, end = i + 1;  // [start, end) holds every difference seen so far
    for (int j = end; j < kVideoBytes && j - end < kMergeGap; ++j) {
      if (now[j] != held[j]) end = j + 1;
    }
    AppendHeader(out, 'W', start, end - start);
    out.append(reinterpret_cast<const char*>(now + start), static_cast<std::size_t>(end - start));
    std::memcpy(held + start, now + start, static_cast<std::size_t>(end - start));
    sent = true;
    i = end;
  }
  if (sent) out += "\x1b_V:";
  return sent;
}

bool ScreenSync(Screen& s, std::string& out) {
  std::size_t before = out.size();
  ScreenFlushDac(s, out);
  ScreenFlushVideo(s, out);
  return out.size() != before;
}

// 3C7h (write): PEL address read mode; the next three 3C9h reads give this entry.
// 3C8h (write): PEL address write mode; the next three 3C9h writes set this entry. Both restart
// the red-green-blue step. 3C9h: the data, 6 bits, then the index advances.
void ScreenOutPort(Screen& s, std::uint16_t port, std::uint8_t value, std::string& out) {
  switch (port) {
    case kDacReadIndex:
      s.read_index = value;
      s.read_step = 0;
      s.reading = true;
      break;
    case kDacWriteIndex:
      ScreenSync(s, out);
      s.write_index = value;
      s.write_step = 0;
      s.reading = false;
      break;
    case kDacData: {
      s.latch[s.write_step++] = value & 63;
      if (s.write_step < 3) break;
      s.write_step = 0;
      int i = s.write_index;
      // A colour that does not continue the run being collected (the index wrapped past 255,
      // or the run was sent at a sync) starts a new P command.
      if (s.p_first >= 0 && s.p_first + static_cast<int>(s.p_rgb.size() / 3) != i) {
        ScreenFlushDac(s, out);
      }
      if (s.p_first < 0) s.p_first = i;
      std::memcpy(s.dac + i * 3, s.latch, 3);
      s.p_rgb.append(reinterpret_cast<const char*>(s.latch), 3);
      s.write_index = static_cast<std::uint8_t>(i + 1);
      break;
    }
    default:
      break;
  }
}

std::uint8_t ScreenInPort(Screen& s, std::uint16_t port) {
  switch (port) {
    case kDacReadIndex:
      return s.reading ? 3 : 0;
    case kDacWriteIndex:
      return s.write_index;
    case kDacData: {
      std::uint8_t v = s.dac[s.read_index * 3 + s.read_step];
      if (++s.read_step == 3) {
        s.read_step = 0;
        ++s.read_index;
      }
      return v;
    }
    default:
      return 0xFF;
  }
}

void ScreenSetMode(Screen& s, std::uint8_t mode, std::string& out) {
  if (mode > 3 && mode != 19) return;
  char seq[16];
  int n = std::snprintf(seq, sizeof seq, "\x1b[=%dh", mode);
  out.append(seq, static_cast<std::size_t>(n));
  std::memset(s.memory, 0, sizeof s.memory);
  std::memset(s.held, 0, sizeof s.held);
  s.held_known = true;
  ScreenResetDac(s, mode);
}

}  // namespace platform_internal
