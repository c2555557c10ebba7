#include <sys/inotify.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/hostile_fixtures.h"
#include "tests/sandbox.h"
#include "thumbs/image_control.h"
#include "thumbs/safe_load.h"

namespace {

using testing_support::SandboxDir;

struct Attempt {
  base::Status status;
  bool thumbnail_written = false;
};

Attempt Thumbnail(const SandboxDir& dir, const std::string& name) {
  auto control = thumbs::MakeImageControl();
  Attempt attempt;
  attempt.status = testing_support::FinishThumbnail(*control, dir / name, dir / ("th_" + name));
  attempt.thumbnail_written = dir.Exists("th_" + name);
  return attempt;
}

struct Refusal {
  const char* name;
  std::string (*bytes)();
  const char* reason;
};

void PrintTo(const Refusal& refusal, std::ostream* os) { *os << refusal.name; }

class RefusedPicture : public ::testing::TestWithParam<Refusal> {};

TEST_P(RefusedPicture, IsReportedByNameAndLeavesNoThumbnail) {
  SandboxDir dir;
  dir.Write(GetParam().name, GetParam().bytes());
  const Attempt attempt = Thumbnail(dir, GetParam().name);
  ASSERT_TRUE(attempt.status.has_value());
  EXPECT_EQ(attempt.status->code, base::ErrorCode::kBadPicture);
  EXPECT_NE(attempt.status->message.find(dir / GetParam().name), std::string::npos) << attempt.status->message;
  EXPECT_NE(attempt.status->message.find(GetParam().reason), std::string::npos) << attempt.status->message;
  EXPECT_FALSE(attempt.thumbnail_written);
}

INSTANTIATE_TEST_SUITE_P(
    HostileInput, RefusedPicture,
    ::testing::Values(
        Refusal{"empty.jpg", [] { return std::string(); }, "the file is empty"},
        Refusal{"text.jpg", [] { return std::string("hello, I am no picture\n"); },
                "not a picture format"},
        Refusal{"pcx.jpg", [] { return testing_support::PcxBytes(16, 8); },
                "not the kind of picture its name says (.jpg)"},
        Refusal{"bmp.png", [] { return testing_support::BmpBytes(16, 8); },
                "not the kind of picture its name says (.png)"},
        Refusal{"declares_huge.png", [] { return testing_support::ZeroPng(100000, 100000, 8, 2, 1); },
                "100000 x 100000 pixels; pictures over 100 megapixels"},
        Refusal{"bomb.png", [] { return testing_support::ZeroPng(20000, 20000, 1, 0, 20000); },
                "20000 x 20000 pixels"},
        Refusal{"progressive_444.jpg",
                [] { return testing_support::WithJpegSize(testing_support::NoiseJpeg(16, 16, true), 10000, 10000); },
                "decoding it would take"},
        Refusal{"interlaced_rgba16.png",
                [] { return testing_support::ZeroPng(12000, 8000, 16, 6, 1, 1); }, "decoding it would take"},
        Refusal{"sgi.bmp", [] { return testing_support::SgiBytes(8, 8); }, "security policy"}),
    [](const auto& info) {
      std::string name = info.param.name;
      for (char& c : name) if (c == '.') c = '_';
      return name;
    });

// A picture that declares a huge size is refused from its header, at once.
TEST(SafeLoading, HugeDeclaredPngFailsWithinASecond) {
  SandboxDir dir;
  testing_support::MakePicture(dir / "warm.png", 8, 8);
  ASSERT_FALSE(Thumbnail(dir, "warm.png").status);  // libvips started
  dir.Write("huge.png", testing_support::ZeroPng(100000, 100000, 8, 2, 64));
  const auto start = std::chrono::steady_clock::now();
  const Attempt attempt = Thumbnail(dir, "huge.png");
  const auto took = std::chrono::steady_clock::now() - start;
  ASSERT_TRUE(attempt.status.has_value());
  EXPECT_LT(took, std::chrono::seconds(1));
}

struct Older {
  const char* name;
  std::string (*bytes)();
};

void PrintTo(const Older& older, std::ostream* os) { *os << older.name; }

class OlderFormat : public ::testing::TestWithParam<Older> {};

// The older formats of the picture test still give thumbnails, through
// ImageMagick under the shipped policy.
TEST_P(OlderFormat, GivesAThumbnailOfItsSize) {
  SandboxDir dir;
  dir.Write(GetParam().name, GetParam().bytes());
  const Attempt attempt = Thumbnail(dir, GetParam().name);
  ASSERT_FALSE(attempt.status) << attempt.status->message;
  EXPECT_EQ(testing_support::PictureSize(dir / ("th_" + std::string(GetParam().name))),
            std::make_pair(40, 24));
}

INSTANTIATE_TEST_SUITE_P(
    HostileInput, OlderFormat,
    ::testing::Values(Older{"a.bmp", [] { return testing_support::BmpBytes(40, 24); }},
                      Older{"a.pcx", [] { return testing_support::PcxBytes(40, 24); }},
                      Older{"a.tga", [] { return testing_support::TgaBytes(40, 24); }}),
    [](const auto& info) { return std::string(info.param.name).substr(2); });

TEST(SafeLoading, ImageMagickRunsUnderTheShippedPolicy) {
  EXPECT_FALSE(thumbs::ImageMagickPolicyFolder().empty());
}

// Drawing programs under a picture's name: each is refused, and none of them
// makes the loaders open the files it names.
TEST(SafeLoading, DisguisedDrawingsAreRefusedAndReadNoOtherFile) {
  SandboxDir dir;
  dir.Fill({"secret/", "pics/"});
  testing_support::MakePicture(dir / "secret/secret.png", 16, 16);
  dir.Write("secret/passwd.txt", "root:x:0:0\n");
  const std::string secret_png = dir / "secret/secret.png";
  const std::string secret_txt = dir / "secret/passwd.txt";
  const std::string mvg = "push graphic-context\nviewbox 0 0 64 64\nimage over 0,0 64,64 '" + secret_png +
                          "'\ntext 0,20 '@" + secret_txt + "'\npop graphic-context\n";
  const std::string svg =
      "<?xml version=\"1.0\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\" "
      "xmlns:xlink=\"http://www.w3.org/1999/xlink\" width=\"64\" height=\"64\">"
      "<image xlink:href=\"file://" + secret_png + "\" width=\"64\" height=\"64\"/>"
      "<image xlink:href=\"text:" + secret_txt + "\" width=\"64\" height=\"64\"/></svg>\n";
  const std::vector<std::pair<std::string, std::string>> disguised = {
      {"mvg.jpg", mvg}, {"mvg.png", mvg}, {"mvg.bmp", mvg}, {"mvg.pcx", mvg}, {"mvg.tga", mvg},
      {"svg.jpg", svg}, {"svg.png", svg}, {"svg.gif", svg}, {"svg.bmp", svg}, {"svg.tga", svg}};

  const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  ASSERT_GE(inotify_add_watch(watch, (dir / "secret").c_str(), IN_OPEN | IN_ACCESS), 0);
  for (const auto& [name, text] : disguised) {
    dir.Write("pics/" + name, text);
    const Attempt attempt = Thumbnail(dir, "pics/" + name);
    ASSERT_TRUE(attempt.status.has_value()) << name;
    EXPECT_NE(attempt.status->message.find(dir / ("pics/" + name)), std::string::npos);
    EXPECT_FALSE(attempt.thumbnail_written) << name;
  }
  char events[4096];
  EXPECT_LT(::read(watch, events, sizeof events), 0) << "a loader opened a file in secret/";
  ::close(watch);
}

// A JPEG cut short is a failed thumbnail, not a thumbnail of its upper part:
// a half-grey thumbnail would hide the damage from the user, while the
// failure names the file.
TEST(SafeLoading, TruncatedJpegFailsByName) {
  SandboxDir dir;
  const std::string whole = testing_support::NoiseJpeg(320, 240);
  dir.Write("cut.jpg", whole.substr(0, whole.size() * 6 / 10));
  const Attempt attempt = Thumbnail(dir, "cut.jpg");
  ASSERT_TRUE(attempt.status.has_value());
  EXPECT_NE(attempt.status->message.find(dir / "cut.jpg"), std::string::npos);
  EXPECT_NE(attempt.status->message.find("Premature end"), std::string::npos)
      << attempt.status->message;
  EXPECT_FALSE(attempt.thumbnail_written);
}

TEST(SafeLoading, PictureOverItsTimeBudgetIsGivenUp) {
  SandboxDir dir;
  dir.Write("slow.jpg", testing_support::NoiseJpeg(3000, 2000, /*progressive=*/true));
  thumbs::SetPictureTimeBudgetForTesting(std::chrono::milliseconds(1));
  const Attempt attempt = Thumbnail(dir, "slow.jpg");
  thumbs::SetPictureTimeBudgetForTesting(thumbs::kPictureTimeBudget);
  ASSERT_TRUE(attempt.status.has_value());
  EXPECT_NE(attempt.status->message.find("took longer than 1 ms"), std::string::npos)
      << attempt.status->message;
  EXPECT_FALSE(attempt.thumbnail_written);
}

}  // namespace

