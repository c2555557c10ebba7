// The helpers that the tests share.
#include "tests/sandbox.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include <gtest/gtest.h>
#include <vips/vips8>

#include "settings/gallery_settings.h"
#include "tests/look_alike.h"
#include "thumbs/image_control.h"

namespace testing_support {
namespace {

// Lowercase hex digits count. A % without two hex digits after it stays as text, while a valid
// sequence later in the same string is still decoded. The empty input gives the empty string.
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

// The shipped file starts with 9, its thumbnails-per-page line, and its 17 line feeds end its 17
// CR LF lines.
TEST(DefaultSettingsText, IsTheFileBesideTheProgram) {
  const std::string text = DefaultSettingsText();
  EXPECT_EQ(text.substr(0, 3), "9\r\n");
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 17);
}

// Text named .jpg fails inside a worker, so the failure must come back through Finish. A true
// Status is a failure, and its message names the picture. The same control then makes a 40 by 30
// thumbnail that keeps its size inside the 100 box, so an earlier failure leaves the control
// usable.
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

// Grey 128 in three bands matches itself within 1.0, and adding 50 must exceed 3.0. Mismatch files
// are removed first, so leftovers from an earlier run cannot satisfy the size checks, and they are
// removed again at the end.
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

namespace fs = std::filesystem;

// A checkout in root's home folder (mode 0700) is out of the unprivileged
// user's reach; the helper still runs a program from it, as that user.
TEST(RunCommandUnprivileged, RunsAProgramUnderAFolderClosedToThatUser) {
  // Privileges are dropped only when this process is root, so without root a closed folder would
  // prove nothing.
  if (::geteuid() != 0) GTEST_SKIP() << "needs root: only root can run a program as another user";
  SandboxDir dir;
  fs::create_directories(dir / "home/build");
  fs::copy_file(ALBUMATIC_BUILD_DIR "/albumatic-build", dir / "home/build/albumatic-build");
  fs::copy_file("/usr/bin/id", dir / "home/build/id");
  ::chmod((dir / "home").c_str(), 0700);
  const std::string program = dir / "home/build/albumatic-build";
  // Checks, as the unprivileged user, that the program really is out of reach. Without this the
  // later runs could pass merely because the folder was open.
  ASSERT_NE(RunUnprivileged([&] { return ::access(program.c_str(), X_OK) == 0 ? 0 : 1; }), 0)
      << "the folder should be closed to the unprivileged user";

  // id, copied into the closed folder, prints the numeric user id. Anything but 0 shows that the
  // child did not keep root.
  const CommandResult who = RunCommandUnprivileged({dir / "home/build/id", "-u"});
  EXPECT_EQ(who.status, 0) << who.err;
  EXPECT_NE(who.out, "0\n") << "it ran as root";
  const CommandResult version = RunCommandUnprivileged({program, "--version"});
  EXPECT_EQ(version.status, 0) << version.err;
  EXPECT_EQ(version.out, "albumatic-build " ALBUMATIC_VERSION "\n");

  // The program finds the files that lay beside it, and its own run is the
  // user's: a folder only root may write to stays unwritten.
  dir.Fill({"pictures/"});
  MakePicture(dir / "pictures/a.jpg", 4, 3);
  ::chmod((dir / "pictures").c_str(), 0755);
  dir.Write("home/build/zq2.htm", "H");
  dir.Write("home/build/th_foot.htm", "F");
  ASSERT_FALSE(settings::WriteSettingsFile(dir / "home/build/qvsettings.ins", settings::GallerySettings{}));
  // The pictures folder belongs to root with mode 0755, so the build, running as the user, must
  // exit with 1, name picindex.htm with Permission denied, and leave the file unwritten.
  const CommandResult build = RunCommandUnprivileged({program, dir / "pictures"});
  EXPECT_EQ(build.status, 1);
  EXPECT_NE(build.err.find(dir / "pictures/picindex.htm"), std::string::npos) << build.err;
  EXPECT_NE(build.err.find("Permission denied"), std::string::npos) << build.err;
  EXPECT_FALSE(dir.Exists("pictures/picindex.htm"));
}

}  // namespace
}  // namespace testing_support
