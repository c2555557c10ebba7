#include "base/picture_types.h"
#include "thumbs/colour.h"
#include "thumbs/exif_orientation.h"
#include "thumbs/safe_load.h"
#include "thumbs/vips_roads.h"

namespace thumbs {
namespace {

// Picture types whose files begin with no signature that libvips can sniff,
// so only their extension tells ImageMagick which reader to use.
bool ImageMagickKnowsByName(const std::string& picture) {
  if (picture.size() < 4 || picture[picture.size() - 4] != '.') return false;
  const auto type = base::PictureTypeOf(picture);
  return type && type->reader == base::PictureReader::kImageMagick && type->known_by_name;
}

bool IsStreamedLoader(const std::string& loader) {
  return loader.find("Png") != std::string::npos || loader.find("Gif") != std::string::npos;
}

// Turns the thumbnail upright by `orientation`.
base::Expected<Decoded> Upright(Decoded decoded, int orientation, const std::string& picture) {
  if (orientation == 1) return decoded;
  VipsImage* copy = nullptr;
  if (vips_copy(decoded.image.get(), &copy, nullptr) != 0) return LibvipsFailure(picture, kPixelsUnreadable);
  const Owned<VipsImage> oriented(copy);
  vips_image_set_int(copy, VIPS_META_ORIENTATION, orientation);
  VipsImage* turned = nullptr;
  if (vips_autorot(copy, &turned, nullptr) != 0) return LibvipsFailure(picture, kPixelsUnreadable);
  decoded.image.reset(turned);
  return decoded;
}

}  // namespace

int PictureOrientation(VipsImage* image) {
  const void* exif = nullptr;
  size_t length = 0;
  if (vips_image_get_typeof(image, VIPS_META_EXIF_NAME) != 0 &&
      vips_image_get_blob(image, VIPS_META_EXIF_NAME, &exif, &length) == 0) {
    return ExifOrientation(std::string_view(static_cast<const char*>(exif), length));
  }
  return vips_image_get_orientation(image);
}

// Every limit on what a picture may cost is checked here, before its pixels
// are read, and the time budget watches the decode. Shrinks while loading
// where the format allows it, turns the picture upright by its EXIF
// orientation and converts it to sRGB.
base::Expected<Decoded> DecodeThumbnail(const std::string& picture, int box, TimeBudget& budget) {
  if (ImageMagickKnowsByName(picture) && !vips_foreign_find_load(picture.c_str())) {
    vips_error_clear();
    // Old formats without a signature: ImageMagick goes by the extension.
    if (auto refused = CheckBeforeDecodingByName(picture)) return *refused;
    // ImageMagick holds the whole picture; its policy bounds the size.
    if (!budget.ClaimMemory(kMaxWholeDecodeBytes)) return PictureError(picture, "it would take too much memory");
    VipsImage* whole = nullptr;
    if (vips_magickload(picture.c_str(), &whole, nullptr) != 0) {
      return LibvipsFailure(picture, kImageMagickCannotRead);
    }
    budget.Watch(whole);
    VipsImage* thumbnail = nullptr;
    const int rc = vips_thumbnail_image(whole, &thumbnail, box, "height", box, "size", VIPS_SIZE_DOWN,
                                        nullptr);
    g_object_unref(whole);
    if (rc != 0) return LibvipsFailure(picture, kPixelsUnreadable);
    return Decoded{Owned<VipsImage>(thumbnail), false};
  }
  std::string loader;
  if (auto refused = CheckBeforeDecoding(picture, loader, budget)) return *refused;
  const bool from_jpeg = loader.find("Jpeg") != std::string::npos;
  if (IsStreamedLoader(loader)) {
    if (auto streamed = StreamThumbnail(picture, box, budget)) return std::move(*streamed);
  }
  VipsImage* thumbnail = nullptr;
  // libjpeg's warnings about missing or corrupt data fail a JPEG here too.
  // The box is square, so the thumbnail is the same size turned or not; it
  // is turned by the engine's own reading of the EXIF block.
  if (vips_thumbnail(picture.c_str(), &thumbnail, box, "height", box, "size", VIPS_SIZE_DOWN, "no_rotate", TRUE,
                     "fail_on", from_jpeg ? VIPS_FAIL_ON_WARNING : VIPS_FAIL_ON_ERROR, nullptr) != 0) {
    return LibvipsFailure(picture, kHeaderUnreadable);
  }
  budget.Watch(thumbnail);
  const int orientation = PictureOrientation(thumbnail);
  // Colours in another RGB profile become sRGB on the small picture.
  const void* icc = nullptr;
  size_t icc_length = 0;
  if (vips_image_get_bands(thumbnail) >= 3 && vips_image_get_typeof(thumbnail, VIPS_META_ICC_NAME) != 0 &&
      vips_image_get_blob(thumbnail, VIPS_META_ICC_NAME, &icc, &icc_length) == 0) {
    const std::string_view profile(static_cast<const char*>(icc), icc_length);
    if (IsRgbProfile(profile) && !IsSrgbProfile(profile)) {
      thumbnail = ImageToSrgb(thumbnail);
      if (!thumbnail) return LibvipsFailure(picture, "its colours cannot be converted to sRGB");
    }
  }
  return Upright(Decoded{Owned<VipsImage>(thumbnail), from_jpeg}, orientation, picture);
}

// A JPEG picture gives a JPEG thumbnail, anything else a PNG one, which keeps
// transparency.
base::Expected<std::string> EncodeThumbnail(const Decoded& decoded, const std::string& picture) {
  void* buffer = nullptr;
  size_t length = 0;
  const int rc = decoded.from_jpeg
                     ? vips_jpegsave_buffer(decoded.image.get(), &buffer, &length, "Q", 85, "strip", TRUE,
                                            "optimize_coding", TRUE, nullptr)
                     : vips_pngsave_buffer(decoded.image.get(), &buffer, &length, "strip", TRUE,
                                           "compression", 6, nullptr);
  // The pixels are decoded while they are encoded: a failure here is the picture's.
  if (rc != 0) return LibvipsFailure(picture, kPixelsUnreadable);
  std::string bytes(static_cast<const char*>(buffer), length);
  g_free(buffer);
  return bytes;
}

}  // namespace thumbs
