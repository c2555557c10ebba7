#include "collect/folder_search.h"

#include "base/file.h"
#include "base/text.h"

namespace collect {

int16_t FolderSearch::SearchFolders(const std::string& folder, const std::string& return_folder) {
  frames_.clear();
  return Search(folder, return_folder, nullptr);
}

int16_t FolderSearch::Search(const std::string& folder, const std::string& return_folder,
                             const Listing* return_listing) {
  if (hooks_.yield) hooks_.yield();
  if (hooks_.cancelled && hooks_.cancelled()) return -1;

  FolderList& dir = lists_.Main().Dir1;
  FileList& files = lists_.Main().File1;

  // The subfolders are taken once, as they were counted. Taking them by index
  // from a fresh listing would, when one vanished meanwhile, visit another
  // folder twice. The count is as wide as the listing: a folder may hold more
  // than a 16-bit count can, and none of them is passed over.
  // When the call began the folder list showed this folder, freshly read.
  const Listing subfolders = dir.SharedSubfolders();
  Frame frame{folder, 0};
  frames_.push_back(&frame);
  for (size_t n = subfolders->size(); n > 0; --n) {
    frame.unsearched = n - 1;
    const std::string current = dir.Path();
    // Back at this folder after a subfolder: its listing is still at hand.
    if (current != folder) dir.ShowListed(folder, subfolders);
    const Subfolder& sub = (*subfolders)[n - 1];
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
    // A copy: the folder list's own path changes as the search goes down.
    const std::string subfolder = dir.Path();
    if (Search(subfolder, current, current == folder ? &subfolders : nullptr) == -1) return -1;
  }
  frame.unsearched = 0;

  if (dir.Path() != folder) dir.ShowListed(folder, subfolders);
  if (const auto& error = files.ListingError()) {
    skipped_.push_back({folder, error->message});
  } else {
    const std::string& path = dir.Path();
    const std::vector<std::string>& names = files.Names();
    for (size_t i = 0; i < names.size(); ++i) {
      if (!found_.AddAtEnd(base::JoinPath(path, names[i]))) {
        list_filled_ = true;
        NoteLeftOut(path, names.size() - i);
        if (hooks_.message) hooks_.message(kListFullMessage);
        return -1;
      }
    }
  }
  frames_.pop_back();

  if (!return_folder.empty()) {
    if (return_listing) {
      dir.ShowListed(return_folder, *return_listing);
    } else if (auto error = lists_.MoveTo(return_folder)) {
      skipped_.push_back({return_folder, error->message});
    }
  }
  return 0;
}

void FolderSearch::NoteLeftOut(const std::string& folder, size_t files_left) {
  auto count = [](size_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
  };
  // Every folder on the way down still had its own files to add, and
  // perhaps subfolders not yet entered.
  const size_t folders_above = frames_.size() - 1;
  size_t unsearched = 0;
  for (const Frame* frame : frames_) unsearched += frame->unsearched;
  std::vector<std::string> parts = {count(files_left, "file", "files") + " of " + base::Printable(folder)};
  if (folders_above > 0) {
    parts.push_back("the files of " + count(folders_above, "folder", "folders") + " above it");
  }
  if (unsearched > 0) {
    parts.push_back(count(unsearched, "folder", "folders") + " not searched, with all below them");
  }
  left_out_ = "The list holds at most " + std::to_string(FoundFileList::kMaxEntries) + " files. Left out: ";
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) left_out_ += i + 1 == parts.size() ? " and " : ", ";
    left_out_ += parts[i];
  }
  left_out_ += ".";
}

}  // namespace collect
