// The file-name pattern matcher and the natural name order on any bytes.
// Input: a name, a NUL byte, then the pattern box's text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "collect/names.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const size_t nul = input.find('\0');
  const std::string_view name = input.substr(0, nul);
  const std::string_view patterns = nul == std::string_view::npos ? std::string_view() : input.substr(nul + 1);

  collect::MatchesPatterns(name, patterns);

  // A star matches every name.
  if (!collect::MatchesPatterns(name, "*")) std::abort();
  // A name with no wildcard, separator or edge blank is a pattern that matches itself.
  if (!name.empty() && name.find_first_of("*?;,") == std::string_view::npos && name.front() != ' ' &&
      name.back() != ' ' && !collect::MatchesPatterns(name, name)) {
    std::abort();
  }
  // The natural order is a strict order: never both ways, never a name before itself.
  if (collect::NaturalLess(name, patterns) && collect::NaturalLess(patterns, name)) std::abort();
  if (collect::NaturalLess(name, name)) std::abort();
  return 0;
}
