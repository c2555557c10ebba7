#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"
#include "collect/found_file_list.h"
#include "thumbs/image_control.h"

namespace gallery {

// Where a run finds its settings file and templates.
struct RunFiles {
  std::string settings;  // the user's settings file, the one "&Ok" writes
  std::string header_template;
  std::string footer_template;
  // What a run reads while the user has no file of that kind of their own:
  // the defaults an installed program ships with. Empty: nothing to fall back on.
  std::string shipped_settings;
  std::string shipped_header;
  std::string shipped_footer;

  // The settings file and templates in one folder, as beside the program.
  static RunFiles In(const std::string& folder);
  // The one rule of where the program at `program_folder` keeps them, used by
  // the window and by albumatic-build alike:
  // - a folder the user owns that holds the program's settings file (a build
  //   folder, or a copy of the program the user made) keeps everything beside
  //   the program;
  // - otherwise the program is installed: the user's own files live in
  //   `user_folder` (by default $XDG_CONFIG_HOME/albumatic), and the shipped
  //   defaults in ShippedFolder(program_folder) serve until the user has their own.
  static RunFiles ForProgram(const std::string& program_folder, const std::string& user_folder);
  static RunFiles ForProgram(const std::string& program_folder);
};

// The user's folder of an installed program: $XDG_CONFIG_HOME/albumatic.
std::string UserSettingsFolder();

// The file a run reads: `own` when it exists or nothing is shipped, else
// `shipped` when that exists, else `own`, so that a failure names the user's file.
const std::string& FileToRead(const std::string& own, const std::string& shipped);

// How the pages link to pictures, thumbnails and each other: by the paths
// on this machine, or relative to each page, so that the gallery can be
// copied or published as one folder.
enum class Links { Absolute, Relative };

// What a run tells its caller while it works. Each may be left empty.
struct RunHooks {
  std::function<void()> repaint;                              // after every examined entry
  std::function<void(int done, int total)> progress;          // thumbnails handed over so far
  std::function<void(const std::string& index_path)> open_index;  // the last step
};

// The values that outlive a run.
struct GalleryModule {
  int16_t PictureTypeFlag = 0;
  std::string footer_text;
};

// What one run did.
struct RunReport {
  int pages_written = 0;
  int pictures_placed = 0;
  int thumbnails_failed = 0;
  std::string index_path;
  bool index_finished = false;
  // Failures passed over after the first picture was placed, each naming
  // its file; thumbnails that failed have the code kBadPicture.
  std::vector<base::Error> problems;
  // The failure that stopped the run before any picture was placed.
  std::optional<base::Error> stopped;
};

// The gallery run: writes the index page into `folder_list_path`, gallery
// pages and thumbnails into the pictures' folders, and hands the finished
// index page to `hooks.open_index`. Until the first picture is placed, a
// failure stops the run; after that every failing step is passed over and
// reported. With relative links the name text also shows a picture's path
// below `folder_list_path` instead of its whole path.
RunReport BuildGallery(collect::FoundFileList& found, const std::string& folder_list_path,
                       thumbs::ImageControl& gvbox1, GalleryModule& module, const RunFiles& files,
                       const RunHooks& hooks, Links links = Links::Absolute);

}  // namespace gallery
