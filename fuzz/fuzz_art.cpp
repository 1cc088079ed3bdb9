// The art viewer over an art file the fuzzer made: the lines loaded with the text-line reader,
// then scrolled with keys the fuzzer chose (up, down, others) and left with Esc, on the fake
// PC. Each window the interpreter is asked to type must be whole: the first line of the art
// and the 22 lines of the window below it (or the one reset line at the end), each ending in
// CR LF, none longer than a line may be.
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>

#include "fuzz/common.h"
#include "menu/menu.h"
#include "tests/fake/fake.h"

namespace {

[[noreturn]] void Fail(const char* what) { fuzzing::Fail("art", what); }

void CheckWindow() {
  std::ifstream in("temp", std::ios::binary);
  const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  std::size_t lines = 0, start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find("\r\n", start);
    if (end == std::string::npos) Fail("a window line without CR LF");
    if (end - start > 255) Fail("a window line longer than 255");
    start = end + 2;
    lines++;
  }
  if (lines != 23 && lines != 1) Fail("a window of the wrong height");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static fake::Pack pack;
  if (size < 1) return 0;
  const std::size_t nkeys = std::min<std::size_t>(data[0] % 64, size - 1);
  pack.Write("art.ans", std::string_view(reinterpret_cast<const char*>(data) + 1 + nkeys,
                                         size - 1 - nkeys));

  fake::Reset();
  std::string keys;
  for (std::size_t i = 0; i < nkeys; i++) {
    const std::uint8_t k = data[1 + i];
    if (k % 3 == 0) keys += std::string("\0H", 2);       // up
    else if (k % 3 == 1) keys += std::string("\0P", 2);  // down
    else if (k != 27) keys += static_cast<char>(k);
  }
  keys += '\x1b';
  fake::AddKeysNow(keys);
  fake::Pc().exec_hook = [](std::string_view, std::string_view args) {
    if (args.find("type temp") != std::string_view::npos) CheckWindow();
    return 0;
  };
  ViewArtFile("art.ans");
  if (ArtLineCount < 1 || ArtLineCount > kArtLinesMax) Fail("line count out of range");
  return 0;
}
