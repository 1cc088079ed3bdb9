// The pack's DOS programs: small MZ executables in place of the real viewer, player and info
// viewer, which a pack ships as DOS code. doscmd runs each as the installation's native program
// of its base name; under DOS itself the stub prints one line and ends with exit code 1.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace pack {

// An MZ executable of one 8086 code segment that writes "`name`: " and a note through
// INT 21h function 9, then ends with INT 21h function 4Ch.
std::vector<std::uint8_t> DosStub(const std::string& name);

}  // namespace pack
