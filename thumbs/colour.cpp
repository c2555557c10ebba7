/*
 * Converts a picture's colours to sRGB through its embedded ICC profile, with libvips doing the
 * transform. Description walks the profile's tag table to find the description tag, which
 * IsSrgbProfile searches for the name sRGB. PixelsToSrgb wraps a pixel buffer as a libvips image,
 * transforms it and copies the result back out through ToPixels. ImageToSrgb does the same for an
 * image that is already in libvips. Every libvips failure clears the libvips error buffer before
 * it returns.
 */
#include "thumbs/colour.h"

#include <cstdint>
#include <string>

namespace thumbs {
namespace {

// Reads four bytes as a big-endian number, so the bytes 00 00 01 02 give 258; the caller must make
// sure that at + 4 is within the bytes.
uint32_t Be32(std::string_view bytes, size_t at) {
  uint32_t value = 0;
  for (size_t i = 0; i < 4; ++i) value = (value << 8) | static_cast<uint8_t>(bytes[at + i]);
  return value;
}

constexpr size_t kIccHeader = 128;

// The bytes of the profile's description tag, empty when it has none.
std::string_view Description(std::string_view icc) {
  // The tag table follows the 128-byte header: a count, then 12-byte entries of signature, offset
  // and size, so entry 2 starts at 128 + 4 + 24 = 156.
  if (icc.size() < kIccHeader + 4) return {};
  const uint32_t tags = Be32(icc, kIccHeader);
  for (uint64_t i = 0; i < tags; ++i) {
    const uint64_t entry = kIccHeader + 4 + i * 12;
    if (entry + 12 > icc.size()) return {};
    if (icc.substr(entry, 4) != "desc") continue;
    const uint64_t offset = Be32(icc, entry + 4);
    const uint64_t size = Be32(icc, entry + 8);
    // Comparing size with the room left after offset means the check cannot wrap round the way
    // offset + size could.
    if (offset > icc.size() || size > icc.size() - offset) return {};
    return icc.substr(offset, size);
  }
  return {};
}

// The pixels of a libvips image of 8-bit bands.
base::Expected<Pixels> ToPixels(VipsImage* image) {
  size_t size = 0;
  void* memory = vips_image_write_to_memory(image, &size);
  // Clearing the error buffer keeps this failure's message out of a later report.
  if (!memory) {
    vips_error_clear();
    return base::Error{base::ErrorCode::kBadPicture, "its colours cannot be converted to sRGB"};
  }
  Pixels out;
  out.width = vips_image_get_width(image);
  out.height = vips_image_get_height(image);
  out.channels = vips_image_get_bands(image);
  // The pixels are copied into the vector, so the libvips buffer can be freed on the next line.
  out.data.assign(static_cast<uint8_t*>(memory), static_cast<uint8_t*>(memory) + size);
  g_free(memory);
  return out;
}

}  // namespace

// A profile with no readable description tag gives an empty view, so it is never taken for sRGB.
bool IsSrgbProfile(std::string_view icc) {
  const std::string_view description = Description(icc);
  // Version 2 descriptions are ASCII, version 4 ones UTF-16.
  return description.find("sRGB") != std::string_view::npos ||
         description.find(std::string_view("\0s\0R\0G\0B", 8)) != std::string_view::npos;
}

// Bytes 16 to 19 of an ICC header hold the data colour space signature, which is padded with a
// space; a profile shorter than the header gives false.
bool IsRgbProfile(std::string_view icc) { return icc.size() >= kIccHeader && icc.substr(16, 4) == "RGB "; }

base::Expected<Pixels> PixelsToSrgb(const Pixels& in, bool cmyk, std::string_view icc) {
  // The image reads in.data where it lies, so it is released before this function returns.
  VipsImage* wrapped = vips_image_new_from_memory(in.data.data(), in.data.size(), in.width, in.height,
                                                  in.channels, VIPS_FORMAT_UCHAR);
  if (!wrapped) {
    vips_error_clear();
    return base::Error{base::ErrorCode::kBadPicture, "its colours cannot be converted to sRGB"};
  }
  // The interpretation comes from the channel count: with 3 or 4 channels the picture is read as
  // sRGB, and with 1 or 2 (grey, or grey with alpha) as black and white.
  wrapped->Type = cmyk ? VIPS_INTERPRETATION_CMYK : in.channels >= 3 ? VIPS_INTERPRETATION_sRGB
                                                                     : VIPS_INTERPRETATION_B_W;
  // The profile is copied into the image, so the image does not depend on the caller's buffer.
  if (!icc.empty()) vips_image_set_blob_copy(wrapped, VIPS_META_ICC_NAME, icc.data(), icc.size());
  VipsImage* converted = nullptr;
  int rc = vips_icc_transform(wrapped, &converted, "srgb", "embedded", TRUE, "input_profile",
                              cmyk ? "cmyk" : "srgb", nullptr);
  // The retry turns off the embedded profile and falls back to the named input profile; with no
  // icc there is nothing to turn off, so no retry is made.
  if (rc != 0 && !icc.empty()) {
    // A profile lcms cannot use: the standard one for the picture's kind.
    vips_error_clear();
    rc = vips_icc_transform(wrapped, &converted, "srgb", "embedded", FALSE, "input_profile",
                            cmyk ? "cmyk" : "srgb", nullptr);
  }
  // The wrapper is released whether or not the transform worked.
  g_object_unref(wrapped);
  if (rc != 0) {
    vips_error_clear();
    return base::Error{base::ErrorCode::kBadPicture, "its colours cannot be converted to sRGB"};
  }
  auto out = ToPixels(converted);
  g_object_unref(converted);
  return out;
}

VipsImage* ImageToSrgb(VipsImage* image) {
  VipsImage* converted = nullptr;
  const int rc = vips_icc_transform(image, &converted, "srgb", "embedded", TRUE, "input_profile", "srgb", nullptr);
  // The caller's reference is used up on both paths, whether the transform succeeds or fails.
  g_object_unref(image);
  if (rc != 0) {
    vips_error_clear();
    return nullptr;
  }
  return converted;
}

}  // namespace thumbs
