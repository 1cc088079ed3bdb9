// Text as DOS takes it, for both ends: letters without regard to case (ASCII only, as DOS folds
// names; no locale) and the words of a line, split on its blanks (spaces and tabs).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace machine {

char LowerAscii(char c);
std::string LowerAscii(std::string_view s);

// Equal without regard to the case of ASCII letters.
bool EqualNoCase(std::string_view a, std::string_view b);

// The words of `line` between its blanks, as views into it.
std::vector<std::string_view> Words(std::string_view line);

}  // namespace machine
