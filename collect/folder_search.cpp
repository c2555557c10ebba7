#include "collect/folder_search.h"

#include "base/file.h"
#include "base/text.h"

namespace collect {

int16_t FolderSearch::SearchFolders(const std::string& folder, const std::string& return_folder) {
  if (hooks_.yield) hooks_.yield();
  if (hooks_.cancelled && hooks_.cancelled()) return -1;

  FolderList& dir = lists_.Main().Dir1;
  FileList& files = lists_.Main().File1;

  // The subfolders are taken once, as they were counted. Taking them by index
  // from a fresh listing would, when one vanished meanwhile, visit another
  // folder twice.
  const std::vector<Subfolder> subfolders = dir.Subfolders();
  for (auto n = static_cast<int16_t>(subfolders.size()); n > 0; --n) {
    const std::string current = dir.Path();
    if (auto error = lists_.MoveTo(folder)) {
      // The folder went away under us: what it held cannot be reached.
      skipped_.push_back({folder, error->message});
      return 0;
    }
    const Subfolder& sub = subfolders[n - 1];
    // A link to a folder can lead back up the tree; following it could recurse forever.
    if (sub.is_link) {
      skipped_.push_back({sub.path, "cannot search " + base::Printable(sub.path) +
                                        ": a link to a folder, which the search does not follow"});
      continue;
    }
    if (auto error = lists_.MoveTo(sub.path)) {
      skipped_.push_back({sub.path, error->message});
      continue;
    }
    if (SearchFolders(dir.Path(), current) == -1) return -1;
  }

  if (dir.Path() != folder) {
    if (auto error = lists_.MoveTo(folder)) {
      skipped_.push_back({folder, error->message});
      return 0;
    }
  }
  if (const auto& error = files.ListingError()) {
    skipped_.push_back({folder, error->message});
  } else {
    const std::string& path = dir.Path();
    for (const std::string& name : files.Names()) {
      if (!found_.AddAtEnd(base::JoinPath(path, name))) {
        list_filled_ = true;
        if (hooks_.message) hooks_.message(kListFullMessage);
        return -1;
      }
    }
  }

  if (!return_folder.empty()) {
    if (auto error = lists_.MoveTo(return_folder)) skipped_.push_back({return_folder, error->message});
  }
  return 0;
}

}  // namespace collect
