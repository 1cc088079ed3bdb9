// The sound stream's framing (docs/sound.md) through vgaterm's parser: the header checked, whole
// frames out however the bytes are split, and bad input refused before any sound.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "machine/sound.h"
#include "pc/sound/stream.h"
#include "tests/sound/stream_bytes.h"

namespace {

using vgaterm::sound::StreamParser;
using State = StreamParser::State;

using soundtest::Samples;
using soundtest::U32;

struct Case {
  const char* what;
  std::string bytes;
  std::size_t split;     // bytes a piece, 0: all at once
  State state;
  int samples;           // whole frames' samples out
  std::size_t partial;   // a frame begun and not finished
  const char* error;     // how the refusal starts
};

TEST(SoundStream, FramingAndBadInput) {
  namespace ms = machine::sound;
  const std::string stereo = ms::Header(44100, 2), mono = ms::Header(8000, 1);
  const Case cases[] = {
      {"stereo frames at once", stereo + Samples(8), 0, State::kFrames, 8, 0, ""},
      {"stereo frames a byte at a time", stereo + Samples(8), 1, State::kFrames, 8, 0, ""},
      {"mono in writes of 3 bytes", mono + Samples(9), 3, State::kFrames, 9, 0, ""},
      {"the limits: 96000 Hz stereo", ms::Header(96000, 2) + Samples(4), 5, State::kFrames, 4, 0,
       ""},
      {"closed mid-frame, one byte of a stereo frame", stereo + Samples(6) + "\x01", 0,
       State::kFrames, 6, 1, ""},
      {"closed mid-frame, three bytes of a stereo frame", stereo + Samples(7) + "\x01", 2,
       State::kFrames, 6, 3, ""},
      {"closed mid-frame, mono", mono + Samples(3) + "\x7f", 1, State::kFrames, 3, 1, ""},
      {"closed in the header", stereo.substr(0, 11), 1, State::kHeader, 0, 0, ""},
      {"nothing written", "", 0, State::kHeader, 0, 0, ""},
      {"rate below 8000", "VGSOUND1" + U32(7999) + U32(2) + Samples(8), 0, State::kRefused, 0,
       0, "rate 7999 Hz is not 8000-96000"},
      {"rate above 96000, a byte at a time", "VGSOUND1" + U32(96001) + U32(1) + Samples(8), 1,
       State::kRefused, 0, 0, "rate 96001 Hz"},
      {"rate 0", "VGSOUND1" + U32(0) + U32(1), 0, State::kRefused, 0, 0, "rate 0 Hz"},
      {"rate 2^32-1", "VGSOUND1" + U32(0xFFFFFFFF) + U32(2), 0, State::kRefused, 0, 0,
       "rate 4294967295 Hz"},
      {"no channels", "VGSOUND1" + U32(44100) + U32(0) + Samples(8), 0, State::kRefused, 0, 0,
       "0 channels is not 1 or 2"},
      {"three channels", "VGSOUND1" + U32(44100) + U32(3) + Samples(9), 4, State::kRefused, 0,
       0, "3 channels"},
      {"a WAV file's bytes", std::string("RIFF\x24\x08\0\0WAVEfmt ", 16) + Samples(64), 0,
       State::kRefused, 0, 0, "not a sound stream"},
      {"the magic in lower case", "vgsound1" + U32(44100) + U32(2), 1, State::kRefused, 0, 0,
       "not a sound stream"},
      {"the magic cut and started again", "VGSOUNVGSOUND1" + U32(44100) + U32(2), 1,
       State::kRefused, 0, 0, "not a sound stream"},
      {"garbage", std::string(64, '\xff'), 7, State::kRefused, 0, 0, "not a sound stream"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StreamParser p;
    std::vector<std::int16_t> out;
    const std::size_t split = c.split ? c.split : std::max<std::size_t>(1, c.bytes.size());
    for (std::size_t at = 0; at < c.bytes.size(); at += split) {
      const std::string piece = c.bytes.substr(at, split);
      const bool taken = p.Feed(reinterpret_cast<const std::uint8_t*>(piece.data()),
                                piece.size(), out);
      EXPECT_EQ(taken, p.state() != State::kRefused);
    }
    EXPECT_EQ(p.state(), c.state);
    EXPECT_EQ(p.partial(), c.partial);
    EXPECT_EQ(p.error().rfind(c.error, 0), 0u) << p.error();
    // The samples are the stream's own, in order; a refused stream gives none.
    std::vector<std::int16_t> want;
    Samples(c.samples, &want);
    EXPECT_EQ(out, want);
    if (c.state == State::kFrames) {
      EXPECT_GE(p.rate(), ms::kMinRate);
      EXPECT_LE(p.channels(), ms::kMaxChannels);
    } else {
      EXPECT_EQ(p.rate(), 0u);
    }
  }
}

}  // namespace
