#include "gallery/names.h"

#include "base/file.h"
#include "base/picture_types.h"
#include "base/text.h"

namespace gallery {

int16_t CheckPictureType(std::string_view name) {
  return base::PictureTypeOf(name) ? 0 : 1;
}

SplitPath::SplitPath(std::string_view path) {
  const auto slash = path.rfind('/');
  if (slash == std::string_view::npos) {
    folder = path;
    return;
  }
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

bool IsThumbnailName(std::string_view path) {
  const auto slash = path.rfind('/');
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  return name.substr(0, 3) == kThumbnailPrefix;
}

}  // namespace gallery
