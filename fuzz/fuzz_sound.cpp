// The sound stream's parser (pc/sound/stream.h), the bytes a program writes to vgaterm's sound
// device. The first byte is how the rest is split into writes (1 to 256 bytes each). Split or
// whole, the parser must give the same: for a header in range, exactly the whole frames of what
// follows, the rest held as a partial frame; for any other header, nothing at all.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz/common.h"
#include "machine/sound.h"
#include "pc/sound/stream.h"

namespace {

namespace ms = machine::sound;
using vgaterm::sound::StreamParser;

[[noreturn]] void Fail(const char* what) { fuzzing::Fail("sound", what); }

std::uint32_t U32(const std::uint8_t* p) {
  return p[0] | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 | std::uint32_t{p[3]} << 24;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::size_t split = std::size_t{data[0]} + 1;
  const std::uint8_t* bytes = data + 1;
  const std::size_t n = size - 1;

  StreamParser whole, pieces;
  std::vector<std::int16_t> a, b;
  whole.Feed(bytes, n, a);
  for (std::size_t at = 0; at < n; at += split) {
    pieces.Feed(bytes + at, std::min(split, n - at), b);
  }
  if (a != b || whole.state() != pieces.state() || whole.partial() != pieces.partial() ||
      whole.rate() != pieces.rate() || whole.channels() != pieces.channels()) {
    Fail("split writes parsed otherwise than one write");
  }

  const bool magic =
      n >= ms::kMagicLength && std::memcmp(bytes, ms::kMagic, ms::kMagicLength) == 0;
  const bool in_range = magic && n >= ms::kHeaderBytes &&
                        ms::RateInRange(U32(bytes + ms::kMagicLength)) &&
                        ms::ChannelsInRange(U32(bytes + ms::kMagicLength + 4));
  if (!in_range) {
    if (!a.empty()) Fail("sound from a stream that is not one");
    const bool can_still_be = n < ms::kHeaderBytes &&
                              std::memcmp(bytes, ms::kMagic, std::min(n, ms::kMagicLength)) == 0;
    if ((whole.state() == StreamParser::State::kHeader) != can_still_be) Fail("wrong state");
    return 0;
  }
  if (whole.state() != StreamParser::State::kFrames) Fail("a good header refused");
  const std::size_t frame = 2 * whole.channels();
  const std::size_t payload = n - ms::kHeaderBytes;
  if (a.size() * 2 != payload / frame * frame || whole.partial() != payload % frame) {
    Fail("not exactly the whole frames");
  }
  for (std::size_t i = 0; i < a.size(); ++i) {
    const std::uint8_t* p = bytes + ms::kHeaderBytes + 2 * i;
    if (a[i] != static_cast<std::int16_t>(static_cast<std::uint16_t>(p[0] | p[1] << 8))) {
      Fail("a sample differs from its bytes");
    }
  }
  return 0;
}
