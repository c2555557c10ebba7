#pragma once

// The picture types a gallery is made of, by the last three characters of a
// file's name, and who reads each. The picture test, safe loading and the
// thumbnail roads all go by this one table.

#include <array>
#include <optional>
#include <string_view>

namespace base {

// Who decodes a picture type.
enum class PictureReader {
  kLibvips,      // JPEG, GIF, PNG, TIFF: libvips, or the JPEG short road
  kImageMagick,  // the older raster formats, under the shipped policy
  kNobody,       // the vector metafiles: drawing programs, never read
};

struct PictureType {
  std::string_view extension;  // three lower-case characters
  PictureReader reader;
  // The file begins with no signature a loader can sniff, so only the name
  // tells ImageMagick which reader to use.
  bool known_by_name;
};

// The 23 picture extensions, in the order of the picture test.
inline constexpr std::array<PictureType, 23> kPictureTypes = {{
    {"art", PictureReader::kImageMagick, true},  {"bmp", PictureReader::kImageMagick, false},
    {"cut", PictureReader::kImageMagick, true},  {"dib", PictureReader::kImageMagick, false},
    {"emf", PictureReader::kNobody, false},      {"gem", PictureReader::kImageMagick, false},
    {"gif", PictureReader::kLibvips, false},     {"hrz", PictureReader::kImageMagick, true},
    {"iff", PictureReader::kImageMagick, false}, {"img", PictureReader::kImageMagick, false},
    {"jpg", PictureReader::kLibvips, false},     {"lbm", PictureReader::kImageMagick, false},
    {"mac", PictureReader::kImageMagick, true},  {"msp", PictureReader::kImageMagick, false},
    {"pcx", PictureReader::kImageMagick, false}, {"pic", PictureReader::kImageMagick, false},
    {"png", PictureReader::kLibvips, false},     {"ras", PictureReader::kImageMagick, false},
    {"rle", PictureReader::kImageMagick, true},  {"tga", PictureReader::kImageMagick, false},
    {"tif", PictureReader::kLibvips, false},     {"wmf", PictureReader::kNobody, false},
    {"wpg", PictureReader::kImageMagick, true},
}};

// The type of a file by the last three characters of its name, compared
// without regard to case; no value when they are not a picture extension.
std::optional<PictureType> PictureTypeOf(std::string_view name);

}  // namespace base
