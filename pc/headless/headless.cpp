#include "pc/headless/headless.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <optional>

#include "pc/host/capture.h"
#include "pc/host/signals.h"
#include "pc/runtime/report.h"
#include "pc/sound/wav.h"
#include "posix/posix.h"

namespace vgaterm {
namespace {

enum class Outcome { kDone, kTimedOut, kProgramEnded, kStopped };

class Runner final : public Output {
 public:
  Runner(Session& s, const HeadlessOptions& o, sound::WavSink* wav)
      : s_(s), o_(o), wav_(wav), last_version_(s.state().version) {}

  // Runs the program until `done` holds, the deadline passes or the program ends.
  Outcome WaitUntil(const std::function<bool()>& done, Clock::time_point deadline) {
    done_ = &done;
    deadline_ = deadline;
    stopped_by_ = s_.Run(*this, o_.pace);
    return stopped_by_ ? Outcome::kStopped : outcome_;
  }

  // Notes when the screen last changed; false once the wait is over, with its outcome.
  bool Update(Clock::time_point now) override {
    if (s_.state().version != last_version_) {
      last_version_ = s_.state().version;
      last_change_ = now;
    }
    if ((*done_)()) {
      outcome_ = Outcome::kDone;
    } else if (s_.ended()) {
      outcome_ = Outcome::kProgramEnded;
    } else if (now >= deadline_) {
      outcome_ = Outcome::kTimedOut;
    } else {
      return true;
    }
    return false;
  }

  // The wait's deadline; for quiet, the moment the screen will have been still long enough.
  Clock::time_point AddWaits(std::vector<pollfd>&, Clock::time_point) override {
    return quiet_until_ ? std::min(deadline_, *quiet_until_) : deadline_;
  }

  int Run() {
    for (const ScriptCommand& cmd : o_.script) {
      const int code = Step(cmd);
      if (code >= 0) return code;
    }
    const auto deadline = Clock::now() + Seconds(o_.timeout_s);
    const Outcome out = WaitUntil([] { return false; }, deadline);
    if (out == Outcome::kStopped) return Stop();
    if (out == Outcome::kTimedOut) {
      std::fprintf(stderr, "vgaterm: the program did not end within %g s; ending it\n",
                   o_.timeout_s);
      return Finish(kTimedOut);
    }
    return Finish(s_.exit_code());
  }

 private:
  static Clock::duration Seconds(double s) {
    return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(s));
  }

  // Runs one command; -1 to go on, or vgaterm's exit code.
  int Step(const ScriptCommand& cmd) {
    const auto now = Clock::now();
    Outcome out = Outcome::kDone;
    std::string what;
    switch (cmd.kind) {
      case ScriptCommand::kWait:
        out = WaitUntil([] { return false; }, now + Seconds(cmd.seconds));
        if (out == Outcome::kTimedOut) out = Outcome::kDone;
        break;
      case ScriptCommand::kKeys:
        s_.SendKeys(cmd.bytes);
        break;
      case ScriptCommand::kMode: {
        auto in_mode = [&] { return s_.state().mode == cmd.mode; };
        out = WaitUntil(in_mode, now + Seconds(cmd.timeout_s));
        if (out == Outcome::kProgramEnded && in_mode()) out = Outcome::kDone;
        what = "mode " + std::to_string(cmd.mode) + " was not reached";
        break;
      }
      case ScriptCommand::kQuiet: {
        // The stillness counts from the command on: a key just sent may not have been seen yet.
        const auto still_for = Seconds(cmd.seconds);
        auto quiet = [&] {
          const auto since = std::max(last_change_, now);
          quiet_until_ = since + still_for;
          return Clock::now() >= *quiet_until_;
        };
        out = WaitUntil(quiet, now + Seconds(cmd.timeout_s));
        quiet_until_.reset();
        if (out == Outcome::kProgramEnded) out = Outcome::kDone;  // nothing changes any more
        what = "the screen did not stay still for " + Format(cmd.seconds) + " s";
        break;
      }
      case ScriptCommand::kShot:
        Settle();
        if (std::string error; !SaveShot(s_.state(), cmd.path, error)) {
          std::fprintf(stderr, "vgaterm: script line %d: cannot save the shot: %s\n", cmd.line,
                       error.c_str());
          return Finish(1);
        }
        break;
      case ScriptCommand::kText:
        Settle();
        if (std::string error;
            !posix::WriteFileAtomically(cmd.path, TextDump(s_.state()), error)) {
          std::fprintf(stderr, "vgaterm: script line %d: cannot save the text: %s\n", cmd.line,
                       error.c_str());
          return Finish(1);
        }
        break;
    }
    if (out == Outcome::kStopped) return Stop();
    // A mode the program ended without reaching will not come either.
    const bool ended_first = out == Outcome::kProgramEnded && cmd.kind == ScriptCommand::kMode;
    if (out == Outcome::kTimedOut || ended_first) {
      const std::string when =
          ended_first ? "before the program ended" : "within " + Format(cmd.timeout_s) + " s";
      std::fprintf(stderr, "vgaterm: script line %d: %s %s\n", cmd.line, what.c_str(),
                   when.c_str());
      return Finish(kTimedOut);
    }
    return -1;
  }

