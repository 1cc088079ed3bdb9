// The PC's sound device (docs/sound.md), for both of its ends: the platform library opens
// streams on it, vgaterm plays them.
//
// vgaterm hands each program a SOCK_SEQPACKET socket, its descriptor number in VGATERM_SOUND.
// A message on it is one letter: kStream with one descriptor (the read end of a pipe: a new
// stream, which takes the device from the one before), or kDrop with none (the current stream
// is dropped at once, with what vgaterm holds of it). A stream is a header, then 16-bit PCM:
//
//   "VGSOUND1"  rate (u32 LE)  channels (u32 LE)   then frames of `channels` s16 LE samples
//
// Descriptors, not names: no file can be opened onto the device, and nothing but these two
// messages and PCM reaches it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace machine::sound {

constexpr char kVariable[] = "VGATERM_SOUND";

// The control messages.
constexpr char kStream = 'S';
constexpr char kDrop = 'D';

constexpr char kMagic[] = "VGSOUND1";  // the header's first 8 bytes (without the NUL)
constexpr std::size_t kMagicLength = 8;
constexpr std::size_t kHeaderBytes = kMagicLength + 4 + 4;

constexpr std::uint32_t kMinRate = 8000;
constexpr std::uint32_t kMaxRate = 96000;
constexpr std::uint32_t kMaxChannels = 2;

constexpr bool RateInRange(std::uint32_t rate) { return rate >= kMinRate && rate <= kMaxRate; }
constexpr bool ChannelsInRange(std::uint32_t channels) {
  return channels >= 1 && channels <= kMaxChannels;
}

// vgaterm holds at most a tenth of a second of a stream; the pipe holds one page more, which
// the writer blocks on.
constexpr std::uint32_t kQueueDivisor = 10;  // the queue's frames: rate / 10
constexpr int kPipeBytes = 4096;

// The header of a stream of `rate` Hz and `channels`, as kHeaderBytes bytes.
std::string Header(std::uint32_t rate, std::uint32_t channels);

// Sends the control message `letter` on the device `control`, with the descriptor `fd`
// attached (none when negative); false when it could not be sent whole.
bool SendMessage(int control, char letter, int fd);

}  // namespace machine::sound
