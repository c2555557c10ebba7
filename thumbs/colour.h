#pragma once

// Colours true to the picture: a thumbnail's pixels in sRGB, through the
// picture's own ICC profile. Internal to thumbs/.

#include <string_view>

#include <vips/vips8>

#include "base/error.h"
#include "thumbs/resample.h"

namespace thumbs {

// True when `icc` is an sRGB profile, which needs no conversion: its
// description names sRGB.
bool IsSrgbProfile(std::string_view icc);

// True when `icc` describes RGB colours.
bool IsRgbProfile(std::string_view icc);

// `in` (8 bits; grey, RGB or RGBA, or CMYK when `cmyk`) in sRGB, through
// `icc`. Without a usable profile a CMYK picture goes through a standard
// CMYK profile, and any other picture is taken to be sRGB already. Gives a
// reason when libvips cannot convert it.
base::Expected<Pixels> PixelsToSrgb(const Pixels& in, bool cmyk, std::string_view icc);

// The same for a small libvips image in RGB with an RGB profile attached:
// the profile's colours become sRGB. `image` is released; the result is
// owned by the caller, or null when libvips failed.
VipsImage* ImageToSrgb(VipsImage* image);

}  // namespace thumbs
