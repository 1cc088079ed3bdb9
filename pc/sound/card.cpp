#include "pc/sound/card.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

namespace vgaterm::sound {

namespace ms = machine::sound;

namespace {

// The most messages one step takes from the device, so that a program sending without end
// cannot hold the session's loop.
constexpr int kMessagesPerStep = 64;

// A read end of a pipe (or FIFO) and nothing else: a stream is only ever read from.
bool IsPipeReadEnd(int fd) {
  struct stat st{};
  if (fstat(fd, &st) != 0 || !S_ISFIFO(st.st_mode)) return false;
  const int flags = fcntl(fd, F_GETFL);
  return flags >= 0 && (flags & O_ACCMODE) == O_RDONLY;
}

// Every program that held the device has closed it.
bool HungUp(int fd) {
  pollfd p{fd, POLLIN, 0};
  return poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLERR));
}

}  // namespace

void Converter::Convert(const Block& in, std::uint32_t rate, std::uint32_t channels,
                        std::vector<std::int16_t>& out) {
  const long n = static_cast<long>(in.frames);
  if (n == 0) return;
  // Frame i as left and right; -1 is the previous block's last.
  auto lr = [&](long i, int& l, int& r) {
    if (i < 0) {
      l = prev_[0], r = prev_[1];
      return;
    }
    const std::int16_t* f = in.samples + i * in.channels;
    l = f[0];
    r = in.channels == 2 ? f[1] : f[0];
  };
  const double step = static_cast<double>(in.rate) / rate;
  for (;;) {
    const long i = static_cast<long>(std::floor(pos_));
    if (i + 1 >= n) break;
    const double t = pos_ - static_cast<double>(i);
    int l0, r0, l1, r1;
    lr(i, l0, r0);
    lr(i + 1, l1, r1);
    const double l = l0 + (l1 - l0) * t, r = r0 + (r1 - r0) * t;
    if (channels == 2) {
      out.push_back(static_cast<std::int16_t>(std::lround(l)));
      out.push_back(static_cast<std::int16_t>(std::lround(r)));
    } else {
      out.push_back(static_cast<std::int16_t>(std::lround((l + r) / 2)));
    }
    pos_ += step;
  }
  pos_ -= static_cast<double>(n);
  int l, r;
  lr(n - 1, l, r);
  prev_[0] = static_cast<std::int16_t>(l), prev_[1] = static_cast<std::int16_t>(r);
}

Card::Stream::~Stream() {
  if (fd >= 0) close(fd);
}

Card::Card() {
  int sv[2];
  if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, sv) != 0) {
    error_ = std::string("cannot make the sound device: ") + std::strerror(errno);
    return;
  }
  // The program's end must not be one of the descriptors its pty becomes.
  if (sv[1] < 3) {
    const int moved = fcntl(sv[1], F_DUPFD_CLOEXEC, 3);
    close(sv[1]);
    sv[1] = moved;
  }
  if (sv[1] < 0 || fcntl(sv[0], F_SETFL, fcntl(sv[0], F_GETFL) | O_NONBLOCK) != 0) {
    error_ = std::string("cannot make the sound device: ") + std::strerror(errno);
    close(sv[0]);
    if (sv[1] >= 0) close(sv[1]);
    return;
  }
  // vgaterm only listens.
  shutdown(sv[0], SHUT_WR);
  control_ = sv[0];
  program_fd_ = sv[1];
}

Card::~Card() {
  stream_.reset();
  if (control_ >= 0) close(control_);
  if (program_fd_ >= 0) close(program_fd_);
}

void Card::ProgramStarted() {
  if (program_fd_ >= 0) close(program_fd_);
  program_fd_ = -1;
}

std::size_t Card::queued() const {
  if (!stream_ || stream_->parser.channels() == 0) return 0;
  return (stream_->queue.size() - stream_->head) / stream_->parser.channels();
}

Clock::duration Card::Lead() const {
  Clock::duration lead = Clock::duration::zero();
  for (const Sink* s : sinks_) lead = std::max(lead, s->lead());
  return lead;
}

