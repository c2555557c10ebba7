#pragma once

// Quick walks over the structure of a PNG or TIFF file, before a decoder
// reads its header: the parts that a decoder reads in full before the first
// pixel, and that cost it time out of all proportion to the file's size, are
// counted here first. Internal to thumbs/.

#include <cstdint>
#include <string>

#include "base/error.h"

namespace thumbs {

// Text chunks (tEXt, zTXt, iTXt) a PNG may hold: libpng inflates every one,
// each to as much as 8 MB, before it gives the first row.
inline constexpr int kMaxPngTextChunks = 64;
inline constexpr int64_t kMaxPngTextBytes = 1024 * 1024;

// Pages a TIFF may have: libtiff reads every page's directory to count them.
inline constexpr int kMaxTiffPages = 1000;

// Refuses a PNG with more text than the limits above, naming the picture.
base::Status ScanPng(const std::string& picture);

// Refuses a TIFF with more pages than kMaxTiffPages, or whose pages lead
// round in a circle, naming the picture.
base::Status ScanTiff(const std::string& picture);

}  // namespace thumbs
