// vgaterm's sound card in this process, on a clock the test sets: a writer is held to what is
// heard, a drop or a new stream stops the sound at once, later streams come in the first one's
// format, and what is not a stream is closed unread. The program's side through the platform's
// SoundStream: nothing made before a Flush is heard after it.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "machine/sound.h"
#include "pc/sound/card.h"
#include "platform/sound.h"

namespace {

namespace ms = machine::sound;
using vgaterm::sound::Block;
using vgaterm::sound::Card;
using vgaterm::sound::Clock;
using namespace std::chrono_literals;

// What the card handed on.
struct Recorder final : vgaterm::sound::Sink {
  struct Got {
    std::size_t frames;
    std::uint32_t rate, channels;
    Clock::time_point when;
  };
  std::vector<Got> blocks;
  std::vector<std::int16_t> samples;
  int drops = 0;
  std::size_t first_drop_at = SIZE_MAX;  // samples taken before the first drop
  void Take(const Block& b, Clock::time_point when) override {
    blocks.push_back({b.frames, b.rate, b.channels, when});
    samples.insert(samples.end(), b.samples, b.samples + b.frames * b.channels);
  }
  void Drop() override {
    if (drops++ == 0) first_drop_at = samples.size();
  }
  std::size_t frames() const {
    std::size_t n = 0;
    for (const Got& g : blocks) n += g.frames;
    return n;
  }
};

int OpenDescriptors() {
  int n = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) ++n;
  return n;
}

// One letter and the descriptors on the device, as a program sends them.
void Send(const Card& card, const std::string& letters, const std::vector<int>& fds) {
  std::string data = letters;
  iovec iov{data.data(), data.size()};
  alignas(cmsghdr) char cbuf[CMSG_SPACE(4 * sizeof(int))] = {};
  msghdr m{};
  m.msg_iov = &iov;
  m.msg_iovlen = 1;
  if (!fds.empty()) {
    m.msg_control = cbuf;
    m.msg_controllen = CMSG_SPACE(fds.size() * sizeof(int));
    cmsghdr* c = CMSG_FIRSTHDR(&m);
    c->cmsg_level = SOL_SOCKET;
    c->cmsg_type = SCM_RIGHTS;
    c->cmsg_len = CMSG_LEN(fds.size() * sizeof(int));
    std::memcpy(CMSG_DATA(c), fds.data(), fds.size() * sizeof(int));
  }
  ASSERT_EQ(sendmsg(card.program_fd(), &m, 0), static_cast<ssize_t>(data.size()));
}

// A program's stream written without blocking, as far as vgaterm lets it.
class Writer {
 public:
  Writer(const Card& card, std::uint32_t rate, std::uint32_t channels, std::int16_t value = 100)
      : channels_(channels), value_(value) {
    // A refused writer sees EPIPE, as the platform's client does.
    signal(SIGPIPE, SIG_IGN);
    int p[2];
    EXPECT_EQ(pipe2(p, O_CLOEXEC | O_NONBLOCK), 0);
    fcntl(p[1], F_SETPIPE_SZ, ms::kPipeBytes);
    fd_ = p[1];
    const std::string header = ms::Header(rate, channels);
    EXPECT_EQ(write(fd_, header.data(), header.size()), static_cast<ssize_t>(header.size()));
    Send(card, "S", {p[0]});
    close(p[0]);
  }
  ~Writer() { Close(); }
  void Close() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
  }
  // Frames written until the pipe is full; errno_ says why it stopped.
  std::size_t Fill(std::size_t at_most = SIZE_MAX) {
    std::size_t frames = 0;
    std::vector<std::int16_t> frame(channels_, value_);
    while (frames < at_most) {
      if (write(fd_, frame.data(), 2 * channels_) != static_cast<ssize_t>(2 * channels_)) {
        error = errno;
        break;
      }
      ++frames;
    }
    written += frames;
    return frames;
  }
  std::size_t written = 0;
  int error = 0;

 private:
  std::uint32_t channels_;
  std::int16_t value_;
  int fd_ = -1;
};

const Clock::time_point kStart = Clock::time_point{} + 1000h;