Clock::time_point Card::NextTime() const {
  if (clock_rate_ == 0) return base_;
  const std::uint64_t whole = played_ / clock_rate_, rest = played_ % clock_rate_;
  return base_ + std::chrono::seconds(whole) +
         std::chrono::nanoseconds(rest * 1'000'000'000ULL / clock_rate_);
}

void Card::AddWaits(std::vector<pollfd>& fds) const {
  if (control_ >= 0) fds.push_back({control_, POLLIN, 0});
  if (!stream_ || stream_->fd < 0) return;
  const StreamParser& p = stream_->parser;
  const bool room = p.state() == StreamParser::State::kHeader ||
                    queued() < p.rate() / ms::kQueueDivisor;
  if (room) fds.push_back({stream_->fd, POLLIN, 0});
}

Clock::time_point Card::NextWake(Clock::time_point now) const {
  if (queued() == 0) return Clock::time_point::max();
  if (rebase_) return now;
  return std::max(now, NextTime() - Lead());
}

void Card::ReadControl() {
  for (int n = 0; n < kMessagesPerStep && control_ >= 0; ++n) {
    char data[16];
    iovec iov{data, sizeof data};
    alignas(cmsghdr) char cbuf[CMSG_SPACE(4 * sizeof(int))];
    msghdr m{};
    m.msg_iov = &iov;
    m.msg_iovlen = 1;
    m.msg_control = cbuf;
    m.msg_controllen = sizeof cbuf;
    const ssize_t r = recvmsg(control_, &m, MSG_DONTWAIT | MSG_CMSG_CLOEXEC);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
    std::vector<int> fds;
    if (r >= 0) {
      for (cmsghdr* c = CMSG_FIRSTHDR(&m); c != nullptr; c = CMSG_NXTHDR(&m, c)) {
        if (c->cmsg_level != SOL_SOCKET || c->cmsg_type != SCM_RIGHTS) continue;
        const std::size_t count = (c->cmsg_len - CMSG_LEN(0)) / sizeof(int);
        for (std::size_t i = 0; i < count; ++i) {
          int fd;
          std::memcpy(&fd, CMSG_DATA(c) + i * sizeof(int), sizeof fd);
          fds.push_back(fd);
        }
      }
    }
    // An error, or the end: nobody holds the device any more.
    if (r < 0 || (r == 0 && fds.empty() && HungUp(control_))) {
      close(control_);
      control_ = -1;
      return;
    }
    const bool whole = r == 1 && !(m.msg_flags & (MSG_TRUNC | MSG_CTRUNC));
    if (whole && data[0] == ms::kStream && fds.size() == 1 && IsPipeReadEnd(fds[0])) {
      StartStream(fds[0]);
      continue;
    }
    if (whole && data[0] == ms::kDrop && fds.empty()) {
      DropStream();
      continue;
    }
    // Anything else is no message of the device's: what it carried is closed unread.
    for (int fd : fds) close(fd);
  }
}

void Card::StartStream(int fd) {
  // The device is the new stream's: one still going is dropped at once.
  if (stream_ && (stream_->fd >= 0 || queued() > 0)) DropStream();
  stream_ = std::make_unique<Stream>();
  stream_->fd = fd;
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
  // The writer blocks on one page: what runs ahead of the queue is bounded there.
  fcntl(fd, F_SETPIPE_SZ, ms::kPipeBytes);
  rebase_ = true;
  converter_.Reset();
}

void Card::DropStream() {
  stream_.reset();
  for (Sink* s : sinks_) s->Drop();
  // What was handed on and dropped is not heard: the next block starts now.
  base_ = Clock::time_point{};
  played_ = 0;
  rebase_ = true;
}

void Card::Stop() {
  if (stream_) DropStream();
}

std::size_t Card::ReadStream(std::size_t budget) {
  Stream& s = *stream_;
  std::uint8_t buf[8192];
  std::size_t taken = 0;
  while (s.fd >= 0 && taken < budget) {
    const StreamParser& p = s.parser;
    const std::size_t limit = p.rate() / ms::kQueueDivisor;
    const std::size_t room = p.state() == StreamParser::State::kFrames
                                 ? limit - std::min(limit, queued())
                                 : 0;
    const std::size_t want = std::min({p.BytesFor(room), sizeof buf, budget - taken});
    if (want == 0) break;
    const ssize_t r = read(s.fd, buf, want);
    if (r > 0) {
      taken += static_cast<std::size_t>(r);
      // A refused stream is closed: its writer's next write fails (EPIPE).
      if (!s.parser.Feed(buf, static_cast<std::size_t>(r), s.queue)) {
        close(s.fd);
        s.fd = -1;
      }
      continue;
    }
    if (r < 0 && errno == EINTR) continue;
    if (r < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
    // The end (a frame begun stays unplayed), or the pipe failed.
    close(s.fd);
    s.fd = -1;
  }
  return taken;
}

void Card::HandOn(std::size_t frames, Clock::time_point now) {
  Stream& s = *stream_;
  const std::uint32_t rate = s.parser.rate(), channels = s.parser.channels();
  if (rebase_) {
    // After what was heard before, and never in the past.
    base_ = std::max(NextTime(), now + Lead());
    played_ = 0;
    clock_rate_ = rate;
    rebase_ = false;
  }
  Block b{s.queue.data() + s.head, frames, rate, channels};
  Mix(b, NextTime());
  s.head += frames * channels;
  played_ += frames;
  if (s.head * 2 >= s.queue.size()) {
    s.queue.erase(s.queue.begin(), s.queue.begin() + static_cast<std::ptrdiff_t>(s.head));
    s.head = 0;
  }
}

bool Card::Play(Clock::time_point now, Clock::time_point horizon) {
  if (!stream_ || stream_->parser.state() != StreamParser::State::kFrames) return false;
  const std::size_t block = std::max<std::size_t>(1, stream_->parser.rate() / 100);
  std::size_t left = queued();
  if (left == 0) {
    // The writer fell behind: what comes next is heard from when it comes.
    if (!rebase_ && stream_->fd >= 0 && NextTime() <= horizon) rebase_ = true;
    return false;
  }
  bool handed = false;
  while (left > 0 && (rebase_ || NextTime() <= horizon)) {
    const std::size_t n = std::min(left, block);
    HandOn(n, now);
    left -= n;
    handed = true;
  }
  return handed;
}

void Card::Step(Clock::time_point now) {
  ReadControl();
  if (!stream_) return;
  const Clock::time_point horizon = now + Lead();
  for (int turn = 0; turn < kMessagesPerStep && stream_; ++turn) {
    ReadStream(SIZE_MAX);
    if (!Play(now, horizon)) break;
  }
  if (stream_ && stream_->fd < 0 && queued() == 0) stream_.reset();
}

void Card::Drain(Clock::time_point now) {
  ReadControl();
  if (!stream_) return;
  // What was written before the end: the queue and what the pipe holds now, not what a writer
  // still going adds.
  int in_pipe = 0;
  if (stream_->fd >= 0 && ioctl(stream_->fd, FIONREAD, &in_pipe) != 0) in_pipe = 0;
  std::size_t budget = static_cast<std::size_t>(std::max(in_pipe, 0));
  while (stream_) {
    budget -= ReadStream(budget);
    std::size_t left = queued();
    if (left == 0) break;
    const std::size_t block = std::max<std::size_t>(1, stream_->parser.rate() / 100);
    while (left > 0) {
      const std::size_t n = std::min(left, block);
      HandOn(n, now);
      left -= n;
    }
  }
  stream_.reset();
}

void Card::Mix(const Block& block, Clock::time_point when) {
  if (block.frames == 0) return;
  if (rate_ == 0) rate_ = block.rate, channels_ = block.channels;
  if (block.rate == rate_ && block.channels == channels_) {
    for (Sink* s : sinks_) s->Take(block, when);
    return;
  }
  converted_.clear();
  converter_.Convert(block, rate_, channels_, converted_);
  const Block out{converted_.data(), converted_.size() / channels_, rate_, channels_};
  if (out.frames == 0) return;
  for (Sink* s : sinks_) s->Take(out, when);
}

}  // namespace vgaterm::sound
