#include <algorithm>
#include <cstdint>

#include "thumbs/colour.h"
#include "thumbs/resample.h"
#include "thumbs/safe_load.h"
#include "thumbs/vips_roads.h"

namespace thumbs {
namespace {

// Rows asked of libvips at a time: 64, or as many as fit in a megabyte.
constexpr int kStripRows = 64;
constexpr int64_t kStripBytes = 1024 * 1024;
// The most that the averaged picture may hold, reached only with a huge
// thumbnail box; beyond it vips_thumbnail makes the thumbnail.
constexpr int64_t kMaxAveragedBytes = 64LL * 1024 * 1024;

}  // namespace

// Formats that libvips cannot shrink while loading. Their decoded rows go
// straight into the block averager, a strip at a time, which costs far less
// than vips_thumbnail's resize of the whole picture. Gives no value for a
// picture whose decoded form is not 8 bits with 1 to 4 channels.
std::optional<base::Expected<Decoded>> StreamThumbnail(const std::string& picture, int box, TimeBudget& budget) {
  using Result = base::Expected<Decoded>;
  Owned<VipsImage> loaded(vips_image_new_from_file(picture.c_str(), "access", VIPS_ACCESS_SEQUENTIAL, "fail_on",
                                                   VIPS_FAIL_ON_ERROR, nullptr));
  if (!loaded) return Result(LibvipsFailure(picture, kHeaderUnreadable));
  const int orientation = PictureOrientation(loaded.get());
  VipsImage* converted = nullptr;
  const VipsInterpretation space =
      vips_image_get_bands(loaded.get()) < 3 ? VIPS_INTERPRETATION_B_W : VIPS_INTERPRETATION_sRGB;
  if (vips_colourspace(loaded.get(), &converted, space, nullptr) != 0) {
    return Result(LibvipsFailure(picture, "its colours cannot be converted to sRGB"));
  }
  const Owned<VipsImage> image(converted);
  const int bands = vips_image_get_bands(image.get());
  if (vips_image_get_coding(image.get()) != VIPS_CODING_NONE ||
      vips_image_get_format(image.get()) != VIPS_FORMAT_UCHAR || bands < 1 || bands > 4) {
    return std::nullopt;
  }
  const int width = vips_image_get_width(image.get());
  const int height = vips_image_get_height(image.get());
  const auto [thumb_width, thumb_height] = FitInBox(width, height, box);
  const ShrinkSteps steps = PlanShrink(width, height, thumb_width, thumb_height);
  const int64_t averaged_bytes = int64_t{(width + steps.kx - 1) / steps.kx} * ((height + steps.ky - 1) / steps.ky) * bands;
  if (averaged_bytes > kMaxAveragedBytes) return std::nullopt;

  BlockAverager averager(width, height, bands, steps);
  const Owned<VipsRegion> region(vips_region_new(image.get()));
  const int strip_rows =
      static_cast<int>(std::clamp<int64_t>(kStripBytes / (int64_t{width} * bands), 1, kStripRows));
  for (int y = 0; y < height; y += strip_rows) {
    VipsRect strip{0, y, width, std::min(strip_rows, height - y)};
    if (vips_region_prepare(region.get(), &strip) != 0) return Result(LibvipsFailure(picture, kPixelsUnreadable));
    averager.AddRows(reinterpret_cast<const uint8_t*>(VIPS_REGION_ADDR(region.get(), 0, y)),
                     VIPS_REGION_LSKIP(region.get()), strip.height);
    if (budget.SpentNow()) return Result(PictureError(picture, budget.Reason()));
  }
  Pixels small =
      Orient(FinishShrink(averager.Take(), steps, width, height, thumb_width, thumb_height), orientation);
  // Colours in another profile become sRGB on the small picture.
  const void* icc = nullptr;
  size_t icc_length = 0;
  if (bands >= 3 && vips_image_get_typeof(loaded.get(), VIPS_META_ICC_NAME) != 0 &&
      vips_image_get_blob(loaded.get(), VIPS_META_ICC_NAME, &icc, &icc_length) == 0) {
    const std::string_view profile(static_cast<const char*>(icc), icc_length);
    if (IsRgbProfile(profile) && !IsSrgbProfile(profile)) {
      auto srgb = PixelsToSrgb(small, false, profile);
      if (!srgb) return Result(PictureError(picture, srgb.error().message));
      small = std::move(*srgb);
    }
  }
  VipsImage* thumbnail = vips_image_new_from_memory_copy(small.data.data(), small.data.size(), small.width,
                                                         small.height, small.channels, VIPS_FORMAT_UCHAR);
  if (!thumbnail) return Result(LibvipsFailure(picture, "its thumbnail cannot be held in memory"));
  thumbnail->Type = space;
  return Result(Decoded{Owned<VipsImage>(thumbnail), false});
}

}  // namespace thumbs
