// A sound stream's bytes as vgaterm reads them (docs/sound.md): the header, checked, then whole
// frames of 16-bit PCM. The bytes may come split anywhere.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "machine/sound.h"

namespace vgaterm::sound {

class StreamParser {
 public:
  enum class State { kHeader, kFrames, kRefused };

  // Takes the bytes and appends the samples of the whole frames among them to `out`, a frame's
  // channels in turn. A header that is not one, or declares a rate or channel count out of
  // range, refuses the stream: nothing of it or after it is taken, and Feed returns false.
  bool Feed(const std::uint8_t* data, std::size_t n, std::vector<std::int16_t>& out);

  State state() const { return state_; }
  // The header's, once it is whole; 0 before.
  std::uint32_t rate() const { return rate_; }
  std::uint32_t channels() const { return channels_; }
  std::size_t frame_bytes() const { return 2 * channels_; }
  // Why the stream was refused.
  const std::string& error() const { return error_; }
  // The bytes of a frame begun and not finished: what a stream that ends now leaves unplayed.
  std::size_t partial() const { return partial_len_; }

  // At most how many bytes to read next so that no more than `frames` whole frames come of
  // them: the header's rest while it is incomplete (no frames are taken with it), none once
  // refused.
  std::size_t BytesFor(std::size_t frames) const;

 private:
  void Refuse(std::string why);
  bool TakeHeader();

  State state_ = State::kHeader;
  std::uint8_t header_[machine::sound::kHeaderBytes] = {};
  std::size_t header_len_ = 0;
  std::uint32_t rate_ = 0, channels_ = 0;
  std::uint8_t partial_[2 * machine::sound::kMaxChannels] = {};
  std::size_t partial_len_ = 0;
  std::string error_;
};

}  // namespace vgaterm::sound
