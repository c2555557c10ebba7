#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace gallery {

inline constexpr char kIndexPageName[] = "picindex.htm";
inline constexpr char kThumbnailPrefix[] = "th_";
inline constexpr char kHeaderTemplateName[] = "zq2.htm";
inline constexpr char kFooterTemplateName[] = "th_foot.htm";

// The picture-type test: 1 when the last three characters of `name`, lower
// cased, are none of the 23 picture extensions, 0 when they are one. It needs
// no dot and looks for none.
int16_t CheckPictureType(std::string_view name);

// A path split at its last separator: the folder part keeps the separator.
// A path without one gives an empty name and the path itself as folder.
struct SplitPath {
  explicit SplitPath(std::string_view path);
  std::string folder;
  std::string name;
};

// "Th" + n + "_pic.htm"
std::string GalleryPageName(int n);
// folder (ending with a separator) + gallery page name
std::string GalleryPagePath(const std::string& folder, int n);
// folder (ending with a separator) + "th_" + name
std::string ThumbnailPath(const std::string& folder, const std::string& name);
// The index page in a folder list's folder; the root gives "/picindex.htm".
std::string IndexPath(const std::string& folder_list_path);

// `path` as seen from `folder` (ending with a separator): "../2023/a.jpg"
// for "/p/2023/a.jpg" from "/p/web/". Both are absolute and plain, without
// "." or ".." parts. A path in `folder` itself gives just its name.
std::string RelativePath(const std::string& folder, const std::string& path);

// True when `name` is one the gallery run writes: the index page, a gallery
// page or a thumbnail.
bool IsGalleryFileName(std::string_view name);

// True when the file name (after the last separator) begins with "th_".
bool IsThumbnailName(std::string_view path);

}  // namespace gallery
