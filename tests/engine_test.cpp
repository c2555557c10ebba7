// The picture engine's start-up, the reasons of failed pictures, libjpeg's
// warnings about damage, and one reading of the EXIF orientation on every road.
#include <sys/inotify.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <zlib.h>

#include "tests/hostile_fixtures.h"
#include "tests/sandbox.h"
#include "thumbs/engine.h"
#include "thumbs/image_control.h"
#include "thumbs/safe_load.h"

namespace {

using testing_support::SandboxDir;

struct Attempt {
  base::Status status;
  std::pair<int, int> size;  // of the thumbnail, {0, 0} when none was written
};

Attempt Thumbnail(const SandboxDir& dir, const std::string& name, int workers = 0) {
  auto control = thumbs::MakeImageControlWithWorkers(workers);
  control->SetBoxSize(100);
  control->SetPicture(dir / name);
  Attempt attempt;
  attempt.status = control->WriteThumbnail(dir / ("th_" + name));
  const auto late = control->Finish();
  if (!attempt.status && !late.empty()) attempt.status = late.front().error;
  attempt.size = testing_support::PictureSize(dir / ("th_" + name));
  return attempt;
}

// ---- start-up ---------------------------------------------------------------

struct EnvironmentCase {
  const char* name;
  const char* magick_configure_path;  // nullptr: not set
};

void PrintTo(const EnvironmentCase& c, std::ostream* os) { *os << c.name; }

class EngineStart : public ::testing::TestWithParam<EnvironmentCase> {};

// ImageMagick runs under the policy beside the program, and what the
// program starts (here xdg-open, for --open) gets the environment the
// program was given, without the policy's folder.
TEST_P(EngineStart, GivesImageMagickItsPolicyAndLeavesTheEnvironmentAlone) {
  SandboxDir dir;
  const std::string program = dir / "program/albumatic-build";
  std::filesystem::create_directories(dir / "program");
  std::filesystem::create_directories(dir / "bin");
  std::filesystem::copy_file(std::string(ALBUMATIC_BUILD_DIR) + "/albumatic-build", program);
  std::filesystem::copy_file(std::string(ALBUMATIC_RESOURCES_DIR) + "/policy.xml", dir / "program/policy.xml");
  dir.Write("bin/xdg-open", "#!/bin/sh\nenv > \"" + dir / "seen.tmp" + "\"\nmv \"" + dir / "seen.tmp" + "\" \"" +
                                dir / "seen" + "\"\n");
  std::filesystem::permissions(dir / "bin/xdg-open", std::filesystem::perms::owner_all);
  dir.Write("pics/a.bmp", testing_support::BmpBytes(16, 8));
  dir.Write("pics/sgi.bmp", testing_support::SgiBytes(8, 8));
  const std::string resources = ALBUMATIC_RESOURCES_DIR;
  std::vector<std::string> argv = {"/usr/bin/env", "-u", "MAGICK_CONFIGURE_PATH", "PATH=" + dir / "bin" + ":/usr/bin:/bin"};
  if (GetParam().magick_configure_path) {
    argv.push_back(std::string("MAGICK_CONFIGURE_PATH=") + GetParam().magick_configure_path);
  }
  argv.insert(argv.end(), {program, "--settings", resources + "/qvsettings.ins", "--templates", resources,
                           "--pattern", "*.bmp", "--open", dir / "pics"});
  const auto result = testing_support::RunCommand(argv);
  EXPECT_TRUE(dir.Exists("pics/th_a.bmp")) << result.err;
  EXPECT_NE(result.err.find("security policy"), std::string::npos) << result.err;
  // xdg-open runs on its own; it is given a few seconds.
  for (int i = 0; i < 100 && !dir.Exists("seen"); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  ASSERT_TRUE(dir.Exists("seen"));
  const std::string seen = dir.Read("seen");
  const std::string line = "\nMAGICK_CONFIGURE_PATH=";
  const auto at = ("\n" + seen).find(line);
  if (GetParam().magick_configure_path) {
    ASSERT_NE(at, std::string::npos) << seen;
    const std::string value = ("\n" + seen).substr(at + line.size());
    EXPECT_EQ(value.substr(0, value.find('\n')), GetParam().magick_configure_path);
  } else {
    EXPECT_EQ(at, std::string::npos) << seen;
  }
}

INSTANTIATE_TEST_SUITE_P(Engine, EngineStart,
                         ::testing::Values(EnvironmentCase{"unset", nullptr},
                                           EnvironmentCase{"set", "/elsewhere"}));

TEST(EngineStart, IsCalledOnceAndReportsTheSameStatus) {
  EXPECT_TRUE(thumbs::EngineStarted());
  EXPECT_FALSE(thumbs::StartEngine().has_value());
  EXPECT_FALSE(thumbs::StartEngine().has_value());
}

// ---- reasons without a second decode -----------------------------------------

// How many times `path` is opened while `body` runs.
int OpensOf(const std::string& path, const std::function<void()>& body) {
  const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ::inotify_add_watch(watch, path.c_str(), IN_OPEN);
  body();
  int opens = 0;
  alignas(inotify_event) char events[4096];
  for (ssize_t n; (n = ::read(watch, events, sizeof events)) > 0;) {
    for (ssize_t at = 0; at < n;) {
      const auto* event = reinterpret_cast<const inotify_event*>(events + at);
      if (event->mask & IN_OPEN) ++opens;
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
    }
  }
  ::close(watch);
  return opens;
}

// A picture that fails keeps the reason it failed with, from the one
// decode: it is read no more often than a whole picture of its kind.
TEST(FailureReason, ComesFromTheOneDecode) {
  SandboxDir dir;
  testing_support::MakePicture(dir / "whole.png", 400, 300);
  const std::string whole = dir.Read("whole.png");
  dir.Write("cut.png", whole.substr(0, whole.size() / 2));
  const int whole_opens = OpensOf(dir / "whole.png", [&] { EXPECT_FALSE(Thumbnail(dir, "whole.png").status); });
  Attempt cut;
  const int cut_opens = OpensOf(dir / "cut.png", [&] { cut = Thumbnail(dir, "cut.png"); });
  ASSERT_TRUE(cut.status);
  EXPECT_EQ(cut.status->code, base::ErrorCode::kBadPicture);
  EXPECT_NE(cut.status->message.find(dir / "cut.png"), std::string::npos) << cut.status->message;
  EXPECT_NE(cut.status->message.find("ends early"), std::string::npos) << cut.status->message;
  EXPECT_LE(cut_opens, whole_opens);
}

// Pictures failing at once on several workers each keep their own reason.
TEST(FailureReason, StaysWithItsPictureAcrossWorkers) {
  SandboxDir dir;
  struct Broken {
    std::string name;
    std::string bytes;
    const char* reason;
  };
  testing_support::MakePicture(dir / "whole.png", 400, 300);
  const std::string png = dir.Read("whole.png");
  const std::string jpeg = testing_support::NoiseJpeg(320, 240);
  std::vector<Broken> broken;
  for (int i = 0; i < 6; ++i) {
    broken.push_back({"cut" + std::to_string(i) + ".png", png.substr(0, png.size() / 2), "ends early"});
    broken.push_back({"cut" + std::to_string(i) + ".jpg", jpeg.substr(0, jpeg.size() / 2), "Premature end"});
    broken.push_back({"sgi" + std::to_string(i) + ".bmp", testing_support::SgiBytes(8, 8), "security policy"});
  }
  auto control = thumbs::MakeImageControlWithWorkers(4);
  control->SetBoxSize(100);
  for (const auto& b : broken) {
    dir.Write(b.name, b.bytes);
    control->SetPicture(dir / b.name);
    ASSERT_FALSE(control->WriteThumbnail(dir / ("th_" + b.name)));
  }
  const auto failures = control->Finish();
  ASSERT_EQ(failures.size(), broken.size());
  for (size_t i = 0; i < broken.size(); ++i) {
    EXPECT_EQ(failures[i].picture, dir / broken[i].name);
    EXPECT_NE(failures[i].error.message.find(dir / broken[i].name), std::string::npos) << failures[i].error.message;
    EXPECT_NE(failures[i].error.message.find(broken[i].reason), std::string::npos) << failures[i].error.message;
  }
}

// ---- libjpeg's warnings -------------------------------------------------------

// A CMYK JPEG, whose colours the JPEG short road converts on the way.
std::string CmykJpeg(int width, int height) {
  vips::VImage noise = vips::VImage::gaussnoise(width, height).cast(VIPS_FORMAT_UCHAR);
  noise = noise.bandjoin(noise).bandjoin(noise).bandjoin(noise).copy(
      vips::VImage::option()->set("interpretation", VIPS_INTERPRETATION_CMYK));
  void* buffer = nullptr;
  size_t length = 0;
  noise.write_to_buffer(".jpg", &buffer, &length, vips::VImage::option()->set("Q", 90));
  std::string bytes(static_cast<const char*>(buffer), length);
  g_free(buffer);
  return bytes;
}

// The entropy-coded data: everything after the last start-of-scan header.
size_t ScanDataStart(const std::string& jpeg) {
  const size_t sos = jpeg.rfind("\xFF\xDA");
  return sos + 2 + ((static_cast<unsigned char>(jpeg[sos + 2]) << 8) | static_cast<unsigned char>(jpeg[sos + 3]));
}

struct Damage {
  const char* name;
  std::string (*bytes)();
  const char* reason;  // empty: the picture is whole enough to get its thumbnail
};

void PrintTo(const Damage& d, std::ostream* os) { *os << d.name; }

class JpegWarning : public ::testing::TestWithParam<Damage> {};

TEST_P(JpegWarning, AboutMissingOrCorruptDataFailsThePictureByName) {
  SandboxDir dir;
  dir.Write("picture.jpg", GetParam().bytes());
  const Attempt attempt = Thumbnail(dir, "picture.jpg");
  if (std::string(GetParam().reason).empty()) {
    EXPECT_FALSE(attempt.status) << attempt.status->message;
    EXPECT_EQ(attempt.size.first, 100);
    return;
  }
  ASSERT_TRUE(attempt.status);
  EXPECT_EQ(attempt.status->code, base::ErrorCode::kBadPicture);
  EXPECT_NE(attempt.status->message.find(dir / "picture.jpg"), std::string::npos) << attempt.status->message;
  EXPECT_NE(attempt.status->message.find(GetParam().reason), std::string::npos) << attempt.status->message;
  EXPECT_EQ(attempt.size, std::make_pair(0, 0));
}

INSTANTIATE_TEST_SUITE_P(
    Engine, JpegWarning,
    ::testing::Values(
        // The second half is gone, but the file still ends as a JPEG does.
        Damage{"half_with_end_marker",
               [] {
                 const std::string whole = testing_support::NoiseJpeg(320, 240);
                 return whole.substr(0, whole.size() / 2) + "\xFF\xD9";
               },
               "Corrupt JPEG data"},
        Damage{"half_progressive_with_end_marker",
               [] {
                 const std::string whole = testing_support::NoiseJpeg(320, 240, true);
                 return whole.substr(0, whole.size() / 2) + "\xFF\xD9";
               },
               "Corrupt JPEG data"},
        Damage{"cut_short",
               [] {
                 const std::string whole = testing_support::NoiseJpeg(320, 240);
                 return whole.substr(0, whole.size() / 2);
               },
               "Premature end of JPEG file"},
        // A run of bytes in the middle of the data becomes a marker.
        Damage{"stray_marker",
               [] {
                 std::string jpeg = testing_support::NoiseJpeg(320, 240);
                 const size_t at = ScanDataStart(jpeg) + (jpeg.size() - ScanDataStart(jpeg)) / 3;
                 jpeg[at] = '\xFF';
                 jpeg[at + 1] = '\xD0' + 3;
                 return jpeg;
               },
               "Corrupt JPEG data"},
        Damage{"cmyk_half_with_end_marker",
               [] {
                 const std::string whole = CmykJpeg(320, 240);
                 return whole.substr(0, whole.size() / 2) + "\xFF\xD9";
               },
               "Corrupt JPEG data"},
        // Bytes after the last pixel leave the picture whole.
        Damage{"padding_before_end_marker",
               [] {
                 const std::string whole = testing_support::NoiseJpeg(320, 240);
                 return whole.substr(0, whole.size() - 2) + std::string(3, '\0') + "\xFF\xD9";
               },
               ""}));

// ---- one reading of the EXIF orientation ------------------------------------------

// An EXIF block (little-endian TIFF) whose only entry is the orientation,
// stored as `type` with `count` values, the first `value`.
std::string ExifTiff(uint16_t type, uint32_t count, uint32_t value) {
  std::string tiff = "II";
  testing_support::PutLe16(tiff, 42);
  testing_support::PutLe32(tiff, 8);
  testing_support::PutLe16(tiff, 1);
  testing_support::PutLe16(tiff, 0x0112);
  testing_support::PutLe16(tiff, type);
  testing_support::PutLe32(tiff, count);
  const int size = type == 4 ? 4 : 2;
  std::string values;
  for (uint32_t i = 0; i < count; ++i) {
    (size == 4 ? testing_support::PutLe32 : testing_support::PutLe16)(values, i == 0 ? value : 3);
  }
  if (values.size() <= 4) {
    values.resize(4, '\0');
    tiff += values;
    testing_support::PutLe32(tiff, 0);  // no next directory
  } else {
    testing_support::PutLe32(tiff, 8 + 2 + 12 + 4);  // the values follow the directory
    testing_support::PutLe32(tiff, 0);
    tiff += values;
  }
  return tiff;
}

std::string JpegWithExif(const SandboxDir& dir, const std::string& tiff) {
  testing_support::MakePicture(dir / "plain.jpg", 40, 20);
  const std::string plain = dir.Read("plain.jpg");
  const std::string body = std::string("Exif\0\0", 6) + tiff;
  std::string segment = "\xFF\xE1";
  testing_support::PutBe16(segment, static_cast<uint32_t>(body.size() + 2));
  return plain.substr(0, 2) + segment + body + plain.substr(2);
}

std::string PngWithExif(const SandboxDir& dir, const std::string& tiff) {
  testing_support::MakePicture(dir / "plain.png", 40, 20);
  const std::string plain = dir.Read("plain.png");
  const size_t after_header = 8 + 8 + 13 + 4;
  return plain.substr(0, after_header) + testing_support::PngChunk("eXIf", tiff) + plain.substr(after_header);
}

struct OrientationCase {
  const char* name;
  uint16_t type;
  uint32_t count;
  uint32_t value;
  bool turned;  // orientation 6: the 40 x 20 picture stands 20 x 40
};

void PrintTo(const OrientationCase& c, std::ostream* os) { *os << c.name; }

class ExifOrientationRule : public ::testing::TestWithParam<OrientationCase> {};

TEST_P(ExifOrientationRule, IsTheSameOnEveryRoad) {
  SandboxDir dir;
  const OrientationCase& c = GetParam();
  const std::string tiff = ExifTiff(c.type, c.count, c.value);
  dir.Write("photo.jpg", JpegWithExif(dir, tiff));
  dir.Write("photo.png", PngWithExif(dir, tiff));
  const auto expected = c.turned ? std::make_pair(20, 40) : std::make_pair(40, 20);
  for (const char* name : {"photo.jpg", "photo.png"}) {
    const Attempt attempt = Thumbnail(dir, name);
    ASSERT_FALSE(attempt.status) << attempt.status->message;
    EXPECT_EQ(attempt.size, expected) << name;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Engine, ExifOrientationRule,
    ::testing::Values(OrientationCase{"short", 3, 1, 6, true}, OrientationCase{"long", 4, 1, 6, true},
                      OrientationCase{"two_shorts", 3, 2, 6, true}, OrientationCase{"three_shorts", 3, 3, 6, true},
                      OrientationCase{"two_longs", 4, 2, 6, true}, OrientationCase{"count_zero", 3, 0, 6, false},
                      OrientationCase{"ascii", 2, 1, 6, false}, OrientationCase{"out_of_range", 3, 1, 9, false},
                      OrientationCase{"long_beyond_16_bits", 4, 1, 0x10006, false}));

}  // namespace

// ---- memory ---------------------------------------------------------------------

// A 16-bit picture with alpha, `interlaced` or not, with a gradient.
void SaveDeepPng(const std::string& path, int width, int height, bool interlaced) {
  vips::VImage image = vips::VImage::black(width, height, vips::VImage::option()->set("bands", 4)) +
                       vips::VImage::xyz(width, height)[0] * (65535.0 / width);
  image.cast(VIPS_FORMAT_USHORT)
      .copy(vips::VImage::option()->set("interpretation", VIPS_INTERPRETATION_RGB16))
      .pngsave(path.c_str(), vips::VImage::option()->set("interlace", interlaced));
}

// Pictures of every shape the decoders find hard, run by the command line
// program so that its peak memory can be measured: a picture whose rows are
// too wide to decode is refused by name, the rest get their thumbnails.
TEST(MemoryLimit, HoldsForEveryShapeOfPicture) {
  SandboxDir dir;
  // 10,000,000 x 10 at 16 bits: exactly 100 megapixels, 60 MB a row. Its
  // header is enough to refuse it (bench/limits.sh decodes the whole one).
  dir.Write("pics/wide16.png", testing_support::ZeroPng(10'000'000, 10, 16, 2, 1));
  dir.Write("pics/wide.png", testing_support::ZeroPng(300'000, 20, 8, 6, 20));
  dir.Write("pics/tall.png", testing_support::ZeroPng(10, 1'000'000, 8, 2, 1'000'000));
  SaveDeepPng(dir / "pics/deep.png", 1500, 1000, false);
  SaveDeepPng(dir / "pics/deep_interlaced.png", 1500, 1000, true);
  const std::string resources = ALBUMATIC_RESOURCES_DIR;
  const std::string err = dir / "err.txt";
  const auto run = testing_support::RunMeasured({std::string(ALBUMATIC_BUILD_DIR) + "/albumatic-build", "--settings",
                                                 resources + "/qvsettings.ins", "--templates", resources,
                                                 "--pattern", "*.png", dir / "pics"},
                                                err);
  const std::string said = dir.Read("err.txt");
  EXPECT_EQ(run.status, 0) << said;
  EXPECT_NE(said.find(dir / "pics/wide16.png" + ": it is 10000000 pixels wide"), std::string::npos) << said;
  EXPECT_FALSE(dir.Exists("pics/th_wide16.png"));
  for (const char* made : {"wide", "tall", "deep", "deep_interlaced"}) {
    EXPECT_TRUE(dir.Exists("pics/th_" + std::string(made) + ".png")) << made << "\n" << said;
  }
  EXPECT_LT(run.max_rss_bytes, thumbs::kRunPeakMemory) << "peak memory of the run";
}

// Pictures that together would claim more than the engine has take turns,
// and a picture that needs more than all of it is refused.
TEST(MemoryLimit, PicturesTakeTurnsForTheEnginesMemory) {
  auto first = std::make_unique<thumbs::TimeBudget>();
  ASSERT_TRUE(first->ClaimMemory(thumbs::kEngineDecodeMemory * 3 / 4));
  std::atomic<bool> second_claimed{false};
  std::thread second([&] {
    thumbs::TimeBudget budget;
    EXPECT_TRUE(budget.ClaimMemory(thumbs::kEngineDecodeMemory / 2));
    second_claimed = true;
    EXPECT_LE(thumbs::ClaimedDecodeMemoryForTesting(), thumbs::kEngineDecodeMemory);
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_FALSE(second_claimed) << "the second picture did not wait";
  EXPECT_EQ(thumbs::ClaimedDecodeMemoryForTesting(), thumbs::kEngineDecodeMemory * 3 / 4);
  first.reset();
  second.join();
  EXPECT_TRUE(second_claimed);
  EXPECT_EQ(thumbs::ClaimedDecodeMemoryForTesting(), 0);
  thumbs::TimeBudget too_big;
  EXPECT_FALSE(too_big.ClaimMemory(thumbs::kEngineDecodeMemory + 1));
}

// ---- time spent before the first pixel ----------------------------------------------

// A PNG with `count` compressed text chunks, each `inflated` bytes of zeros.
std::string PngWithText(const SandboxDir& dir, int count, size_t inflated) {
  testing_support::MakePicture(dir / "plain.png", 40, 30);
  const std::string plain = dir.Read("plain.png");
  const std::string zeros(inflated, '\0');
  std::string deflated(compressBound(static_cast<uLong>(zeros.size())), '\0');
  uLongf length = deflated.size();
  compress2(reinterpret_cast<Bytef*>(deflated.data()), &length, reinterpret_cast<const Bytef*>(zeros.data()),
            static_cast<uLong>(zeros.size()), 9);
  deflated.resize(length);
  const std::string chunk = testing_support::PngChunk("zTXt", std::string("Comment\0\0", 9) + deflated);
  std::string texts;
  for (int i = 0; i < count; ++i) texts += chunk;
  const size_t after_header = 8 + 8 + 13 + 4;
  return plain.substr(0, after_header) + texts + plain.substr(after_header);
}

// A little-endian TIFF of `pages` pages of 1 x 1 grey pixels, every page's
// directory pointing at the same pixel.
std::string TiffPages(int pages) {
  std::string tiff = "II";
  testing_support::PutLe16(tiff, 42);
  testing_support::PutLe32(tiff, 8);
  constexpr int kEntries = 8;
  constexpr uint32_t kDirectorySize = 2 + kEntries * 12 + 4;
  const uint32_t pixel = 8 + kDirectorySize * static_cast<uint32_t>(pages);
  for (int page = 0; page < pages; ++page) {
    testing_support::PutLe16(tiff, kEntries);
    auto entry = [&](uint16_t tag, uint16_t type, uint32_t value) {
      testing_support::PutLe16(tiff, tag);
      testing_support::PutLe16(tiff, type);
      testing_support::PutLe32(tiff, 1);
      testing_support::PutLe32(tiff, value);
    };
    entry(256, 4, 1);      // width
    entry(257, 4, 1);      // height
    entry(258, 3, 8);      // bits per sample
    entry(259, 3, 1);      // no compression
    entry(262, 3, 1);      // black is zero
    entry(273, 4, pixel);  // strip offset
    entry(278, 4, 1);      // rows per strip
    entry(279, 4, 1);      // strip bytes
    testing_support::PutLe32(tiff, page + 1 < pages ? 8 + kDirectorySize * static_cast<uint32_t>(page + 1) : 0);
  }
  tiff += '\x80';
  return tiff;
}

struct HeaderCost {
  const char* name;
  std::string (*bytes)(const SandboxDir&);
  const char* reason;  // empty: the picture gets its thumbnail
};

void PrintTo(const HeaderCost& c, std::ostream* os) { *os << c.name; }

class TimeBeforeThePixels : public ::testing::TestWithParam<HeaderCost> {};

// What a decoder reads before the first pixel is bounded too: a file that
// would keep it there for minutes is refused at once, by name.
TEST_P(TimeBeforeThePixels, IsBoundedAndTheRefusalNamesThePicture) {
  SandboxDir dir;
  const std::string name = std::string(GetParam().name);
  dir.Write(name, GetParam().bytes(dir));
  thumbs::SetPictureTimeBudgetForTesting(std::chrono::milliseconds(500));
  const auto start = std::chrono::steady_clock::now();
  const Attempt attempt = Thumbnail(dir, name);
  const auto took = std::chrono::steady_clock::now() - start;
  thumbs::SetPictureTimeBudgetForTesting(thumbs::kPictureTimeBudget);
  // A limit, not a speed: the budget and a few seconds of grace.
  EXPECT_LT(took, std::chrono::seconds(5));
  if (std::string(GetParam().reason).empty()) {
    EXPECT_FALSE(attempt.status) << attempt.status->message;
    EXPECT_NE(attempt.size, std::make_pair(0, 0));
    return;
  }
  ASSERT_TRUE(attempt.status);
  EXPECT_NE(attempt.status->message.find(dir / name), std::string::npos) << attempt.status->message;
  EXPECT_NE(attempt.status->message.find(GetParam().reason), std::string::npos) << attempt.status->message;
}

INSTANTIATE_TEST_SUITE_P(
    Engine, TimeBeforeThePixels,
    ::testing::Values(
        HeaderCost{"text_bomb.png", [](const SandboxDir& dir) { return PngWithText(dir, 2000, 8'000'000); },
                   "more text than a picture needs"},
        HeaderCost{"some_text.png", [](const SandboxDir& dir) { return PngWithText(dir, 3, 1000); }, ""},
        HeaderCost{"many_pages.tif", [](const SandboxDir&) { return TiffPages(100'000); },
                   "more than 1000 pages"},
        HeaderCost{"three_pages.tif", [](const SandboxDir&) { return TiffPages(3); }, ""},
        HeaderCost{"pages_in_a_circle.tif",
                   [](const SandboxDir&) {
                     std::string tiff = TiffPages(2);
                     // The second page's next directory is the first again.
                     tiff.replace(8 + 2 * 102 - 4, 4, std::string("\x08\0\0\0", 4));
                     return tiff;
                   },
                   "lead round in a circle"}));
