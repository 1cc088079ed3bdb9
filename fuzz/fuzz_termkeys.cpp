// The key decoders: what a terminal sends (escape sequences, UTF-8) and vgaterm's DOS key
// stream, read as the platform reads them: decode while the front is a whole key, and decide an
// unfinished one only when nothing more comes; and vgaterm's terminal key reader, which drops
// the terminal's answers and reports too. The first byte of the input chooses where the bytes
// are cut into two reads; the keys must be the same as from one read, and no call may claim more
// bytes than it was given or stall on the last ones.
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/common.h"
#include "machine/termkeys.h"
#include "pc/terminal/termout.h"
#include "platform/filters.h"

namespace {

using Decoder = std::size_t (*)(std::string_view, bool, std::string&);

[[noreturn]] void Fail(const char* what) { fuzzing::Fail("keys", what); }

// Decodes the front of `raw` while keys are whole; with `last` the rest too.
void Drain(Decoder decode, std::string& raw, bool last, std::string& keys) {
  while (!raw.empty()) {
    std::size_t used = decode(raw, true, keys);
    if (used == 0) {
      if (!last) return;
      used = decode(raw, false, keys);
      if (used == 0) Fail("nothing more will come, yet the decoder waits");
    }
    if (used > raw.size()) Fail("used more bytes than given");
    raw.erase(0, used);
  }
}

void CheckSplit(Decoder decode, std::string_view stream, std::size_t cut) {
  std::string whole_keys, raw(stream);
  Drain(decode, raw, true, whole_keys);

  std::string split_keys;
  raw = std::string(stream.substr(0, cut));
  Drain(decode, raw, false, split_keys);
  raw += stream.substr(cut);
  Drain(decode, raw, true, split_keys);
  if (whole_keys != split_keys) Fail("a cut read gives other keys");
}

// The terminal key reader, both reads at once and then the Esc timeout.
void CheckReaderSplit(std::string_view stream, std::size_t cut) {
  using vgaterm::term::KeyReader;
  const auto t = vgaterm::term::Clock::now();
  const auto later = t + std::chrono::seconds(1);
  KeyReader whole;
  std::string whole_keys = whole.Feed(stream, t);
  whole_keys += whole.Poll(later);
  KeyReader split;
  std::string split_keys = split.Feed(stream.substr(0, cut), t);
  split_keys += split.Feed(stream.substr(cut), t);
  split_keys += split.Poll(later);
  if (whole_keys != split_keys) Fail("the key reader gives other keys for a cut read");
  // Past the timeout nothing may still wait for it, or the loop would wake at once for ever.
  if (whole.deadline() || split.deadline()) Fail("a deadline left after the timeout");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::string_view stream(reinterpret_cast<const char*>(data) + 1, size - 1);
  const std::size_t cut = data[0] % (stream.size() + 1);
  CheckSplit(machine::DecodeTerminalKey, stream, cut);
  CheckSplit(platform_internal::DecodeDosKey, stream, cut);
  CheckReaderSplit(stream, cut);
  return 0;
}
