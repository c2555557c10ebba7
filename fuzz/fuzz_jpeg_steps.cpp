// The steps of a JPEG thumbnail that work on the picture's own bytes and
// sizes: the EXIF orientation reader, and shrinking and turning the decoded
// pixels. Input: four size bytes (width, height, thumbnail width and height,
// each 1 to 64), then bytes that serve both as an EXIF block and as pixels.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "thumbs/exif_orientation.h"
#include "thumbs/resample.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 5) return 0;
  const std::string_view rest(reinterpret_cast<const char*>(data + 5), size - 5);

  // The block as it stands, and behind the header that lets it reach the TIFF reader.
  const int orientation = thumbs::ExifOrientation(rest);
  const int deeper = thumbs::ExifOrientation(std::string("Exif\0\0", 6) + std::string(rest));
  if (orientation < 1 || orientation > 8 || deeper < 1 || deeper > 8) std::abort();

  thumbs::Pixels in;
  in.width = 1 + data[0] % 64;
  in.height = 1 + data[1] % 64;
  in.channels = data[4] % 2 == 0 ? 3 : 1;
  in.data.resize(static_cast<size_t>(in.width) * in.height * in.channels);
  for (size_t i = 0; i < in.data.size(); ++i) in.data[i] = rest.empty() ? 0 : static_cast<uint8_t>(rest[i % rest.size()]);
  const int width = 1 + data[2] % 64;
  const int height = 1 + data[3] % 64;

  const thumbs::Pixels small = thumbs::Shrink(in, width, height);
  const int want_width = width > in.width ? in.width : width;
  const int want_height = height > in.height ? in.height : height;
  if (small.width != want_width || small.height != want_height ||
      small.data.size() != static_cast<size_t>(want_width) * want_height * in.channels) {
    std::abort();
  }
  const thumbs::Pixels upright = thumbs::Orient(small, 1 + data[4] % 8);
  if (upright.data.size() != small.data.size()) std::abort();
  return 0;
}
