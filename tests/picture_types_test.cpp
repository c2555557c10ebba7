// Which of the picture test's 23 extensions the image control can thumbnail:
// one small fixture for each format that loads here, made in the test.
#include <cctype>
#include <string>

#include <gtest/gtest.h>
#include <vips/vips8>

#include "base/picture_types.h"
#include "gallery/names.h"
#include "tests/sandbox.h"
#include "thumbs/image_control.h"
#include "thumbs/thumbnail_mark.h"

namespace {

using testing_support::PictureSize;
using testing_support::SandboxDir;

struct Format {
  const char* name;       // the file the fixture is saved as
  const char* magick;     // ImageMagick's name for the format, or "" for libvips' own saver
  bool keeps_jpeg;        // the thumbnail is a JPEG rather than a PNG
  bool colour = true;     // false for a format of black and white only
};

void PrintTo(const Format& format, std::ostream* os) { *os << format.name; }

class PictureType : public ::testing::TestWithParam<Format> {};

// A 400 x 300 picture: red on the left, blue on the right.
vips::VImage Fixture() {
  vips::VImage left = vips::VImage::black(200, 300) + std::vector<double>{220, 20, 20};
  vips::VImage right = vips::VImage::black(200, 300) + std::vector<double>{20, 20, 220};
  return left.join(right, VIPS_DIRECTION_HORIZONTAL)
      .cast(VIPS_FORMAT_UCHAR)
      .copy(vips::VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
}

TEST_P(PictureType, GivesAThumbnailThatFitsTheBox) {
  const Format& format = GetParam();
  SandboxDir dir;
  const std::string picture = dir / format.name;
  ASSERT_EQ(gallery::CheckPictureType(picture), 0) << "not a picture to the gallery run: " << picture;
  vips::VImage image = Fixture();
  if (*format.magick) {
    const std::string source = dir / "source.png";
    image.write_to_file(source.c_str());
    testing_support::SaveWithImageMagick(source, picture, format.magick);
  } else {
    image.write_to_file(picture.c_str());
  }

  auto control = thumbs::MakeImageControl();
  const std::string thumbnail = dir / (std::string("th_") + format.name);
  const base::Status status = testing_support::FinishThumbnail(*control, picture, thumbnail);
  ASSERT_FALSE(status) << status->message;

  EXPECT_EQ(PictureSize(thumbnail), std::make_pair(100, 75));
  const std::string bytes = dir.Read(std::string("th_") + format.name);
  EXPECT_EQ(bytes.rfind(format.keeps_jpeg ? "\xff\xd8" : "\x89PNG", 0), 0u);
  EXPECT_TRUE(thumbs::HasMark(bytes.substr(0, thumbs::kMarkHeadBytes), 100));
  if (!format.colour) return;
  vips::VImage made = vips::VImage::new_from_file(thumbnail.c_str());
  const std::vector<double> left = made.getpoint(10, 37);
  const std::vector<double> right = made.getpoint(90, 37);
  EXPECT_GT(left[0], 150);
  EXPECT_GT(right[2], 150);
}

INSTANTIATE_TEST_SUITE_P(
    Loads, PictureType,
    ::testing::Values(Format{"clip.art", "art", false, false}, Format{"win.bmp", "bmp", false},
                      Format{"win.dib", "dib", false}, Format{"anim.gif", "", false},
                      Format{"scan.tiff", "", false}, Format{"photo.jpg", "", true},
                      Format{"paint.pcx", "pcx", false}, Format{"mac.pic", "pict", false},
                      Format{"plain.png", "", false}, Format{"sun.ras", "sun", false},
                      Format{"targa.tga", "tga", false}, Format{"scan.tif", "", false}),
    [](const auto& info) {
      std::string name = info.param.name;
      for (char& c : name) c = c == '.' ? '_' : c;
      return name;
    });

// Extensions that the picture test accepts but whose formats nothing here
// reads: the gallery still lists them, and the failure names the file.
TEST(PictureType, ReportsAFormatItCannotReadNamingTheFile) {
  SandboxDir dir;
  for (const char* name : {"brush.cut", "draw.emf", "raster.gem", "old.hrz", "amiga.lbm", "paint.mac",
                           "ms.msp", "utah.rle", "meta.wmf", "wp.wpg", "amiga.iff", "gem.img"}) {
    dir.Write(name, "these bytes are no picture of any kind");
    auto control = thumbs::MakeImageControl();
    const base::Status status =
        testing_support::FinishThumbnail(*control, dir / name, dir / (std::string("th_") + name));
    ASSERT_TRUE(status) << name;
    EXPECT_NE(status->message.find(dir / name), std::string::npos) << status->message;
    EXPECT_FALSE(dir.Exists(std::string("th_") + name)) << name;
  }
}

}  // namespace

namespace {

// The picture test and the thumbnail engine go by one table: every name
// the test takes for a picture has a reader, and a name it refuses has none.
TEST(PictureTypes, OneTableForThePictureTestAndTheEngine) {
  ASSERT_EQ(base::kPictureTypes.size(), 23u);
  for (const auto& type : base::kPictureTypes) {
    const std::string name = "holiday." + std::string(type.extension);
    EXPECT_EQ(gallery::CheckPictureType(name), 0) << name;
    std::string upper = name;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    ASSERT_TRUE(base::PictureTypeOf(upper).has_value()) << upper;
    EXPECT_EQ(base::PictureTypeOf(upper)->reader, type.reader) << upper;
    // Only ImageMagick's older formats are found by their names alone.
    if (type.known_by_name) {
      EXPECT_EQ(type.reader, base::PictureReader::kImageMagick) << name;
    }
  }
  for (const char* other : {"holiday.jpeg", "page.htm", "jp", ""}) {
    EXPECT_EQ(gallery::CheckPictureType(other), 1) << other;
    EXPECT_FALSE(base::PictureTypeOf(other).has_value()) << other;
  }
}

}  // namespace
