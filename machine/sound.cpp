#include "machine/sound.h"

namespace machine::sound {

namespace {

void PutU32(std::string& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out += static_cast<char>(v >> (8 * i) & 0xFF);
}

}  // namespace

std::string Header(std::uint32_t rate, std::uint32_t channels) {
  std::string out(kMagic, kMagicLength);
  PutU32(out, rate);
  PutU32(out, channels);
  return out;
}

}  // namespace machine::sound
