/*
 * Builds the one-line file error message from an errno value's system text.
 */
#include "base/error.h"

#include <cstring>

namespace base {

Error ErrnoError(ErrorCode code, const std::string& what, const std::string& path, int err) {
  return Error{code, what + ": " + path + ": " + std::strerror(err)};
}

}  // namespace base
