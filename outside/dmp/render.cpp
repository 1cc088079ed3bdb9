#include "outside/dmp/render.h"

#include <libopenmpt/libopenmpt.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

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
  ssize_t got;
  while ((got = read(fd, chunk, sizeof chunk)) != 0) {
    if (got < 0) {
      if (errno == EINTR) continue;
      reason = std::strerror(errno);
      close(fd);
      return false;
    }
    data.insert(data.end(), chunk, chunk + got);
    if (static_cast<long>(data.size()) > kMaxFileBytes) {
      close(fd);
      reason = "too large for a module";
      return false;
    }
  }
  close(fd);
  return true;
}

// The measuring process: it never returns.
[[noreturn]] void MeasureHere(const std::vector<char>& bytes, int out, pid_t parent) {
  // It ends with the player, however the player ends, and takes no signal meant for it.
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (getppid() != parent) _exit(1);
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) signal(sig, SIG_DFL);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  // Past its processor time it is ended (SIGXCPU, then SIGKILL), without a core file.
  const rlimit no_core = {0, 0};
  const rlimit cpu = {kMeasureSeconds, kMeasureSeconds + 1};
  setrlimit(RLIMIT_CORE, &no_core);
  setrlimit(RLIMIT_CPU, &cpu);
  BudgetForget();
  std::vector<Song> songs;
  if (!MeasureSongs(bytes, songs) || BudgetRefused()) _exit(1);
  const std::uint32_t count = static_cast<std::uint32_t>(songs.size());
  if (host::WriteAll(out, &count, sizeof count) != 0 ||
      host::WriteAll(out, songs.data(), songs.size() * sizeof(Song)) != 0)
    _exit(1);
  _exit(0);
}

}  // namespace

Module::~Module() {
  if (mod != nullptr) openmpt_module_destroy(mod);
}

bool LoadModule(const std::string& path, Module& out, std::string& reason) {
  std::vector<char> data;
  std::string host = path;
  if (std::string found; access(path.c_str(), F_OK) != 0 && errno == ENOENT &&
                         ResolveDosName(path, found) == 0)
    host = found;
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

SongMeasure::~SongMeasure() {
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    Finish();
  }
}

void SongMeasure::Start(const std::vector<char>& bytes) {
  state_ = State::kFailed;
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return;
  const pid_t parent = getpid();
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    MeasureHere(bytes, fds[1], parent);
  }
  close(fds[1]);
  if (pid < 0) {
    close(fds[0]);
    return;
  }
  pid_ = pid;
  fd_ = fds[0];
  state_ = State::kRunning;
}

// The child has ended or been killed: reaped, and what it sent taken.
void SongMeasure::Finish() {
  int status = 0;
  while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
  pid_ = -1;
  close(fd_);
  fd_ = -1;
  std::uint32_t count = 0;
  state_ = State::kFailed;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || got_.size() < sizeof count) return;
  std::memcpy(&count, got_.data(), sizeof count);
  if (count < 1 || count > kMaxSongs || got_.size() != sizeof count + count * sizeof(Song)) return;
  songs_.resize(count);
  std::memcpy(songs_.data(), got_.data() + sizeof count, count * sizeof(Song));
  state_ = State::kDone;
}

SongMeasure::State SongMeasure::Poll(bool wait, std::vector<Song>& songs) {
  while (state_ == State::kRunning) {
    pollfd p = {fd_, POLLIN, 0};
    const int ready = poll(&p, 1, wait ? -1 : 0);
    if (ready < 0 && errno == EINTR) continue;
    if (ready == 0) break;
    char chunk[4096];
    const ssize_t got = read(fd_, chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) continue;
    if (got > 0 && got_.size() < sizeof(std::uint32_t) + kMaxSongs * sizeof(Song)) {
      got_.append(chunk, static_cast<std::size_t>(got));
      continue;
    }
    if (got > 0) kill(pid_, SIGKILL);  // more than it may send
    Finish();
  }
  if (state_ == State::kDone) songs = songs_;
  return state_;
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
  machine::WavHeader(header, rate, channels, 0);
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
  machine::WavHeader(header, rate, channels,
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
