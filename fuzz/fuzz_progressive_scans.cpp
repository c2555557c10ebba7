// The walker over a progressive JPEG's scans, the sequential copy of its DC
// scans and the file without its AC scans. Input: a JPEG file. Whatever
// copy the walker makes must be a JPEG that libjpeg reads to the end without
// an error or a warning; a file without some scans is a shorter JPEG.
#include <csetjmp>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <vector>

#include <jpeglib.h>

#include "thumbs/progressive_scans.h"

namespace {

struct Check {
  jpeg_error_mgr errors{};
  std::jmp_buf jump{};
};

[[noreturn]] void Fail(j_common_ptr cinfo) { std::longjmp(static_cast<Check*>(cinfo->client_data)->jump, 1); }
void OnMessage(j_common_ptr cinfo, int level) {
  if (level < 0) Fail(cinfo);
}
void Silent(j_common_ptr) {}

// Decodes `jpeg` at 1/8 scale; false on any error or warning. Only libjpeg's
// frames lie between setjmp and the jump.
bool DecodesCleanly(const std::vector<uint8_t>& jpeg, std::vector<uint8_t>& row) {
  Check check;
  jpeg_decompress_struct cinfo{};
  cinfo.err = jpeg_std_error(&check.errors);
  check.errors.error_exit = Fail;
  check.errors.emit_message = OnMessage;
  check.errors.output_message = Silent;
  cinfo.client_data = &check;
  if (setjmp(check.jump) != 0) {
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, jpeg.data(), jpeg.size());
  jpeg_read_header(&cinfo, TRUE);
  cinfo.scale_num = 1;
  cinfo.scale_denom = 8;
  jpeg_start_decompress(&cinfo);
  if (row.size() < static_cast<size_t>(cinfo.output_width) * cinfo.output_components) std::abort();
  while (cinfo.output_scanline < cinfo.output_height) {
    JSAMPROW rows[1] = {row.data()};
    jpeg_read_scanlines(&cinfo, rows, 1);
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> file(data, size);
  static constexpr bool kLumaOnly[] = {true, false, false};
  static constexpr bool kGrey[] = {true};
  for (const std::span<const bool> ac_unused : {std::span<const bool>(kLumaOnly), std::span<const bool>(kGrey)}) {
    const auto filtered = thumbs::WithoutAcScans(file, 4096, ac_unused);
    if (!filtered) continue;
    if (filtered->size() > size || filtered->size() < 4 || (*filtered)[0] != 0xFF || (*filtered)[1] != 0xD8 ||
        filtered->back() != 0xD9) {
      std::abort();
    }
  }

  // A small bound on blocks keeps each run quick; sizes beyond it are refused.
  const auto copy = thumbs::SequentialFromDcScans(file, 4096);
  if (!copy) return 0;
  // The frame is at most 4096 blocks per component, so a row at 1/8 is short.
  std::vector<uint8_t> row(4 * 4096 * 4);
  if (!DecodesCleanly(*copy, row)) std::abort();
  return 0;
}
