// vornuse.cfg on its way to the module player: its first two lines read as the music menu reads
// them, put into the player's command line (cut at 127 characters as the menu's command line
// is), split into words as the interpreter splits it, and parsed as dmp's options. Whatever the
// lines hold, dmp must end with settings it can use or with a reason it cannot.
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/common.h"
#include "outside/dmp/options.h"
#include "doscmd/doscmd.h"
#include "platform/platform.h"
#include "tests/fake/fake.h"

namespace {

[[noreturn]] void Fail(const char* what) { fuzzing::Fail("settings", what); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::string path = fuzzing::ScratchPath("vornuse.cfg");
  fuzzing::WriteFile(path, data, size);
  fake::Reset();  // the fake PC logs every open; a fresh one per input keeps memory flat

  static DosFile f;
  ShortString<255> a, b;
  if (FileOpen(f, path, FileMode::kRead) != 0) Fail("open failed");
  if (TextReadLine(f, a) != 0 || TextReadLine(f, b) != 0) Fail("read failed");
  if (FileClose(f) != 0) Fail("close failed");

  const std::string full = "dmp -s" + b.str() + " -c" + a.str() + " bramble.s3m";
  ShortString<127> command;
  command = std::string_view(full);
  std::vector<std::string> words = SplitWords(command.view());
  if (words.empty() || words[0] != "dmp") Fail("the program is not dmp");
  words.erase(words.begin());

  dmp::Options options;
  std::string error;
  if (dmp::ParseOptions(words, options, error)) {
    // --help or --version: dmp prints its text and ends, playing nothing.
    if (options.ask != dmp::Ask::kPlay) return 0;
    if (options.rate < dmp::kMinRate || options.rate > dmp::kMaxRate) Fail("rate out of range");
    if (options.channels != 1 && options.channels != 2) Fail("channels not 1 or 2");
    if (options.file.empty()) Fail("no file");
    if (!(options.limit_s >= 0 && options.limit_s <= dmp::kMaxSeconds)) Fail("limit out of range");
  } else if (error.empty()) {
    Fail("refused without a reason");
  }
  return 0;
}
