// The console driver: the byte stream a program writes, interpreted as DOS's ANSI driver does,
// plus the private graphics commands of docs/protocol.md. Keeps its place between writes, so a
// sequence split across reads is handled the same as a whole one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "machine/protocol.h"
#include "pc/adapter/vga.h"

namespace vga {

class Console {
 public:
  // Obeys only the graphics commands whose header carries `key` (machine/protocol.h); without a
  // valid key, none.
  explicit Console(State& state, std::string_view key = {})
      : s_(state), key_(machine::protocol::IsKey(key) ? key : std::string_view()) {}

  // Interprets bytes. Returns how many were consumed: all of them, unless a pacing point
  // (a DAC write or a picture-complete marker) was reached and `stop_at_frame` is set, in which
  // case it returns just after that command so the caller can wait for the next refresh.
  std::size_t Write(const std::uint8_t* data, std::size_t len, bool stop_at_frame = false);

  // Whether the last Write returned at a pacing point; also true when that point was the
  // last byte given, where the count alone cannot tell.
  bool stopped_at_frame() const { return stopped_at_frame_; }

  // Bytes the console answers on the input (DSR), taken by the caller.
  std::string TakeReply();

  // The DOS name the program gave (N) for the runtime error it ends with, as its bytes; empty
  // when none came, or another command came after it.
  const std::string& failed_file() const { return failed_file_; }

  // The lines the programs gave (E) for vgaterm's standard error since the last call, as their
  // bytes.
  std::vector<std::string> TakeErrorLines() { return std::exchange(error_lines_, {}); }

  bool bell() const { return bell_; }  // a BEL was seen since the last ClearBell
  void ClearBell() { bell_ = false; }

 private:
  // One byte outside the plain-glyph fast path.
  void Step(std::uint8_t b);
  // Plain glyphs from p up to the first control byte or end; returns where it stopped. With
  // kEvery, every byte up to end is a glyph, control bytes included.
  template <bool kEvery = false>
  const std::uint8_t* PutRun(const std::uint8_t* p, const std::uint8_t* end);
  void Control(std::uint8_t b);
  void LineFeed();
  void ScrollUp();
  void StartCsi();
  // CSI bytes from p up to the end of the sequence or `end`; returns where it stopped.
  const std::uint8_t* CsiRun(const std::uint8_t* p, const std::uint8_t* end);
  void CsiDispatch(std::uint8_t final);
  void Sgr();
  // Key bytes from p (at most end); returns where it stopped: at the first byte that is not the
  // key's, which is then ordinary output, the header's bytes before it shown as text.
  const std::uint8_t* ApcKeyRun(const std::uint8_t* p, const std::uint8_t* end);
  void ApcHeaderByte(std::uint8_t b);
  void ApcHeaderDone();
  // Payload bytes from p (at most end); returns where it stopped.
  const std::uint8_t* ApcPayload(const std::uint8_t* p, const std::uint8_t* end);
  void SyncSgrFromAttr();
  void ComposeAttr();

  State& s_;
  enum class Mode : std::uint8_t {
    kNormal, kEsc, kCsi, kApcKey, kApcLetter, kApcHeader, kApcPayload
  };
  Mode mode_ = Mode::kNormal;
  // CSI: leader '=' or '?' or 0; a parameter of -1 is missing (takes its default).
  std::uint8_t leader_ = 0;
  int params_[machine::protocol::kMaxCsiParams] = {};
  int nparams_ = 0;
  int csi_len_ = 0;  // bytes so far, ESC and '[' included
  // Private graphics command header and payload.
  std::uint8_t apc_cmd_ = 0;
  long apc_args_[2] = {};
  int apc_nargs_ = 0;
  int apc_len_ = 0;
  std::size_t payload_left_ = 0;
  std::size_t payload_pos_ = 0;  // bytes of payload consumed so far
  bool payload_valid_ = false;
  bool frame_point_ = false;     // a P or V command just ended (for stop_at_frame)
  // SGR as set, so reverse and concealed can be undone by later codes. `sgr_attr_` is the
  // attribute they composed; a different `s_.attr` means someone set it directly.
  std::uint8_t sgr_fg_ = 7, sgr_bg_ = 0;
  bool sgr_bold_ = false, sgr_blink_ = false, sgr_reverse_ = false, sgr_conceal_ = false;
  std::uint8_t sgr_attr_ = 0x07;
  // Saved cursor
  int saved_row_ = 0, saved_col_ = 0;
  std::string reply_;
  std::string failed_file_;
  std::string error_line_;  // an E's payload so far
  std::vector<std::string> error_lines_;
  bool bell_ = false;
  bool stopped_at_frame_ = false;
  // The key the headers must carry; empty, no command is obeyed. (A string, not a char array:
  // one of those in the object makes the compiler assume the glyph stores may change it, and
  // costs the text path 3 %.)
  std::string key_;
};

}  // namespace vga
