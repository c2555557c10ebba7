/*
 * Builds the Workspace and runs "&Create Pages". CreatePages clears the found-files list and gives
 * the main file list the pattern box's text and the folder list's folder. It then searches from
 * that folder and copies the search's outcome into the report. Unless the search was cancelled, it
 * runs the gallery on the found files.
 */
#include "gallery/build_command.h"

namespace gallery {

Workspace::Workspace(const std::string& start_folder, RunFiles files,
                     ImageControlFactory make_image_control)
    : lists_(start_folder), files_(std::move(files)), make_image_control_(std::move(make_image_control)) {}

Workspace::Workspace(std::vector<std::string> drives, const std::string& start_folder,
                     RunFiles files, ImageControlFactory make_image_control)
    : lists_(std::move(drives), start_folder),
      files_(std::move(files)),
      make_image_control_(std::move(make_image_control)) {}

thumbs::ImageControl& Workspace::Gvbox1() {
  // The image control sits on the companion, which its first use brings up.
  lists_.Companion();
  // Made once; every later call returns the same control.
  if (!gvbox1_) gvbox1_ = make_image_control_();
  return *gvbox1_;
}

BuildReport CreatePages(Workspace& workspace, const BuildHooks& hooks) {
  BuildReport report;
  collect::Lists& lists = workspace.lists();
  collect::ListSet& main = lists.Main();

  workspace.found().Clear();
  main.File1.SetPattern(lists.Text5());
  const std::string start_folder = main.Dir1.Path();
  main.File1.SetFolder(start_folder);

  collect::FolderSearch search(lists, workspace.found(), hooks.search);
  report.search_result = search.SearchFolders(start_folder, "");
  report.list_filled = search.ListFilled();
  report.left_out = search.LeftOut();
  report.skipped = search.Skipped();
  // The search may leave the folder list elsewhere, so the file list follows whatever folder it
  // now shows.
  main.File1.SetFolder(main.Dir1.Path());
  // A cancelled search returns with ran still false, keeping the search's results.
  if (hooks.search.cancelled && hooks.search.cancelled()) return report;

  report.ran = true;
  if (hooks.run_starting) hooks.run_starting();
  // The first Gvbox1 call also brings up the companion lists.
  report.run = BuildGallery(workspace.found(), main.Dir1.Path(), workspace.Gvbox1(),
                            workspace.module(), workspace.files(), hooks.run, workspace.links());
  return report;
}

}  // namespace gallery
