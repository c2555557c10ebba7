/*
 * Checks the image control one picture at a time: thumbnails fit a box of 100 while keeping their
 * shape and are never enlarged, and the output format is judged by its leading bytes. Pictures
 * that are empty, not pictures, cut short or missing must fail with an error that names the
 * picture, and must leave no file behind.
 */
#include <gtest/gtest.h>

#include "tests/sandbox.h"
#include "thumbs/image_control.h"

namespace thumbs {
namespace {

using testing_support::MakePicture;
using testing_support::PictureSize;
using testing_support::SandboxDir;

// rfind starting at position 0 can only match at the very start.
bool StartsWith(const std::string& bytes, const std::string& magic) { return bytes.rfind(magic, 0) == 0; }

TEST(ImageControl, ThumbnailsFitTheBoxAndKeepTheirShape) {
  SandboxDir dir;
  // 400x200 scales by a quarter to 100x50 and 120x480 to 25x100. JPEG input must come out as JPEG,
  // while GIF and TIFF input must come out as PNG.
  const struct {
    const char* name;
    int width, height;
    std::pair<int, int> expected;
    const char* magic;
  } cases[] = {
      {"wide.jpg", 400, 200, {100, 50}, "\xFF\xD8\xFF"},
      {"tall.png", 120, 480, {25, 100}, "\x89PNG"},
      {"square.gif", 300, 300, {100, 100}, "\x89PNG"},
      {"small.jpg", 40, 30, {40, 30}, "\xFF\xD8\xFF"},   // never enlarged
      {"line.tif", 1000, 1, {100, 1}, "\x89PNG"},
  };
  auto control = MakeImageControl();
  control->SetBoxSize(100);
  // A box size of 0 is ignored, so the box stays 100.
  control->SetBoxSize(0);  // keeps 100
  for (const auto& c : cases) {
    MakePicture(dir / c.name, c.width, c.height);
    control->SetPicture(dir / c.name);
    const std::string thumb = dir / (std::string("th_") + c.name);
    auto error = control->WriteThumbnail(thumb);
    ASSERT_FALSE(error) << error->message;
    // Finish runs after each picture so the file exists before it is measured.
    EXPECT_TRUE(control->Finish().empty());
    EXPECT_EQ(PictureSize(thumb), c.expected) << c.name;
    EXPECT_TRUE(StartsWith(dir.Read(std::string("th_") + c.name), c.magic)) << c.name;
  }
}

TEST(ImageControl, ABadPictureFailsWithItsNameAndLeavesNoFile) {
  SandboxDir dir;
  MakePicture(dir / "good.jpg", 640, 480);
  const std::string good = dir.Read("good.jpg");
  dir.Write("empty.jpg", "");
  dir.Write("text.jpg", "this is not a picture\n");
  // Only the first 20 bytes of a valid JPEG.
  dir.Write("cut.jpg", good.substr(0, 20));
  auto control = MakeImageControl();
  for (const char* name : {"empty.jpg", "text.jpg", "cut.jpg", "missing.jpg"}) {
    const auto error = testing_support::FinishThumbnail(*control, dir / name, dir / (std::string("th_") + name));
    ASSERT_TRUE(error) << name;
    const std::string message = error->message;
    EXPECT_NE(message.find(dir / name), std::string::npos) << message;
    EXPECT_FALSE(dir.Exists(std::string("th_") + name)) << name;
  }
  // Nothing half-written is left under any name.
  for (const auto& name : dir.List()) EXPECT_EQ(name.find("albumatic"), std::string::npos) << name;
  // good.jpg and the three bad files written here; missing.jpg was never created and no thumbnail
  // was left.
  EXPECT_EQ(dir.List().size(), 4u);
}

}  // namespace
}  // namespace thumbs
