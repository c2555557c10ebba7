/*
 * Opens the folders of one tree and keeps the most recently used descriptors in a list indexed by
 * a path map. Open serves a cached folder and moves it to the front. Otherwise a path strictly
 * below the top goes through OpenBelowTop, which opens the parent by calling Open again and then
 * one name with links refused. Keep adds each new folder and evicts the least recent one past the
 * cap.
 */
#include "base/folder_tree.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "base/text.h"

namespace base {
namespace {

constexpr size_t kFoldersHeld = 64;

std::string WithoutTrailingSeparator(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

}  // namespace

FolderTree::FolderTree(std::string top, std::function<void(const OpenFolder&)> first_opened)
    : top_(WithoutTrailingSeparator(std::move(top))), first_opened_(std::move(first_opened)) {}

Expected<std::shared_ptr<const OpenFolder>> FolderTree::Open(const std::string& requested) {
  const std::string path = WithoutTrailingSeparator(requested);
  if (const auto found = by_path_.find(path); found != by_path_.end()) {
    recent_.splice(recent_.begin(), recent_, found->second);
    return found->second->second;
  }
  // With top "/srv", "/srv/a" is below it, but "/srv" itself and "/srvx" are not, so those are
  // opened as named.
  const bool below_top = path != top_ && (top_ == "/" ? path.size() > 1 && path.front() == '/'
                                                      : path.rfind(top_ + "/", 0) == 0);
  auto opened = below_top ? OpenBelowTop(path) : OpenFolderAt(path);
  if (!opened) return opened;
  Keep(path, *opened);
  // seen_ outlives eviction, so a folder that was closed and later reopened does not run the
  // callback again.
  if (seen_.insert(path).second && first_opened_) first_opened_(**opened);
  return opened;
}

Expected<std::shared_ptr<const OpenFolder>> FolderTree::OpenBelowTop(const std::string& path) {
  const auto slash = path.rfind('/');
  const std::string parent_path = slash == 0 ? "/" : path.substr(0, slash);
  const std::string name = path.substr(slash + 1);
  if (name.empty() || name == "." || name == "..") {
    return Error{ErrorCode::kUnwritable, "cannot open folder " + Printable(path) + ": not a plain path"};
  }
  auto parent = Open(parent_path);
  if (!parent) return parent;
  const int fd = ::openat((*parent)->fd(), name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    const int err = errno;
    struct stat st {};
    // Checking for a link here lets the message name the swap instead of giving only the errno
    // text.
    if (::fstatat((*parent)->fd(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode)) {
      return Error{ErrorCode::kUnwritable, "cannot write into " + Printable(path) +
                                               ": it is now a link, which a run does not follow"};
    }
    return ErrnoError(err == ENOENT ? ErrorCode::kNotFound : ErrorCode::kUnwritable, "cannot open folder",
                      Printable(path), err);
  }
  return std::make_shared<const OpenFolder>(fd, path);
}

void FolderTree::Keep(const std::string& path, const std::shared_ptr<const OpenFolder>& folder) {
  recent_.emplace_front(path, folder);
  by_path_[path] = recent_.begin();
  if (recent_.size() > kFoldersHeld) {
    by_path_.erase(recent_.back().first);
    recent_.pop_back();
  }
}

}  // namespace base
