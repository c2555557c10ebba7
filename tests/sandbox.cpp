#include "tests/sandbox.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include <vips/vips8>

#include "thumbs/image_control.h"

namespace testing_support {

namespace fs = std::filesystem;

SandboxDir::SandboxDir() {
  char tmpl[] = "/tmp/albumatic-test-XXXXXX";
  if (!::mkdtemp(tmpl)) throw std::runtime_error("mkdtemp failed");
  path_ = tmpl;
  ::chmod(path_.c_str(), 0777);
}

SandboxDir::~SandboxDir() {
  // Permissions may have been taken away by a test; give them back first.
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(path_, fs::directory_options::skip_permission_denied, ec);
       it != fs::recursive_directory_iterator(); it.increment(ec)) {
    if (!it->is_symlink()) ::chmod(it->path().c_str(), 0777);
  }
  fs::remove_all(path_, ec);
}

void SandboxDir::Fill(const std::vector<std::string>& relatives) const {
  for (const auto& relative : relatives) {
    if (!relative.empty() && relative.back() == '/') {
      fs::create_directories(*this / relative);
      continue;
    }
    Write(relative, "x");
  }
}

void SandboxDir::Write(const std::string& relative, const std::string& bytes) const {
  const fs::path full = *this / relative;
  fs::create_directories(full.parent_path());
  std::ofstream out(full, std::ios::binary | std::ios::trunc);
  out << bytes;
}

std::string SandboxDir::Read(const std::string& relative) const {
  std::ifstream in(*this / relative, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

bool SandboxDir::Exists(const std::string& relative) const {
  struct stat st {};
  return ::lstat((*this / relative).c_str(), &st) == 0;
}

std::vector<std::string> SandboxDir::List(const std::string& relative) const {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(relative.empty() ? path_ : *this / relative)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

void MakePicture(const std::string& path, int width, int height) {
  static const bool started = VIPS_INIT("albumatic-tests") == 0;
  (void)started;
  fs::create_directories(fs::path(path).parent_path());
  vips::VImage image = vips::VImage::black(width, height, vips::VImage::option()->set("bands", 3));
  // A gradient, so that encoders have something to encode.
  image = image + vips::VImage::xyz(width, height)[0] * (255.0 / std::max(1, width));
  image = image.cast(VIPS_FORMAT_UCHAR);
  image.write_to_file(path.c_str());
}

void SaveWithImageMagick(const std::string& from, const std::string& to, const std::string& format) {
  const CommandResult result = RunCommand({"env", "-u", "MAGICK_CONFIGURE_PATH", "vips", "magicksave", from,
                                           to, "--format=" + format});
  if (result.status != 0) throw std::runtime_error("cannot make " + to + ": " + result.err);
}

void MakeSidewaysPhoto(const std::string& path) {
  static const bool started = VIPS_INIT("albumatic-tests") == 0;
  (void)started;
  vips::VImage red = vips::VImage::black(60, 40) + std::vector<double>{255, 0, 0};
  vips::VImage blue = vips::VImage::black(60, 40) + std::vector<double>{0, 0, 255};
  vips::VImage upright = red.join(blue, VIPS_DIRECTION_VERTICAL).cast(VIPS_FORMAT_UCHAR).copy(
      vips::VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
  vips::VImage stored = upright.rot(VIPS_ANGLE_D270).copy();
  stored.set("orientation", 6);
  stored.write_to_file(path.c_str());
}

std::pair<int, int> PictureSize(const std::string& path) {
  VipsImage* image = vips_image_new_from_file(path.c_str(), nullptr);
  if (!image) {
    vips_error_clear();
    return {0, 0};
  }
  std::pair<int, int> size{vips_image_get_width(image), vips_image_get_height(image)};
  g_object_unref(image);
  return size;
}

namespace {

constexpr uid_t kNobody = 65534;

// In a child process: gives up root for the unprivileged user.
void BecomeUnprivileged() {
  if (::geteuid() != 0) return;
  if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) _exit(120);
}

// Runs `argv` in a child, after `prepare`, with its output captured.
CommandResult Run(const std::vector<std::string>& argv, void (*prepare)()) {
  char out_name[] = "/tmp/albumatic-out-XXXXXX";
  char err_name[] = "/tmp/albumatic-err-XXXXXX";
  const int out_fd = ::mkstemp(out_name);
  const int err_fd = ::mkstemp(err_name);
  CommandResult result;
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(out_fd, 1);
    ::dup2(err_fd, 2);
    if (prepare) prepare();
    std::vector<char*> args;
    for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    ::execvp(args[0], args.data());
    _exit(127);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  auto slurp = [](const char* name) {
    std::ifstream in(name, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  };
  result.out = slurp(out_name);
  result.err = slurp(err_name);
  ::close(out_fd);
  ::close(err_fd);
  ::unlink(out_name);
  ::unlink(err_name);
  return result;
}

}  // namespace

int RunUnprivileged(const std::function<int()>& body) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    BecomeUnprivileged();
    _exit(body());
  }
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

CommandResult RunCommandUnprivileged(std::vector<std::string> argv) {
  if (::geteuid() != 0) return RunCommand(argv);
  // The program's own folder, and every folder above it, may be closed to
  // the unprivileged user (a checkout in root's home is): it runs from a
  // copy, with the files it finds beside itself, in a folder open to all.
  SandboxDir copy;
  const fs::path program(argv.at(0));
  for (const char* name : {"qvsettings.ins", "zq2.htm", "th_foot.htm", "policy.xml"}) {
    std::error_code error;
    fs::copy_file(program.parent_path() / name, fs::path(copy.path()) / name, error);
  }
  const fs::path target = fs::path(copy.path()) / program.filename();
  fs::copy_file(program, target);
  RunCommand({"chmod", "-R", "a+rX", copy.path()});
  argv[0] = target.string();
  return Run(argv, BecomeUnprivileged);
}

std::vector<std::string> Lines(const std::string& bytes) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (;;) {
    const size_t end = bytes.find("\r\n", start);
    if (end == std::string::npos) break;
    lines.push_back(bytes.substr(start, end - start));
    start = end + 2;
  }
  if (start < bytes.size()) lines.push_back(bytes.substr(start));
  return lines;
}

CommandResult RunCommand(const std::vector<std::string>& argv) { return Run(argv, nullptr); }

std::string PercentDecode(std::string_view text) {
  auto hex = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  std::string bytes;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && hex(text[i + 1]) >= 0 && hex(text[i + 2]) >= 0) {
      bytes += static_cast<char>(hex(text[i + 1]) * 16 + hex(text[i + 2]));
      i += 2;
    } else {
      bytes += text[i];
    }
  }
  return bytes;
}

std::string DefaultSettingsText() {
  std::ifstream in(std::string(ALBUMATIC_RESOURCES_DIR) + "/qvsettings.ins", std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

base::Status FinishThumbnail(thumbs::ImageControl& control, const std::string& picture,
                             const std::string& thumbnail, int box) {
  control.SetBoxSize(static_cast<int16_t>(box));
  control.SetPicture(picture);
  base::Status status = control.WriteThumbnail(thumbnail);
  const auto late = control.Finish();
  if (!status && !late.empty()) status = late.front().error;
  return status;
}

}  // namespace testing_support
