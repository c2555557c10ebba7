#pragma once

#include <string_view>

namespace thumbs {

// The orientation that an EXIF block records for its picture, 1 to 8, read
// from the Orientation entry of its first directory. `exif` is the body of a
// JPEG APP1 segment, starting with "Exif\0\0", or the TIFF structure alone
// (a PNG's eXIf chunk). The entry's first value counts, whether it is stored
// as a SHORT, as the standard says, or as a LONG, and whatever its count. A
// block without that entry, or one that cannot be read, another type, or a
// value outside 1 to 8, gives 1 (as stored). Every road of the engine turns
// pictures by this rule. The block comes from the picture, so every offset
// in it is checked.
int ExifOrientation(std::string_view exif);

}  // namespace thumbs
