#pragma once

// Shrinking and turning small pictures held in memory: the last steps of a
// JPEG thumbnail, after libjpeg has decoded it at a reduced scale. Plain C++,
// no image library.

#include <cstddef>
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

// How a shrink is split: blocks of kx by ky pixels are averaged first, down
// to between two and four times the wanted size; a Lanczos filter (three
// lobes) does the rest, which keeps a thumbnail sharp without the cost of a
// wide filter.
struct ShrinkSteps {
  int kx = 1;
  int ky = 1;
};
ShrinkSteps PlanShrink(int in_width, int in_height, int width, int height);

// The first step of a shrink, for pictures whose rows arrive in order a few
// at a time: only the averaged picture is ever held whole. In a picture with
// alpha (2 or 4 channels, alpha last) each colour is weighted by its alpha,
// so that the colour of a transparent pixel does not bleed into its visible
// neighbours.
class BlockAverager {
 public:
  BlockAverager(int width, int height, int channels, ShrinkSteps steps);
  // The next `count` rows of the picture, each `stride` bytes after the last.
  void AddRows(const uint8_t* rows, size_t stride, int count);
  // The averaged picture, once every row is in.
  Pixels Take();

 private:
  void EmitBlockRow();

  int width_;
  int height_;
  int channels_;
  ShrinkSteps steps_;
  int rows_seen_ = 0;
  int rows_in_block_ = 0;
  std::vector<uint64_t> column_sums_;  // per pixel of a row, over the block's rows so far
  Pixels averaged_;
};

// The second step: filters the averaged picture of an in_width x in_height
// picture down to width x height, weighting colours by alpha as the first did.
Pixels FinishShrink(Pixels averaged, ShrinkSteps steps, int in_width, int in_height, int width, int height);

// Shrinks `in` to width x height, each clamped to between 1 and `in`'s own:
// both steps at once.
Pixels Shrink(const Pixels& in, int width, int height);

// Turns a picture upright by its EXIF orientation: 2 to 8 mirror and turn it
// as the EXIF standard says; 1, and any other value, leave it as it is.
Pixels Orient(Pixels in, int orientation);

}  // namespace thumbs
