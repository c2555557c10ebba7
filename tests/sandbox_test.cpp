// The helpers that the tests share.
#include "tests/sandbox.h"

#include <algorithm>
#include <filesystem>

#include <gtest/gtest.h>
#include <vips/vips8>

#include "tests/look_alike.h"
#include "thumbs/image_control.h"

namespace testing_support {
namespace {

TEST(PercentDecode, GivesTheBytesAndLeavesTheRest) {
  struct Case {
    const char* text;
    std::string bytes;
  };
  for (const Case& c : {Case{"a%20b", "a b"}, Case{"%C3%a9", "\xC3\xA9"}, Case{"%FF", "\xFF"},
                        Case{"100%", "100%"}, Case{"%4", "%4"}, Case{"%zz%41", "%zzA"}, Case{"", ""}}) {
    EXPECT_EQ(PercentDecode(c.text), c.bytes) << c.text;
  }
}

TEST(DefaultSettingsText, IsTheFileBesideTheProgram) {
  const std::string text = DefaultSettingsText();
  EXPECT_EQ(text.substr(0, 3), "9\r\n");
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 17);
}

TEST(FinishThumbnail, GivesAFailureThatAWorkerFound) {
  SandboxDir dir;
  dir.Write("text.jpg", "no picture");
  auto control = thumbs::MakeImageControlWithWorkers(2);
  const base::Status status = FinishThumbnail(*control, dir / "text.jpg", dir / "th_text.jpg");
  ASSERT_TRUE(status);
  EXPECT_NE(status->message.find(dir / "text.jpg"), std::string::npos) << status->message;
  MakePicture(dir / "a.jpg", 40, 30);
  EXPECT_FALSE(FinishThumbnail(*control, dir / "a.jpg", dir / "th_a.jpg"));
  EXPECT_EQ(PictureSize(dir / "th_a.jpg"), std::make_pair(40, 30));
}

TEST(LooksAlike, LeavesBothPicturesBesideTheLogWhenTheyDiffer) {
  const vips::VImage grey = vips::VImage::black(20, 10, vips::VImage::option()->set("bands", 3)) + 128;
  EXPECT_TRUE(LooksAlike(grey.cast(VIPS_FORMAT_UCHAR), grey.cast(VIPS_FORMAT_UCHAR), 1.0));
  const std::string stem = MismatchFolder() + "/LooksAlike.LeavesBothPicturesBesideTheLogWhenTheyDiffer";
  std::filesystem::remove(stem + ".ours.png");
  std::filesystem::remove(stem + ".reference.png");
  const auto result = LooksAlike((grey + 50).cast(VIPS_FORMAT_UCHAR), grey.cast(VIPS_FORMAT_UCHAR), 3.0);
  EXPECT_FALSE(result);
  EXPECT_NE(std::string(result.message()).find(stem + ".ours.png"), std::string::npos) << result.message();
  EXPECT_EQ(PictureSize(stem + ".ours.png"), std::make_pair(20, 10));
  EXPECT_EQ(PictureSize(stem + ".reference.png"), std::make_pair(20, 10));
  std::filesystem::remove(stem + ".ours.png");
  std::filesystem::remove(stem + ".reference.png");
}

}  // namespace
}  // namespace testing_support
