#pragma once

// Comparing our thumbnails with libvips' own thumbnail of the same picture.

#include <vector>

#include <vips/vips8>

namespace testing_support {

// A photo-like picture that looks different from every side: red grows to
// the right, green downwards, and a dark disc sits off centre. A thumbnail
// turned the wrong way or shifted differs from it everywhere.
inline vips::VImage Scene(int width, int height) {
  vips::VImage xy = vips::VImage::xyz(width, height);
  vips::VImage red = xy[0] * (255.0 / width);
  vips::VImage green = xy[1] * (255.0 / height);
  vips::VImage dx = xy[0] - width * 0.3;
  vips::VImage dy = xy[1] - height * 0.35;
  vips::VImage disc = (dx * dx + dy * dy) < (height * height / 25.0);
  vips::VImage colour = red.bandjoin(green).bandjoin(red * 0.3 + 60);
  return disc.ifthenelse(std::vector<double>{20, 20, 20}, colour)
      .cast(VIPS_FORMAT_UCHAR)
      .copy(vips::VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
}

// The mean difference per pixel and channel between `ours` and `reference`,
// with `reference` first resized to `ours`' size, since the two may round
// a side a pixel apart. Both must have the same bands.
inline double MeanDifference(const vips::VImage& ours, const vips::VImage& reference) {
  const vips::VImage comparable = reference.resize(
      double(ours.width()) / reference.width(),
      vips::VImage::option()->set("vscale", double(ours.height()) / reference.height()));
  return (ours.cast(VIPS_FORMAT_FLOAT) - comparable.cast(VIPS_FORMAT_FLOAT)).abs().avg();
}

}  // namespace testing_support
