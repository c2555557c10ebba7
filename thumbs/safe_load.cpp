#include "thumbs/safe_load.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string_view>

#include <vips/vips8>

#include "base/file.h"
#include "base/text.h"

namespace thumbs {
namespace {

std::atomic<int64_t> g_budget_ms{kPictureTimeBudget.count()};

std::string& PolicyFolder() {
  static std::string folder;
  return folder;
}

// The older picture names that only ImageMagick reads here. The vector
// metafiles (emf, wmf) are left out on purpose: they are drawing programs in
// the same class as MVG and SVG, and ImageMagick renders them through a
// delegate library.
constexpr std::array<std::string_view, 17> kOlderFormats = {
    "art", "bmp", "cut", "dib", "gem", "hrz", "iff", "img", "lbm",
    "mac", "msp", "pcx", "pic", "ras", "rle", "tga", "wpg"};

// The last three characters of a name, lower cased, as the picture test sees them.
std::string Extension(std::string_view name) {
  std::string last(name.substr(name.size() >= 3 ? name.size() - 3 : 0));
  for (char& c : last) c = base::AsciiLower(c);
  return last;
}

bool IsOlderFormat(std::string_view name) {
  const std::string extension = Extension(name);
  for (const auto older : kOlderFormats) {
    if (extension == older) return true;
  }
  return false;
}

// Every older binary format starts with a header of binary fields, so a head
// without a NUL or a control byte is a text: a drawing program (MVG, SVG,
// MSL) dressed up under a picture's name.
bool LooksLikeText(const std::string& head) {
  if (head.empty()) return false;
  for (const char c : head) {
    const auto b = static_cast<unsigned char>(c);
    if (b == 0 || (b < 0x20 && b != '\t' && b != '\n' && b != '\r' && b != '\f')) return false;
  }
  return true;
}

std::string ReadHead(const std::string& path, size_t size) {
  std::string head(size, '\0');
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return {};
  ssize_t n;
  do {
    n = ::read(fd, head.data(), head.size());
  } while (n < 0 && errno == EINTR);
  ::close(fd);
  head.resize(n > 0 ? static_cast<size_t>(n) : 0);
  return head;
}


std::string Megabytes(int64_t bytes) { return std::to_string(bytes / (1024 * 1024)) + " MB"; }

// The class of a loader that libvips named, for its flags and nickname.
VipsOperationClass* LoaderClass(const char* loader) {
  const GType type = g_type_from_name(loader);
  if (type == 0) return nullptr;
  return VIPS_OPERATION_CLASS(g_type_class_peek(type));
}

std::string FindPolicyFolder() {
  // Beside the program in a build folder; in <prefix>/share/albumatic once installed.
  const std::string folder = base::ShippedFolder(base::ProgramFolder());
  return ::access(base::JoinPath(folder, kImageMagickPolicyName).c_str(), R_OK) == 0 ? folder
                                                                                     : std::string();
}

// ImageMagick reads its configuration path once, when it first starts, which
// libvips does lazily at the first file ImageMagick is asked about. Our
// folder goes first, so that our policy is read before any picture is.
void PointImageMagickAtOurPolicy() {
  static std::once_flag once;
  std::call_once(once, [] {
    PolicyFolder() = FindPolicyFolder();
    if (PolicyFolder().empty()) return;
    std::string path = PolicyFolder();
    if (const char* old = std::getenv("MAGICK_CONFIGURE_PATH"); old && *old) path += ":" + std::string(old);
    ::setenv("MAGICK_CONFIGURE_PATH", path.c_str(), 1);
  });
}

// Before main, so that no other use of libvips in the process can start
// ImageMagick without our policy.
[[maybe_unused]] const bool kPolicyPointedAtStart = (PointImageMagickAtOurPolicy(), true);

}  // namespace

base::Error PictureError(const std::string& picture, const std::string& reason) {
  return base::Error{base::ErrorCode::kBadPicture,
                     "cannot make a thumbnail of " + base::Printable(picture) + ": " + reason};
}

std::string VipsErrorText() {
  static std::mutex error_mutex;
  std::string text;
  {
    std::lock_guard lock(error_mutex);
    text = vips_error_buffer();
    vips_error_clear();
  }
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  if (const auto newline = text.find('\n'); newline != std::string::npos) text.resize(newline);
  return text.empty() ? "unknown libvips error" : text;
}

void StartSafeLoading() {
  static std::once_flag once;
  std::call_once(once, [] {
    PointImageMagickAtOurPolicy();
    if (VIPS_INIT("albumatic")) vips_error_exit("cannot start libvips");
    vips_block_untrusted_set(TRUE);
    if (!PolicyFolder().empty()) vips_operation_block_set("VipsForeignLoadMagick", FALSE);
  });
}

const std::string& ImageMagickPolicyFolder() {
  StartSafeLoading();
  return PolicyFolder();
}

bool IsImageMagickLoader(const std::string& loader) {
  return loader.find("Magick") != std::string::npos;
}

namespace {

// What every picture must be before a loader sees it: a regular file that
// holds something. A FIFO or a device under a picture's name would block or
// never end.
base::Status CheckFile(const std::string& picture) {
  struct stat st {};
  if (::stat(picture.c_str(), &st) != 0) {
    return PictureError(picture, std::string("cannot read it: ") + std::strerror(errno));
  }
  if (!S_ISREG(st.st_mode)) return PictureError(picture, "it is not a regular file");
  if (st.st_size == 0) return PictureError(picture, "the file is empty");
  return std::nullopt;
}

// ImageMagick reads only the older picture formats, only under our policy,
// and never a text dressed up under a picture's name.
base::Status CheckImageMagick(const std::string& picture) {
  if (PolicyFolder().empty()) {
    return PictureError(picture, std::string("older picture formats are not read, since ImageMagick's "
                                       "policy file ") +
                               kImageMagickPolicyName + " is missing beside the program");
  }
  if (!IsOlderFormat(picture)) {
    return PictureError(picture, "its contents are not the kind of picture its name says (." +
                               base::Printable(Extension(picture)) + ")");
  }
  if (LooksLikeText(ReadHead(picture, 512))) return PictureError(picture, "it holds text, not a picture");
  return std::nullopt;
}

}  // namespace

base::Status CheckBeforeDecodingByName(const std::string& picture) {
  StartSafeLoading();
  vips_error_clear();
  if (auto refused = CheckFile(picture)) return refused;
  return CheckImageMagick(picture);
}

base::Status CheckBeforeDecoding(const std::string& picture, std::string& loader) {
  StartSafeLoading();
  loader.clear();
  // libvips keeps one error text for the process; what an earlier picture
  // left there must not be reported as this picture's reason.
  vips_error_clear();
  if (auto refused = CheckFile(picture)) return refused;

  const char* found = vips_foreign_find_load(picture.c_str());
  if (!found) {
    vips_error_clear();
    return PictureError(picture, "not a picture format this program can read");
  }
  loader = found;

  if (IsImageMagickLoader(loader)) {
    if (auto refused = CheckImageMagick(picture)) return refused;
  } else if (const VipsOperationClass* klass = LoaderClass(found);
             klass && (klass->flags & VIPS_OPERATION_BLOCKED)) {
    return PictureError(picture, std::string("its format (") + VIPS_OBJECT_CLASS(klass)->nickname +
                               ") is not read by this program, for safety");
  }

  // Opening reads the header only; no pixel is decoded until asked for.
  VipsImage* header =
      vips_image_new_from_file(picture.c_str(), "access", VIPS_ACCESS_SEQUENTIAL, nullptr);
  if (!header) return PictureError(picture, VipsErrorText());
  const int64_t width = vips_image_get_width(header);
  const int64_t height = vips_image_get_height(header);
  const int64_t bands = vips_image_get_bands(header);
  const int64_t sample = static_cast<int64_t>(vips_format_sizeof(vips_image_get_format(header)));
  int interlaced = 0;
  if (vips_image_get_typeof(header, "interlaced") != 0) vips_image_get_int(header, "interlaced", &interlaced);
  g_object_unref(header);

  if (width <= 0 || height <= 0 || width * height > kMaxPicturePixels) {
    return PictureError(picture, "it is " + std::to_string(width) + " x " + std::to_string(height) +
                               " pixels; pictures over " + std::to_string(kMaxPicturePixels / 1'000'000) +
                               " megapixels are not read");
  }
  // Pictures that these loaders hold whole while decoding: a JPEG keeps 2
  // bytes per coefficient.
  const bool whole = interlaced != 0 || IsImageMagickLoader(loader) ||
                     loader.find("Gif") != std::string::npos;
  const int64_t need = width * height * bands * std::max<int64_t>(sample, 2);
  if (whole && need > kMaxWholeDecodeBytes) {
    return PictureError(picture, "decoding it would take " + Megabytes(need) + " of memory; at most " +
                               Megabytes(kMaxWholeDecodeBytes) + " is allowed");
  }
  return std::nullopt;
}

TimeBudget::TimeBudget()
    : budget_(g_budget_ms.load()), deadline_(std::chrono::steady_clock::now() + budget_) {}

TimeBudget::~TimeBudget() {
  if (watched_) {
    g_signal_handler_disconnect(watched_, handler_);
    g_object_unref(watched_);
  }
}

void TimeBudget::Watch(VipsImage* image) {
  if (watched_ || !image) return;
  watched_ = image;
  g_object_ref(watched_);
  vips_image_set_progress(watched_, TRUE);
  handler_ = g_signal_connect(watched_, "eval", G_CALLBACK(&TimeBudget::OnEval), this);
}

void TimeBudget::OnEval(VipsImage* image, void* /*progress*/, void* self) {
  auto* budget = static_cast<TimeBudget*>(self);
  if (std::chrono::steady_clock::now() > budget->deadline_) {
    budget->killed_ = true;
    vips_image_set_kill(image, TRUE);
  }
}

bool TimeBudget::SpentNow() {
  if (std::chrono::steady_clock::now() > deadline_) killed_ = true;
  return killed_.load();
}

bool TimeBudget::Expired() const { return killed_.load(); }

std::string TimeBudget::Reason() const {
  const auto ms = budget_.count();
  const std::string amount = ms % 1000 == 0 ? std::to_string(ms / 1000) + " s" : std::to_string(ms) + " ms";
  return "it took longer than " + amount + " to read and was given up";
}

void SetPictureTimeBudgetForTesting(std::chrono::milliseconds budget) { g_budget_ms = budget.count(); }

}  // namespace thumbs
