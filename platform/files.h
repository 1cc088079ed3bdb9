// What the real platform and the fake PC of the tests share of the files (dos_names.cpp,
// dos_files.cpp). FileOpen is each one's own (the fake logs what the program opens); both open
// through OpenDosFile.
#pragma once

#include <string>
#include <string_view>

#include "platform/platform.h"

// FileOpen's work: the DOS name resolved, the file opened in `mode`; 0 or the DOS error.
int OpenDosFile(DosFile& f, std::string_view dos_name, FileMode mode);

// The DOS name of the file of the last file operation that failed (FileOpen, FileRead,
// FileWrite, FileClose, TextReadLine, TextWriteLine), when it failed with `code`; empty
// otherwise.
std::string_view FailedFileName(int code);

// Called after every read of a file's data, so that a long read still notices Ctrl-Break: the
// real platform applies its Ctrl-Break rule there. Nothing is called until one is set.
void SetFileReadCheck(void (*check)());

// Makes the absolute, plain host path `host` (no ".", ".." or empty parts) the current
// directory, as the logical one too: 0, or 3 when it is no directory.
int EnterDirectory(const std::string& host);
