#include "thumbs/progressive_scans.h"

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <jpeglib.h>

#include "tests/sandbox.h"
#include "thumbs/jpeg_thumbnail.h"
#include "thumbs/safe_load.h"

namespace {

using testing_support::SandboxDir;

// A scan as libjpeg's encoder takes it: components, spectral band, bits.
struct ScanStep {
  std::vector<int> components;
  int ss;
  int se;
  int ah;
  int al;
};

enum class Sampling { kGrey, k444, k422, k420 };
enum class Script { kLibjpeg, kDcWhole, kDcRefinedLast, kDcPerComponent };
// What is done to the file after it is written.
enum class Damage { kNone, kLastScanMissing, kMiddleScanMissing, kCutInDcScan, kCutInAcScans };
enum class Coding { kHuffman, kArithmetic };

std::vector<ScanStep> ScansOf(Script script, int components) {
  std::vector<int> all;
  for (int c = 0; c < components; ++c) all.push_back(c);
  std::vector<ScanStep> scans;
  auto ac_bands = [&](int ah, int al) {
    for (int c = 0; c < components; ++c) {
      scans.push_back({{c}, 1, 5, ah, al});
      scans.push_back({{c}, 6, 63, ah, al});
    }
  };
  switch (script) {
    case Script::kLibjpeg:
      return {};  // jpeg_simple_progression
    case Script::kDcWhole:
      scans.push_back({all, 0, 0, 0, 0});
      ac_bands(0, 0);
      break;
    case Script::kDcRefinedLast:
      scans.push_back({all, 0, 0, 0, 2});
      ac_bands(0, 1);
      ac_bands(1, 0);
      scans.push_back({all, 0, 0, 2, 1});
      scans.push_back({all, 0, 0, 1, 0});
      break;
    case Script::kDcPerComponent:
      for (int c = components - 1; c >= 0; --c) scans.push_back({{c}, 0, 0, 0, 1});
      ac_bands(0, 0);
      for (int c = 0; c < components; ++c) scans.push_back({{c}, 0, 0, 1, 0});
      break;
  }
  return scans;
}

// A picture with detail in every block, so that every band of
// coefficients carries something.
std::vector<uint8_t> ScenePixels(int width, int height, int components) {
  std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * components);
  uint32_t noise = 12345;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      for (int c = 0; c < components; ++c) {
        noise = noise * 1103515245 + 12345;
        const int value = (x * (3 + c) + y * (5 - c)) % 256 / 2 + static_cast<int>((noise >> 16) % 64) +
                          ((x / 7 + y / 5) % 2) * 40;
        pixels[(static_cast<size_t>(y) * width + x) * components + c] = static_cast<uint8_t>(value);
      }
    }
  }
  return pixels;
}

std::string EncodeProgressive(int width, int height, Sampling sampling, Script script, int restart_rows,
                              Coding coding) {
  jpeg_compress_struct cinfo{};
  jpeg_error_mgr errors{};
  cinfo.err = jpeg_std_error(&errors);
  jpeg_create_compress(&cinfo);
  unsigned char* buffer = nullptr;
  unsigned long length = 0;
  jpeg_mem_dest(&cinfo, &buffer, &length);
  const int components = sampling == Sampling::kGrey ? 1 : 3;
  cinfo.image_width = static_cast<JDIMENSION>(width);
  cinfo.image_height = static_cast<JDIMENSION>(height);
  cinfo.input_components = components;
  cinfo.in_color_space = components == 1 ? JCS_GRAYSCALE : JCS_RGB;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, 90, TRUE);
  if (components == 3) {
    const int h = sampling == Sampling::k444 ? 1 : 2;
    const int v = sampling == Sampling::k420 ? 2 : 1;
    cinfo.comp_info[0].h_samp_factor = h;
    cinfo.comp_info[0].v_samp_factor = v;
  }
  cinfo.restart_in_rows = restart_rows;
  cinfo.arith_code = coding == Coding::kArithmetic ? TRUE : FALSE;
  std::vector<jpeg_scan_info> scan_info;
  const std::vector<ScanStep> steps = ScansOf(script, components);
  if (steps.empty()) {
    jpeg_simple_progression(&cinfo);
  } else {
    for (const ScanStep& step : steps) {
      jpeg_scan_info info{};
      info.comps_in_scan = static_cast<int>(step.components.size());
      for (size_t i = 0; i < step.components.size(); ++i) info.component_index[i] = step.components[i];
      info.Ss = step.ss;
      info.Se = step.se;
      info.Ah = step.ah;
      info.Al = step.al;
      scan_info.push_back(info);
    }
    cinfo.scan_info = scan_info.data();
    cinfo.num_scans = static_cast<int>(scan_info.size());
  }
  jpeg_start_compress(&cinfo, TRUE);
  const std::vector<uint8_t> pixels = ScenePixels(width, height, components);
  while (cinfo.next_scanline < cinfo.image_height) {
    auto row = const_cast<JSAMPROW>(pixels.data() + static_cast<size_t>(cinfo.next_scanline) * width * components);
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  std::string bytes(reinterpret_cast<const char*>(buffer), length);
  std::free(buffer);
  return bytes;
}

