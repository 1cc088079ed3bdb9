// The sound device's sink, inside vgaterm and on the page: the song thread writes the
// platform's SoundStream, held back by the device as it is heard.
#include "outside/dmp/sink.h"
#include "platform/sound.h"

namespace dmp {

namespace {

class DeviceSink final : public Sink {
 public:
  bool Open(int rate, int channels, std::string& reason) {
    if (!stream_.Open(static_cast<std::uint32_t>(rate), static_cast<std::uint32_t>(channels),
                      reason)) {
      reason = "no audio device: " + reason;
      return false;
    }
    return true;
  }
  void Start() override {}
  std::uint64_t Mark() override { return stream_.Mark(); }
  bool Write(const std::int16_t* frames, std::size_t count, std::uint64_t mark) override {
    return stream_.Write(frames, count, mark);
  }
  void Flush() override { stream_.Flush(); }
  void Close(bool heard) override {
    // A write may still be under way when it is not heard: the stream goes with dmp.
    if (heard) stream_.Close();
    else stream_.Flush();
  }

 private:
  SoundStream stream_;
};

}  // namespace

std::unique_ptr<Sink> OpenDeviceSink(int rate, int channels, std::string& reason) {
  auto device = std::make_unique<DeviceSink>();
  if (!device->Open(rate, channels, reason)) return nullptr;
  return device;
}

}  // namespace dmp
