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

// Averages blocks of kx by ky pixels; blocks at the right and bottom edges
// that are cut short average what they hold. `Ch` is the picture's channels,
// fixed at compile time so that the inner loops unroll.
template <int Ch>
Pixels BoxAverage(const Pixels& in, int kx, int ky) {
  constexpr int ch = Ch;
  Pixels out;
  out.width = (in.width + kx - 1) / kx;
  out.height = (in.height + ky - 1) / ky;
  out.channels = ch;
  out.data.resize(static_cast<size_t>(out.width) * out.height * ch);
  std::vector<uint32_t> sums(static_cast<size_t>(out.width) * ch);
  const size_t in_stride = static_cast<size_t>(in.width) * ch;
  for (int oy = 0; oy < out.height; ++oy) {
    std::fill(sums.begin(), sums.end(), 0);
    const int y0 = oy * ky;
    const int rows = std::min(ky, in.height - y0);
    for (int y = y0; y < y0 + rows; ++y) {
      const uint8_t* src = in.data.data() + static_cast<size_t>(y) * in_stride;
      for (int ox = 0; ox < out.width; ++ox) {
        const int x0 = ox * kx;
        const int cols = std::min(kx, in.width - x0);
        uint32_t* sum = sums.data() + static_cast<size_t>(ox) * ch;
        const uint8_t* p = src + static_cast<size_t>(x0) * ch;
        for (int x = 0; x < cols; ++x, p += ch) {
          for (int c = 0; c < ch; ++c) sum[c] += p[c];
        }
      }
    }
    uint8_t* dst = out.data.data() + static_cast<size_t>(oy) * out.width * ch;
    for (int ox = 0; ox < out.width; ++ox) {
      const uint32_t count = static_cast<uint32_t>(std::min(kx, in.width - ox * kx) * rows);
      for (int c = 0; c < ch; ++c) {
        const size_t i = static_cast<size_t>(ox) * ch + c;
        dst[i] = static_cast<uint8_t>((sums[i] + count / 2) / count);
      }
    }
  }
  return out;
}

// Filters every row of `in` down to `width` pixels.
template <int Ch>
Pixels ResampleRows(const Pixels& in, int width, double scale) {
  constexpr int ch = Ch;
  const std::vector<Taps> taps = MakeTaps(in.width, width, scale);
  Pixels out;
  out.width = width;
  out.height = in.height;
  out.channels = ch;
  out.data.resize(static_cast<size_t>(width) * in.height * ch);
  for (int y = 0; y < in.height; ++y) {
    const uint8_t* src = in.data.data() + static_cast<size_t>(y) * in.width * ch;
    uint8_t* dst = out.data.data() + static_cast<size_t>(y) * width * ch;
    for (int x = 0; x < width; ++x) {
      const Taps& t = taps[static_cast<size_t>(x)];
      int32_t acc[Ch] = {};
      const uint8_t* p = src + static_cast<size_t>(t.first) * ch;
      for (const int32_t w : t.weights) {
        for (int c = 0; c < ch; ++c) acc[c] += w * p[c];
        p += ch;
      }
      for (int c = 0; c < ch; ++c) dst[static_cast<size_t>(x) * ch + c] = ToByte(acc[c]);
    }
  }
  return out;
}

// Filters every column of `in` down to `height` pixels.
Pixels ResampleColumns(const Pixels& in, int height, double scale) {
  const size_t stride = static_cast<size_t>(in.width) * in.channels;
  const std::vector<Taps> taps = MakeTaps(in.height, height, scale);
  Pixels out;
  out.width = in.width;
  out.height = height;
  out.channels = in.channels;
  out.data.resize(stride * height);
  std::vector<int32_t> acc(stride);
  for (int y = 0; y < height; ++y) {
    const Taps& t = taps[static_cast<size_t>(y)];
    std::fill(acc.begin(), acc.end(), 0);
    for (size_t k = 0; k < t.weights.size(); ++k) {
      const uint8_t* src = in.data.data() + (static_cast<size_t>(t.first) + k) * stride;
      const int32_t w = t.weights[k];
      for (size_t i = 0; i < stride; ++i) acc[i] += w * src[i];
    }
    uint8_t* dst = out.data.data() + static_cast<size_t>(y) * stride;
    for (size_t i = 0; i < stride; ++i) dst[i] = ToByte(acc[i]);
  }
  return out;
}

// Calls `run` with the channel count as a compile-time constant.
template <typename Run>
Pixels ForChannels(int channels, Run run) {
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

Pixels Shrink(const Pixels& in, int width, int height) {
  width = std::clamp(width, 1, std::max(in.width, 1));
  height = std::clamp(height, 1, std::max(in.height, 1));
  if (in.width <= 0 || in.height <= 0 || in.channels <= 0 || in.channels > 4) return in;
  if (width == in.width && height == in.height) return in;
  const double fx = static_cast<double>(in.width) / width;
  const double fy = static_cast<double>(in.height) / height;
  // Averaging blocks leaves at least twice the wanted size to the filter.
  const int kx = std::max(1, static_cast<int>(fx / 2));
  const int ky = std::max(1, static_cast<int>(fy / 2));
  Pixels boxed;
  const Pixels* source = &in;
  if (kx > 1 || ky > 1) {
    boxed = ForChannels(in.channels, [&](auto ch) { return BoxAverage<ch()>(in, kx, ky); });
    source = &boxed;
  }
  // In the averaged picture one output pixel spans f / k of its pixels.
  Pixels across = width == source->width && kx == 1
                      ? *source
                      : ForChannels(in.channels, [&](auto ch) { return ResampleRows<ch()>(*source, width, fx / kx); });
  if (height == across.height && ky == 1) return across;
  return ResampleColumns(across, height, fy / ky);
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
