#pragma once

// The short road for JPEG pictures, the bulk of any gallery: libjpeg decodes
// the picture straight at the smallest DCT scale that still leaves the
// thumbnail room to be filtered (1/8 for a camera photo), and the small
// result is shrunk, turned upright and encoded without libvips' pipeline.
// Internal to thumbs/.

#include <optional>
#include <string>

#include "base/error.h"

namespace thumbs {

class TimeBudget;

// Makes the thumbnail of `picture` for a box of `box` pixels as JPEG bytes,
// without the engine's mark, when the picture is a JPEG this road takes: a
// regular file holding a greyscale or colour (YCbCr or RGB) JPEG within the
// size limits of safe loading. Gives no value for any other file, or one that
// libjpeg gives up on: the general road then reads it, and words the reasons
// for a refusal or a failure. Gives an error when `budget` ran out, and when
// libjpeg warns that the picture's data is missing or corrupt (its grey
// stand-in for the lost part would hide the damage): the reason is
// libjpeg's own words.
std::optional<base::Expected<std::string>> MakeJpegThumbnail(const std::string& picture, int box,
                                                             TimeBudget& budget);

// Whether a progressive JPEG at 1/8 scale is read from only the scans that
// scale needs (the default), so that tests can compare with the whole decode.
void UseFewerScansForTesting(bool on);

}  // namespace thumbs
