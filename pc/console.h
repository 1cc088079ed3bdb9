// The console driver: the byte stream a program writes, interpreted as DOS's ANSI driver does,
// plus the private graphics commands of docs/protocol.md. Keeps its place between writes, so a
// sequence split across reads is handled the same as a whole one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "pc/vga.h"

namespace vga {

class Console {
 public:
  explicit Console(State& state) : s_(state) {}

  // Interprets bytes. Returns how many were consumed: all of them, unless a pacing point
  // (a DAC write or a picture-complete marker) was reached and `stop_at_frame` is set, in which
  // case it returns just after that command so the caller can wait for the next refresh.
  std::size_t Write(const std::uint8_t* data, std::size_t len, bool stop_at_frame = false);

  // Bytes the console answers on the input (DSR), taken by the caller.
  std::string TakeReply();

  bool bell() const { return bell_; }  // a BEL was seen since the last ClearBell
  void ClearBell() { bell_ = false; }

 private:
  State& s_;
  // Parser state and helpers live in console.cpp.
  enum class Mode : std::uint8_t { kNormal, kEsc, kCsi, kApcHeader, kApcPayload };
  Mode mode_ = Mode::kNormal;
  // CSI
  std::uint8_t leader_ = 0;                // '=' or '?' or 0
  int params_[16] = {};
  int nparams_ = 0;
  bool param_seen_ = false;
  int csi_len_ = 0;
  // APC graphics
  std::uint8_t apc_cmd_ = 0;
  int apc_args_[2] = {};
  int apc_nargs_ = 0;
  int apc_len_ = 0;
  bool apc_digit_ = false;
  std::size_t payload_left_ = 0;
  std::size_t payload_pos_ = 0;             // bytes of payload consumed so far
  bool payload_valid_ = false;
  // Saved cursor
  int saved_row_ = 0, saved_col_ = 0;
  std::string reply_;
  bool bell_ = false;
};

}  // namespace vga
