#include "pc/sound/wav.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "machine/wav.h"

namespace vgaterm::sound {

namespace {

// RIFF sizes are 32 bits: the data stops short of 4 GiB.
constexpr std::uint64_t kMaxDataBytes = 0xFFFFFFFFULL - 36;

}  // namespace

WavSink::~WavSink() { Close(); }

void WavSink::Open(const std::string& path) {
  path_ = path;
  fd_ = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd_ < 0) {
    failed_ = true;
    std::fprintf(stderr, "vgaterm: cannot write %s: %s; the program runs without it\n",
                 path.c_str(), std::strerror(errno));
    return;
  }
  // Until a stream says otherwise, an empty WAV at the player's usual settings.
  rate_ = 44100, channels_ = 2;
  if (!WriteHeader()) Fail(std::strerror(errno));
  rate_ = channels_ = 0;
}

void WavSink::Fail(const std::string& why) {
  if (failed_) return;
  failed_ = true;
  std::fprintf(stderr, "vgaterm: cannot write %s: %s; the recording stops there\n",
               path_.c_str(), why.c_str());
  // What was written whole stays a WAV file, as far as the disk lets it.
  if (WriteHeader() && ftruncate(fd_, static_cast<off_t>(44 + frames_ * 2 * channels_)) != 0) {
    // Nothing to add to the line above.
  }
  close(fd_);
  fd_ = -1;
}

bool WavSink::WriteHeader() {
  const std::uint64_t data = frames_ * 2 * channels_;
  std::uint8_t h[44];
  machine::WavHeader(h, rate_, channels_, static_cast<std::uint32_t>(data));
  return pwrite(fd_, h, sizeof h, 0) == static_cast<ssize_t>(sizeof h);
}

bool WavSink::WriteSamples(const std::int16_t* samples, std::size_t count) {
  std::uint8_t bytes[8192];
  while (count > 0) {
    const std::size_t n = std::min(count, sizeof bytes / 2);
    for (std::size_t i = 0; i < n; ++i) {
      const auto v = static_cast<std::uint16_t>(samples ? samples[i] : 0);
      bytes[2 * i] = v & 0xFF, bytes[2 * i + 1] = v >> 8;
    }
    const off_t at = static_cast<off_t>(44 + frames_ * 2 * channels_);
    for (std::size_t done = 0; done < 2 * n;) {
      const ssize_t w = pwrite(fd_, bytes + done, 2 * n - done, at + static_cast<off_t>(done));
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) {
        Fail(std::strerror(w < 0 ? errno : ENOSPC));
        return false;
      }
      done += static_cast<std::size_t>(w);
    }
    frames_ += n / channels_;
    if (samples) samples += n;
    count -= n;
  }
  return true;
}

void WavSink::Take(const Block& block, Clock::time_point when) {
  if (fd_ < 0) return;
  if (rate_ == 0) {
    rate_ = block.rate, channels_ = block.channels;
    start_ = when;
  }
  // Silence for the time nothing was heard (a millisecond or more; less is the clock's
  // rounding).
  const auto since = std::chrono::duration<double>(when - start_).count();
  const auto at = static_cast<std::uint64_t>(std::max(0.0, since * rate_ + 0.5));
  std::uint64_t gap = at > frames_ + rate_ / 1000 ? at - frames_ : 0;
  const std::uint64_t room = kMaxDataBytes / (2 * channels_) - frames_;
  if (gap + block.frames > room) {
    Fail("a WAV file holds at most 4 GiB");
    return;
  }
  if (!WriteSamples(nullptr, gap * channels_)) return;
  if (!WriteSamples(block.samples, block.frames * channels_)) return;
  if (!WriteHeader()) Fail(std::strerror(errno));
}

bool WavSink::Close() {
  if (fd_ >= 0) {
    if (rate_ == 0) rate_ = 44100, channels_ = 2;
    if (!WriteHeader()) Fail(std::strerror(errno));
    if (fd_ >= 0 && close(fd_) != 0) Fail(std::strerror(errno));
    fd_ = -1;
  }
  return !failed_;
}

}  // namespace vgaterm::sound
