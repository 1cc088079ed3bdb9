#include "menu/shell/shell.h"

#include <string>

#include "platform/platform.h"

ShortString<127> CommandLine;

void RunCommand() {
  if (CommandLine.empty()) return;

  // A DOS command tail holds 126 characters, so at most 123 of the command follow "/C ".
  ShortString<126> tail("/C ");
  tail += CommandLine;
  int err = ExecProgram(GetEnv("COMSPEC"), tail);

  if (err != 0) Check(ConsoleWriteLine("Could not execute COMMAND.COM"));
  Check(ConsoleWriteLine(""));
}

void RunCommand(std::string_view command) {
  CommandLine = command;
  RunCommand();
}

