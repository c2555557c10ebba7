#pragma once

#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace base {

// What went wrong, for callers to branch on.
enum class ErrorCode {
  kNotFound,      // a file or folder that is not there
  kUnreadable,    // there, but it cannot be opened or read
  kUnwritable,    // cannot be created, written or renamed into place
  kTooFewLines,   // a settings file that ends early
  kOverflow,      // a whole number beyond 16 bits
  kDivideByZero,  // zero pictures per page
  kBadPicture,    // a picture that cannot be decoded or thumbnailed
  kListFull,      // the found-files list is at its cap
  kCancelled,
  kEmptyTemplate,  // a template with nothing in it: pages still get made
  kLeftovers,      // temporary files a killed run left, now removed
  kNoEngine,      // the picture engine could not start, or was not started
};

// An expected failure: a code and a message a user can read, naming the file.
struct Error {
  ErrorCode code;
  std::string message;

  friend bool operator==(const Error&, const Error&) = default;
};

// Empty on success.
using Status = std::optional<Error>;

// A value or the error that stopped it from being made.
template <typename T>
class Expected {
 public:
  Expected(T value) : v_(std::move(value)) {}  // NOLINT: implicit on purpose
  Expected(Error error) : v_(std::move(error)) {}  // NOLINT

  bool ok() const { return std::holds_alternative<T>(v_); }
  explicit operator bool() const { return ok(); }
  const T& value() const& { return std::get<T>(v_); }
  T& value() & { return std::get<T>(v_); }
  T&& value() && { return std::get<T>(std::move(v_)); }
  const T& operator*() const& { return value(); }
  T& operator*() & { return value(); }
  const T* operator->() const { return &value(); }
  T* operator->() { return &value(); }
  const Error& error() const { return std::get<Error>(v_); }

 private:
  std::variant<T, Error> v_;
};

// "<what>: <path>: <reason>" from errno, the form every file error takes.
Error ErrnoError(ErrorCode code, const std::string& what, const std::string& path, int err);

}  // namespace base
