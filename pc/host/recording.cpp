#include "pc/host/recording.h"

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "machine/screen.h"
#include "pc/host/signals.h"
#include "pc/runtime/font.h"
#include "posix/posix.h"

namespace vgaterm {
namespace {

// The recorder module, loaded on first use and kept: beside vgaterm in the build tree, in the
// modules folder of the installed tree vgaterm runs from. Null, with `error` set, when it cannot
// be had.
record::ModuleEntry RecorderModule(std::string& error) {
  static record::ModuleEntry entry = nullptr;
  static std::string load_error;
  static bool tried = false;
  if (!tried) {
    tried = true;
    std::vector<std::string> candidates;
    if (const std::string own = posix::OwnDirectory(); !own.empty()) {
      candidates.push_back(own + "/" + record::kModule);
    }
    if (const std::string modules = posix::InstalledFolder(posix::Part::kModules);
        !modules.empty()) {
      candidates.push_back(modules + "/" + record::kModule);
    }
    // The module is a package of its own, which a minimal install leaves out.
    load_error = std::string("recording needs the galvero-recorder package (no ") +
                 record::kModule + " beside vgaterm or in its installation)";
    for (const std::string& path : candidates) {
      if (access(path.c_str(), F_OK) != 0) continue;
      void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
      void* found = module ? dlsym(module, record::kModuleEntry) : nullptr;
      if (!found) {
        const char* why = dlerror();
        load_error = why ? why : path + ": no " + record::kModuleEntry;
        break;
      }
      entry = reinterpret_cast<record::ModuleEntry>(found);
      break;
    }
  }
  if (!entry) error = load_error;
  return entry;
}

std::string Seconds(double s) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.2f s", s);
  return buf;
}

// A regular file is removed; a device or a pipe named on the command line is left alone.
bool RemoveFile(const std::string& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && unlink(path.c_str()) == 0;
}

}  // namespace

Recording::Recording(Session& session, bool report_now)
    : session_(session), report_now_(report_now) {
  session_.Watch(this);
}

Recording::~Recording() {
  Finish();
  session_.Watch(nullptr);
}

bool Recording::Start(const std::string& path) {
  if (session_.ended()) {
    Say("vgaterm: nothing to record: the program has ended");
    return false;
  }
  Stop();
  std::string error;
  const vga::Font* font = SharedFont(error);
  const auto now = Clock::now();
  const long long first = std::max<long long>(0, (now - session_.epoch()) / kRefresh);
  std::unique_ptr<record::Recorder> r;
  if (const record::ModuleEntry start = font ? RecorderModule(error) : nullptr) {
    r.reset(start(path, session_.epoch(), first, *font, error, record::RecorderOptions()));
  }
  if (!r) {
    Say("vgaterm: cannot record " + path + ": " + error);
    return false;
  }
  AddUnfinishedFile(path);
  active_ = std::move(r);
  return true;
}

void Recording::Stop() {
  if (!active_) return;
  active_->Close();
  closing_.push_back(std::move(active_));
}

void Recording::Take(const sound::Block& block, Clock::time_point when) {
  if (active_) {
    active_->Audio(block.samples, block.frames, static_cast<int>(block.rate),
                   static_cast<int>(block.channels), when);
  }
}

void Recording::Finish() {
  if (active_) {
    active_->Frames(Clock::now(), session_.state(), /*ended=*/true);
    Stop();
  }
  Reap(/*wait=*/true);
  for (const std::string& line : held_) std::fprintf(stderr, "%s\n", line.c_str());
  held_.clear();
}

void Recording::Refresh(Clock::time_point now, const vga::State& s, bool ended) {
  if (active_) {
    active_->Frames(now, s, ended);
    // The recording ends with the program, or where it could not go on.
    if (ended || active_->failed()) Stop();
  }
  if (!closing_.empty()) Reap(/*wait=*/false);
}

Clock::time_point Recording::NextRefresh() const {
  if (active_) return active_->NextRefresh();
  // A file being finished: look again soon, to tell its line.
  if (!closing_.empty()) return Clock::now() + std::chrono::milliseconds(50);
  return Clock::time_point::max();
}

void Recording::Reap(bool wait) {
  for (auto it = closing_.begin(); it != closing_.end();) {
    if (!wait && !(*it)->done()) {
      ++it;
      continue;
    }
    Report(**it);
    it = closing_.erase(it);
  }
}

void Recording::Report(record::Recorder& r) {
  const std::string error = r.Wait();
  const double length = std::chrono::duration<double>(r.frames() * kRefresh).count();
  if (r.failed()) {
    const bool removed = RemoveFile(r.path());
    DropUnfinishedFile(r.path());
    Say("vgaterm: recording " + r.path() + " failed after " + Seconds(length) + ": " + error +
        (removed ? "; the file is removed" : ""));
    return;
  }
  DropUnfinishedFile(r.path());
  std::string line = "vgaterm: recorded " + r.path() + ": " + std::to_string(r.frames()) +
                     (r.frames() == 1 ? " frame (" : " frames (") + Seconds(length) + " at " +
                     std::to_string(machine::kRefreshHz) + " Hz)";
  if (r.dropped() > 0) {
    line += ", " + std::to_string(r.dropped()) +
            " of them dropped (the screen before shown again): the encoder could not keep up";
  }
  if (const double lost = r.sound_dropped_s(); lost > 0) {
    line += ", " + Seconds(lost) + " of sound dropped: it came faster than it played";
  }
  if (const double late = r.sound_late_s(); late > 0) {
    line += ", " + Seconds(late) + " of sound dropped: it came too late to be recorded";
  }
  Say(line);
}

void Recording::Say(const std::string& line) {
  if (report_now_) {
    std::fprintf(stderr, "%s\n", line.c_str());
  } else {
    held_.push_back(line);
  }
}

}  // namespace vgaterm
