#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "base/file.h"
#include "thumbs/engine.h"
#include "thumbs/image_control.h"
#include "thumbs/jpeg_thumbnail.h"
#include "thumbs/safe_load.h"
#include "thumbs/thumbnail_mark.h"
#include "thumbs/vips_roads.h"

namespace thumbs {
namespace {

// Paths waiting for a worker. They are short strings, so the bound is about
// how far the page writing may run ahead, not about memory.
constexpr size_t kMaxQueuedPictures = 256;
// Pictures whose pixels are in memory at once, whatever the number of cores.
// A JPEG shrinks while it loads, but PNG, GIF and TIFF are decoded whole.
constexpr int kMaxDecodesAtOnce = 8;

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

// Makes one thumbnail: the JPEG short road first, then libvips. A failure
// keeps the reason it had on this thread; nothing is decoded twice.
base::Expected<std::string> DecodeAndEncode(const Job& job) {
  if (!EngineStarted()) {
    base::Error error = PictureError(job.picture, "the picture engine was not started");
    error.code = base::ErrorCode::kNoEngine;
    return error;
  }
  TimeBudget budget;
  if (auto made = MakeJpegThumbnail(job.picture, job.box, budget)) {
    if (!*made) return made->error();
    return AddMark(**made, job.box, job.made_from);
  }
  auto decoded = DecodeThumbnail(job.picture, job.box, budget);
  if (!decoded) return decoded.error();
  auto encoded = EncodeThumbnail(*decoded, job.picture);
  // A killed evaluation may still have given bytes: they are not the picture.
  if (budget.Expired()) {
    vips_error_clear();
    return PictureError(job.picture, budget.Reason());
  }
  if (!encoded) return encoded.error();
  return AddMark(*encoded, job.box, job.made_from);
}

// The file appears whole or not at all.
base::Status MakeThumbnail(const Job& job, DecodeSlots* slots) {
  if (slots) slots->Acquire();
  base::Expected<std::string> bytes = DecodeAndEncode(job);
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
    if (EngineStarted()) vips_thread_shutdown();
  }

  // Counts a finished thumbnail and tells the callback: one call at a time,
  // with the count rising by one each call, from whichever thread finished it.
  void Done(uint64_t sequence, const Job& job, const base::Status& status) {
    std::lock_guard report_lock(report_mutex_);
    int done;
    {
      std::lock_guard lock(mutex_);
      if (status) failures_.push_back({sequence, {job.picture, job.thumbnail, *status}});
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
