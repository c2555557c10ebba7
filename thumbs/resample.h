#pragma once

// Shrinking and turning small pictures held in memory: the last steps of a
// JPEG thumbnail, after libjpeg has decoded it at a reduced scale. Plain C++,
// no image library.

#include <cstdint>
#include <utility>
#include <vector>

namespace thumbs {

// An 8-bit picture in memory: rows top to bottom, channels interleaved
// (1 for grey, 3 for RGB).
struct Pixels {
  int width = 0;
  int height = 0;
  int channels = 0;
  std::vector<uint8_t> data;  // width * height * channels bytes
};

// The size of the thumbnail of a width x height picture in a box of `box` by
// `box` pixels: the longer side becomes `box`, the other keeps the picture's
// proportions, rounded to the nearest pixel and at least 1. A picture that
// already fits keeps its size; it is never enlarged.
std::pair<int, int> FitInBox(int width, int height, int box);

// Shrinks `in` to width x height, each clamped to between 1 and `in`'s own.
// Whole blocks of pixels are averaged first, down to between two and four
// times the wanted size; a Lanczos filter (three lobes) does the rest, which
// keeps a thumbnail sharp without the cost of a wide filter.
Pixels Shrink(const Pixels& in, int width, int height);

// Turns a picture upright by its EXIF orientation: 2 to 8 mirror and turn it
// as the EXIF standard says; 1, and any other value, leave it as it is.
Pixels Orient(Pixels in, int orientation);

}  // namespace thumbs
