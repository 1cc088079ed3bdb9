// galvero's own command line, taken before it starts vgaterm: the pack to show (a folder, or
// the user's copy of the installed demo pack), the options of the vgaterm it starts, --help
// and --version.
#pragma once

#include <string>
#include <vector>

// Takes galvero's arguments: prints and exits for --help and --version, ends with a usage
// error (exit code 2) for an option it does not know or a second pack, ends with a message
// when the pack cannot be had, and otherwise makes the pack's folder the current directory.
// Returns the options for vgaterm (--fullscreen, --zoom N, --scale MODE, --volume V, --mute),
// as given: vgaterm checks their values.
std::vector<std::string> TakeCommandLine(int argc, char** argv);

// The user's copy of the demo pack in `copy`, made from the installed, read-only `installed`:
// made when missing; replaced when the installed one has changed and the copy is as it was made;
// kept, with `note` saying so, when the user has changed it. The copy is made beside `copy` and
// renamed into place, so a failure leaves no half copy. Returns false with `error` on failure.
// Beside the copy, `copy`.manifest records what it was made from.
bool PrepareDemoCopy(const std::string& installed, const std::string& copy, std::string& note,
                     std::string& error);
