#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/error.h"

namespace collect {

// The mounted volumes, which play the part of drives.
class DriveList {
 public:
  // Reads the mount table. `start_folder` picks the current drive.
  explicit DriveList(const std::string& start_folder);
  // For tests: a fixed set of volumes.
  DriveList(std::vector<std::string> drives, const std::string& start_folder);

  const std::vector<std::string>& Drives() const { return drives_; }
  const std::string& Current() const { return current_; }
  void SetCurrent(const std::string& drive) { current_ = drive; }
  // The volume that holds `folder`: the longest mount point above it.
  std::string DriveOf(const std::string& folder) const;

 private:
  std::vector<std::string> drives_;
  std::string current_;
};

// One subfolder as the folder list shows it.
struct Subfolder {
  std::string path;
  bool is_link = false;  // a symbolic link to a folder, which a search does not enter
};

// A folder list: its current folder and that folder's subfolders in natural
// order, dot folders left out. The root reads "/", any other folder without
// a trailing separator.
class FolderList {
 public:
  explicit FolderList(const DriveList& drives);

  const std::string& Path() const { return path_; }
  // Moves to `path` and lists its subfolders. When the folder shown changes,
  // every listener runs before this returns. A folder that cannot be listed
  // gives an error and the list stays where it was.
  base::Status SetPath(const std::string& path);
  // Shows `path` with `subfolders` as an earlier SetPath listed them, without
  // reading the folder again: a search that comes back up to a folder it has
  // listed costs no second read of it, which in a wide tree would be one read
  // of the parent for every subfolder.
  void ShowListed(const std::string& path, std::shared_ptr<const std::vector<Subfolder>> subfolders);
  // How many times this list has read a folder.
  int64_t Readings() const { return readings_; }
  // Moves to the folder last shown on `drive`, or to the drive's top.
  base::Status SetDrive(const std::string& drive);

  // As a 16-bit count: at most 32,767 even when the folder holds more.
  int16_t SubfolderCount() const {
    return static_cast<int16_t>(std::min<size_t>(subfolders_->size(), INT16_MAX));
  }
  const Subfolder& SubfolderAt(int index) const { return subfolders_->at(static_cast<size_t>(index)); }
  const std::vector<Subfolder>& Subfolders() const { return *subfolders_; }
  // The same listing, shared rather than copied: a folder may hold many thousand.
  std::shared_ptr<const std::vector<Subfolder>> SharedSubfolders() const { return subfolders_; }

  void AddChangeListener(std::function<void()> listener) {
    listeners_.push_back(std::move(listener));
  }

 private:
  const DriveList& drives_;
  std::string path_;
  std::shared_ptr<const std::vector<Subfolder>> subfolders_ = std::make_shared<const std::vector<Subfolder>>();
  std::map<std::string, std::string> last_on_drive_;
  std::vector<std::function<void()>> listeners_;
  int64_t readings_ = 0;
};

// A file list: the files of one folder whose names match its patterns, in
// natural order, dot files left out. It lists when first read after its
// folder or pattern changed, so a list that nobody reads costs nothing.
class FileList {
 public:
  explicit FileList(std::string pattern) : pattern_(std::move(pattern)) {}

  const std::string& Folder() const { return folder_; }
  const std::string& Pattern() const { return pattern_; }
  void SetFolder(const std::string& folder);
  void SetPattern(const std::string& pattern);

  int16_t Count() const;
  const std::string& NameAt(int index) const;
  const std::vector<std::string>& Names() const;
  // Why the last listing failed; empty when it did not.
  const base::Status& ListingError() const;

  void AddChangeListener(std::function<void()> listener) {
    listeners_.push_back(std::move(listener));
  }

 private:
  void Changed();
  void ListIfStale() const;

  std::string folder_;
  std::string pattern_;
  mutable bool stale_ = true;
  mutable std::vector<std::string> names_;
  mutable base::Status error_;
  std::vector<std::function<void()>> listeners_;
};

// One set of drive, folder and file list.
struct ListSet {
  ListSet(const std::string& start_folder, std::string pattern);
  explicit ListSet(DriveList drive_list, const std::string& start_folder, std::string pattern);
  // Dir1 refers to its sibling Drive1: a copy or a move would refer to the
  // original's, which may be gone.
  ListSet(const ListSet&) = delete;
  ListSet& operator=(const ListSet&) = delete;
  ListSet(ListSet&&) = delete;
  ListSet& operator=(ListSet&&) = delete;

  DriveList Drive1;
  FolderList Dir1;
  FileList File1;
};

// The main window's lists and pattern box, and the hidden companion's lists,
// kept in step by the three couplings. The companion's lists are made the
// first time a coupling reaches them.
class Lists {
 public:
  static constexpr char kInitialPattern[] = "*.jpg;*.gif";
  static constexpr char kInitialFileListPattern[] = "*.jpg,*.gif";
  static constexpr char kCompanionPattern[] = "*.jpg";

  // Starts at `start_folder`, usually the working folder.
  explicit Lists(const std::string& start_folder);
  // For tests: fixed volumes instead of the mount table.
  Lists(std::vector<std::string> drives, const std::string& start_folder);
  // The couplings hold this object and its lists by address.
  Lists(const Lists&) = delete;
  Lists& operator=(const Lists&) = delete;
  Lists(Lists&&) = delete;
  Lists& operator=(Lists&&) = delete;

  ListSet& Main() { return main_; }
  const ListSet& Main() const { return main_; }
  std::string& Text5() { return text5_; }
  // The companion's lists, made at first use.
  ListSet& Companion();
  bool CompanionLoaded() const { return companion_ != nullptr; }

  // The user picks a drive in the main drive list.
  base::Status PickDrive(const std::string& drive);
  // The user, or a search, moves the main folder list.
  base::Status MoveTo(const std::string& folder) { return main_.Dir1.SetPath(folder); }

 private:
  void Wire();
  void MainFolderChanged();

  std::string start_folder_;
  std::vector<std::string> fixed_drives_;
  ListSet main_;
  std::string text5_ = kInitialPattern;
  std::unique_ptr<ListSet> companion_;
};

}  // namespace collect
