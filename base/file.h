#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/error.h"

namespace base {

// Reads a whole file as bytes. A file longer than `max_bytes` is refused
// before anything is read, so a stray huge file cannot fill memory.
Expected<std::string> ReadWholeFile(const std::string& path, uint64_t max_bytes);

// A file written beside its target under a temporary name and renamed over
// it on Commit, so that the target is either the old file or the whole new
// one. Dropped without Commit, it leaves nothing behind.
class AtomicFile {
 public:
  AtomicFile() = default;
  ~AtomicFile() { Discard(); }
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;

  // Creates the temporary file; fails when the folder cannot take it.
  Status Create(const std::string& path);
  bool IsOpen() const { return fd_ >= 0; }
  // Buffers bytes; they reach the disk on Commit.
  void Append(std::string_view bytes) { buffer_.append(bytes); }
  // Writes, closes and renames into place. `sync` flushes to the disk first,
  // for files whose loss would hurt.
  Status Commit(bool sync = false);
  void Discard();

 private:
  int fd_ = -1;
  // The target's folder, held open so that the temporary file and the rename
  // work by name within it, however close the full path is to PATH_MAX.
  int dir_fd_ = -1;
  std::string path_;
  std::string name_;
  std::string temp_;  // name within the folder
  std::string buffer_;
};

// Writes `bytes` to a temporary file beside `path` and renames it over `path`.
// Either the new content is in place or the old file is untouched.
Status WriteFileAtomically(const std::string& path, const std::string& bytes);

// Length of a file in bytes.
Expected<uint64_t> FileLength(const std::string& path);

// The folder that holds the running program, without a trailing separator.
std::string ProgramFolder();

// The user's configuration folder: $XDG_CONFIG_HOME when it is an absolute
// path, else .config in the home folder ($HOME, else the password file's).
std::string UserConfigFolder();

// The folder of the files that come with the program: <prefix>/share/albumatic
// for a program installed in <prefix>/bin, when that folder exists; else the
// program's own folder, as in a build folder.
std::string ShippedFolder(const std::string& program_folder);

// Creates `folder` and any missing folder above it, each open to its owner
// only (as a user's configuration folder should be). Existing ones stay as they are.
Status MakeFolders(const std::string& folder);

// True when `path` names something that exists (a dangling link does not).
bool Exists(const std::string& path);

// `folder` + separator + `name`, with exactly one separator between them, so
// a root never gives a leading "//" that a browser would read as a host.
std::string JoinPath(const std::string& folder, const std::string& name);

}  // namespace base
