// What the real platform and the fake PC of the tests share of the files. FileOpen is each
// one's own (the fake logs what the program opens); both open through OpenDosFile.
#pragma once

#include <string_view>

#include "platform/platform.h"

// FileOpen's work: the DOS name resolved, the file opened in `mode`; 0 or the DOS error.
int OpenDosFile(DosFile& f, std::string_view dos_name, FileMode mode);
