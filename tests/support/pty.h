// A pseudo-terminal whose master end the test holds: what a program on it writes is read here,
// what the test writes is its keyboard.
#pragma once

#include <termios.h>

#include <string>
#include <string_view>

namespace support {

class Pty {
 public:
  // The terminal's size in cells (0: none set); with a cell size, in pixels too.
  explicit Pty(int cols = 0, int rows = 0, int cell_width = 0, int cell_height = 0);
  ~Pty();
  Pty(const Pty&) = delete;
  Pty& operator=(const Pty&) = delete;

  int master() const { return master_; }
  int slave() const { return slave_; }
  void CloseSlave();

  void MakeRaw();           // the slave's settings raw, as a program that reads bytes sets them
  termios Settings() const;  // the slave's settings, read through the master once it is closed

  // Reads what has arrived within `timeout_ms` into output(); false at the end (EIO: every
  // program on it is gone).
  bool Read(int timeout_ms);
  // Reads everything that is waiting, without waiting for more; false at the end.
  bool Drain();
  // Reads until output() holds `text`, or `timeout_ms` passes; whether it does.
  bool ReadUntil(std::string_view text, int timeout_ms);
  bool Write(std::string_view bytes);
  std::string& output() { return output_; }

 private:
  int master_ = -1, slave_ = -1;
  std::string output_;
};

}  // namespace support