  // A shot or dump shows what the program wrote so far: take what is already in the pty.
  void Settle() {
    if (!o_.pace) s_.Pump(false);
  }

  static std::string Format(double s) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", s);
    return buf;
  }

  // vgaterm was told to stop: the program ended, the signal's code.
  int Stop() {
    std::fprintf(stderr, "vgaterm: stopped by signal %d; ending the program\n", stopped_by_);
    s_.End();
    return Finish(StoppedBy(stopped_by_), /*end=*/false, /*copy=*/false);
  }

  // The program's end (ended here if `end`): the last screen saved, and on a failure the file it
  // named and its text copied to stderr. Every way out of Run() comes here: the WAV sink leaves the card here,
  // before its file is closed.
  int Finish(int code, bool end = true, bool copy = true) {
    if (end && !s_.ended()) s_.End();
    bool saved = true;
    if (wav_) {
      // What the program wrote before its end is in the recording, heard or not yet.
      if (sound::Card* card = s_.sound()) {
        card->Drain(Clock::now());
        card->RemoveSink(wav_);
      }
      saved = wav_->Close();
    }
    if (!o_.shot_path.empty()) {
      if (std::string error; !SaveShot(s_.state(), o_.shot_path, error)) {
        std::fprintf(stderr, "vgaterm: cannot save the shot: %s\n", error.c_str());
        saved = false;
      }
    }
    if (!o_.text_path.empty()) {
      if (std::string error;
          !posix::WriteFileAtomically(o_.text_path, TextDump(s_.state()), error)) {
        std::fprintf(stderr, "vgaterm: cannot save the text: %s\n", error.c_str());
        saved = false;
      }
    }
    if (copy && s_.exit_code() != 0 && code == s_.exit_code()) {
      std::fputs((FailedFileLine(s_.failed_file()) + NonBlankLines(s_.state())).c_str(), stderr);
    }
    if (!saved && code == 0) return 1;
    return code;
  }

  Session& s_;
  const HeadlessOptions& o_;
  sound::WavSink* wav_;  // the recording, if asked for
  // The wait under way.
  const std::function<bool()>* done_ = nullptr;
  Clock::time_point deadline_{};
  Outcome outcome_ = Outcome::kDone;
  int stopped_by_ = 0;  // the terminating signal
  std::uint64_t last_version_;
  Clock::time_point last_change_ = Clock::now();
  std::optional<Clock::time_point> quiet_until_;
};

}  // namespace

int RunHeadless(Session& session, const HeadlessOptions& options) {
  sound::WavSink wav;
  const bool record = !options.audio_path.empty();
  if (record) {
    wav.Open(options.audio_path);
    if (session.sound()) session.sound()->AddSink(&wav);
  }
  Runner runner(session, options, record ? &wav : nullptr);
  return runner.Run();
}

}  // namespace vgaterm
