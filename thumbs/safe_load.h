#pragma once

// Safe loading for the image control: what a picture from an unknown source
// may cost, checked before its pixels are decoded. Internal to thumbs/.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>

#include "base/error.h"

struct _VipsImage;  // libvips' image; only thumbs/*.cpp see its definition

namespace thumbs {

// A picture larger than this is refused from its header. 100 megapixels is
// more than any camera a gallery is made from, and a declared size is the
// cheapest lie a hostile file can tell.
inline constexpr int64_t kMaxPicturePixels = 100'000'000;

// Memory a picture that must be decoded whole may need (a progressive JPEG
// keeps every coefficient, an interlaced PNG every pixel) before the first
// row of its thumbnail can be made.
inline constexpr int64_t kMaxWholeDecodeBytes = 192LL * 1024 * 1024;

// One decoded row of a picture, in the picture's own depth: 4 MB is 1.4
// million RGB pixels of 8 bits or half a million RGBA pixels of 16 bits,
// wider than any panorama. Decoders hold a few rows at a time, so the width
// sets their memory as the whole size does for a whole decode.
inline constexpr int64_t kMaxRowBytes = 4LL * 1024 * 1024;

// The memory every worker together may claim for decoding. A picture claims
// what its decode may need before it starts, and waits while others hold
// the rest, so a run stays under this, ImageMagick's own limit in its
// policy (128 MB) and the program's own hundred megabytes, whatever the
// pictures and the number of workers.
inline constexpr int64_t kEngineDecodeMemory = 256LL * 1024 * 1024;
// The peak memory of a whole run, which bench/limits.sh measures.
inline constexpr int64_t kRunPeakMemory = 512LL * 1024 * 1024;

// The time one picture may take from its header to its encoded thumbnail.
inline constexpr std::chrono::milliseconds kPictureTimeBudget{20'000};

// ImageMagick's policy file, shipped beside the program.
inline constexpr char kImageMagickPolicyName[] = "policy.xml";

// The error of a picture that gets no thumbnail: "cannot make a thumbnail
// of <picture>: <reason>".
base::Error PictureError(const std::string& picture, const std::string& reason);

// The folder whose policy.xml ImageMagick runs under; empty when none was
// found beside the program, or the engine was not started, and then
// ImageMagick is not used at all.
const std::string& ImageMagickPolicyFolder();
// Set by the engine's start once ImageMagick runs under the policy in `folder`.
void UseImageMagickPolicyFolder(const std::string& folder);

class TimeBudget;

// Checks `picture` before any of its pixels is decoded: a regular file, a
// loader allowed for it, and a size within kMaxPicturePixels,
// kMaxWholeDecodeBytes and kMaxRowBytes; then claims the memory its decode
// may need through `budget`. The message names the picture and the reason.
// On success `loader` holds the libvips loader that will read it.
base::Status CheckBeforeDecoding(const std::string& picture, std::string& loader, TimeBudget& budget);

// The same checks for an older format that carries no signature, so that only
// its name tells ImageMagick how to read it; ImageMagick's policy bounds its size.
base::Status CheckBeforeDecodingByName(const std::string& picture);

// Reasons for a picture that libvips could not read.
inline constexpr char kHeaderUnreadable[] =
    "its header cannot be read: the file is damaged, or not the picture its first bytes say";
inline constexpr char kPixelsUnreadable[] = "its pixels cannot be decoded: the file is damaged or ends early";
inline constexpr char kImageMagickCannotRead[] =
    "ImageMagick cannot read it: its format is refused by the security policy, or the file is damaged";

// The failure of a libvips call on `picture`, with our reason: libvips'
// own text is shared by every thread and is only cleared here.
base::Error LibvipsFailure(const std::string& picture, const std::string& reason);

// True when `loader` (a libvips loader name) is ImageMagick's.
bool IsImageMagickLoader(const std::string& loader);

// The time budget of one picture, counted from construction. Watch() asks
// libvips to report progress on an image and kills its evaluation once the
// budget is spent; Expired() then tells the caller to throw the result away.
class TimeBudget {
 public:
  TimeBudget();
  ~TimeBudget();
  TimeBudget(const TimeBudget&) = delete;
  TimeBudget& operator=(const TimeBudget&) = delete;

  void Watch(_VipsImage* image);
  // Claims `bytes` of kEngineDecodeMemory for this picture until the budget
  // ends, in place of what it claimed before; waits while other pictures
  // hold it, and the wait does not count against the time. False when the
  // picture needs more than the engine has.
  bool ClaimMemory(int64_t bytes);
  // For a decoder outside libvips, asked between chunks of its work: true
  // once the budget is spent, which Expired() then reports too.
  bool SpentNow();
  bool Expired() const;
  // "took longer than 20 s"
  std::string Reason() const;

 private:
  static void OnEval(_VipsImage* image, void* progress, void* self);

  std::chrono::milliseconds budget_;
  std::chrono::steady_clock::time_point deadline_;
  std::atomic<bool> killed_{false};
  _VipsImage* watched_ = nullptr;
  unsigned long handler_ = 0;
  int64_t claimed_ = 0;
};

// For tests: the memory claimed by pictures now being decoded.
int64_t ClaimedDecodeMemoryForTesting();

// For tests: the budget of pictures started from now on.
void SetPictureTimeBudgetForTesting(std::chrono::milliseconds budget);

}  // namespace thumbs
