#pragma once

// The roads through libvips, for every picture the JPEG short road leaves.
// Internal to thumbs/.

#include <memory>
#include <optional>
#include <string>
#include <utility>

#include <vips/vips8>

#include "base/error.h"

namespace thumbs {

class TimeBudget;

struct Unref {
  void operator()(void* object) const {
    if (object) g_object_unref(object);
  }
};
// A libvips object that is ours to release.
template <typename T>
using Owned = std::unique_ptr<T, Unref>;

// A shrunk, upright picture in sRGB or greyscale, ready to be encoded.
struct Decoded {
  Owned<VipsImage> image;
  bool from_jpeg = false;  // a JPEG picture gets a JPEG thumbnail, anything else a PNG one
};

// How `image` must be turned to stand upright: its EXIF block read by the
// same rule as the JPEG short road, or the format's own orientation when it
// has no EXIF block.
int PictureOrientation(VipsImage* image);

// The streamed road (streamed_thumbnail.cpp): a PNG or GIF whose rows libvips
// decodes in order, averaged a strip at a time. Gives no value for a picture
// this road does not take; the general road then makes it.
std::optional<base::Expected<Decoded>> StreamThumbnail(const std::string& picture, int box, TimeBudget& budget);

// The general road (vips_thumbnail.cpp): checks the picture against the
// limits of safe loading, then hands it to the streamed road or to
// vips_thumbnail.
base::Expected<Decoded> DecodeThumbnail(const std::string& picture, int box, TimeBudget& budget);

// The thumbnail's bytes, without the engine's mark. Metadata is stripped.
base::Expected<std::string> EncodeThumbnail(const Decoded& decoded, const std::string& picture);

}  // namespace thumbs
