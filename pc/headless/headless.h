// vgaterm without a window: runs the script against the program, saves shots and text dumps.
#pragma once

#include <string>
#include <vector>

#include "pc/host/session.h"
#include "pc/runtime/script.h"

namespace vgaterm {

struct HeadlessOptions {
  std::vector<ScriptCommand> script;
  bool pace = false;
  double timeout_s = 60;  // after the script, for the program to end
  std::string shot_path;  // the last screen, when the program ends
  std::string text_path;
  std::string audio_path;  // the sound as WAV (docs/sound.md)
};

// Exit code 124 when a wait runs out.
constexpr int kTimedOut = 124;

// Runs until the program ends (or a wait runs out, or vgaterm is told to stop). Returns
// vgaterm's exit code: the program's, 124 on a timeout, 1 when a file cannot be saved (the
// sound's included; the program runs on without it), 128 + the signal that stopped vgaterm.
int RunHeadless(Session& session, const HeadlessOptions& options);

}  // namespace vgaterm
