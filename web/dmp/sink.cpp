// dmp's sink on the page: the page's sound device, as inside vgaterm; there is no other audio
// to fall back on.
#include "outside/dmp/sink.h"
#include "platform/sound.h"

namespace dmp {

std::unique_ptr<Sink> OpenSink(int rate, int channels, std::string& reason) {
  if (!SoundStream::Offered()) {
    reason = "no audio device: the page offers none";
    return nullptr;
  }
  return OpenDeviceSink(rate, channels, reason);
}

}  // namespace dmp
