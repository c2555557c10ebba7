#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "collect/folder_search.h"
#include "collect/found_file_list.h"
#include "collect/lists.h"
#include "gallery/gallery_run.h"
#include "thumbs/image_control.h"

namespace gallery {

// Everything a build works on, as the window holds it: the lists and pattern
// box, the found-files list, the values that outlive a run, and the image
// control, which is made at its first use.
class Workspace {
 public:
  using ImageControlFactory = std::function<std::unique_ptr<thumbs::ImageControl>()>;

  explicit Workspace(const std::string& start_folder, RunFiles files,
                     ImageControlFactory make_image_control = thumbs::MakeImageControl);
  // For tests: fixed volumes instead of the mount table.
  Workspace(std::vector<std::string> drives, const std::string& start_folder, RunFiles files,
            ImageControlFactory make_image_control = thumbs::MakeImageControl);
  // The lists' couplings and the window's views hold its parts by address.
  Workspace(const Workspace&) = delete;
  Workspace& operator=(const Workspace&) = delete;
  Workspace(Workspace&&) = delete;
  Workspace& operator=(Workspace&&) = delete;

  collect::Lists& lists() { return lists_; }
  collect::FoundFileList& found() { return found_; }
  GalleryModule& module() { return module_; }
  const RunFiles& files() const { return files_; }
  void set_files(RunFiles files) { files_ = std::move(files); }
  Links links() const { return links_; }
  void set_links(Links links) { links_ = links; }
  thumbs::ImageControl& Gvbox1();

 private:
  collect::Lists lists_;
  collect::FoundFileList found_;
  GalleryModule module_;
  RunFiles files_;
  Links links_ = Links::Absolute;
  ImageControlFactory make_image_control_;
  std::unique_ptr<thumbs::ImageControl> gvbox1_;
};

struct BuildHooks {
  collect::FolderSearch::Hooks search;
  std::function<void()> run_starting;  // after the search, right before the gallery run
  RunHooks run;
};

struct BuildReport {
  int16_t search_result = 0;
  bool list_filled = false;
  std::string left_out;  // after a full list, what it could not take
  std::vector<collect::SkippedFolder> skipped;
  bool ran = false;  // false when the search was cancelled
  RunReport run;
};

// "&Create Pages": clears the found-files list, searches the main folder
// list's folder with the pattern box's patterns, and runs the gallery run.
BuildReport CreatePages(Workspace& workspace, const BuildHooks& hooks);

}  // namespace gallery