namespace {

// Without its policy beside the program, ImageMagick is not used at all: the
// older formats are refused by name, and the others still work.
TEST(SafeLoading, OlderFormatsAreRefusedWhenThePolicyIsMissing) {
  SandboxDir dir;
  const std::string program = dir / "program/albumatic-build";
  std::filesystem::create_directories(dir / "program");
  std::filesystem::copy_file(std::string(ALBUMATIC_BUILD_DIR) + "/albumatic-build", program);
  dir.Write("pics/a.bmp", testing_support::BmpBytes(16, 8));
  testing_support::MakePicture(dir / "pics/b.png", 16, 8);
  const std::string resources = ALBUMATIC_RESOURCES_DIR;
  const auto result = testing_support::RunCommand(
      {program, "--settings", resources + "/qvsettings.ins", "--templates", resources, "--pattern",
       "*.bmp;*.png", dir / "pics"});
  EXPECT_NE(result.err.find(dir / "pics/a.bmp"), std::string::npos) << result.err;
  EXPECT_NE(result.err.find("policy file policy.xml is missing beside the program"), std::string::npos)
      << result.err;
  EXPECT_FALSE(dir.Exists("pics/th_a.bmp"));
  EXPECT_TRUE(dir.Exists("pics/th_b.png"));
}

}  // namespace
