// The last line of an outside program that cannot go on (the GIF viewer's "not a GIF file", the
// player's "not a module libopenmpt can play"), inside vgaterm.
#pragma once

#include <chrono>
#include <string_view>

namespace outside {

// How long the line stays up when no key comes first.
constexpr auto kFailureShown = std::chrono::seconds(4);

// Inside vgaterm, for a program whose console is bound (PlatformStart): `line` handed to
// vgaterm for its standard error (ConsoleErrorLine), and alone on a cleared text screen, its
// controls shown, until a key or kFailureShown; then exit code 1. The program that started
// this one draws its own screen again as soon as this one ends, so the line would be up for a
// frame or two otherwise. The key is taken (with the scan code of a key without a character):
// it was pressed for the line, not for that program.
[[noreturn]] void HoldFailureLine(std::string_view line);

}  // namespace outside
