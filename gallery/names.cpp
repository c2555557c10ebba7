/*
 * Builds and recognizes the names and paths a gallery run uses: picture test by extension,
 * folder/name split, page, thumbnail and index paths, relative links, and tests for the run's own
 * files. The path builders join a folder and a name by plain concatenation, so the folder must
 * already end with a separator, as SplitPath gives it.
 */
#include "gallery/names.h"

#include <array>

#include "base/file.h"
#include "base/text.h"

namespace gallery {
namespace {

constexpr std::array<std::string_view, 23> kPictureExtensions = {
    "art", "bmp", "cut", "dib", "emf", "gem", "gif", "hrz", "iff", "img", "jpg", "lbm",
    "mac", "msp", "pcx", "pic", "png", "ras", "rle", "tga", "tif", "wmf", "wpg"};

}  // namespace

int16_t CheckPictureType(std::string_view name) {
  // A name shorter than three characters is compared whole and matches nothing, giving 1;
  // "photo.JPG" and "ajpg" both give "jpg" and 0.
  std::string last(name.substr(name.size() >= 3 ? name.size() - 3 : 0));
  for (char& c : last) c = base::AsciiLower(c);
  for (const auto extension : kPictureExtensions) {
    if (last == extension) return 0;
  }
  return 1;
}

SplitPath::SplitPath(std::string_view path) {
  const auto slash = path.rfind('/');
  if (slash == std::string_view::npos) {
    folder = path;
    return;
  }
  // "/p/a.jpg" gives "/p/" and "a.jpg"; a trailing slash gives an empty name.
  folder = path.substr(0, slash + 1);
  name = path.substr(slash + 1);
}

std::string GalleryPageName(int n) { return "Th" + std::to_string(n) + "_pic.htm"; }

std::string GalleryPagePath(const std::string& folder, int n) { return folder + GalleryPageName(n); }

std::string ThumbnailPath(const std::string& folder, const std::string& name) {
  return folder + kThumbnailPrefix + name;
}

std::string IndexPath(const std::string& folder_list_path) {
  return base::JoinPath(folder_list_path, kIndexPageName);
}

std::string RelativePath(const std::string& folder, const std::string& path) {
  // The longest run of whole folders the two share.
  size_t common = 0;
  for (size_t i = 0; i < folder.size() && i < path.size() && folder[i] == path[i]; ++i) {
    // Only shared slashes count, so "/p/web/" and "/p/webcam/a.jpg" share "/p/", not "/p/web".
    if (folder[i] == '/') common = i + 1;
  }
  std::string relative;
  // Each folder level past the shared part is climbed once: from "/p/web/" to "/p/2023/a.jpg"
  // gives "../2023/a.jpg".
  for (size_t i = common; i < folder.size(); ++i) {
    if (folder[i] == '/') relative += "../";
  }
  return relative + path.substr(common);
}

bool IsGalleryFileName(std::string_view name) {
  if (name == kIndexPageName || (name.size() > 3 && name.substr(0, 3) == kThumbnailPrefix)) return true;
  constexpr std::string_view kPageEnd = "_pic.htm";
  // At least one digit must lie between "Th" and "_pic.htm": "Th12_pic.htm" passes, "Th_pic.htm"
  // and "Thx_pic.htm" do not.
  if (name.size() <= 2 + kPageEnd.size() || name.substr(0, 2) != "Th" ||
      name.substr(name.size() - kPageEnd.size()) != kPageEnd) {
    return false;
  }
  const std::string_view number = name.substr(2, name.size() - 2 - kPageEnd.size());
  return number.find_first_not_of("0123456789") == std::string_view::npos;
}

bool IsThumbnailName(std::string_view path) {
  const auto slash = path.rfind('/');
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  // A name shorter than three is kept whole and cannot match; unlike the extension test, case
  // counts.
  return name.substr(0, 3) == kThumbnailPrefix;
}

}  // namespace gallery
