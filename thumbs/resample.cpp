#include "thumbs/resample.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <type_traits>

namespace thumbs {
namespace {

// Filter weights are fixed-point numbers with this many fraction bits.
constexpr int kWeightBits = 14;
constexpr int32_t kWeightOne = 1 << kWeightBits;

double Lanczos3(double x) {
  x = std::abs(x);
  if (x < 1e-9) return 1.0;
  if (x >= 3.0) return 0.0;
  const double px = std::numbers::pi * x;
  return 3.0 * std::sin(px) * std::sin(px / 3.0) / (px * px);
}

// The taps of one output pixel: the first source pixel and one weight per
// source pixel from there on.
struct Taps {
  int first = 0;
  std::vector<int32_t> weights;
};

// The taps that take `in_size` source pixels to `out_size` output pixels, when
// one output pixel spans `scale` source pixels (`scale` may differ a little
// from in_size / out_size where the source ends in a partial block).
std::vector<Taps> MakeTaps(int in_size, int out_size, double scale) {
  const double stretch = std::max(scale, 1.0);
  const double support = 3.0 * stretch;
  std::vector<Taps> all(static_cast<size_t>(out_size));
  std::vector<double> w;
  for (int i = 0; i < out_size; ++i) {
    const double centre = (i + 0.5) * scale;
    const int first = std::max(0, static_cast<int>(std::floor(centre - support)));
    const int end = std::min(in_size, static_cast<int>(std::ceil(centre + support)) + 1);
    w.clear();
    double sum = 0;
    for (int j = first; j < end; ++j) {
      w.push_back(Lanczos3((j + 0.5 - centre) / stretch));
      sum += w.back();
    }
    Taps& taps = all[static_cast<size_t>(i)];
    taps.first = first;
    if (w.empty() || sum == 0) {
      // Cannot happen for a sane scale; keep the nearest pixel all the same.
      taps.first = std::clamp(static_cast<int>(centre), 0, in_size - 1);
      taps.weights = {kWeightOne};
      continue;
    }
    // Weights that add up to exactly one, so that a flat area stays flat.
    int32_t total = 0;
    size_t biggest = 0;
    for (size_t k = 0; k < w.size(); ++k) {
      taps.weights.push_back(static_cast<int32_t>(std::lround(w[k] / sum * kWeightOne)));
      total += taps.weights.back();
      if (w[k] > w[biggest]) biggest = k;
    }
    taps.weights[biggest] += kWeightOne - total;
  }
  return all;
}

uint8_t ToByte(int32_t fixed) {
  const int32_t value = (fixed + (kWeightOne >> 1)) >> kWeightBits;
  return static_cast<uint8_t>(std::clamp(value, 0, 255));
}

bool HasAlpha(int channels) { return channels == 2 || channels == 4; }

// Adds one row to the column sums: each pixel's channels, or with alpha its
// colours times its alpha and the alpha itself.
template <int Ch, bool Alpha>
void AddRow(const uint8_t* src, int width, uint64_t* sums) {
  for (int x = 0; x < width; ++x, src += Ch, sums += Ch) {
    if constexpr (Alpha) {
      const uint32_t alpha = src[Ch - 1];
      for (int c = 0; c < Ch - 1; ++c) sums[c] += uint32_t{src[c]} * alpha;
      sums[Ch - 1] += alpha;
    } else {
      for (int c = 0; c < Ch; ++c) sums[c] += src[c];
    }
  }
}

// Averages the column sums of a row of blocks, kx columns at a time.
template <int Ch, bool Alpha>
void AverageBlocks(const uint64_t* sums, int width, int kx, int rows, uint8_t* dst) {
  for (int x0 = 0; x0 < width; x0 += kx, dst += Ch) {
    const int cols = std::min(kx, width - x0);
    uint64_t block[Ch] = {};
    const uint64_t* column = sums + static_cast<size_t>(x0) * Ch;
    for (int x = 0; x < cols; ++x, column += Ch) {
      for (int c = 0; c < Ch; ++c) block[c] += column[c];
    }
    const uint64_t count = static_cast<uint64_t>(cols) * rows;
    if constexpr (Alpha) {
      // Colours are averaged weighted by alpha: sums of colour times alpha,
      // over the sum of alpha. A block with no alpha at all has no colour.
      const uint64_t alpha = block[Ch - 1];
      for (int c = 0; c < Ch - 1; ++c) dst[c] = alpha == 0 ? 0 : static_cast<uint8_t>((block[c] + alpha / 2) / alpha);
      dst[Ch - 1] = static_cast<uint8_t>((alpha + count / 2) / count);
    } else {
      for (int c = 0; c < Ch; ++c) dst[c] = static_cast<uint8_t>((block[c] + count / 2) / count);
    }
  }
}

// One output pixel of a picture with alpha, from the source pixels at
// `first`, `step` bytes apart, one per weight: each colour weighted by its
// alpha, as in the averaging.
template <int Ch>
void FilterWithAlpha(const uint8_t* first, size_t step, const std::vector<int32_t>& weights, uint8_t* dst) {
  int64_t colour[Ch - 1] = {};
  int64_t alpha = 0;
  const uint8_t* p = first;
  for (const int32_t w : weights) {
    const int64_t weighted = int64_t{w} * p[Ch - 1];
    for (int c = 0; c < Ch - 1; ++c) colour[c] += weighted * p[c];
    alpha += weighted;
    p += step;
  }
  for (int c = 0; c < Ch - 1; ++c) {
    dst[c] = alpha <= 0 ? 0 : static_cast<uint8_t>(std::clamp<int64_t>((colour[c] + alpha / 2) / alpha, 0, 255));
  }
  dst[Ch - 1] = static_cast<uint8_t>(std::clamp<int64_t>((alpha + (kWeightOne >> 1)) >> kWeightBits, 0, 255));
}

// Filters every row of `in` down to `width` pixels.
template <int Ch, bool Alpha>
Pixels ResampleRows(const Pixels& in, int width, double scale) {
  const std::vector<Taps> taps = MakeTaps(in.width, width, scale);
  Pixels out;
  out.width = width;
  out.height = in.height;
  out.channels = Ch;
  out.data.resize(static_cast<size_t>(width) * in.height * Ch);
  for (int y = 0; y < in.height; ++y) {
    const uint8_t* src = in.data.data() + static_cast<size_t>(y) * in.width * Ch;
    uint8_t* dst = out.data.data() + static_cast<size_t>(y) * width * Ch;
    for (int x = 0; x < width; ++x, dst += Ch) {
      const Taps& t = taps[static_cast<size_t>(x)];
      const uint8_t* p = src + static_cast<size_t>(t.first) * Ch;
      if constexpr (Alpha) {
        FilterWithAlpha<Ch>(p, Ch, t.weights, dst);
      } else {
        int32_t acc[Ch] = {};
        for (const int32_t w : t.weights) {
          for (int c = 0; c < Ch; ++c) acc[c] += w * p[c];
          p += Ch;
        }
        for (int c = 0; c < Ch; ++c) dst[c] = ToByte(acc[c]);
      }
    }
  }
  return out;
}

// Filters every column of `in` down to `height` pixels.
template <int Ch, bool Alpha>
Pixels ResampleColumns(const Pixels& in, int height, double scale) {
  const size_t stride = static_cast<size_t>(in.width) * Ch;
  const std::vector<Taps> taps = MakeTaps(in.height, height, scale);
  Pixels out;
  out.width = in.width;
  out.height = height;
  out.channels = Ch;
  out.data.resize(stride * height);
  std::vector<int32_t> acc(Alpha ? 0 : stride);
  for (int y = 0; y < height; ++y) {
    const Taps& t = taps[static_cast<size_t>(y)];
    const uint8_t* first = in.data.data() + static_cast<size_t>(t.first) * stride;
    uint8_t* dst = out.data.data() + static_cast<size_t>(y) * stride;
    if constexpr (Alpha) {
      for (size_t x = 0; x < stride; x += Ch) FilterWithAlpha<Ch>(first + x, stride, t.weights, dst + x);
    } else {
      std::fill(acc.begin(), acc.end(), 0);
      for (size_t k = 0; k < t.weights.size(); ++k) {
        const uint8_t* src = first + k * stride;
        const int32_t w = t.weights[k];
        for (size_t i = 0; i < stride; ++i) acc[i] += w * src[i];
      }
      for (size_t i = 0; i < stride; ++i) dst[i] = ToByte(acc[i]);
    }
  }
  return out;
}

// Calls `run` with the channel count as a compile-time constant.
template <typename Run>
auto ForChannels(int channels, Run run) {
  switch (channels) {
    case 1: return run(std::integral_constant<int, 1>{});
    case 2: return run(std::integral_constant<int, 2>{});
    case 3: return run(std::integral_constant<int, 3>{});
    default: return run(std::integral_constant<int, 4>{});
  }
}

}  // namespace

std::pair<int, int> FitInBox(int width, int height, int box) {
  if (width <= 0 || height <= 0 || box <= 0) return {std::max(width, 1), std::max(height, 1)};
  const double shrink = std::max({static_cast<double>(width) / box, static_cast<double>(height) / box, 1.0});
  const auto side = [shrink](int size) { return std::max(1, static_cast<int>(size / shrink + 0.5)); };
  return {std::min(width, side(width)), std::min(height, side(height))};
}

ShrinkSteps PlanShrink(int in_width, int in_height, int width, int height) {
  // Averaging blocks leaves at least twice the wanted size to the filter.
  const auto step = [](int from, int to) {
    return to <= 0 ? 1 : std::max(1, static_cast<int>(static_cast<double>(from) / to / 2));
  };
  return {step(in_width, width), step(in_height, height)};
}

BlockAverager::BlockAverager(int width, int height, int channels, ShrinkSteps steps)
    : width_(std::max(width, 0)),
      height_(std::max(height, 0)),
      channels_(std::clamp(channels, 1, 4)),
      steps_{std::max(steps.kx, 1), std::max(steps.ky, 1)},
      column_sums_(static_cast<size_t>(width_) * channels_) {
  averaged_.width = (width_ + steps_.kx - 1) / steps_.kx;
  averaged_.height = (height_ + steps_.ky - 1) / steps_.ky;
  averaged_.channels = channels_;
  averaged_.data.resize(static_cast<size_t>(averaged_.width) * averaged_.height * channels_);
}

void BlockAverager::AddRows(const uint8_t* rows, size_t stride, int count) {
  for (int i = 0; i < count && rows_seen_ < height_; ++i, rows += stride) {
    ForChannels(channels_, [&](auto ch) {
      if (HasAlpha(ch())) {
        AddRow<ch(), true>(rows, width_, column_sums_.data());
      } else {
        AddRow<ch(), false>(rows, width_, column_sums_.data());
      }
      return 0;
    });
    ++rows_seen_;
    if (++rows_in_block_ == steps_.ky || rows_seen_ == height_) EmitBlockRow();
  }
}

void BlockAverager::EmitBlockRow() {
  const int row = (rows_seen_ - 1) / steps_.ky;
  uint8_t* dst = averaged_.data.data() + static_cast<size_t>(row) * averaged_.width * channels_;
  ForChannels(channels_, [&](auto ch) {
    if (HasAlpha(ch())) {
      AverageBlocks<ch(), true>(column_sums_.data(), width_, steps_.kx, rows_in_block_, dst);
    } else {
      AverageBlocks<ch(), false>(column_sums_.data(), width_, steps_.kx, rows_in_block_, dst);
    }
    return 0;
  });
  std::fill(column_sums_.begin(), column_sums_.end(), 0);
  rows_in_block_ = 0;
}

Pixels BlockAverager::Take() { return std::move(averaged_); }

Pixels FinishShrink(Pixels averaged, ShrinkSteps steps, int in_width, int in_height, int width, int height) {
  if (averaged.width <= 0 || averaged.height <= 0 || in_width <= 0 || in_height <= 0) return averaged;
  width = std::clamp(width, 1, in_width);
  height = std::clamp(height, 1, in_height);
  steps = {std::max(steps.kx, 1), std::max(steps.ky, 1)};
  // In the averaged picture one output pixel spans (in / out) / k of its pixels.
  const double fx = static_cast<double>(in_width) / width / steps.kx;
  const double fy = static_cast<double>(in_height) / height / steps.ky;
  return ForChannels(averaged.channels, [&](auto ch) {
    constexpr int kCh = ch();
    constexpr bool kAlpha = kCh == 2 || kCh == 4;
    Pixels across = width == averaged.width ? std::move(averaged) : ResampleRows<kCh, kAlpha>(averaged, width, fx);
    return height == across.height ? across : ResampleColumns<kCh, kAlpha>(across, height, fy);
  });
}

Pixels Shrink(const Pixels& in, int width, int height) {
  if (in.width <= 0 || in.height <= 0 || in.channels <= 0 || in.channels > 4) return in;
  width = std::clamp(width, 1, in.width);
  height = std::clamp(height, 1, in.height);
  if (width == in.width && height == in.height) return in;
  const ShrinkSteps steps = PlanShrink(in.width, in.height, width, height);
  BlockAverager averager(in.width, in.height, in.channels, steps);
  averager.AddRows(in.data.data(), static_cast<size_t>(in.width) * in.channels, in.height);
  return FinishShrink(averager.Take(), steps, in.width, in.height, width, height);
}

Pixels Orient(Pixels in, int orientation) {
  if (orientation < 2 || orientation > 8 || in.width <= 0 || in.height <= 0) return in;
  const int w = in.width;
  const int h = in.height;
  const int ch = in.channels;
  const bool swaps = orientation >= 5;
  Pixels out;
  out.width = swaps ? h : w;
  out.height = swaps ? w : h;
  out.channels = ch;
  out.data.resize(in.data.size());
  for (int y = 0; y < out.height; ++y) {
    for (int x = 0; x < out.width; ++x) {
      // The stored pixel that shows at (x, y).
      int sx = x;
      int sy = y;
      switch (orientation) {
        case 2: sx = w - 1 - x; break;
        case 3: sx = w - 1 - x; sy = h - 1 - y; break;
        case 4: sy = h - 1 - y; break;
        case 5: sx = y; sy = x; break;
        case 6: sx = y; sy = h - 1 - x; break;
        case 7: sx = w - 1 - y; sy = h - 1 - x; break;
        case 8: sx = w - 1 - y; sy = x; break;
      }
      const uint8_t* src = in.data.data() + (static_cast<size_t>(sy) * w + sx) * ch;
      std::copy(src, src + ch, out.data.data() + (static_cast<size_t>(y) * out.width + x) * ch);
    }
  }
  return out;
}

}  // namespace thumbs
