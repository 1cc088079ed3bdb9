// A terminal's key sequences (xterm, the Linux console, VT220) as the DOS key stream, from the
// BIOS key table (machine/keys.h): used by the platform outside vgaterm and by vgaterm's own
// terminal output.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace machine {

// Decodes the key at the front of `in` (what a UTF-8 terminal sends) into DOS key bytes
// appended to `keys` (a character, or 0 and a scan code; nothing for an unknown sequence).
// Returns the bytes used, or 0 when `in` holds only the start of a sequence and `more` says
// the rest may still come; with `more` false an unfinished sequence is decided at once (a
// lone ESC is 27).
std::size_t DecodeTerminalKey(std::string_view in, bool more, std::string& keys);

}  // namespace machine
