// The system layer's program execution: a program started and waited for, the directory it
// hands back, this program's own place, and vgaterm started around a program that needs it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace sys {

// Runs the executable `path` with `argv` and waits for it; it gets the console, the keyboard
// and Ctrl-Break while it runs, and the pack's root. `here` is the current directory as this
// program reached it (for the child's "cd.." to go back the same way); what the child hands
// back of its final directory comes in `handed_back` (empty when it hands back nothing).
// 0 when it ran, or the errno of its start.
int RunProgram(const std::string& path, const std::vector<std::string>& argv,
               const std::string& here, std::string& handed_back);

// When this program ends, however it ends, its current directory (GetCurrentDir) is handed
// back to the program that started it through RunProgram, if one did.
void HandBackDirectoryOnExit();

// The folders PATH names, in order ("." for an empty entry).
std::vector<std::string> PathFolders();

// Replaces this program with vgaterm running it (found beside it, then on PATH), `options`
// on vgaterm's command line; returns only never: a failure ends the program with a message.
[[noreturn]] void StartInVgaterm(int argc, char** argv, const std::vector<std::string>& options);

// Where `address` lies in this program's code, for the runtime error's place.
std::uint32_t CodeOffset(const void* address);

}  // namespace sys
