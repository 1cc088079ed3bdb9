// The sound device on POSIX: vgaterm's SOCK_SEQPACKET socket, inherited, over which each stream
// goes as a pipe of its own.
#include "platform/sound.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "machine/sound.h"

namespace ms = machine::sound;

namespace {

// The descriptor VGATERM_SOUND names; -1 when it names none.
int DeviceFd() {
  const char* v = std::getenv(ms::kVariable);
  if (v == nullptr || *v == '\0') return -1;
  char* end = nullptr;
  errno = 0;
  const long fd = std::strtol(v, &end, 10);
  if (*end != '\0' || errno != 0 || fd < 3 || fd > INT_MAX) return -1;
  return static_cast<int>(fd);
}

}  // namespace

struct SoundStream::Device {
  bool NewStream();  // with mu held

  std::mutex mu;
  int control = -1;  // the device, inherited: other programs of the session hold it too
  int pipe = -1;     // the current stream's write end
  std::uint32_t rate = 0, channels = 0;
  // Flushes so far, and the count the current stream was opened at.
  std::uint64_t flushes = 0, stream_flushes = 0;
};

SoundStream::SoundStream() : device_(std::make_unique<Device>()) {}

SoundStream::~SoundStream() { Close(); }

bool SoundStream::Offered() { return std::getenv(ms::kVariable) != nullptr; }

bool SoundStream::Open(std::uint32_t rate, std::uint32_t channels, std::string& error) {
  Device& d = *device_;
  std::lock_guard lock(d.mu);
  const int fd = DeviceFd();
  int type = 0;
  socklen_t len = sizeof type;
  struct stat st{};
  if (fd < 0 || fstat(fd, &st) != 0 || !S_ISSOCK(st.st_mode) ||
      getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &len) != 0 || type != SOCK_SEQPACKET) {
    const char* v = std::getenv(ms::kVariable);
    error = std::string(ms::kVariable) + "=" + (v ? v : "") + " is not vgaterm's sound device";
    return false;
  }
  if (!ms::RateInRange(rate) || !ms::ChannelsInRange(channels)) {
    error = "the sound device plays 8000 to 96000 Hz in 1 or 2 channels";
    return false;
  }
  // A device that goes away is a failed write, not the end of the program.
  std::signal(SIGPIPE, SIG_IGN);
  d.control = fd;
  d.rate = rate, d.channels = channels;
  if (!d.NewStream()) {
    error = std::string("vgaterm's sound device is gone: ") + std::strerror(errno);
    d.control = -1;
    return false;
  }
  return true;
}

bool SoundStream::Device::NewStream() {
  if (pipe >= 0) close(pipe), pipe = -1;
  int p[2];
  if (pipe2(p, O_CLOEXEC) != 0) return false;
  fcntl(p[1], F_SETPIPE_SZ, ms::kPipeBytes);
  const std::string header = ms::Header(rate, channels);
  const bool sent = write(p[1], header.data(), header.size()) ==
                        static_cast<ssize_t>(header.size()) &&
                    ms::SendMessage(control, ms::kStream, p[0]);
  const int err = errno;
  close(p[0]);
  if (!sent) {
    close(p[1]);
    errno = err;
    return false;
  }
  pipe = p[1];
  stream_flushes = flushes;
  return true;
}

std::uint64_t SoundStream::Mark() {
  std::lock_guard lock(device_->mu);
  return device_->flushes;
}

bool SoundStream::Write(const std::int16_t* samples, std::size_t frames, std::uint64_t mark) {
  Device& d = *device_;
  const std::size_t frame_bytes = 2 * d.channels;
  if (frame_bytes == 0) return false;
  // Pieces of at most PIPE_BUF bytes go into the pipe whole or not at all, so a stream dropped
  // under a blocked write never holds part of a frame.
  const std::size_t per_piece = PIPE_BUF / frame_bytes;
  std::uint8_t bytes[PIPE_BUF];
  while (frames > 0) {
    const std::size_t n = std::min(frames, per_piece);
    for (std::size_t i = 0; i < n * d.channels; ++i) {
      const auto v = static_cast<std::uint16_t>(samples[i]);
      bytes[2 * i] = v & 0xFF, bytes[2 * i + 1] = v >> 8;
    }
    int fd;
    {
      std::lock_guard lock(d.mu);
      if (d.control < 0) return false;
      if (d.flushes != mark) return true;
      if ((d.pipe < 0 || d.stream_flushes != d.flushes) && !d.NewStream()) return false;
      fd = d.pipe;
    }
    ssize_t w;
    do {
      w = write(fd, bytes, n * frame_bytes);
    } while (w < 0 && errno == EINTR);
    if (w < 0) {
      const int err = errno;
      std::lock_guard lock(d.mu);
      // Dropped by a Flush meanwhile: so is the rest.
      return err == EPIPE && d.flushes != mark;
    }
    // A pipe takes a write this small whole.
    if (static_cast<std::size_t>(w) != n * frame_bytes) return false;
    samples += n * d.channels;
    frames -= n;
  }
  return true;
}

void SoundStream::Flush() {
  Device& d = *device_;
  std::lock_guard lock(d.mu);
  if (d.control < 0) return;
  ++d.flushes;
  ms::SendMessage(d.control, ms::kDrop, -1);
}

void SoundStream::Close() {
  Device& d = *device_;
  std::lock_guard lock(d.mu);
  if (d.pipe >= 0) close(d.pipe);
  d.pipe = -1;
  d.control = -1;
}
