/*
 * Holds both ends of a pseudo-terminal and plays the terminal's side through the master. Read
 * appends what arrives to output_, and Drain and ReadUntil are loops over it that look at how
 * output_ has changed. The slave stays open here until CloseSlave; as long as it does, the end of
 * the program using it is not seen as an end on the master.
 */
#include "tests/support/pty.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>

namespace support {

Pty::Pty(int cols, int rows, int cell_width, int cell_height) {
  winsize ws{};
  ws.ws_col = static_cast<unsigned short>(cols);
  ws.ws_row = static_cast<unsigned short>(rows);
  // The pixel size covers the whole window: 80 columns of 8 pixels give 640.
  ws.ws_xpixel = static_cast<unsigned short>(cols * cell_width);
  ws.ws_ypixel = static_cast<unsigned short>(rows * cell_height);
  if (::openpty(&master_, &slave_, nullptr, nullptr, &ws) != 0) {
    throw std::runtime_error("openpty");
  }
  // A program started on it gets the slave as its standard input and output, nothing more.
  ::fcntl(master_, F_SETFD, FD_CLOEXEC);
  ::fcntl(slave_, F_SETFD, FD_CLOEXEC);
}

Pty::~Pty() {
  CloseSlave();
  ::close(master_);
}

void Pty::CloseSlave() {
  if (slave_ >= 0) ::close(slave_);
  slave_ = -1;
}

void Pty::MakeRaw() {
  termios t{};
  ::tcgetattr(slave_, &t);
  ::cfmakeraw(&t);
  ::tcsetattr(slave_, TCSANOW, &t);
}

// The master stands in once the slave is closed, since on Linux it reports the slave's settings.
termios Pty::Settings() const {
  termios t{};
  ::tcgetattr(slave_ >= 0 ? slave_ : master_, &t);
  return t;
}

bool Pty::Read(int timeout_ms) {
  pollfd p{master_, POLLIN, 0};
  // A timeout also returns true; false means that the read found an end or an error.
  if (::poll(&p, 1, timeout_ms) <= 0) return true;
  char buf[65536];
  const ssize_t n = ::read(master_, buf, sizeof buf);
  if (n <= 0) return false;
  output_.append(buf, static_cast<std::size_t>(n));
  return true;
}

bool Pty::Drain() {
  for (;;) {
    const std::size_t had = output_.size();
    if (!Read(0)) return false;
    // Read succeeded without adding anything, so nothing was waiting.
    if (output_.size() == had) return true;
  }
}

bool Pty::ReadUntil(std::string_view text, int timeout_ms) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (output_.find(text) == std::string::npos) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    // Each Read gets only the time left, so many small pieces do not stretch the deadline.
    if (left.count() <= 0 || !Read(static_cast<int>(left.count()))) break;
  }
  return output_.find(text) != std::string::npos;
}

bool Pty::Write(std::string_view bytes) {
  while (!bytes.empty()) {
    // The terminal may accept fewer bytes than offered, so the loop goes on with the rest.
    const ssize_t n = ::write(master_, bytes.data(), bytes.size());
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

}  // namespace support
