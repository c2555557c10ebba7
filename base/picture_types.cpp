/*
 * Finds a file's picture type by lower-casing its last three characters and matching them against
 * the extension table.
 */
#include "base/picture_types.h"

#include <string>

#include "base/text.h"

namespace base {

std::optional<PictureType> PictureTypeOf(std::string_view name) {
  std::string last(name.substr(name.size() >= 3 ? name.size() - 3 : 0));
  for (char& c : last) c = AsciiLower(c);
  for (const PictureType& type : kPictureTypes) {
    if (last == type.extension) return type;
  }
  return std::nullopt;
}

}  // namespace base
