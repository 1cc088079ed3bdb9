// The recorder module's one entry (recorder.h), which vgaterm looks up once it has loaded it.
#include <type_traits>

#include "pc/record/recorder.h"

extern "C" __attribute__((visibility("default"))) vgaterm::record::Recorder* vgaterm_record_start(
    const std::string& path, vgaterm::Clock::time_point epoch, long long first,
    const vga::Font& font, std::string& error, const vgaterm::record::RecorderOptions& options) {
  return vgaterm::record::StartRecorder(path, epoch, first, font, error, options).release();
}

static_assert(std::is_same_v<decltype(&vgaterm_record_start), vgaterm::record::ModuleEntry>);
