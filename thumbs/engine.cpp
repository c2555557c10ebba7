#include "thumbs/engine.h"

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string>

#include <vips/vips8>
// Not part of vips8; it needs the declarations above.
#include <vips/vector.h>

#include "base/file.h"
#include "thumbs/safe_load.h"

namespace thumbs {
namespace {

std::atomic<bool> g_started{false};

// A 1 x 1 BMP, the smallest picture ImageMagick reads: loading it makes
// ImageMagick start and read its policy.
constexpr unsigned char kOnePixelBmp[] = {
    'B', 'M', 58, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0,           // file header
    40, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 24, 0, 0, 0,  // info header: 1 x 1, 24 bits
    0, 0, 4, 0, 0, 0, 0x13, 0x0b, 0, 0, 0x13, 0x0b, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 255, 0};  // one pixel and its padding

// ImageMagick takes its policy from the folders on MAGICK_CONFIGURE_PATH,
// which it reads once, when it starts. The variable holds our folder only
// while ImageMagick starts here, and is then put back as it was, so that the
// browser, xdg-open and whatever else this process starts never see it.
class ConfigurePathForImageMagick {
 public:
  explicit ConfigurePathForImageMagick(const std::string& folder) {
    if (const char* old = std::getenv(kName)) old_ = old;
    std::string path = folder;
    if (old_ && !old_->empty()) path += ":" + *old_;
    ::setenv(kName, path.c_str(), 1);
  }
  ~ConfigurePathForImageMagick() {
    if (old_) {
      ::setenv(kName, old_->c_str(), 1);
    } else {
      ::unsetenv(kName);
    }
  }
  ConfigurePathForImageMagick(const ConfigurePathForImageMagick&) = delete;
  ConfigurePathForImageMagick& operator=(const ConfigurePathForImageMagick&) = delete;

 private:
  static constexpr char kName[] = "MAGICK_CONFIGURE_PATH";
  std::optional<std::string> old_;
};

// Starts ImageMagick under our policy, or leaves it blocked: a picture that
// only ImageMagick reads is then refused by name.
void StartImageMagick(const std::string& folder) {
  if (folder.empty()) return;
  const ConfigurePathForImageMagick path(folder);
  vips_operation_block_set("VipsForeignLoadMagick", FALSE);
  VipsImage* pixel = nullptr;
  if (vips_magickload_buffer(const_cast<unsigned char*>(kOnePixelBmp), sizeof kOnePixelBmp, &pixel, nullptr) != 0) {
    vips_error_clear();
    vips_operation_block_set("VipsForeignLoadMagick", TRUE);
    return;
  }
  g_object_unref(pixel);
  UseImageMagickPolicyFolder(folder);
}

base::Status Start() {
  // The policy is looked for before libvips starts, which may load
  // ImageMagick's module; ImageMagick itself starts only below.
  // Beside the program in a build folder; in <prefix>/share/albumatic once installed.
  const std::string policy_folder = base::ShippedFolder(base::ProgramFolder());
  const bool have_policy = ::access((policy_folder + "/" + kImageMagickPolicyName).c_str(), R_OK) == 0;
  if (VIPS_INIT("albumatic") != 0) {
    std::string reason = vips_error_buffer();
    vips_error_clear();
    while (!reason.empty() && (reason.back() == '\n' || reason.back() == ' ')) reason.pop_back();
    return base::Error{base::ErrorCode::kNoEngine, "cannot start the picture engine (libvips): " + reason};
  }
  // Every loader libvips marks untrusted stays blocked, ImageMagick's too
  // until it runs under our policy.
  vips_block_untrusted_set(TRUE);
  // libvips warns about harmless oddities in camera files, such as an
  // unknown EXIF resolution unit; a real failure comes back as an error.
  g_log_set_handler("VIPS", G_LOG_LEVEL_WARNING, [](const gchar*, GLogLevelFlags, const gchar*, gpointer) {},
                    nullptr);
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
  StartImageMagick(have_policy ? policy_folder : std::string());
  g_started = true;
  return std::nullopt;
}

}  // namespace

base::Status StartEngine() {
  static std::once_flag once;
  static base::Status status;
  std::call_once(once, [] { status = Start(); });
  return status;
}

bool EngineStarted() { return g_started.load(); }

}  // namespace thumbs
