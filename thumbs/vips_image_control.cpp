#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cctype>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <thread>
#include <utility>
#include <vector>

#include <vips/vips8>
// Not part of vips8; it needs the declarations above.
#include <vips/vector.h>

#include "base/file.h"
#include "thumbs/image_control.h"
#include "thumbs/jpeg_thumbnail.h"
#include "thumbs/resample.h"
#include "thumbs/safe_load.h"
#include "thumbs/thumbnail_mark.h"

namespace thumbs {
namespace {

// Paths waiting for a worker. They are short strings, so the bound is about
// how far the page writing may run ahead, not about memory.
constexpr size_t kMaxQueuedPictures = 256;
// Pictures whose pixels are in memory at once, whatever the number of cores.
// A JPEG shrinks while it loads, but PNG, GIF and TIFF are decoded whole.
constexpr int kMaxDecodesAtOnce = 8;

// libvips starts at the first picture that the JPEG short road leaves to it,
// which a gallery of JPEGs never has: starting it loads every module it has
// and takes longer than a few thumbnails.
std::atomic<bool> g_vips_started{false};

void InitVipsOnce() {
  static std::once_flag once;
  std::call_once(once, [] {
    StartSafeLoading();  // safe loading: untrusted loaders blocked, ImageMagick under our policy
    // libvips warns about harmless oddities in camera files, such as an
    // unknown EXIF resolution unit; a real failure comes back as an error.
    g_log_set_handler("VIPS", G_LOG_LEVEL_WARNING,
                      [](const gchar*, GLogLevelFlags, const gchar*, gpointer) {}, nullptr);
    // Each worker makes one thumbnail at a time; more threads per picture
    // would only fight the other workers for the same cores.
    vips_concurrency_set(1);
    // Liborc's code allocator is not safe when several threads build and
    // free vector programs at once, which is what workers that each run
    // their own pipelines do: it crashed one build in a few on a tree of
    // 15,000 pictures. The plain C paths cost little after shrink-on-load.
    vips_vector_set_enabled(FALSE);
    // Every picture is decoded once: a cache of decoded pictures only costs memory.
    vips_cache_set_max(0);
    vips_cache_set_max_mem(0);
    vips_cache_set_max_files(0);
    g_vips_started = true;
  });
}


// One thumbnail to make.
struct Job {
  std::string picture;
  std::string thumbnail;
  int box = kDefaultBoxSize;
  // The folder the thumbnail is made in, held open by the caller; none means
  // the folder its path names.
  std::shared_ptr<const base::OpenFolder> folder;
  // The picture as it was measured before decoding, for the mark.
  PictureStamp made_from;
};

Job MakeJob(const std::string& picture, const std::string& thumbnail, int box,
            std::shared_ptr<const base::OpenFolder> folder) {
  return {picture, thumbnail, box, std::move(folder), StampOf(picture).value_or(PictureStamp{})};
}

// Picture types whose files begin with no signature that libvips can sniff,
// so only their extension tells ImageMagick which reader to use.
bool ImageMagickKnowsByName(const std::string& picture) {
  static constexpr const char* kByName[] = {"art", "cut", "hrz", "mac", "wpg", "rle"};
  if (picture.size() < 4 || picture[picture.size() - 4] != '.') return false;
  std::string extension = picture.substr(picture.size() - 3);
  for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return std::find(std::begin(kByName), std::end(kByName), extension) != std::end(kByName);
}

// A decoded, shrunk picture; owns its libvips image.
class Decoded {
 public:
  Decoded(VipsImage* image, bool from_jpeg) : image_(image), from_jpeg_(from_jpeg) {}
  ~Decoded() {
    if (image_) g_object_unref(image_);
  }
  Decoded(Decoded&& other) noexcept
      : image_(std::exchange(other.image_, nullptr)), from_jpeg_(other.from_jpeg_) {}
  Decoded(const Decoded&) = delete;
  Decoded& operator=(const Decoded&) = delete;
  Decoded& operator=(Decoded&&) = delete;

  VipsImage* image() const { return image_; }
  bool from_jpeg() const { return from_jpeg_; }

