#pragma once

#include <string_view>

namespace collect {

// Natural name order: letter case is ignored and runs of digits compare by
// value, so img2 comes before img10. Names that differ only in case or in
// leading zeros still get a fixed order, by their bytes.
bool NaturalLess(std::string_view a, std::string_view b);

// True when `name` matches one of `patterns`, which are separated by ";" (a
// "," separates too). "*" is any run of characters, "?" any one character,
// and ASCII letter case does not matter. Names are bytes: a "?" takes one
// UTF-8 character where the name is UTF-8 and one byte where it is not.
bool MatchesPatterns(std::string_view name, std::string_view patterns);

// Dot files and dot folders are this platform's hidden ones.
inline bool IsHidden(std::string_view name) { return !name.empty() && name.front() == '.'; }

}  // namespace collect
