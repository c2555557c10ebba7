#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/file.h"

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

  // The box the thumbnail must fit, in pixels. 0 keeps the size last set
  // above 0.
  virtual void SetBoxSize(int16_t pixels) = 0;
  // The picture to work on.
  virtual void SetPicture(const std::string& path) = 0;
  // The folder the caller holds open for the thumbnails that follow: a
  // thumbnail whose path lies in it is made there by name, so that a link
  // put in the folder's place meanwhile leads it nowhere else. Without one,
  // the folder is opened by its path.
  void SetThumbnailFolder(std::shared_ptr<const base::OpenFolder> folder) { folder_ = std::move(folder); }
  // Writes the thumbnail of the current picture to `thumbnail_path`,
  // or hands that work over and returns at once; then a failure comes back
  // from Finish instead. A failure leaves no file at that path from this call.
  virtual base::Status WriteThumbnail(const std::string& thumbnail_path) = 0;
  // Waits for every thumbnail handed over so far and gives the failures among
  // them that WriteThumbnail could not report, in the order they were handed
  // over. The done count starts again from 0 afterwards.
  virtual std::vector<Failure> Finish() { return {}; }
  // Called after every thumbnail is done (made, kept or failed), with how
  // many are done since the last Finish. It may run on a worker thread, not
  // the caller's: calls never overlap and `done` rises by one each time, so
  // a window must pass the count on to its own thread. Set it while no
  // thumbnail is in progress.
  void SetDoneCallback(std::function<void(int done)> done) { done_ = std::move(done); }
  // Called on the caller's thread about 30 times a second while Finish waits,
  // so that a window can show the last thumbnails coming in.
  void SetWaitCallback(std::function<void()> waiting) { waiting_ = std::move(waiting); }

 protected:
  // The thumbnail folder, when `thumbnail_path` lies in it.
  std::shared_ptr<const base::OpenFolder> FolderOf(const std::string& thumbnail_path) const {
    const auto slash = thumbnail_path.rfind('/');
    if (!folder_ || slash == std::string::npos) return nullptr;
    return thumbnail_path.substr(0, slash == 0 ? 1 : slash) == folder_->path() ? folder_ : nullptr;
  }

  std::function<void(int done)> done_;
  std::function<void()> waiting_;
  std::shared_ptr<const base::OpenFolder> folder_;
};

// The thumbnail box when nothing set one.
inline constexpr int16_t kDefaultBoxSize = 100;

// The image control on libvips: shrinks while loading, turns the picture
// upright by its EXIF orientation, converts to sRGB and strips metadata. A
// JPEG picture gives a JPEG thumbnail, any other picture a PNG one. A
// thumbnail that an earlier run made of the same, unchanged picture for the
// same box is kept. Thumbnails are made by one worker per core while the
// caller goes on.
std::unique_ptr<ImageControl> MakeImageControl();
// The same with `workers` workers; 0 makes every thumbnail on the caller's
// thread, before WriteThumbnail returns.
std::unique_ptr<ImageControl> MakeImageControlWithWorkers(int workers);

}  // namespace thumbs
