// PNG and GIF pictures are shrunk while their rows come out of the decoder:
// the thumbnails must match libvips' own, transparency included.
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <vips/vips8>

#include "tests/look_alike.h"
#include "tests/sandbox.h"
#include "thumbs/image_control.h"

namespace {

using testing_support::SandboxDir;
using testing_support::Scene;

// Alpha that fades from clear at the top to solid at the bottom, with a
// clear hole in the middle.
vips::VImage Alpha(int width, int height) {
  // xyz gives band 0 as the column and band 1 as the row, so fade runs from 0 on the top row to
  // just under 255 on the bottom one (height 800: row 799 gives 254.7). The hole is every pixel
  // closer to the centre than height/4, because its squared distance is compared with height²/16
  // (height 800: radius 200).
  vips::VImage xy = vips::VImage::xyz(width, height);
  vips::VImage fade = xy[1] * (255.0 / height);
  vips::VImage dx = xy[0] - width * 0.5;
  vips::VImage dy = xy[1] - height * 0.5;
  vips::VImage hole = (dx * dx + dy * dy) < (height * height / 16.0);
  // Inside the hole the alpha is 0 and elsewhere it is the fade; the cast to 8 bits truncates, so
  // 254.7 becomes 254.
  return hole.ifthenelse(0, fade).cast(VIPS_FORMAT_UCHAR);
}

// The name is both the file written, whose extension picks the saver, and the test's name; make
// builds the picture anew for each run.
struct Streamed {
  const char* name;
  vips::VImage (*make)();
};

void PrintTo(const Streamed& streamed, std::ostream* os) { *os << streamed.name; }

// The control has zero workers; a failure is reported but the path is still returned, so the open
// that follows fails on the missing file.
std::string MakeThumbnail(const SandboxDir& dir, const std::string& name) {
  auto control = thumbs::MakeImageControlWithWorkers(0);
  const base::Status status = testing_support::FinishThumbnail(*control, dir / name, dir / ("th_" + name));
  EXPECT_FALSE(status.has_value()) << status->message;
  return dir / ("th_" + name);
}

class StreamedPicture : public ::testing::TestWithParam<Streamed> {};

TEST_P(StreamedPicture, MatchesLibvipsThumbnail) {
  SandboxDir dir;
  const std::string name = GetParam().name;
  const std::string path = dir / name;
  GetParam().make().write_to_file(path.c_str());
  const vips::VImage ours = vips::VImage::new_from_file(MakeThumbnail(dir, name).c_str());
  // The reference is libvips' own thumbnail into a 100 by 100 box; VIPS_SIZE_DOWN never enlarges,
  // so the 80x60 picture must stay 80x60.
  const vips::VImage general = vips::VImage::thumbnail(
      path.c_str(), 100, vips::VImage::option()->set("height", 100)->set("size", VIPS_SIZE_DOWN));
  // One pixel of slack allows other rounding: 1200x800 scales to 100x66.67, which may come out 66
  // or 67.
  EXPECT_NEAR(ours.width(), general.width(), 1);
  EXPECT_NEAR(ours.height(), general.height(), 1);
  EXPECT_LE(std::max(ours.width(), ours.height()), 100);
  ASSERT_EQ(ours.bands(), general.bands());
  ASSERT_EQ(ours.format(), VIPS_FORMAT_UCHAR);
  EXPECT_TRUE(testing_support::LooksAlike(ours, general, 3.0));
}

INSTANTIATE_TEST_SUITE_P(
    Pictures, StreamedPicture,
    ::testing::Values(
        Streamed{"rgb.png", [] { return Scene(1200, 800); }},
        Streamed{"rgba.png", [] { return Scene(1200, 800).bandjoin(Alpha(1200, 800)); }},
        Streamed{"grey.png", [] { return Scene(900, 1300).colourspace(VIPS_INTERPRETATION_B_W); }},
        Streamed{"grey_alpha.png",
                 [] { return Scene(900, 600).colourspace(VIPS_INTERPRETATION_B_W).bandjoin(Alpha(900, 600)); }},
        Streamed{"sixteen_bits.png", [] { return Scene(640, 480).colourspace(VIPS_INTERPRETATION_RGB16); }},
        Streamed{"smaller_than_the_box.png", [] { return Scene(80, 60); }},
        Streamed{"one_row.png", [] { return Scene(3000, 1); }},
        Streamed{"palette.gif", [] { return Scene(600, 400); }}),
    [](const auto& info) {
      // Test names may hold only letters, digits and underscores, so "rgb.png" becomes "rgb_png".
      std::string name = info.param.name;
      for (char& c : name) if (c == '.') c = '_';
      return name;
    });

// The colour under clear pixels does not bleed into the visible ones next
// to them: red that cannot be seen stays unseen.
TEST(StreamedPicture, ClearColourDoesNotBleed) {
  SandboxDir dir;
  // Adding a four-value vector to a black image gives four bands: the left half is red with alpha
  // 0, the right half green with alpha 255.
  const vips::VImage red_clear = vips::VImage::black(300, 200) + std::vector<double>{255, 0, 0, 0};
  const vips::VImage green_solid = vips::VImage::black(300, 200) + std::vector<double>{0, 255, 0, 255};
  // The two 300x200 halves join into one 600x200 picture, saved as an 8-bit sRGB PNG with alpha.
  red_clear.join(green_solid, VIPS_DIRECTION_HORIZONTAL)
      .cast(VIPS_FORMAT_UCHAR)
      .copy(vips::VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB))
      .write_to_file((dir / "half.png").c_str());
  const vips::VImage ours = vips::VImage::new_from_file(MakeThumbnail(dir, "half.png").c_str());
  ASSERT_EQ(ours.bands(), 4);
  size_t length = 0;
  // write_to_memory returns the packed pixels in a buffer that must be released with g_free; with
  // four bands, byte i belongs to pixel i/4.
  auto* pixels = static_cast<uint8_t*>(ours.write_to_memory(&length));
  int visible = 0;
  for (size_t i = 0; i + 3 < length; i += 4) {
    if (pixels[i + 3] == 0) continue;
    ++visible;
    // Pixels along the seam mix clear and solid ones, yet every pixel that can be seen must keep
    // red at 2 or less and green at 250 or more.
    EXPECT_LE(pixels[i], 2) << "red bled into pixel " << i / 4;
    EXPECT_GE(pixels[i + 1], 250) << "pixel " << i / 4;
  }
  g_free(pixels);
  // Without at least one visible pixel, the loop above would pass on a picture that is entirely
  // clear.
  EXPECT_GT(visible, 0);
}

}  // namespace
