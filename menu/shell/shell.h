// The command runner: everything the menu does outside itself is one command line handed to
// the interpreter that COMSPEC names.
#pragma once

#include <string_view>

#include "platform/shortstring.h"

// The command to run next. Assigning a longer text cuts it at 127 characters.
extern ShortString<127> CommandLine;

// Runs CommandLine through "COMSPEC /C ..." and waits for it; nothing for an empty line.
// Afterwards one empty line on the console, after "Could not execute COMMAND.COM" when the
// interpreter could not be started.
void RunCommand();

// CommandLine := command (cut at 127), then RunCommand.
void RunCommand(std::string_view command);