 private:
  VipsImage* image_;
  bool from_jpeg_;
};

struct Unref {
  void operator()(void* object) const {
    if (object) g_object_unref(object);
  }
};
template <typename T>
using Owned = std::unique_ptr<T, Unref>;

// Formats that libvips cannot shrink while loading. Their decoded rows go
// straight into the block averager, a strip at a time, which costs far less
// than vips_thumbnail's resize of the whole picture.
bool IsStreamedLoader(const std::string& loader) {
  return loader.find("Png") != std::string::npos || loader.find("Gif") != std::string::npos;
}

// Rows asked of libvips at a time.
constexpr int kStripRows = 64;
// The most that the averaged picture may hold, reached only with a huge
// thumbnail box; beyond it vips_thumbnail makes the thumbnail.
constexpr int64_t kMaxAveragedBytes = 64LL * 1024 * 1024;

// Makes the thumbnail of a picture that the loader decodes row by row in
// order: sRGB or greyscale, upright. Gives no value for a picture whose
// decoded form is not 8 bits with 1 to 4 channels; vips_thumbnail takes it.
std::optional<base::Expected<Decoded>> StreamThumbnail(const std::string& picture, int box, TimeBudget& budget) {
  using Result = base::Expected<Decoded>;
  Owned<VipsImage> loaded(vips_image_new_from_file(picture.c_str(), "access", VIPS_ACCESS_SEQUENTIAL, "fail_on",
                                                   VIPS_FAIL_ON_ERROR, nullptr));
  if (!loaded) return Result(PictureError(picture, VipsErrorText()));
  const int orientation = vips_image_get_orientation(loaded.get());
  VipsImage* converted = nullptr;
  const VipsInterpretation space =
      vips_image_get_bands(loaded.get()) < 3 ? VIPS_INTERPRETATION_B_W : VIPS_INTERPRETATION_sRGB;
  if (vips_colourspace(loaded.get(), &converted, space, nullptr) != 0) {
    return Result(PictureError(picture, VipsErrorText()));
  }
  const Owned<VipsImage> image(converted);
  const int bands = vips_image_get_bands(image.get());
  if (vips_image_get_coding(image.get()) != VIPS_CODING_NONE ||
      vips_image_get_format(image.get()) != VIPS_FORMAT_UCHAR || bands < 1 || bands > 4) {
    return std::nullopt;
  }
  const int width = vips_image_get_width(image.get());
  const int height = vips_image_get_height(image.get());
  const auto [thumb_width, thumb_height] = FitInBox(width, height, box);
  const ShrinkSteps steps = PlanShrink(width, height, thumb_width, thumb_height);
  const int64_t averaged_bytes = int64_t{(width + steps.kx - 1) / steps.kx} * ((height + steps.ky - 1) / steps.ky) * bands;
  if (averaged_bytes > kMaxAveragedBytes) return std::nullopt;

  BlockAverager averager(width, height, bands, steps);
  const Owned<VipsRegion> region(vips_region_new(image.get()));
  for (int y = 0; y < height; y += kStripRows) {
    VipsRect strip{0, y, width, std::min(kStripRows, height - y)};
    if (vips_region_prepare(region.get(), &strip) != 0) return Result(PictureError(picture, VipsErrorText()));
    averager.AddRows(reinterpret_cast<const uint8_t*>(VIPS_REGION_ADDR(region.get(), 0, y)),
                     VIPS_REGION_LSKIP(region.get()), strip.height);
    if (budget.SpentNow()) return Result(PictureError(picture, budget.Reason()));
  }
  const Pixels small =
      Orient(FinishShrink(averager.Take(), steps, width, height, thumb_width, thumb_height), orientation);
  VipsImage* thumbnail = vips_image_new_from_memory_copy(small.data.data(), small.data.size(), small.width,
                                                         small.height, small.channels, VIPS_FORMAT_UCHAR);
  if (!thumbnail) return Result(PictureError(picture, VipsErrorText()));
  thumbnail->Type = space;
  return Result(Decoded(thumbnail, false));
}

// The general road, for every picture the JPEG short road leaves: every limit
// on what a picture may cost is checked here, before its pixels are read,
// and the time budget watches the decode. Shrinks while loading where the
// format allows it, turns the picture upright by its EXIF orientation and
// converts it to sRGB.
base::Expected<Decoded> DecodeThumbnail(const std::string& picture, int box, TimeBudget& budget) {
  InitVipsOnce();
  if (ImageMagickKnowsByName(picture) && !vips_foreign_find_load(picture.c_str())) {
    vips_error_clear();
    // Old formats without a signature: ImageMagick goes by the extension.
    if (auto refused = CheckBeforeDecodingByName(picture)) return *refused;
    VipsImage* whole = nullptr;
    if (vips_magickload(picture.c_str(), &whole, nullptr) != 0) return PictureError(picture, VipsErrorText());
    budget.Watch(whole);
    VipsImage* thumbnail = nullptr;
    const int rc = vips_thumbnail_image(whole, &thumbnail, box, "height", box, "size", VIPS_SIZE_DOWN,
                                        nullptr);
    g_object_unref(whole);
    if (rc != 0) return PictureError(picture, VipsErrorText());
    return Decoded(thumbnail, false);
  }
  std::string loader;
  if (auto refused = CheckBeforeDecoding(picture, loader)) return *refused;
  const bool from_jpeg = loader.find("Jpeg") != std::string::npos;
  if (IsStreamedLoader(loader)) {
    if (auto streamed = StreamThumbnail(picture, box, budget)) return std::move(*streamed);
  }
  VipsImage* thumbnail = nullptr;
  if (vips_thumbnail(picture.c_str(), &thumbnail, box, "height", box, "size", VIPS_SIZE_DOWN,
                     "fail_on", VIPS_FAIL_ON_ERROR, nullptr) != 0) {
    return PictureError(picture, VipsErrorText());
  }
  budget.Watch(thumbnail);
  return Decoded(thumbnail, from_jpeg);
}

// A JPEG picture gives a JPEG thumbnail, anything else a PNG one, which keeps
// transparency. Metadata is stripped; the mark says who made it.
base::Expected<std::string> Encode(const Decoded& decoded, const Job& job) {
  void* buffer = nullptr;
  size_t length = 0;
  const int rc = decoded.from_jpeg()
                     ? vips_jpegsave_buffer(decoded.image(), &buffer, &length, "Q", 85, "strip", TRUE,
                                            "optimize_coding", TRUE, nullptr)
                     : vips_pngsave_buffer(decoded.image(), &buffer, &length, "strip", TRUE,
                                           "compression", 6, nullptr);
  if (rc != 0) return PictureError(job.picture, VipsErrorText());
  std::string marked = AddMark(std::string_view(static_cast<const char*>(buffer), length), job.box, job.made_from);
  g_free(buffer);
  return marked;
}

// Limits how many pictures are decoded at once.
class DecodeSlots {
 public:
  explicit DecodeSlots(int slots) : free_(slots) {}
  void Acquire() {
    std::unique_lock lock(mutex_);
    freed_.wait(lock, [this] { return free_ > 0; });
    --free_;
  }
  void Release() {
    {
      std::lock_guard lock(mutex_);
      ++free_;
    }
    freed_.notify_one();
  }

