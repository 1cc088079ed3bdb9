// The text-line reader over a file, read as the menu reads art files and vornuse.cfg: a line
// at a time until the end. Every line must be what a plain reading gives (CR ends a line, an LF
// right after it is skipped, Ctrl-Z ends the file, a long line keeps its first 255 characters,
// a line without a CR ends after kTextLineMaxBytes), also where a CR LF falls across the
// reader's buffer.
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/common.h"
#include "platform/platform.h"

namespace {

std::vector<std::string> PlainLines(const std::uint8_t* data, std::size_t size) {
  std::size_t len = 0;
  while (len < size && data[len] != 26) len++;
  std::vector<std::string> lines;
  std::size_t pos = 0;
  do {
    std::string line;
    std::size_t taken = 0;
    while (pos < len && data[pos] != 13 && taken < kTextLineMaxBytes) {
      if (line.size() < 255) line += static_cast<char>(data[pos]);
      pos++;
      taken++;
    }
    if (pos < len && data[pos] == 13) {
      pos++;
      if (pos < len && data[pos] == 10) pos++;
    }
    lines.push_back(line);
  } while (pos < len);
  return lines;
}

[[noreturn]] void Fail(const char* what, std::size_t line) {
  fuzzing::Fail("text lines", std::string(what) + " at line " + std::to_string(line + 1));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::string path = fuzzing::ScratchPath("art.ans");
  static const std::string dos_name = fuzzing::ScratchDir() + "\\ART.ANS";
  fuzzing::WriteFile(path, data, size);
  const std::vector<std::string> want = PlainLines(data, size);

  static DosFile f;
  if (FileOpen(f, dos_name, FileMode::kRead) != 0) Fail("open failed", 0);
  std::size_t n = 0;
  do {
    if (n >= want.size()) Fail("more lines than the file holds", n);
    ShortString<255> line;
    if (TextReadLine(f, line) != 0) Fail("read error", n);
    if (line.view() != want[n]) Fail("line differs", n);
    n++;
  } while (!TextEof(f));
  if (n != want.size()) Fail("fewer lines than the file holds", n);
  // At the end every further read is an empty line without an error.
  ShortString<255> after;
  if (TextReadLine(f, after) != 0 || !after.view().empty()) Fail("read past the end", n);
  if (FileClose(f) != 0) Fail("close failed", n);
  return 0;
}
