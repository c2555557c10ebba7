#include <cstring>
#include <mutex>
#include <vector>

#include <vips/vips8>

#include "base/file.h"
#include "base/text.h"
#include "thumbs/image_control.h"

namespace thumbs {
namespace {

void InitVipsOnce() {
  static std::once_flag once;
  std::call_once(once, [] {
    if (VIPS_INIT("albumatic")) vips_error_exit("cannot start libvips");
    // libvips warns about harmless oddities in camera files, such as an
    // unknown EXIF resolution unit; a real failure comes back as an error.
    g_log_set_handler("VIPS", G_LOG_LEVEL_WARNING,
                      [](const gchar*, GLogLevelFlags, const gchar*, gpointer) {}, nullptr);
    // Thumbnails are made once each: caching decoded pictures only costs memory.
    vips_cache_set_max(0);
    vips_cache_set_max_mem(0);
  });
}

std::string VipsErrorText() {
  std::string text = vips_error_buffer();
  vips_error_clear();
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  if (const auto newline = text.find('\n'); newline != std::string::npos) text.resize(newline);
  return text.empty() ? "unknown libvips error" : text;
}

bool IsJpegLoader(const char* loader) {
  return loader && std::strstr(loader, "Jpeg") != nullptr;
}

base::Error Fail(const std::string& picture, const std::string& reason) {
  return base::Error{base::ErrorCode::kBadPicture,
                     "cannot make a thumbnail of " + base::Printable(picture) + ": " + reason};
}

class VipsImageControl final : public ImageControl {
 public:
  VipsImageControl() { InitVipsOnce(); }

  void SetBoxSize(int16_t pixels) override {
    if (pixels > 0) box_ = pixels;
  }

  void SetPicture(const std::string& path) override { picture_ = path; }

  base::Status WriteThumbnail(const std::string& thumbnail_path) override {
    base::Status status = Make(thumbnail_path);
    ++done_count_;
    if (done_) done_(done_count_);
    return status;
  }

 private:
  base::Status Make(const std::string& thumbnail_path) {
    const char* loader = vips_foreign_find_load(picture_.c_str());
    if (!loader) {
      vips_error_clear();
      return Fail(picture_, "not a picture format this program can read");
    }
    VipsImage* thumbnail = nullptr;
    if (vips_thumbnail(picture_.c_str(), &thumbnail, box_, "height", static_cast<int>(box_),
                       "size", VIPS_SIZE_DOWN, "fail_on", VIPS_FAIL_ON_ERROR, nullptr) != 0) {
      return Fail(picture_, VipsErrorText());
    }
    void* buffer = nullptr;
    size_t length = 0;
    const int rc = IsJpegLoader(loader)
                       ? vips_jpegsave_buffer(thumbnail, &buffer, &length, "Q", 85, "strip", TRUE,
                                              "optimize_coding", TRUE, nullptr)
                       : vips_pngsave_buffer(thumbnail, &buffer, &length, "strip", TRUE,
                                             "compression", 6, nullptr);
    g_object_unref(thumbnail);
    if (rc != 0) return Fail(picture_, VipsErrorText());
    base::AtomicFile file;
    base::Status placed = file.Create(thumbnail_path);
    if (!placed) {
      file.Append(std::string_view(static_cast<const char*>(buffer), length));
      placed = file.Commit();
    }
    g_free(buffer);
    return placed;
  }

  int box_ = kDefaultBoxSize;
  std::string picture_;
  int done_count_ = 0;
};

}  // namespace

std::unique_ptr<ImageControl> MakeImageControl() { return std::make_unique<VipsImageControl>(); }

}  // namespace thumbs
