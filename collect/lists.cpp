/*
 * Lists the mounted volumes, a folder's subfolders and a folder's matching files, and ties them
 * together as the drive, folder and file lists of ListSet. A folder list reads its folder at once
 * and tells its listeners when its path changes. A file list only marks itself stale when its
 * folder or pattern changes, and reads the folder on the next query. Lists owns the main set and a
 * companion set made on first use; through Wire, each move of the main folder list points both
 * file lists at the new folder and at the pattern in text5_.
 */
#include "collect/lists.h"

#include <dirent.h>
#include <mntent.h>
#include <sys/stat.h>

#include <algorithm>
#include <functional>
#include <cerrno>
#include <set>

#include "base/file.h"
#include "base/text.h"
#include "collect/names.h"

namespace collect {
namespace {

// File systems that hold no user files.
const std::set<std::string> kPseudoFileSystems = {
    "autofs",   "binfmt_misc", "bpf",     "cgroup",     "cgroup2",  "configfs",
    "debugfs",  "devpts",      "devtmpfs", "efivarfs",  "fusectl",  "hugetlbfs",
    "mqueue",   "nsfs",        "proc",    "pstore",     "rpc_pipefs", "securityfs",
    "selinuxfs", "sysfs",      "tracefs", "fuse.gvfsd-fuse", "fuse.portal"};

// Exact match or the name followed by "/", so "/devices" is not taken as under "/dev". Folders
// under /run/media/ are kept, since removable volumes are mounted there, but /run/media itself is
// not.
bool UnderSystemFolder(const std::string& dir) {
  for (const char* top : {"/proc", "/sys", "/dev", "/run"}) {
    const std::string t = top;
    if (dir == t || dir.rfind(t + "/", 0) == 0) {
      return dir.rfind("/run/media/", 0) != 0;
    }
  }
  return false;
}

std::vector<std::string> MountedVolumes() {
  // "/" is seeded, so the list holds the root even when the mount table cannot be opened. The set
  // also drops a mount point that is listed twice.
  std::set<std::string> seen = {"/"};
  if (FILE* table = ::setmntent("/proc/self/mounts", "r")) {
    struct mntent entry {};
    char buffer[4096];
    // The strings of `entry` point into `buffer`, so the folder is copied out before the next
    // entry is read.
    while (::getmntent_r(table, &entry, buffer, sizeof buffer)) {
      const std::string dir = entry.mnt_dir;
      if (kPseudoFileSystems.count(entry.mnt_type) || UnderSystemFolder(dir)) continue;
      seen.insert(dir);
    }
    ::endmntent(table);
  }
  std::vector<std::string> drives(seen.begin(), seen.end());
  std::sort(drives.begin(), drives.end(), NaturalLess);
  return drives;
}

// The root holds every absolute path. Any other top needs an exact match or "/" after it:
// "/mnt/ab" is not under "/mnt/a".
bool IsUnder(const std::string& folder, const std::string& top) {
  if (top == "/") return !folder.empty() && folder.front() == '/';
  return folder == top || folder.rfind(top + "/", 0) == 0;
}

// Calls `visit` with every entry of a folder but the dot ones (hidden, and
// "." and ".."); gives the error that kept the folder from being read.
base::Status ReadFolder(const std::string& path, const std::function<void(const dirent&)>& visit) {
  DIR* dir = ::opendir(path.c_str());
  if (!dir) {
    // Only a missing folder is reported as not found; any other failure, such as a denied
    // permission, counts as unreadable.
    const int err = errno;
    return base::ErrnoError(err == ENOENT ? base::ErrorCode::kNotFound : base::ErrorCode::kUnreadable,
                            "cannot open folder", base::Printable(path), err);
  }
  int read_err = 0;
  for (;;) {
    errno = 0;  // a stat made by `visit` may leave it set
    const dirent* entry = ::readdir(dir);
    // readdir gives null both at the end and on an error; errno, cleared before the call, tells
    // the two apart.
    if (!entry) {
      read_err = errno;
      break;
    }
    if (!IsHidden(entry->d_name)) visit(*entry);
  }
  ::closedir(dir);
  // Entries read before the error have already been passed to `visit`; the caller decides whether
  // to keep them.
  if (read_err != 0) {
    return base::ErrnoError(base::ErrorCode::kUnreadable, "cannot read folder", base::Printable(path),
                            read_err);
  }
  return std::nullopt;
}

// Drops a trailing separator, except from the root itself.
std::string Normalized(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

}  // namespace

DriveList::DriveList(const std::string& start_folder)
    : DriveList(MountedVolumes(), start_folder) {}

DriveList::DriveList(std::vector<std::string> drives, const std::string& start_folder)
    : drives_(std::move(drives)) {
  current_ = DriveOf(start_folder);
}

// The longest drive that holds the folder wins. Example: with "/", "/mnt" and "/mnt/usb", the
// folder "/mnt/usb/pics" gives "/mnt/usb". The result is "/" even when "/" is not in the list.
std::string DriveList::DriveOf(const std::string& folder) const {
  std::string best = "/";
  for (const auto& drive : drives_) {
    if (IsUnder(folder, drive) && drive.size() > best.size()) best = drive;
  }
  return best;
}

FolderList::FolderList(const DriveList& drives) : drives_(drives) {}

base::Status FolderList::SetPath(const std::string& requested) {
  const std::string path = Normalized(requested);
  std::vector<Subfolder> subfolders;
  // Counted before the read, so a failed reading counts too.
  ++readings_;
  auto error = ReadFolder(path, [&](const dirent& entry) {
    const std::string full = base::JoinPath(path, entry.d_name);
    bool is_dir = entry.d_type == DT_DIR;
    bool is_link = false;
    // Some file systems leave d_type unknown, and a link says nothing about its target. stat
    // follows the entry; lstat then tells whether the entry itself is the link, so a link to a
    // folder is listed with is_link set.
    if (entry.d_type == DT_LNK || entry.d_type == DT_UNKNOWN) {
      struct stat st {};
      if (::stat(full.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        is_dir = true;
        struct stat lst {};
        is_link = ::lstat(full.c_str(), &lst) == 0 && S_ISLNK(lst.st_mode);
      }
    }
    if (is_dir) subfolders.push_back({full, is_link});
  });
  // On failure nothing is shown, and the list keeps its previous path and listing.
  if (error) return error;
  std::sort(subfolders.begin(), subfolders.end(),
            [](const Subfolder& a, const Subfolder& b) { return NaturalLess(a.path, b.path); });
  // Shared, so that a caller holding the listing can show this folder again later without reading
  // it.
  ShowListed(path, std::make_shared<const std::vector<Subfolder>>(std::move(subfolders)));
  return std::nullopt;
}

void FolderList::ShowListed(const std::string& path,
                            std::shared_ptr<const std::vector<Subfolder>> subfolders) {
  subfolders_ = std::move(subfolders);
  // Listeners hear only of a new path. Showing the same folder again with a fresh listing leaves
  // the file lists as they are.
  const bool changed = path != path_;
  path_ = path;
  // Every folder shown is remembered for its drive, which SetDrive uses to return there.
  last_on_drive_[drives_.DriveOf(path_)] = path_;
  if (changed) {
    for (const auto& listener : listeners_) listener();
  }
}

base::Status FolderList::SetDrive(const std::string& drive) {
  const auto last = last_on_drive_.find(drive);
  // The last folder shown on that drive, or the drive's top folder on a first visit.
  return SetPath(last != last_on_drive_.end() ? last->second : drive);
}

void FileList::SetFolder(const std::string& folder) {
  folder_ = Normalized(folder);
  Changed();
}

void FileList::SetPattern(const std::string& pattern) {
  pattern_ = pattern;
  Changed();
}

// Nothing is read here; several changes in a row cost a single reading at the next query.
void FileList::Changed() {
  stale_ = true;
  for (const auto& listener : listeners_) listener();
}

int16_t FileList::Count() const {
  ListIfStale();
  // Capped at INT16_MAX, 32,767, to fit the 16-bit count; Names still gives every name.
  return static_cast<int16_t>(std::min<size_t>(names_.size(), INT16_MAX));
}

const std::string& FileList::NameAt(int index) const {
  ListIfStale();
  return names_.at(static_cast<size_t>(index));
}

const std::vector<std::string>& FileList::Names() const {
  ListIfStale();
  return names_;
}

const base::Status& FileList::ListingError() const {
  ListIfStale();
  return error_;
}

void FileList::ListIfStale() const {
  if (!stale_) return;
  // Cleared first, so a failed reading is not repeated on every query; the error is kept for
  // ListingError.
  stale_ = false;
  names_.clear();
  error_.reset();
  // No folder set gives an empty list with no error.
  if (folder_.empty()) return;
  error_ = ReadFolder(folder_, [&](const dirent& entry) {
    const std::string_view name = entry.d_name;
    // The pattern is checked before any stat, so entries that do not match cost no system call.
    if (!MatchesPatterns(name, pattern_)) return;
    bool is_file = entry.d_type == DT_REG;
    if (entry.d_type == DT_LNK || entry.d_type == DT_UNKNOWN) {
      struct stat st {};
      const std::string full = base::JoinPath(folder_, std::string(name));
      if (::stat(full.c_str(), &st) == 0) {
        is_file = S_ISREG(st.st_mode);
      } else {
        // A link that leads nowhere, or round in a loop, under a picture's
        // name: listed, so that the gallery run reports it by name instead
        // of it vanishing without a word.
        struct stat lst {};
        is_file = ::lstat(full.c_str(), &lst) == 0 && S_ISLNK(lst.st_mode);
      }
    }
    if (is_file) names_.emplace_back(name);
  });
  // Names read before a failed reading are still sorted and kept, beside the error.
  std::sort(names_.begin(), names_.end(), NaturalLess);
}

ListSet::ListSet(const std::string& start_folder, std::string pattern)
    : ListSet(DriveList(start_folder), start_folder, std::move(pattern)) {}

ListSet::ListSet(DriveList drive_list, const std::string& start_folder, std::string pattern)
    : Drive1(std::move(drive_list)), Dir1(Drive1), File1(std::move(pattern)) {
  // A start folder that cannot be read falls back to the root. Whether the root could be read is
  // not checked.
  if (Dir1.SetPath(start_folder)) Dir1.SetPath("/");
  File1.SetFolder(Dir1.Path());
}

Lists::Lists(const std::string& start_folder)
    : start_folder_(start_folder), main_(start_folder, kInitialFileListPattern) {
  Wire();
}

Lists::Lists(std::vector<std::string> drives, const std::string& start_folder)
    : start_folder_(start_folder),
      fixed_drives_(drives),
      main_(DriveList(std::move(drives), start_folder), start_folder, kInitialFileListPattern) {
  Wire();
}

void Lists::Wire() {
  // The listener holds `this`, so a Lists must stay at its address for as long as main_ exists.
  main_.Dir1.AddChangeListener([this] { MainFolderChanged(); });
}

ListSet& Lists::Companion() {
  if (!companion_) {
    // Made on first use and with the same drives as the main set. Its pattern starts as
    // kCompanionPattern, until the main folder changes.
    companion_ = fixed_drives_.empty()
                     ? std::make_unique<ListSet>(start_folder_, kCompanionPattern)
                     : std::make_unique<ListSet>(DriveList(fixed_drives_, start_folder_),
                                                 start_folder_, kCompanionPattern);
    ListSet& companion = *companion_;
    // The companion's file list follows the companion's own folder list.
    companion.Dir1.AddChangeListener([&companion] { companion.File1.SetFolder(companion.Dir1.Path()); });
  }
  return *companion_;
}

void Lists::MainFolderChanged() {
  main_.File1.SetFolder(main_.Dir1.Path());
  // This may create the companion. Both file lists follow the main folder, not the companion's
  // own.
  Companion().File1.SetFolder(main_.Dir1.Path());
  main_.File1.SetPattern(text5_);
  // The companion takes text5_ as well, in place of its starting pattern. Since each call only
  // marks a list stale, the four calls together lead to one reading per list.
  Companion().File1.SetPattern(text5_);
}

base::Status Lists::PickDrive(const std::string& drive) {
  // A drive that cannot be read changes nothing. Moving the main folder list also moves both file
  // lists, through MainFolderChanged.
  if (auto error = main_.Dir1.SetDrive(drive)) return error;
  main_.Drive1.SetCurrent(drive);
  // A failure here leaves the main lists already on the new drive.
  if (auto error = Companion().Dir1.SetDrive(drive)) return error;
  Companion().Drive1.SetCurrent(drive);
  // Needed after the line above: the companion's listener has just pointed its file list at its
  // own folder, and this puts it back on the main folder.
  Companion().File1.SetFolder(main_.Dir1.Path());
  return std::nullopt;
}

}  // namespace collect
