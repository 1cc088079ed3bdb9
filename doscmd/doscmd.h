// doscmd, the command interpreter that COMSPEC names: one command line per run, the DOS
// built-ins cd, cls, type, del and ren, and any other line starts the program it names.
// There is no redirection, no pipe and no chaining: the words after the program's name are
// its arguments, whatever characters they hold, and no system shell is ever involved.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace doscmd {

// Runs one command line; its messages go to the console.
void RunLine(std::string_view line);

// The names a command word may stand for, as it looks for them: as typed, and with or without
// a .com or .exe ending (any other ending is no program).
std::vector<std::string> CandidateNames(const std::string& name);

}  // namespace doscmd