 private:
  std::mutex mutex_;
  std::condition_variable freed_;
  int free_;
};

// Makes one thumbnail, or keeps the one an earlier run made for the same
// picture and box. The file appears whole or not at all.
// libvips keeps one error text for the whole process, and every worker
// writes into it. A picture that fails is tried once more with this lock held
// alone, so that the reason it reports is its own and not another worker's.
std::shared_mutex g_error_text;

base::Expected<std::string> DecodeAndEncode(const Job& job, bool& out_of_time) {
  TimeBudget budget;
  if (auto made = MakeJpegThumbnail(job.picture, job.box, budget)) {
    out_of_time = budget.Expired();
    if (!*made) return made->error();
    return AddMark(**made, job.box, job.made_from);
  }
  auto decoded = DecodeThumbnail(job.picture, job.box, budget);
  if (!decoded) return decoded.error();
  auto encoded = Encode(*decoded, job);
  // A killed evaluation may still have given bytes: they are not the picture.
  out_of_time = budget.Expired();
  if (out_of_time) {
    vips_error_clear();
    return PictureError(job.picture, budget.Reason());
  }
  return encoded;
}

base::Status MakeThumbnail(const Job& job, DecodeSlots* slots) {
  if (slots) slots->Acquire();
  bool out_of_time = false;
  base::Expected<std::string> bytes = [&] {
    std::shared_lock shared(g_error_text);
    return DecodeAndEncode(job, out_of_time);
  }();
  if (!bytes && !out_of_time) {
    std::unique_lock alone(g_error_text);
    vips_error_clear();
    bytes = DecodeAndEncode(job, out_of_time);
  }
  if (slots) slots->Release();
  if (!bytes) return bytes.error();
  base::AtomicFile file;
  const auto slash = job.thumbnail.rfind('/');
  if (auto error = job.folder ? file.Create(job.folder, job.thumbnail.substr(slash + 1)) : file.Create(job.thumbnail)) {
    return error;
  }
  file.Append(*bytes);
  return file.Commit();
}

// Makes each thumbnail on the caller's thread before WriteThumbnail returns.
class SequentialImageControl final : public ImageControl {
 public:
  SequentialImageControl() = default;

  void SetBoxSize(int16_t pixels) override {
    if (pixels > 0) box_ = pixels;
  }
  void SetPicture(const std::string& path) override { picture_ = path; }

  base::Status WriteThumbnail(const std::string& thumbnail_path) override {
    const Job job = MakeJob(picture_, thumbnail_path, box_, FolderOf(thumbnail_path));
    base::Status status = ThumbnailIsCurrent(job.picture, job.folder.get(), job.thumbnail, job.box)
                              ? std::nullopt
                              : MakeThumbnail(job, nullptr);
    ++done_count_;
    if (done_) done_(done_count_);
    return status;
  }

  std::vector<Failure> Finish() override {
    done_count_ = 0;
    return {};
  }

