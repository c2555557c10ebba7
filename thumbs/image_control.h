#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/error.h"

namespace thumbs {

// A thumbnail that could not be made, and why.
struct Failure {
  std::string picture;
  std::string thumbnail;
  std::string reason;
};

// The image control that a gallery run drives: it is given a box size and a
// picture, and writes that picture's thumbnail to a path.
class ImageControl {
 public:
  virtual ~ImageControl() = default;

  // Property 8: the box the thumbnail must fit, in pixels. 0 keeps the size
  // last set above 0.
  virtual void SetBoxSize(int16_t pixels) = 0;
  // Property 6: the picture to work on.
  virtual void SetPicture(const std::string& path) = 0;
  // Method 60: writes the thumbnail of the current picture to `thumbnail_path`.
  // A failure leaves no file at that path from this call.
  virtual base::Status WriteThumbnail(const std::string& thumbnail_path) = 0;
  // Waits for thumbnails still being made and gives the failures among them
  // that WriteThumbnail could not report yet.
  virtual std::vector<Failure> Finish() { return {}; }
  // Called after every thumbnail is done, with how many are done so far.
  void SetDoneCallback(std::function<void(int done)> done) { done_ = std::move(done); }

 protected:
  std::function<void(int done)> done_;
};

// The thumbnail box when nothing set one.
inline constexpr int16_t kDefaultBoxSize = 100;

// The image control on libvips: shrinks while loading, turns the picture
// upright by its EXIF orientation, converts to sRGB and strips metadata. A
// JPEG picture gives a JPEG thumbnail, any other picture a PNG one.
std::unique_ptr<ImageControl> MakeImageControl();

}  // namespace thumbs
