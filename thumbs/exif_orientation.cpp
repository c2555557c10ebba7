#include "thumbs/exif_orientation.h"

#include <cstdint>

namespace thumbs {
namespace {

constexpr std::string_view kExifHeader{"Exif\0\0", 6};
constexpr uint16_t kOrientationTag = 0x0112;
constexpr uint16_t kShortType = 3;
constexpr uint16_t kLongType = 4;
constexpr size_t kEntrySize = 12;

// The TIFF structure inside the block, in its own byte order.
class Tiff {
 public:
  Tiff(std::string_view bytes, bool big_endian) : bytes_(bytes), big_endian_(big_endian) {}

  bool Has(uint64_t offset, uint64_t length) const { return offset <= bytes_.size() && length <= bytes_.size() - offset; }

  uint32_t Read(uint64_t offset, int length) const {
    uint32_t value = 0;
    for (int i = 0; i < length; ++i) {
      const auto byte = static_cast<uint8_t>(bytes_[offset + (big_endian_ ? i : length - 1 - i)]);
      value = (value << 8) | byte;
    }
    return value;
  }

 private:
  std::string_view bytes_;
  bool big_endian_;
};

}  // namespace

int ExifOrientation(std::string_view exif) {
  // A JPEG's block starts with the EXIF header, a PNG's eXIf chunk without it.
  const std::string_view bytes =
      exif.substr(0, kExifHeader.size()) == kExifHeader ? exif.substr(kExifHeader.size()) : exif;
  if (bytes.size() < 8) return 1;
  bool big_endian;
  if (bytes.substr(0, 2) == "MM") {
    big_endian = true;
  } else if (bytes.substr(0, 2) == "II") {
    big_endian = false;
  } else {
    return 1;
  }
  const Tiff tiff(bytes, big_endian);
  if (tiff.Read(2, 2) != 42) return 1;
  const uint64_t directory = tiff.Read(4, 4);
  if (!tiff.Has(directory, 2)) return 1;
  const uint32_t entries = tiff.Read(directory, 2);
  for (uint32_t i = 0; i < entries; ++i) {
    const uint64_t entry = directory + 2 + uint64_t{i} * kEntrySize;
    if (!tiff.Has(entry, kEntrySize)) return 1;
    if (tiff.Read(entry, 2) != kOrientationTag) continue;
    // The standard says one SHORT. Writers also store it as a LONG, or with a
    // count above 1: the first value counts. Values that do not fit in the
    // entry lie at the offset it holds, like any other TIFF value.
    const uint32_t type = tiff.Read(entry + 2, 2);
    const uint32_t count = tiff.Read(entry + 4, 4);
    if ((type != kShortType && type != kLongType) || count < 1) return 1;
    const int size = type == kShortType ? 2 : 4;
    uint64_t at = entry + 8;
    if (uint64_t{count} * size > 4) {
      at = tiff.Read(entry + 8, 4);
      if (!tiff.Has(at, size)) return 1;
    }
    const uint32_t value = tiff.Read(at, size);
    return value >= 1 && value <= 8 ? static_cast<int>(value) : 1;
  }
  return 1;
}

}  // namespace thumbs