// Where each scan header starts.
std::vector<size_t> ScanStarts(const std::string& jpeg) {
  std::vector<size_t> starts;
  for (size_t i = 0; i + 1 < jpeg.size(); ++i) {
    if (jpeg[i] == '\xFF' && jpeg[i + 1] == '\xDA') starts.push_back(i);
  }
  return starts;
}

// The end of the DC scan that comes first, with its scan header.
size_t FirstScanEnd(const std::string& jpeg) { return ScanStarts(jpeg)[1]; }

std::string Damaged(std::string jpeg, Damage damage) {
  const std::vector<size_t> scans = ScanStarts(jpeg);
  switch (damage) {
    case Damage::kNone:
      return jpeg;
    case Damage::kLastScanMissing:
      return jpeg.substr(0, scans.back()) + "\xFF\xD9";
    case Damage::kMiddleScanMissing: {
      const size_t middle = scans.size() / 2;
      return jpeg.substr(0, scans[middle]) + jpeg.substr(scans[middle + 1]);
    }
    case Damage::kCutInDcScan:
      return jpeg.substr(0, (scans[0] + FirstScanEnd(jpeg)) / 2);
    case Damage::kCutInAcScans:
      return jpeg.substr(0, (scans[1] + jpeg.size()) / 2);
  }
  return jpeg;
}

struct Layout {
  const char* name;
  Sampling sampling;
  Script script;
  int width = 1601;
  int height = 403;
  int restart_rows = 0;
  Damage damage = Damage::kNone;
  // Whether libjpeg's 1/8 decode reads nothing but DC coefficients, so that
  // the sequential copy decodes to the same pixels.
  bool dc_scans_suffice = true;
  Coding coding = Coding::kHuffman;
};

void PrintTo(const Layout& layout, std::ostream* os) { *os << layout.name; }

// libjpeg's decode of a JPEG in memory at 1/8 scale, as the short road makes it.
std::vector<uint8_t> DecodeEighth(const std::vector<uint8_t>& jpeg, bool smoothing = true) {
  jpeg_decompress_struct cinfo{};
  jpeg_error_mgr errors{};
  cinfo.err = jpeg_std_error(&errors);
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, jpeg.data(), jpeg.size());
  jpeg_read_header(&cinfo, TRUE);
  cinfo.scale_num = 1;
  cinfo.scale_denom = 8;
  cinfo.do_block_smoothing = smoothing ? TRUE : FALSE;
  jpeg_start_decompress(&cinfo);
  const size_t stride = static_cast<size_t>(cinfo.output_width) * cinfo.output_components;
  std::vector<uint8_t> pixels(stride * cinfo.output_height);
  while (cinfo.output_scanline < cinfo.output_height) {
    JSAMPROW row = pixels.data() + stride * cinfo.output_scanline;
    jpeg_read_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  return pixels;
}

std::optional<base::Expected<std::string>> Thumbnail(const std::string& path, bool fewer_scans) {
  thumbs::UseFewerScansForTesting(fewer_scans);
  thumbs::TimeBudget budget;
  auto made = thumbs::MakeJpegThumbnail(path, 100, budget);
  thumbs::UseFewerScansForTesting(true);
  return made;
}

class ProgressiveLayouts : public ::testing::TestWithParam<Layout> {};

