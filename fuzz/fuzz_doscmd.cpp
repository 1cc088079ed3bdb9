// The interpreter's line handling: the split into words, the DOS name of every word resolved
// in a small pack, and the whole line run as doscmd runs it, on the fake PC (a program it
// names is only logged there, never started). A line whose words reach outside the pack is
// split and resolved but not run, so del, ren and type only ever touch the pack, which is laid
// anew after a line that may have changed it.
#include <limits.h>
#include <sys/stat.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/common.h"
#include "doscmd/doscmd.h"
#include "tests/fake/fake.h"

namespace {

[[noreturn]] void Fail(const char* what) { fuzzing::Fail("doscmd", what); }

void LayPack(const fake::Pack& pack) {
  pack.Write("vornuse.cfg", "2\r\n44100\r\n");
  pack.Write("Music/Bramble.S3M", "SCRM");
  pack.Write("Music/dmp", "#!/bin/false\n");
  // A native program in the pack, which doscmd does not run (the fake PC would only log it).
  if (chmod((pack.root() + "/Music/dmp").c_str(), 0755) != 0) Fail("chmod");
  pack.Write("VORNAPP/VORN.VRN", "MZ\x90\x00");
  pack.Write("gifs/2SHOW.EXE", "MZ");
  pack.Write("gifs/a b.gif", "GIF89a");
  pack.Write("ansi/COBBLE.ANS", "\x1b[1;31mHi\r\n\x1a");
  pack.MakeDir("menufile");
}

bool Inside(const std::string& root, const std::string& host) {
  char real[PATH_MAX];
  // Nothing there at all is harmless; a path that exists but cannot be followed is not.
  if (realpath(host.c_str(), real) == nullptr) return errno == ENOENT;
  const std::string r = real;
  return r == root || (r.size() > root.size() && r.compare(0, root.size(), root) == 0 &&
                       r[root.size()] == '/');
}

bool ChangesFiles(std::string verb) {
  for (char& c : verb) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return verb == "del" || verb == "erase" || verb == "ren" || verb == "rename";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static fake::Pack pack;
  static const std::string root = [] {
    char real[PATH_MAX];
    if (realpath(pack.root().c_str(), real) == nullptr) Fail("pack has no real path");
    LayPack(pack);
    return std::string(real);
  }();
  if (chdir(root.c_str()) != 0) Fail("cannot return to the pack");
  fake::Reset();

  const std::string_view line(reinterpret_cast<const char*>(data), size);
  const std::vector<std::string> words = SplitWords(line);
  std::string joined;
  for (const std::string& w : words) {
    if (w.empty()) Fail("an empty word");
    if (w.find_first_of(" \t") != std::string::npos) Fail("a blank inside a word");
    joined += w;
  }
  std::string unblanked;
  for (char c : line) {
    if (c != ' ' && c != '\t') unblanked += c;
  }
  if (joined != unblanked) Fail("words do not add up to the line");

  bool contained = true;
  for (const std::string& w : words) {
    // Also the word without a leading "cd", which is how "cd\dir" and "cd.." are taken.
    for (std::string_view name : {std::string_view(w), std::string_view(w).substr(
                                                           w.size() > 2 ? 2 : w.size())}) {
      std::string host;
      if (ResolveDosName(name, host) == 0 && !Inside(root, host)) contained = false;
    }
  }
  if (!contained) return 0;

  doscmd::RunLine(line);
  if (!words.empty() && ChangesFiles(words[0])) {
    if (chdir(root.c_str()) != 0) Fail("cannot return to the pack");
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(root)) {
      std::filesystem::remove_all(e.path(), ec);
    }
    LayPack(pack);
  }
  return 0;
}
