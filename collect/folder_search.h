#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "collect/found_file_list.h"
#include "collect/lists.h"

namespace collect {

// A folder the search passed over, and why.
struct SkippedFolder {
  std::string path;
  std::string reason;
};

// The recursive folder search. It walks the tree by moving the main folder
// list, reads each folder's files from the main file list, and appends their
// full paths to the found-files list: deeper folders first, subfolders from
// the last to the first, a folder's own files after those of every folder
// below it.
class FolderSearch {
 public:
  static constexpr char kListFullMessage[] = "You've filled the list box. Abandoning search...";

  struct Hooks {
    std::function<void()> yield;                                 // at the start of every folder
    std::function<void(const std::string& text)> message;       // the full-list message
    std::function<bool()> cancelled;                             // true ends the search early
  };

  FolderSearch(Lists& lists, FoundFileList& found, Hooks hooks)
      : lists_(lists), found_(found), hooks_(std::move(hooks)) {}

  // Searches `folder`, which the main folder list already shows, and moves
  // the list back to `return_folder` when done (an empty one leaves it). Gives
  // 0 after a complete search and -1 after one abandoned on a full list or a
  // cancel.
  int16_t SearchFolders(const std::string& folder, const std::string& return_folder);

  // Folders that could not be read, in the order they were met.
  const std::vector<SkippedFolder>& Skipped() const { return skipped_; }
  bool ListFilled() const { return list_filled_; }
  // After a full list: what the search had not yet added, in a sentence.
  const std::string& LeftOut() const { return left_out_; }

 private:
  using Listing = std::shared_ptr<const std::vector<Subfolder>>;
  // A folder being searched, and how many of its subfolders are still to come.
  struct Frame {
    std::string folder;
    size_t unsearched;
  };

  // `return_listing` is the listing of `return_folder`, which its own call
  // holds, so that going back up reads nothing.
  int16_t Search(const std::string& folder, const std::string& return_folder, const Listing* return_listing);
  void NoteLeftOut(const std::string& folder, size_t files_left);

  Lists& lists_;
  FoundFileList& found_;
  Hooks hooks_;
  std::vector<SkippedFolder> skipped_;
  bool list_filled_ = false;
  std::string left_out_;
  std::vector<const Frame*> frames_;
};

}  // namespace collect