// A card, and what it hands on.
class SoundCard : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(card.ok()) << card.error();
    card.AddSink(&sink);
  }
  Card card;
  Recorder sink;
};

TEST_F(SoundCard, TheWriterIsHeldToWhatIsHeard) {
  constexpr std::uint32_t kRate = 8000;
  Writer w(card, kRate, 1);
  for (int step = 0; step <= 40; ++step) {
    const Clock::time_point now = kStart + step * 25ms;
    w.Fill();
    EXPECT_EQ(w.error, EAGAIN);
    card.Step(now);
    // A tenth of a second in vgaterm, a page in the pipe: no more gets ahead of what is heard.
    EXPECT_LE(card.queued(), kRate / 10);
    EXPECT_LE(w.written - sink.frames(), kRate / 10 + ms::kPipeBytes / 2);
    // Heard in time: the blocks begun by now, one after the other without a gap.
    const std::size_t due = kRate * static_cast<std::size_t>(step) * 25 / 1000;
    EXPECT_GE(sink.frames(), due);
    EXPECT_LE(sink.frames(), due + kRate / 100);
  }
  Clock::time_point next = kStart;
  for (const Recorder::Got& g : sink.blocks) {
    EXPECT_EQ(g.when, next);
    next += std::chrono::nanoseconds(g.frames * 1'000'000'000ULL / kRate);
  }
  EXPECT_EQ(sink.drops, 0);
}

TEST_F(SoundCard, ADropOrANewStreamStopsTheSoundAtOnce) {
  Writer first(card, 44100, 2, 111);
  first.Fill();
  card.Step(kStart);
  first.Fill();
  ASSERT_GT(card.queued(), 0u);

  // Another stream takes the device: the first one's queue goes, its writer is refused.
  Writer second(card, 44100, 2, 222);
  second.Fill();
  card.Step(kStart + 5ms);
  EXPECT_EQ(sink.drops, 1);
  first.Fill();
  EXPECT_EQ(first.error, EPIPE);
  ASSERT_FALSE(sink.blocks.empty());
  EXPECT_EQ(sink.blocks.back().when, kStart + 5ms);  // heard from now, not after the first's
  EXPECT_EQ(sink.samples.back(), 222);

  // A drop: nothing more of it is heard, however long the clock runs, and its writer is
  // refused.
  Send(card, "D", {});
  const std::size_t heard = sink.frames();
  for (int step = 1; step <= 10; ++step) card.Step(kStart + 5ms + step * 10ms);
  EXPECT_EQ(sink.frames(), heard);
  EXPECT_EQ(sink.drops, 2);
  EXPECT_EQ(card.queued(), 0u);
  second.Fill();
  EXPECT_EQ(second.error, EPIPE);
}

TEST_F(SoundCard, LaterStreamsComeInTheFirstStreamsFormat) {
  {
    Writer mono(card, 22050, 1, 500);
    mono.Fill(441);
    mono.Close();  // its end: what is queued plays to its end
    for (int step = 0; step <= 3; ++step) card.Step(kStart + step * 10ms);
  }
  EXPECT_EQ(sink.frames(), 441u);
  const std::size_t before = sink.samples.size();
  {
    // Stereo at twice the rate: averaged to mono, every other frame.
    int p[2];
    ASSERT_EQ(pipe2(p, O_CLOEXEC), 0);
    std::string bytes = ms::Header(44100, 2);
    for (int i = 0; i < 882; ++i) bytes += std::string("\xe8\x03\xb8\x0b", 4);  // 1000, 3000
    Send(card, "S", {p[0]});
    close(p[0]);
    ASSERT_EQ(write(p[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    close(p[1]);
    for (int step = 4; step <= 10; ++step) card.Step(kStart + step * 10ms);
  }
  for (const Recorder::Got& g : sink.blocks) {
    EXPECT_EQ(g.rate, 22050u);
    EXPECT_EQ(g.channels, 1u);
  }
  const std::vector<std::int16_t> later(sink.samples.begin() + before, sink.samples.end());
  EXPECT_NEAR(static_cast<double>(later.size()), 441, 2);
  for (std::int16_t v : later) ASSERT_EQ(v, 2000);
}

TEST_F(SoundCard, WhatIsNoStreamIsClosedUnread) {
  struct Case {
    const char* what;
    std::string letters;
    int read_ends, write_ends, files;
  };
  const Case cases[] = {
      {"a pipe's write end", "S", 0, 1, 0},
      {"two read ends", "S", 2, 0, 0},
      {"a file", "S", 0, 0, 1},
      {"no descriptor", "S", 0, 0, 0},
      {"another letter", "X", 1, 0, 0},
      {"two letters", "SS", 1, 0, 0},
      {"a drop with a descriptor", "D", 1, 0, 0},
      {"an empty message with a descriptor", "", 1, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const int open_before = OpenDescriptors();
    std::vector<int> sent, kept;
    for (int i = 0; i < c.read_ends + c.write_ends; ++i) {
      int p[2];
      ASSERT_EQ(pipe2(p, O_CLOEXEC), 0);
      const bool read_end = i < c.read_ends;
      sent.push_back(read_end ? p[0] : p[1]);
      kept.push_back(read_end ? p[1] : p[0]);
      const std::string header = ms::Header(8000, 1) + "\x01\x01";
      if (read_end) {
        ASSERT_EQ(write(p[1], header.data(), header.size()), 18);
      }
    }
    if (c.files) sent.push_back(open("/proc/self/exe", O_RDONLY | O_CLOEXEC));
    Send(card, c.letters, sent);
    for (int fd : sent) close(fd);
    card.Step(kStart);
    card.Step(kStart + 50ms);
    EXPECT_EQ(sink.frames(), 0u);
    EXPECT_EQ(card.queued(), 0u);
    // The card keeps nothing it was sent.
    for (int fd : kept) close(fd);
    EXPECT_EQ(OpenDescriptors(), open_before);
  }
  // And the device still works.
  Writer w(card, 8000, 1);
  w.Fill(80);
  card.Step(kStart + 100ms);
  EXPECT_EQ(sink.frames(), 80u);
}

// The platform's side, a thread writing as dmp's does: after a Flush nothing made before it is
// heard, and what is made after it is.
TEST_F(SoundCard, NothingMadeBeforeAFlushIsHeardAfterIt) {
  ASSERT_EQ(setenv(ms::kVariable, std::to_string(card.program_fd()).c_str(), 1), 0);
  SoundStream stream;
  std::string error;
  ASSERT_TRUE(stream.Open(8000, 1, error)) << error;
  std::atomic<std::int16_t> value{1};
  std::atomic<bool> quit{false}, done{false};
  std::thread writer([&] {
    std::vector<std::int16_t> chunk(256);
    while (!quit) {
      const std::uint64_t mark = stream.Mark();
      std::fill(chunk.begin(), chunk.end(), value.load());
      if (!stream.Write(chunk.data(), chunk.size(), mark)) break;
    }
    done = true;
  });
  Clock::time_point now = kStart;
  auto run_until = [&](auto until) {
    for (int i = 0; i < 10000 && !until(); ++i) {
      card.Step(now += 10ms);
      std::this_thread::sleep_for(1ms);
    }
    return until();
  };
  auto heard = [&](std::int16_t v) {
    return std::find(sink.samples.begin(), sink.samples.end(), v) != sink.samples.end();
  };
  ASSERT_TRUE(run_until([&] { return heard(1) && card.queued() > 0; }));
  value = 2;
  stream.Flush();
  const bool resumed = run_until([&] { return heard(2); });
  quit = true;
  stream.Flush();  // a writer blocked on a full pipe comes back
  EXPECT_TRUE(run_until([&] { return done.load(); }));
  writer.join();
  stream.Close();
  unsetenv(ms::kVariable);
  ASSERT_TRUE(resumed);
  ASSERT_GE(sink.drops, 1);
  const auto after_flush = sink.samples.begin() + static_cast<std::ptrdiff_t>(sink.first_drop_at);
  EXPECT_EQ(std::find(after_flush, sink.samples.end(), 1), sink.samples.end());
}

}  // namespace
