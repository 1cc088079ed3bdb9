// dmp's sink on the page: the page's sound device through the platform's SoundStream, as
// inside vgaterm; there is no other audio to fall back on.
#include "outside/dmp/sink.h"

#include "platform/sound.h"

namespace dmp {

namespace {

class DeviceSink final : public Sink {
 public:
  bool Open(int rate, int channels, std::string& reason) {
    if (!SoundStream::Offered()) {
      reason = "no audio device: the page offers none";
      return false;
    }
    if (!stream_.Open(static_cast<std::uint32_t>(rate), static_cast<std::uint32_t>(channels),
                      reason)) {
      reason = "no audio device: " + reason;
      return false;
    }
    return true;
  }
  void Start() override {}
  void Pause(bool paused) override {
    if (paused) stream_.Flush();
  }
  std::uint64_t Mark() override { return stream_.Mark(); }
  bool Write(const std::int16_t* frames, std::size_t count, std::uint64_t mark) override {
    return stream_.Write(frames, count, mark);
  }
  void Flush() override { stream_.Flush(); }
  void Close(bool heard) override {
    if (heard) stream_.Close();
    else stream_.Flush();
  }

 private:
  SoundStream stream_;
};

}  // namespace

std::unique_ptr<Sink> OpenSink(int rate, int channels, std::string& reason) {
  auto device = std::make_unique<DeviceSink>();
  if (!device->Open(rate, channels, reason)) return nullptr;
  return device;
}

}  // namespace dmp
