/*
 * Tests the JPEG short road to thumbnails against libvips' own thumbnail, along with the helpers
 * it shares: Orient, Shrink, FitInBox and ExifOrientation. Test photos come from a drawn scene
 * saved as JPEG, optionally grey, progressive or carrying an orientation tag. TakeShortRoad
 * returns no value when the short road declines a file, an error when it took the file but failed,
 * and thumbnail bytes otherwise. The picture time budget is a shared setting; a test that shortens
 * it restores it before asserting.
 */
#include "thumbs/jpeg_thumbnail.h"

#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <vips/vips8>

#include "tests/hostile_fixtures.h"
#include "tests/look_alike.h"
#include "tests/sandbox.h"
#include "thumbs/exif_orientation.h"
#include "thumbs/resample.h"
#include "thumbs/safe_load.h"

namespace {

using testing_support::SandboxDir;

// `orientation` is the EXIF tag value; 1, the default, means stored upright and no tag is written.
struct Photo {
  const char* name;
  int width;
  int height;
  int orientation = 1;
  bool grey = false;
  bool progressive = false;
};

// gtest prints a failing parameter through this, showing only the photo's name.
void PrintTo(const Photo& photo, std::ostream* os) { *os << photo.name; }

std::string SavePhoto(const SandboxDir& dir, const Photo& photo) {
  vips::VImage image = testing_support::Scene(photo.width, photo.height);
  if (photo.grey) image = image.colourspace(VIPS_INTERPRETATION_B_W);
  // copy gives a private image, so the metadata set next cannot reach an image shared with
  // another.
  image = image.copy();
  if (photo.orientation != 1) image.set("orientation", photo.orientation);
  const std::string path = dir / (std::string(photo.name) + ".jpg");
  image.jpegsave(path.c_str(), vips::VImage::option()->set("Q", 92)->set("interlace", photo.progressive));
  return path;
}

// Each call gets a fresh budget, and a box of 100 unless stated.
std::optional<base::Expected<std::string>> TakeShortRoad(const std::string& path, int box = 100) {
  thumbs::TimeBudget budget;
  return thumbs::MakeJpegThumbnail(path, box, budget);
}

class ShortRoad : public ::testing::TestWithParam<Photo> {};

// The short road gives what libvips' own thumbnail of the same picture
// gives: the same size and, up to JPEG's losses, the same pixels, turned
// upright the same way.
TEST_P(ShortRoad, MatchesTheGeneralRoad) {
  SandboxDir dir;
  const std::string path = SavePhoto(dir, GetParam());
  const auto made = TakeShortRoad(path);
  ASSERT_TRUE(made.has_value()) << "the short road did not take it";
  ASSERT_TRUE(made->ok()) << made->error().message;
  const std::string& bytes = **made;
  ASSERT_GE(bytes.size(), 3u);
  EXPECT_EQ(bytes.substr(0, 3), "\xFF\xD8\xFF");

  const vips::VImage ours = vips::VImage::new_from_buffer(bytes.data(), bytes.size(), "");
  // Size DOWN keeps libvips from enlarging, matching the short road for pictures smaller than the
  // box.
  const vips::VImage general = vips::VImage::thumbnail(
      path.c_str(), 100, vips::VImage::option()->set("height", 100)->set("size", VIPS_SIZE_DOWN));
  // The size keeps the picture's proportions, where libvips rounds from its
  // shrunk decode and may be a pixel off.
  const int upright_width = GetParam().orientation >= 5 ? GetParam().height : GetParam().width;
  const int upright_height = GetParam().orientation >= 5 ? GetParam().width : GetParam().height;
  EXPECT_EQ(std::make_pair(ours.width(), ours.height()), thumbs::FitInBox(upright_width, upright_height, 100));
  EXPECT_NEAR(ours.width(), general.width(), 1);
  EXPECT_NEAR(ours.height(), general.height(), 1);
  ASSERT_EQ(ours.bands(), general.bands());
  // get_typeof gives 0 when the field is absent.
  EXPECT_EQ(ours.get_typeof("exif-data"), 0u) << "metadata is stripped";
  EXPECT_TRUE(testing_support::LooksAlike(ours, general, 3.0));
}

INSTANTIATE_TEST_SUITE_P(
    Photos, ShortRoad,
    ::testing::Values(
        Photo{"eighth_scale", 2400, 1600}, Photo{"quarter_scale", 1200, 900}, Photo{"half_scale", 500, 300},
        Photo{"full_scale", 300, 200}, Photo{"smaller_than_the_box", 80, 60}, Photo{"portrait", 900, 1600},
        Photo{"one_pixel_high", 1001, 1}, Photo{"odd_sizes", 1601, 1067}, Photo{"grey", 1600, 1200, 1, true},
        Photo{"progressive", 2000, 1500, 1, false, true}, Photo{"mirrored", 800, 600, 2},
        Photo{"upside_down", 800, 600, 3}, Photo{"flipped", 800, 600, 4}, Photo{"transposed", 800, 600, 5},
        Photo{"on_its_side", 800, 600, 6}, Photo{"transversed", 800, 600, 7},
        Photo{"on_its_other_side", 800, 600, 8}),
    [](const auto& info) { return std::string(info.param.name); });

// What the short road leaves to the general one, which reads it or words
// the reason it cannot.
TEST(ShortRoadLeaves, EverythingButAPlainJpeg) {
  // Each file below must be declined rather than failed: a PNG, a CMYK JPEG, one cut to 60
  // percent, an empty one, one holding only the start marker, and two whose frame headers claim
  // huge sizes. Also declined are a FIFO, a folder and a missing path.
  SandboxDir dir;
  testing_support::MakePicture(dir / "picture.png", 64, 48);
  vips::VImage cmyk = (vips::VImage::black(64, 48, vips::VImage::option()->set("bands", 4)) + 90)
                          .cast(VIPS_FORMAT_UCHAR)
                          .copy(vips::VImage::option()->set("interpretation", VIPS_INTERPRETATION_CMYK));
  cmyk.jpegsave((dir / "cmyk.jpg").c_str());
  const std::string whole = testing_support::NoiseJpeg(320, 240);
  dir.Write("cut.jpg", whole.substr(0, whole.size() * 6 / 10));
  dir.Write("empty.jpg", "");
  dir.Write("signature_only.jpg", "\xFF\xD8\xFF");
  dir.Write("huge.jpg", testing_support::WithJpegSize(testing_support::NoiseJpeg(16, 16), 20000, 20000));
  dir.Write("progressive_huge.jpg",
            testing_support::WithJpegSize(testing_support::NoiseJpeg(16, 16, true), 10000, 10000));
  // The FIFO must exist, or the check below would only repeat the missing-file case.
  ASSERT_EQ(::mkfifo((dir / "fifo.jpg").c_str(), 0600), 0);
  ::mkdir((dir / "folder.jpg").c_str(), 0700);

  for (const char* name : {"picture.png", "cmyk.jpg", "cut.jpg", "empty.jpg", "signature_only.jpg", "huge.jpg",
                           "progressive_huge.jpg", "fifo.jpg", "folder.jpg", "missing.jpg"}) {
    EXPECT_FALSE(TakeShortRoad(dir / name).has_value()) << name;
  }
}

// A 1 ms budget on a large progressive noise picture makes the short road take the file and then
// give up, with an error naming the path and the limit.
TEST(ShortRoadBudget, GivesUpWhenTheTimeBudgetRunsOut) {
  SandboxDir dir;
  dir.Write("slow.jpg", testing_support::NoiseJpeg(3000, 2000, /*progressive=*/true));
  thumbs::SetPictureTimeBudgetForTesting(std::chrono::milliseconds(1));
  const auto made = TakeShortRoad(dir / "slow.jpg");
  // The budget is restored before any ASSERT can end the test early, so later tests keep the
  // normal budget.
  thumbs::SetPictureTimeBudgetForTesting(thumbs::kPictureTimeBudget);
  ASSERT_TRUE(made.has_value());
  ASSERT_FALSE(made->ok());
  EXPECT_NE(made->error().message.find(dir / "slow.jpg"), std::string::npos) << made->error().message;
  EXPECT_NE(made->error().message.find("took longer than 1 ms"), std::string::npos) << made->error().message;
}

// Turning a small picture by each orientation gives what libvips' own
// turning gives, pixel for pixel.
TEST(Orient, TurnsAsLibvipsDoes) {
  // A 3 by 2 grey picture with values 1 to 6 makes every turn and mirror give a different byte
  // order.
  thumbs::Pixels stored{3, 2, 1, {1, 2, 3, 4, 5, 6}};
  for (int orientation = 1; orientation <= 8; ++orientation) {
    vips::VImage image = vips::VImage::new_from_memory(stored.data.data(), stored.data.size(), stored.width,
                                                       stored.height, 1, VIPS_FORMAT_UCHAR)
                             .copy();
    image.set("orientation", orientation);
    const vips::VImage upright = image.autorot();
    const thumbs::Pixels ours = thumbs::Orient(stored, orientation);
    ASSERT_EQ(ours.width, upright.width()) << orientation;
    ASSERT_EQ(ours.height, upright.height()) << orientation;
    size_t length = 0;
    void* bytes = upright.write_to_memory(&length);
    EXPECT_EQ(std::vector<uint8_t>(static_cast<uint8_t*>(bytes), static_cast<uint8_t*>(bytes) + length), ours.data)
        << orientation;
    g_free(bytes);
  }
  // Values outside 1 to 8 leave the pixels as they are.
  for (int other : {0, 9, -1}) EXPECT_EQ(thumbs::Orient(stored, other).data, stored.data) << other;
}

// Flat stays flat, with or without alpha: weighting colours by alpha must
// not shift them.
TEST(Shrink, KeepsAFlatPictureFlatAtEverySize) {
  // Grey, grey and alpha, RGB, RGB and alpha; the alpha is half.
  const std::vector<std::vector<uint8_t>> pixels = {{200}, {200, 128}, {200, 37, 90}, {200, 37, 90, 128}};
  for (const std::vector<uint8_t>& pixel : pixels) {
    const int channels = static_cast<int>(pixel.size());
    // The odd 757 by 503 size keeps source pixels from mapping evenly onto the targets. The
    // targets include 1 by 1, one column fewer, and a strip 7 pixels high.
    thumbs::Pixels flat{757, 503, channels, {}};
    for (int i = 0; i < 757 * 503; ++i) flat.data.insert(flat.data.end(), pixel.begin(), pixel.end());
    for (const auto& [width, height] : std::vector<std::pair<int, int>>{{100, 66}, {1, 1}, {756, 503}, {400, 7}}) {
      const thumbs::Pixels small = thumbs::Shrink(flat, width, height);
      ASSERT_EQ(small.width, width);
      ASSERT_EQ(small.height, height);
      for (size_t i = 0; i < small.data.size(); ++i) {
        // Every output byte must equal its channel's input value, so alpha weighting may not shift
        // any colour.
        ASSERT_EQ(small.data[i], pixel[i % channels]) << channels << " channels, " << width << "x" << height << " at " << i;
      }
    }
  }
}

// The longer side takes the box and the shorter one is rounded: 4000 × 100 / 6000 = 66.7 gives 67,
// and 149 × 100 / 150 = 99.3 gives 99. Pictures within the box keep their size. A side never drops
// below 1, as 5000 by 1 shows.
TEST(FitInBox, LongerSideTakesTheBoxAndNothingGrows) {
  struct Case {
    int width, height, box, fit_width, fit_height;
  };
  for (const Case& c : std::vector<Case>{{6000, 4000, 100, 100, 67},
                                         {4000, 6000, 100, 67, 100},
                                         {150, 149, 100, 100, 99},
                                         {100, 100, 100, 100, 100},
                                         {80, 60, 100, 80, 60},
                                         {5000, 1, 100, 100, 1},
                                         {1, 5000, 100, 1, 100},
                                         {750, 500, 1, 1, 1}}) {
    EXPECT_EQ(thumbs::FitInBox(c.width, c.height, c.box), std::make_pair(c.fit_width, c.fit_height))
        << c.width << "x" << c.height << " in " << c.box;
  }
}

// An EXIF block as a camera writes it: TIFF header, then one directory
// holding `entries` (tag, type, count, value), in either byte order.
struct Entry {
  uint16_t tag, type;
  uint32_t count, value;
};

// The TIFF header starts after the six-byte "Exif" prefix and puts the directory 8 bytes on, at
// byte 14, where the two-byte entry count goes. Each entry takes 12 bytes, and a closing zero ends
// the directory, so one entry makes 32 bytes.
std::string ExifBlock(bool big_endian, const std::vector<Entry>& entries) {
  constexpr uint32_t directory = 8;
  std::string out("Exif\0\0", 6);
  auto put = [&](uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) {
      const int shift = big_endian ? 8 * (bytes - 1 - i) : 8 * i;
      out.push_back(static_cast<char>((v >> shift) & 0xFF));
    }
  };
  out += big_endian ? "MM" : "II";
  put(42, 2);
  put(directory, 4);
  while (out.size() < 6 + directory) out.push_back('\0');
  put(static_cast<uint32_t>(entries.size()), 2);
  for (const Entry& e : entries) {
    put(e.tag, 2);
    put(e.type, 2);
    put(e.count, 4);
    // A short value (type 3) fills the first two bytes of its four-byte field, with the rest zero.
    if (e.type == 3) {
      put(e.value, 2);
      put(0, 2);
    } else {
      put(e.value, 4);
    }
  }
  put(0, 4);
  return out;
}

