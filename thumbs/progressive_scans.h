#pragma once

// The 1/8-scale road for progressive JPEGs. At 1/8 scale libjpeg makes each
// 8x8 block one pixel from its DC coefficient alone (when no component is
// scaled back up through a larger IDCT), and a progressive file sends the DC
// coefficients in scans of their own. The walker here reads those scans,
// steps over the others by their markers without decoding them, and writes
// the DC coefficients out as a small sequential JPEG with the same header and
// quantization tables: libjpeg decodes that one row by row at 1/8 to the same
// pixels it would make from the whole file, without holding every
// coefficient of the picture. Plain C++, no image library. Internal to
// thumbs/.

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

}  // namespace thumbs
