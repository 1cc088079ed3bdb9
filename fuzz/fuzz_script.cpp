// vgaterm's headless script parser on any text: it accepts it or refuses it naming a line that
// exists, and what it accepts is in range (seconds finite, 0 to a day; a mode the adapter has).
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/common.h"
#include "machine/screen.h"
#include "pc/runtime/script.h"

namespace {

[[noreturn]] void Fail(const char* what, const std::string& detail) {
  fuzzing::Fail("script", std::string(what) + ": " + detail);
}

bool Seconds(double s) { return std::isfinite(s) && s >= 0 && s <= 86400; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const int lines = 1 + static_cast<int>(std::count(text.begin(), text.end(), '\n'));
  std::vector<vgaterm::ScriptCommand> commands;
  std::string error;
  if (!vgaterm::ParseScript(text, commands, error)) {
    if (error.rfind("line ", 0) != 0) Fail("refusal names no line", error);
    const int line = std::atoi(error.c_str() + 5);
    if (line < 1 || line > lines) Fail("refusal names a line that is not there", error);
    return 0;
  }
  for (const vgaterm::ScriptCommand& c : commands) {
    if (c.line < 1 || c.line > lines) Fail("command on a line that is not there", c.path);
    if (!Seconds(c.seconds) || !Seconds(c.timeout_s)) Fail("seconds out of range", c.path);
    if (c.kind == vgaterm::ScriptCommand::kMode && !machine::ModeExists(c.mode)) {
      Fail("a mode the adapter does not have", std::to_string(c.mode));
    }
  }
  return 0;
}
