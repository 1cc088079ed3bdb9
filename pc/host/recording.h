// The session's recording: started by --record with the program or by the window's key, ended
// by the key or with the program, one at a time. Each one ends in one line on standard error:
// what was recorded, or why it failed (a failure never stops the program, and a file that
// failed half-way is removed).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "pc/host/session.h"
#include "pc/record/recorder.h"
#include "pc/sound/card.h"

namespace vgaterm {

// Everything here, the sound card's blocks included, comes from the session's thread.
class Recording final : public RefreshWatcher, public sound::Sink {
 public:
  // Watches `session` while it lives. With `report_now` the lines go out as they come;
  // without (the terminal output, whose screen standard error would write over) they wait for
  // Finish().
  Recording(Session& session, bool report_now);
  Recording(const Recording&) = delete;
  Recording& operator=(const Recording&) = delete;
  ~Recording() override;

  // Records into `path` (.mkv or .mp4) from the refresh under way; false, its line told, when
  // there is nothing to record or the file cannot be made.
  bool Start(const std::string& path);
  // Ends the recording under way; its thread finishes the file.
  void Stop();
  bool active() const { return active_ != nullptr; }

  // The sound card's blocks as they are heard: into the recording under way.
  void Take(const sound::Block& block, Clock::time_point when) override;

  // The end: the recording under way takes the refreshes up to now and ends; waits for every
  // file to be finished and tells what is left to tell.
  void Finish();

  void Refresh(Clock::time_point now, const vga::State& s, bool ended) override;
  Clock::time_point NextRefresh() const override;

 private:
  // Tells the lines of the recordings that are done and lets them go (all of them: waits).
  void Reap(bool wait);
  void Report(record::Recorder& r);
  void Say(const std::string& line);

  Session& session_;
  const bool report_now_;
  std::unique_ptr<record::Recorder> active_;
  std::vector<std::unique_ptr<record::Recorder>> closing_;
  std::vector<std::string> held_;  // lines waiting for Finish()
};

}  // namespace vgaterm
