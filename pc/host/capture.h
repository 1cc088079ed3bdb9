// Shots and recordings into files, for every output: the native shot the script and --shot
// save, and what Print Screen and Scroll Lock do where an output has those keys (the window):
// files in the shots folder under time-stamped names, each named or its failure told on
// standard error.
#pragma once

#include <functional>
#include <initializer_list>
#include <string>

#include "pc/adapter/render.h"
#include "pc/adapter/vga.h"

namespace vgaterm {

class Recording;

// Saves what the screen shows at native size (720x400 text, 360x400 in 40 columns, 320x200
// picture): blinking cells in their visible phase, no cursor. The font is loaded on first use.
bool SaveShot(const vga::State& s, const std::string& path, std::string& error);

// The folder Print Screen saves into, made if missing: $XDG_PICTURES_DIR/vgaterm, the pictures
// folder from the environment, else from user-dirs.dirs ($XDG_CONFIG_HOME, or ~/.config) as
// xdg-user-dirs writes it, else ~/Pictures. Never the program's own folder, which is a pack
// someone else may have made. Empty, with `error` set, when there is none to be had.
std::string ShotFolder(std::string& error);

// The name of the files of one capture made now, in the shots folder:
// FOLDER/vgaterm-YYYYMMDD-HHMMSS, or with -2, -3, ... after it while a file of that name with
// one of `suffixes` is there (two in one second get names of their own: a file still being
// finished is never reused). Empty, with `error` set, when there is no folder.
std::string NewCaptureName(std::initializer_list<const char*> suffixes, std::string& error);

// The keys' side of it.
class Capture {
 public:
  // `recording` is what Scroll Lock starts and stops; none, and it does nothing.
  explicit Capture(Recording* recording) : recording_(recording) {}

  // Print Screen: the screen `s` as it is (NAME-native.png) and, from `shown`, as the output
  // shows it (NAME-shown.png). `shown` fills the frame, or tells why it cannot and is false.
  // Each file is named on standard error, or why it could not be saved; the result says the
  // same in one line (UTF-8) for the output's note: where the shots went, in kNoteColumns
  // characters at most (the folder shortened from the left, the home folder as ~), or why not
  // (the reason shortened from the left).
  std::string PrintScreen(const vga::State& s, const std::function<bool(vga::Frame&)>& shown);
  static constexpr int kNoteColumns = 78;

  // Scroll Lock, which no DOS program reads as a key: a recording (NAME.mp4), or the end of the
  // one under way.
  void ToggleRecording();
  bool recording() const;

 private:
  Recording* recording_;
};

}  // namespace vgaterm