 private:
  int box_ = kDefaultBoxSize;
  std::string picture_;
  int done_count_ = 0;
};

// Hands each thumbnail to a pool of workers, one per core, and returns at
// once; Finish waits for them. The workers start at the first thumbnail.
class PooledImageControl final : public ImageControl {
 public:
  explicit PooledImageControl(int workers)
      : workers_(std::max(1, workers)), slots_(std::min(workers_, kMaxDecodesAtOnce)) {}

  ~PooledImageControl() override {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    work_ready_.notify_all();
    for (auto& thread : threads_) thread.join();
  }

  void SetBoxSize(int16_t pixels) override {
    if (pixels > 0) box_ = pixels;
  }
  void SetPicture(const std::string& path) override { picture_ = path; }

  base::Status WriteThumbnail(const std::string& thumbnail_path) override {
    // Checking here costs a few system calls; handing a kept thumbnail to a
    // worker would cost two thread switches, which is most of a re-run.
    Job job = MakeJob(picture_, thumbnail_path, box_, FolderOf(thumbnail_path));
    if (ThumbnailIsCurrent(job.picture, job.folder.get(), job.thumbnail, job.box)) {
      Done(0, job, std::nullopt);
      return std::nullopt;
    }
    if (threads_.empty()) {
      for (int i = 0; i < workers_; ++i) threads_.emplace_back([this] { Work(); });
    }
    {
      std::unique_lock lock(mutex_);
      room_.wait(lock, [this] { return queue_.size() < kMaxQueuedPictures; });
      const uint64_t bytes = job.made_from.bytes;
      queue_.push_back({next_sequence_++, std::move(job), bytes});
      ++unfinished_;
    }
    work_ready_.notify_one();
    return std::nullopt;
  }

  std::vector<Failure> Finish() override {
    std::unique_lock lock(mutex_);
    while (!all_done_.wait_for(lock, std::chrono::milliseconds(33), [this] { return unfinished_ == 0; })) {
      if (!waiting_) continue;
      lock.unlock();
      waiting_();
      lock.lock();
    }
    // Workers finish in any order; the report keeps the order of the pages.
    std::sort(failures_.begin(), failures_.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<Failure> failures;
    for (auto& [sequence, failure] : failures_) failures.push_back(std::move(failure));
    failures_.clear();
    done_count_ = 0;
    return failures;
  }

 private:
  struct Queued {
    uint64_t sequence;
    Job job;
    uint64_t bytes;  // the picture's length: the larger, the longer it takes
  };

  void Work() {
    for (;;) {
      Queued item;
      {
        std::unique_lock lock(mutex_);
        work_ready_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
        if (queue_.empty()) break;
        // Largest first: the last pictures of a run are then small ones, and
        // no worker sits idle while another decodes a big photo at the end.
        const auto largest = std::max_element(queue_.begin(), queue_.end(),
                                              [](const auto& a, const auto& b) { return a.bytes < b.bytes; });
        item = std::move(*largest);
        queue_.erase(largest);
      }
      room_.notify_one();
      const base::Status status = MakeThumbnail(item.job, &slots_);
      Done(item.sequence, item.job, status);
      {
        std::lock_guard lock(mutex_);
        --unfinished_;
        if (unfinished_ == 0) all_done_.notify_all();
      }
    }
    if (g_vips_started) vips_thread_shutdown();
  }

  // Counts a finished thumbnail and tells the callback: one call at a time,
  // with the count rising by one each call, from whichever thread finished it.
  void Done(uint64_t sequence, const Job& job, const base::Status& status) {
    std::lock_guard report_lock(report_mutex_);
    int done;
    {
      std::lock_guard lock(mutex_);
      if (status) failures_.push_back({sequence, {job.picture, job.thumbnail, status->message}});
      done = ++done_count_;
    }
    if (done_) done_(done);
  }

  const int workers_;
  DecodeSlots slots_;
  int box_ = kDefaultBoxSize;
  std::string picture_;
  std::vector<std::thread> threads_;

  std::mutex mutex_;  // guards everything below it
  std::condition_variable work_ready_;
  std::condition_variable room_;
  std::condition_variable all_done_;
  std::deque<Queued> queue_;
  std::vector<std::pair<uint64_t, Failure>> failures_;
  uint64_t next_sequence_ = 0;
  int unfinished_ = 0;
  int done_count_ = 0;
  bool stopping_ = false;

  std::mutex report_mutex_;
};

int CoreCount() {
  const unsigned cores = std::thread::hardware_concurrency();
  return cores == 0 ? 1 : static_cast<int>(cores);
}

}  // namespace

std::unique_ptr<ImageControl> MakeImageControl() { return MakeImageControlWithWorkers(CoreCount()); }

std::unique_ptr<ImageControl> MakeImageControlWithWorkers(int workers) {
  if (workers <= 0) return std::make_unique<SequentialImageControl>();
  return std::make_unique<PooledImageControl>(workers);
}

}  // namespace thumbs
