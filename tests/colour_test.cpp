// Colours true to the picture: a picture in another colour profile gets a
// thumbnail in sRGB, on every road, compared with an sRGB reference made
// from the same picture.
#include <cmath>
#include <string>

#include <gtest/gtest.h>
#include <vips/vips8>

#include "tests/sandbox.h"
#include "thumbs/image_control.h"

namespace {

using testing_support::SandboxDir;

constexpr char kAdobeRgb[] = "/usr/share/color/icc/colord/AdobeRGB1998.icc";
constexpr char kProPhoto[] = "/usr/share/color/icc/colord/ProPhotoRGB.icc";
constexpr char kCompatibleAdobeRgb[] = "/usr/share/color/icc/compatibleWithAdobeRGB1998.icc";
constexpr char kGhostscriptCmyk[] = "/usr/share/color/icc/ghostscript/default_cmyk.icc";

// Saturated colours, where the profiles differ most: red across, green
// down, blue against red.
vips::VImage ColourfulSrgb(int width, int height) {
  const vips::VImage xy = vips::VImage::xyz(width, height);
  const vips::VImage red = xy[0] * (255.0 / width);
  const vips::VImage green = xy[1] * (255.0 / height);
  const vips::VImage blue = 255 - red;
  return red.bandjoin(green)
      .bandjoin(blue)
      .cast(VIPS_FORMAT_UCHAR)
      .copy(vips::VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
}

struct Comparison {
  double mean_difference;  // of the mean colours, per band, 0 to 255
  double psnr;             // decibels
};

Comparison Compare(const vips::VImage& ours, const vips::VImage& reference) {
  const vips::VImage a = ours.cast(VIPS_FORMAT_FLOAT);
  const vips::VImage b = reference.resize(double(ours.width()) / reference.width(),
                                          vips::VImage::option()->set("vscale", double(ours.height()) /
                                                                                    reference.height()))
                             .cast(VIPS_FORMAT_FLOAT);
  double worst_mean = 0;
  for (int band = 0; band < 3; ++band) worst_mean = std::max(worst_mean, std::abs(a[band].avg() - b[band].avg()));
  const double mse = ((a - b) * (a - b)).avg();
  return {worst_mean, 10 * std::log10(255.0 * 255.0 / std::max(mse, 1e-9))};
}

struct ColourCase {
  const char* name;
  const char* profile;  // the picture's colours and embedded profile
  const char* file;     // its name: the extension picks the road
  bool cmyk;
};

void PrintTo(const ColourCase& c, std::ostream* os) { *os << c.name; }

class ThumbnailColours : public ::testing::TestWithParam<ColourCase> {};

TEST_P(ThumbnailColours, AreSrgbThroughThePicturesProfile) {
  const ColourCase& c = GetParam();
  SandboxDir dir;
  const vips::VImage srgb = ColourfulSrgb(400, 300);
  // The same colours in the other profile, which travels with the picture.
  vips::VImage picture = c.cmyk ? srgb.icc_export(vips::VImage::option()->set("output_profile", c.profile))
                                : srgb.icc_transform(c.profile, vips::VImage::option()->set("input_profile", "srgb"));
  picture.write_to_file((dir / c.file).c_str());

  auto control = thumbs::MakeImageControlWithWorkers(0);
  control->SetBoxSize(100);
  control->SetPicture(dir / c.file);
  const base::Status status = control->WriteThumbnail(dir / (std::string("th_") + c.file));
  ASSERT_FALSE(status) << status->message;
  const vips::VImage ours = vips::VImage::new_from_file((dir / (std::string("th_") + c.file)).c_str());
  ASSERT_EQ(ours.bands(), 3);
  EXPECT_EQ(ours.get_typeof(VIPS_META_ICC_NAME), 0u) << "the profile is stripped";
  // The reference: the whole picture made sRGB through its profile.
  const vips::VImage saved = vips::VImage::new_from_file((dir / c.file).c_str());
  const vips::VImage reference = saved.icc_transform("srgb", vips::VImage::option()->set("embedded", true));
  const Comparison to_reference = Compare(ours, reference);
  EXPECT_LT(to_reference.mean_difference, 2.5) << c.name;
  EXPECT_GT(to_reference.psnr, 30.0) << c.name;
  // The picture's numbers taken as sRGB, without its profile, are far off:
  // the comparison tells the two apart.
  if (!c.cmyk) {
    const Comparison unconverted = Compare(saved.copy(vips::VImage::option()->set("interpretation",
                                                                                  VIPS_INTERPRETATION_sRGB)),
                                           reference);
    EXPECT_TRUE(unconverted.mean_difference >= 2.5 || unconverted.psnr <= 30.0)
        << unconverted.mean_difference << " " << unconverted.psnr;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Engine, ThumbnailColours,
    ::testing::Values(ColourCase{"adobe_rgb_jpeg", kAdobeRgb, "adobe.jpg", false},
                      ColourCase{"prophoto_jpeg", kProPhoto, "prophoto.jpg", false},
                      ColourCase{"compatible_adobe_rgb_jpeg", kCompatibleAdobeRgb, "compatible.jpg", false},
                      ColourCase{"adobe_rgb_png", kAdobeRgb, "adobe.png", false},
                      ColourCase{"prophoto_png", kProPhoto, "prophoto.png", false},
                      ColourCase{"adobe_rgb_tiff", kAdobeRgb, "adobe.tif", false},
                      ColourCase{"prophoto_tiff", kProPhoto, "prophoto.tif", false},
                      ColourCase{"cmyk_jpeg", kGhostscriptCmyk, "cmyk.jpg", true}),
    [](const auto& info) { return std::string(info.param.name); });

// A CMYK JPEG without a profile goes through a standard CMYK profile: the
// same as libvips' own conversion with its CMYK profile.
TEST(ThumbnailColours, CmykWithoutAProfileGoesThroughAStandardOne) {
  SandboxDir dir;
  const vips::VImage srgb = ColourfulSrgb(400, 300);
  const vips::VImage cmyk = srgb.icc_export(vips::VImage::option()->set("output_profile", "cmyk"));
  cmyk.jpegsave((dir / "cmyk.jpg").c_str(), vips::VImage::option()->set("strip", true));
  auto control = thumbs::MakeImageControlWithWorkers(0);
  control->SetBoxSize(100);
  control->SetPicture(dir / "cmyk.jpg");
  ASSERT_FALSE(control->WriteThumbnail(dir / "th_cmyk.jpg"));
  const vips::VImage ours = vips::VImage::new_from_file((dir / "th_cmyk.jpg").c_str());
  const vips::VImage reference =
      vips::VImage::new_from_file((dir / "cmyk.jpg").c_str())
          .icc_transform("srgb", vips::VImage::option()->set("input_profile", "cmyk"));
  const Comparison to_reference = Compare(ours, reference);
  EXPECT_LT(to_reference.mean_difference, 2.5);
  EXPECT_GT(to_reference.psnr, 30.0);
}

}  // namespace