// Reading only the scans that libjpeg's 1/8 decode needs gives the very
// bytes the whole decode gives, and a damaged file fails the same way on
// both, naming the file.
TEST_P(ProgressiveLayouts, ThumbnailIsTheWholeDecodes) {
  const Layout& layout = GetParam();
  SandboxDir dir;
  const std::string jpeg = Damaged(
      EncodeProgressive(layout.width, layout.height, layout.sampling, layout.script, layout.restart_rows,
                        layout.coding),
      layout.damage);
  dir.Write("picture.jpg", jpeg);

  const std::vector<uint8_t> file(jpeg.begin(), jpeg.end());
  // The walker takes plain, whole files only.
  const bool plain = layout.damage == Damage::kNone && layout.coding == Coding::kHuffman;
  const auto copy = thumbs::SequentialFromDcScans(file, 1 << 20);
  ASSERT_EQ(copy.has_value(), plain);
  // Without the AC scans that libjpeg's 1/8 decode does not read: the luma's
  // in 4:2:0, every component's otherwise.
  const int components = layout.sampling == Sampling::kGrey ? 1 : 3;
  bool ac_unused[3] = {true, layout.sampling != Sampling::k420, layout.sampling != Sampling::k420};
  const auto filtered = thumbs::WithoutAcScans(file, 1 << 20, std::span<const bool>(ac_unused, components));
  ASSERT_EQ(filtered.has_value(), plain);
  if (copy.has_value()) {
    const std::vector<uint8_t> eighth = DecodeEighth(file);
    EXPECT_EQ(DecodeEighth(*copy) == eighth, layout.dc_scans_suffice);
    EXPECT_EQ(DecodeEighth(*filtered, false), eighth);
    EXPECT_LT(filtered->size(), file.size() * 3 / 4);
  }

  const auto whole = Thumbnail(dir / "picture.jpg", false);
  const auto from_dc = Thumbnail(dir / "picture.jpg", true);
  ASSERT_EQ(from_dc.has_value(), whole.has_value());
  if (!whole.has_value()) return;
  // A damaged file fails on both, for the same reason, by name.
  ASSERT_EQ(from_dc->ok(), whole->ok()) << (whole->ok() ? from_dc->error().message : whole->error().message);
  if (!whole->ok()) {
    EXPECT_EQ(from_dc->error().message, whole->error().message);
    EXPECT_NE(whole->error().message.find(dir / "picture.jpg"), std::string::npos) << whole->error().message;
    return;
  }
  EXPECT_EQ(**from_dc, **whole);
}

INSTANTIATE_TEST_SUITE_P(
    Scans, ProgressiveLayouts,
    ::testing::Values(
        Layout{"libjpeg_444", Sampling::k444, Script::kLibjpeg},
        Layout{"libjpeg_422", Sampling::k422, Script::kLibjpeg},
        // libjpeg makes 4:2:0 chroma at 1/8 through a 2x2 IDCT, which reads AC coefficients.
        Layout{"libjpeg_420", Sampling::k420, Script::kLibjpeg, 1601, 403, 0, Damage::kNone, false},
        Layout{"dc_refined_last_420", Sampling::k420, Script::kDcRefinedLast, 1601, 403, 0, Damage::kNone, false},
        Layout{"restarts_420", Sampling::k420, Script::kDcPerComponent, 1601, 403, 1, Damage::kNone, false},
        Layout{"cut_in_ac_scans_420", Sampling::k420, Script::kLibjpeg, 1601, 403, 0, Damage::kCutInAcScans,
               false},
        Layout{"libjpeg_grey", Sampling::kGrey, Script::kLibjpeg},
        Layout{"dc_whole_444", Sampling::k444, Script::kDcWhole},
        Layout{"dc_whole_grey", Sampling::kGrey, Script::kDcWhole},
        Layout{"dc_refined_last_444", Sampling::k444, Script::kDcRefinedLast},
        Layout{"dc_refined_last_422", Sampling::k422, Script::kDcRefinedLast},
        Layout{"dc_per_component_444", Sampling::k444, Script::kDcPerComponent},
        Layout{"dc_per_component_422", Sampling::k422, Script::kDcPerComponent},
        Layout{"restarts_444", Sampling::k444, Script::kLibjpeg, 1601, 403, 1},
        Layout{"restarts_422_per_component", Sampling::k422, Script::kDcPerComponent, 1601, 403, 2},
        Layout{"restarts_grey", Sampling::kGrey, Script::kDcRefinedLast, 1601, 403, 3},
        Layout{"one_block_high", Sampling::k422, Script::kLibjpeg, 2000, 7},
        Layout{"quarter_scale", Sampling::k444, Script::kLibjpeg, 1000, 700, 0, Damage::kNone, true},
        Layout{"last_scan_missing", Sampling::k444, Script::kLibjpeg, 1601, 403, 0, Damage::kLastScanMissing},
        Layout{"middle_scan_missing", Sampling::k444, Script::kDcRefinedLast, 1601, 403, 0,
               Damage::kMiddleScanMissing},
        Layout{"cut_in_dc_scan", Sampling::k444, Script::kLibjpeg, 1601, 403, 0, Damage::kCutInDcScan},
        Layout{"cut_in_ac_scans", Sampling::k422, Script::kLibjpeg, 1601, 403, 0, Damage::kCutInAcScans},
        Layout{"arithmetic_coding", Sampling::k444, Script::kLibjpeg, 1601, 403, 0, Damage::kNone, true,
               Coding::kArithmetic}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
