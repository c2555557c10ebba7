#pragma once

// Progressive JPEGs at 1/8 scale. There libjpeg makes each 8x8 block of a
// component one pixel from its DC coefficient alone, unless the component
// is subsampled and scaled back up through a larger IDCT (the chroma of a
// 4:2:0 picture), and a progressive file sends each component's DC and AC
// coefficients in scans of their own. The walker here follows the scans,
// steps over those it does not need by their markers without decoding them,
// and hands libjpeg one of two smaller files that decode to the very pixels
// of the whole one:
// - when no component needs AC coefficients, a sequential JPEG with the same
//   header and quantization tables that holds only the DC coefficients:
//   libjpeg decodes it row by row, without holding every coefficient of the
//   picture;
// - otherwise the file without the AC scans of the components that do not
//   need them.
// Plain C++, no image library. Internal to thumbs/.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace thumbs {

// The sequential JPEG that holds the DC coefficients of `file`, a whole
// progressive JPEG in memory, or no value when the file is anything but a
// plain, complete progressive JPEG: arithmetic coding, a precision other
// than 8 bits, a scan order libjpeg would warn about, a coefficient left
// unrefined at the end, a damaged or truncated DC scan, quantization tables
// redefined after the first scan, more than `max_blocks` blocks in a
// component. Such a file goes to libjpeg whole, so that it alone decides
// what to make of it. Whether the DC coefficients are enough for the scale
// in use is the caller's question.
std::optional<std::vector<uint8_t>> SequentialFromDcScans(std::span<const uint8_t> file, int64_t max_blocks);

// `file` up to its EOI without the AC scans of the components (in frame
// order) that `ac_unused` marks, or no value for the same files as above.
// Here the DC scans are not decoded either: libjpeg reads them, and checks
// them as it checks every scan it is given. It must not smooth blocks, since
// the coefficients left out are not missing.
std::optional<std::vector<uint8_t>> WithoutAcScans(std::span<const uint8_t> file, int64_t max_blocks,
                                                   std::span<const bool> ac_unused);

}  // namespace thumbs
