#pragma once

// Comparing our thumbnails with libvips' own thumbnail of the same picture.

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>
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

// Where a failed comparison leaves its pictures: a folder in the working
// folder of the test run, which is where the test log is written.
inline std::string MismatchFolder() {
  return (std::filesystem::current_path() / "thumbnail-mismatches").string();
}

// Passes when `ours` differs from `reference` by less than `most` on average
// (see MeanDifference). On a failure both pictures are written as PNG files
// named after the test into MismatchFolder(), and the message names them, so
// that a person can look at what went wrong.
inline ::testing::AssertionResult LooksAlike(const vips::VImage& ours, const vips::VImage& reference,
                                             double most) {
  const double difference = MeanDifference(ours, reference);
  if (difference < most) return ::testing::AssertionSuccess();
  std::string name = "comparison";
  if (const auto* test = ::testing::UnitTest::GetInstance()->current_test_info()) {
    name = std::string(test->test_suite_name()) + "." + test->name();
  }
  for (char& c : name) {
    if (c == '/') c = '_';
  }
  const std::string folder = MismatchFolder();
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  const std::string ours_path = folder + "/" + name + ".ours.png";
  const std::string reference_path = folder + "/" + name + ".reference.png";
  ours.pngsave(ours_path.c_str());
  reference.pngsave(reference_path.c_str());
  return ::testing::AssertionFailure() << "mean difference " << difference << ", at most " << most
                                       << " expected; see " << ours_path << " and " << reference_path;
}

}  // namespace testing_support