TEST(ExifOrientation, ReadsTheEntryAndDistrustsEveryOffset) {
  const Entry width{0x0100, 4, 1, 4000};
  struct Case {
    const char* name;
    std::string block;
    int orientation;
  };
  std::vector<Case> cases;
  for (int value = 1; value <= 8; ++value) {
    cases.push_back({"little endian", ExifBlock(false, {width, {0x0112, 3, 1, uint32_t(value)}}), value});
    cases.push_back({"big endian", ExifBlock(true, {{0x0112, 3, 1, uint32_t(value)}, width}), value});
  }
  const std::string good = ExifBlock(false, {{0x0112, 3, 1, 6}});
  cases.push_back({"no entry", ExifBlock(false, {width}), 1});
  cases.push_back({"value 0", ExifBlock(false, {{0x0112, 3, 1, 0}}), 1});
  cases.push_back({"value 9", ExifBlock(true, {{0x0112, 3, 1, 9}}), 1});
  // Type 4 is a long; an orientation that is not a short is ignored.
  cases.push_back({"not a short", ExifBlock(false, {{0x0112, 4, 1, 6}}), 1});
  cases.push_back({"count 0", ExifBlock(false, {{0x0112, 3, 0, 6}}), 1});
  std::string far = good;
  far.replace(10, 4, "\xF0\xFF\xFF\xFF");  // the directory 4 GB on
  cases.push_back({"directory past the end", far, 1});
  // Cutting 8 of the 32 bytes leaves 24, ending inside the entry that spans bytes 14 to 27 after
  // the count.
  cases.push_back({"cut in the entry", good.substr(0, good.size() - 8), 1});
  cases.push_back({"cut in the header", good.substr(0, 10), 1});
  // Without the six-byte prefix, the block is not accepted as EXIF.
  cases.push_back({"no Exif header", good.substr(6), 1});
  cases.push_back({"bad byte order", "Exif\0\0XX" + good.substr(8), 1});
  std::string many = good;
  many[14] = '\xFF';  // 65,535 entries declared, one present
  many[15] = '\xFF';
  // With 65,535 entries declared and one present, the present entry is still read, so the count
  // alone does not reject the block.
  cases.push_back({"more entries than bytes", many, 6});
  cases.push_back({"empty", "", 1});
  for (const Case& c : cases) EXPECT_EQ(thumbs::ExifOrientation(c.block), c.orientation) << c.name;
}

}  // namespace
