#include "pc/sound/stream.h"

#include <algorithm>
#include <cstring>

namespace vgaterm::sound {

namespace ms = machine::sound;

namespace {

std::uint32_t U32(const std::uint8_t* p) {
  return p[0] | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 | std::uint32_t{p[3]} << 24;
}

std::int16_t S16(const std::uint8_t* p) {
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(p[0] | p[1] << 8));
}

}  // namespace

void StreamParser::Refuse(std::string why) {
  state_ = State::kRefused;
  error_ = std::move(why);
  partial_len_ = 0;
}

// The header is whole, its magic right: its numbers checked.
bool StreamParser::TakeHeader() {
  const std::uint32_t rate = U32(header_ + ms::kMagicLength);
  const std::uint32_t channels = U32(header_ + ms::kMagicLength + 4);
  if (!ms::RateInRange(rate)) {
    Refuse("rate " + std::to_string(rate) + " Hz is not " + std::to_string(ms::kMinRate) + "-" +
           std::to_string(ms::kMaxRate));
    return false;
  }
  if (!ms::ChannelsInRange(channels)) {
    Refuse(std::to_string(channels) + " channels is not 1 or 2");
    return false;
  }
  rate_ = rate;
  channels_ = channels;
  state_ = State::kFrames;
  return true;
}

bool StreamParser::Feed(const std::uint8_t* data, std::size_t n, std::vector<std::int16_t>& out) {
  if (state_ == State::kHeader) {
    const std::size_t take = std::min(n, ms::kHeaderBytes - header_len_);
    std::memcpy(header_ + header_len_, data, take);
    header_len_ += take;
    data += take;
    n -= take;
    // A wrong magic is refused at its first wrong byte: a stream that is not one is closed at
    // once, whatever follows.
    if (std::memcmp(header_, ms::kMagic, std::min(header_len_, ms::kMagicLength)) != 0) {
      Refuse("not a sound stream: the header does not start with VGSOUND1");
      return false;
    }
    if (header_len_ < ms::kHeaderBytes) return true;
    if (!TakeHeader()) return false;
  }
  if (state_ == State::kRefused) return false;
  const std::size_t frame = frame_bytes();
  // The rest of a frame begun before.
  if (partial_len_ > 0) {
    const std::size_t take = std::min(n, frame - partial_len_);
    std::memcpy(partial_ + partial_len_, data, take);
    partial_len_ += take;
    data += take;
    n -= take;
    if (partial_len_ < frame) return true;
    for (std::size_t c = 0; c < channels_; ++c) out.push_back(S16(partial_ + 2 * c));
    partial_len_ = 0;
  }
  const std::size_t whole = n / frame * frame;
  out.reserve(out.size() + whole / 2);
  for (std::size_t i = 0; i < whole; i += 2) out.push_back(S16(data + i));
  partial_len_ = n - whole;
  std::memcpy(partial_, data + whole, partial_len_);
  return true;
}

std::size_t StreamParser::BytesFor(std::size_t frames) const {
  switch (state_) {
    case State::kHeader: return ms::kHeaderBytes - header_len_;
    case State::kFrames: return frames == 0 ? 0 : frames * frame_bytes() - partial_len_;
    case State::kRefused: break;
  }
  return 0;
}

}  // namespace vgaterm::sound
