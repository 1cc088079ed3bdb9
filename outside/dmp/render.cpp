// The module side of dmp: a module loaded with libopenmpt, its songs measured, frames read,
// and the WAV rendering. The measuring process is measure.cpp.
#include "outside/dmp/render.h"

#include <libopenmpt/libopenmpt.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "outside/dmp/memory.h"
#include "outside/dmp/player.h"
#include "platform/host.h"
#include "platform/platform.h"
#include "platform/sound.h"

namespace dmp {
namespace {

constexpr long kMaxFileBytes = 64L << 20;

std::string Printable(const char* text) {
  // Module texts are UTF-8 from libopenmpt; the console shows CP437, so keep plain ASCII.
  std::string out;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); p && *p; ++p) {
    if (*p >= 32 && *p < 127) out += static_cast<char>(*p);
    else if (*p < 0x80 || *p >= 0xC0) out += *p < 32 ? ' ' : '?';  // one mark per character
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

std::string Metadata(openmpt_module* mod, const char* key) {
  const char* value = openmpt_module_get_metadata(mod, key);
  std::string text = Printable(value);
  openmpt_free_string(value);
  return text;
}

bool ReadWholeFile(const std::string& path, std::vector<char>& data, std::string& reason) {
  // Only a regular file (or a link to one): a FIFO or a device in the pack must not hang the
  // player before it reads a key, nor feed it without end.
  const int fd = host::OpenRegularFile(path, false, reason);
  if (fd < 0) return false;
  char chunk[65536];
  long got;
  while ((got = host::ReadFile(fd, chunk, sizeof chunk)) != 0) {
    if (got < 0) {
      reason = std::strerror(errno);
      host::CloseFile(fd);
      return false;
    }
    data.insert(data.end(), chunk, chunk + got);
    if (static_cast<long>(data.size()) > kMaxFileBytes) {
      host::CloseFile(fd);
      reason = "too large for a module";
      return false;
    }
  }
  host::CloseFile(fd);
  return true;
}

}  // namespace

Module::~Module() {
  if (mod != nullptr) openmpt_module_destroy(mod);
}

bool LoadModule(const std::string& path, Module& out, std::string& reason) {
  std::vector<char> data;
  std::string host = path;
  if (std::string found; host::Missing(path) && ResolveDosName(path, found) == 0) host = found;
  if (!ReadWholeFile(host, data, reason)) return false;
  int error = 0;
  const openmpt_module_initial_ctl ctls[] = {{"load.skip_subsongs_init", "1"}, {nullptr, nullptr}};
  out.mod = openmpt_module_create_from_memory2(data.data(), data.size(), openmpt_log_func_silent,
                                               nullptr, openmpt_error_func_store, nullptr,
                                               &error, nullptr, ctls);
  // A sample refused memory loads as silence: that module is too large as well.
  if (error == OPENMPT_ERROR_OUT_OF_MEMORY || BudgetRefused()) {
    reason = kTooLarge;
    return false;
  }
  if (out.mod == nullptr) {
    reason = "not a module libopenmpt can play";
    return false;
  }
  out.bytes = std::move(data);
  out.title = Metadata(out.mod, "title");
  out.format = Metadata(out.mod, "type_long");
  out.channels = openmpt_module_get_num_channels(out.mod);
  out.orders = openmpt_module_get_num_orders(out.mod);
  return true;
}

bool OutOfMemory(const Module& m) {
  return BudgetRefused() ||
         (m.mod != nullptr && openmpt_module_error_get_last(m.mod) == OPENMPT_ERROR_OUT_OF_MEMORY);
}

bool MeasureSongs(const std::vector<char>& bytes, std::vector<Song>& songs) {
  songs.clear();
  openmpt_module* mod = openmpt_module_create_from_memory2(
      bytes.data(), bytes.size(), openmpt_log_func_silent, nullptr, openmpt_error_func_store,
      nullptr, nullptr, nullptr, nullptr);
  if (mod == nullptr) return false;
  const int count = std::min<int>(openmpt_module_get_num_subsongs(mod), kMaxSongs);
  bool ok = count > 0;
  for (int i = 0; ok && i < count; ++i) {
    ok = openmpt_module_select_subsong(mod, i) != 0;
    Song song;
    song.length_s = openmpt_module_get_duration_seconds(mod);
    song.order = openmpt_module_get_current_order(mod);
    song.row = openmpt_module_get_current_row(mod);
    songs.push_back(song);
  }
  openmpt_module_destroy(mod);
  if (!ok) songs.clear();
  return ok;
}

std::size_t ReadFrames(Module& m, int rate, int channels, std::int16_t* buf, std::size_t frames) {
  if (channels == 1) return openmpt_module_read_mono(m.mod, rate, frames, buf);
  return openmpt_module_read_interleaved_stereo(m.mod, rate, frames, buf);
}

void PeakLevels(const std::int16_t* buf, std::size_t frames, int channels, float levels[2]) {
  int peak[2] = {0, 0};
  for (std::size_t i = 0; i < frames; ++i)
    for (int c = 0; c < channels; ++c)
      peak[c] = std::max(peak[c], std::abs(static_cast<int>(buf[i * channels + c])));
  for (int c = 0; c < 2; ++c) levels[c] = c < channels ? std::min(1.0f, peak[c] / 32767.0f) : 0;
}

bool RenderWav(Player& player, const std::string& path, std::string& reason) {
  const int rate = player.rate(), channels = player.channels();
  // Never over an existing file, whoever names it.
  std::FILE* f = std::fopen(path.c_str(), "wbx");
  if (f == nullptr) {
    reason = std::strerror(errno);
    return false;
  }
  std::uint8_t header[44];
  WavHeader(header, rate, channels, 0);
  bool ok = std::fwrite(header, 1, 44, f) == 44;
  std::uint64_t frames_written = 0;
  std::vector<std::int16_t> buf(4096 * 2);
  while (ok) {
    std::size_t got = player.Read(buf.data(), 4096);
    if (got == 0) break;
    ok = std::fwrite(buf.data(), 2 * channels, got, f) == got;
    frames_written += got;
  }
  if (ok && player.TooLarge()) {
    std::fclose(f);
    std::remove(path.c_str());
    reason = kTooLarge;
    return false;
  }
  // The sizes are known only now.
  WavHeader(header, rate, channels,
                     static_cast<std::uint32_t>(frames_written * 2 * channels));
  ok = ok && std::fseek(f, 0, SEEK_SET) == 0 && std::fwrite(header, 1, 44, f) == 44;
  int err = errno;
  if (std::fclose(f) != 0 && ok) ok = false, err = errno;
  if (!ok) {
    reason = std::strerror(err);
    std::remove(path.c_str());
  }
  return ok;
}

}  // namespace dmp
