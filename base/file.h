#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "base/error.h"

namespace base {

// Reads a whole file as bytes. A file longer than `max_bytes` is refused
// before anything is read, so a stray huge file cannot fill memory, and so is
// anything but a plain file: a pipe or a device would keep the read waiting
// for ever.
Expected<std::string> ReadWholeFile(const std::string& path, uint64_t max_bytes);

// A folder held open, so that files are made in it by name: a link put in
// its place afterwards does not lead them anywhere else.
class OpenFolder {
 public:
  OpenFolder(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
  ~OpenFolder();
  OpenFolder(const OpenFolder&) = delete;
  OpenFolder& operator=(const OpenFolder&) = delete;

  int fd() const { return fd_; }
  // The path it was opened by, without a trailing separator (but "/").
  const std::string& path() const { return path_; }

 private:
  int fd_;
  std::string path_;
};

// Opens the folder `path` names, following links on the way as the caller asked.
Expected<std::shared_ptr<const OpenFolder>> OpenFolderAt(const std::string& path);

// A file written beside its target under a temporary name and renamed over
// it on Commit, so that the target is either the old file or the whole new
// one. Dropped without Commit, it leaves nothing behind.
class AtomicFile {
 public:
  AtomicFile() = default;
  ~AtomicFile() { Discard(); }
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;

  // Creates the temporary file beside `path`; fails when the folder cannot take it.
  Status Create(const std::string& path);
  // Creates it in `folder`, for the file `name` there.
  Status Create(std::shared_ptr<const OpenFolder> folder, const std::string& name);
  bool IsOpen() const { return fd_ >= 0; }
  // True when the file to be replaced is a plain file that holds exactly
  // `bytes`. It is read without following a link.
  bool TargetHolds(std::string_view bytes) const;
  // Buffers bytes; they reach the disk on Commit.
  void Append(std::string_view bytes) { buffer_.append(bytes); }
  // Writes, closes and renames into place. `sync` flushes to the disk first,
  // for files whose loss would hurt.
  Status Commit(bool sync = false);
  void Discard();

 private:
  Status CreateIn(std::shared_ptr<const OpenFolder> folder, const std::string& name, std::string shown_path);
  void Unregister();

  int fd_ = -1;
  // The target's folder, held open so that the temporary file and the rename
  // work by name within it, however close the full path is to PATH_MAX.
  std::shared_ptr<const OpenFolder> folder_;
  int registration_ = -1;  // its place among the temporaries a signal removes
  std::string path_;
  std::string name_;
  std::string temp_;  // name within the folder
  std::string buffer_;
};

// Writes `bytes` to a temporary file beside `path` and renames it over `path`.
// Either the new content is in place or the old file is untouched.
Status WriteFileAtomically(const std::string& path, const std::string& bytes);

// The temporary name AtomicFile gives a file `name` while it is written:
// "." + name + "." + six letters or digits, or ".albumatic." + six when that
// would be too long. Gives the target's name when `temporary` has that form,
// so that leftovers of a killed run can be told from anything else.
std::optional<std::string> TemporaryTarget(std::string_view temporary);

// Removes from `folder` the plain files that AtomicFile left behind for a
// target that `ours` accepts: what a run that was killed while writing left.
// Gives how many it removed.
int RemoveLeftoverTemporaries(const OpenFolder& folder,
                              const std::function<bool(std::string_view target)>& ours);

// From now on SIGINT, SIGTERM and SIGHUP remove every temporary file that an
// AtomicFile has open before the process ends as the signal asks. A signal
// that is ignored stays ignored, and one that has a handler keeps it.
void RemoveTemporariesOnSignals();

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
