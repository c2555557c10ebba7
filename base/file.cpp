#include "base/file.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

#include "base/text.h"

namespace base {
namespace {

// Closes a descriptor on every way out.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

bool WriteAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// The umask can only be read by setting it, which briefly leaves it at 0 for
// every thread. Reading it once, before files are written from several
// threads, keeps another thread from creating a file meanwhile with no mask.
mode_t ProcessUmask() {
  static const mode_t mask = [] {
    const mode_t m = ::umask(0);
    ::umask(m);
    return m;
  }();
  return mask;
}

}  // namespace

Expected<std::string> ReadWholeFile(const std::string& path, uint64_t max_bytes) {
  Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) {
    const int err = errno;
    return ErrnoError(err == ENOENT ? ErrorCode::kNotFound : ErrorCode::kUnreadable,
                      "cannot open", Printable(path), err);
  }
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) {
    return ErrnoError(ErrorCode::kUnreadable, "cannot read", Printable(path), errno);
  }
  if (S_ISDIR(st.st_mode)) {
    return ErrnoError(ErrorCode::kUnreadable, "cannot read", Printable(path), EISDIR);
  }
  if (static_cast<uint64_t>(st.st_size) > max_bytes) {
    return Error{ErrorCode::kUnreadable, "file too large: " + Printable(path) + ": " +
                                             std::to_string(st.st_size) + " bytes, at most " +
                                             std::to_string(max_bytes)};
  }
  std::string bytes;
  bytes.reserve(static_cast<size_t>(st.st_size));
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      return ErrnoError(ErrorCode::kUnreadable, "cannot read", Printable(path), errno);
    }
    if (n == 0) break;
    if (bytes.size() + static_cast<size_t>(n) > max_bytes) {
      return Error{ErrorCode::kUnreadable, "file too large: " + Printable(path)};
    }
    bytes.append(buffer, static_cast<size_t>(n));
  }
  return bytes;
}

Status AtomicFile::Create(const std::string& path) {
  Discard();
  path_ = path;
  const auto slash = path.rfind('/');
  const std::string folder =
      slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
  name_ = slash == std::string::npos ? path : path.substr(slash + 1);
  dir_fd_ = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (dir_fd_ < 0) return ErrnoError(ErrorCode::kUnwritable, "cannot create", Printable(path), errno);

  // A dot name keeps the temporary file out of every file list meanwhile.
  static thread_local std::mt19937 random(std::random_device{}());
  static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  int err = EEXIST;
  for (int attempt = 0; attempt < 100 && fd_ < 0 && err == EEXIST; ++attempt) {
    std::string suffix(6, 'x');
    for (char& c : suffix) c = kLetters[random() % (sizeof kLetters - 1)];
    std::string temp = "." + name_ + "." + suffix;
    if (temp.size() > NAME_MAX) temp = ".albumatic." + suffix;
    fd_ = ::openat(dir_fd_, temp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd_ >= 0) {
      temp_ = temp;
    } else {
      err = errno;
    }
  }
  if (fd_ < 0) {
    ::close(dir_fd_);
    dir_fd_ = -1;
    return ErrnoError(ErrorCode::kUnwritable, "cannot create", Printable(path), err);
  }
  // Keep the old file's permissions; a new file gets the usual 0666 less the umask.
  struct stat st {};
  mode_t mode;
  if (::fstatat(dir_fd_, name_.c_str(), &st, 0) == 0) {
    mode = st.st_mode & 07777;
  } else {
    mode = 0666 & ~ProcessUmask();
  }
  ::fchmod(fd_, mode);
  return std::nullopt;
}

Status AtomicFile::Commit(bool sync) {
  if (fd_ < 0) return Error{ErrorCode::kUnwritable, "cannot write " + Printable(path_) + ": not created"};
  bool ok = WriteAll(fd_, buffer_.data(), buffer_.size()) && (!sync || ::fsync(fd_) == 0);
  int err = ok ? 0 : errno;
  if (::close(fd_) != 0 && ok) {
    ok = false;
    err = errno;
  }
  fd_ = -1;
  if (ok && ::renameat(dir_fd_, temp_.c_str(), dir_fd_, name_.c_str()) != 0) {
    ok = false;
    err = errno;
  }
  if (!ok) ::unlinkat(dir_fd_, temp_.c_str(), 0);
  ::close(dir_fd_);
  dir_fd_ = -1;
  temp_.clear();
  buffer_.clear();
  if (!ok) return ErrnoError(ErrorCode::kUnwritable, "cannot write", Printable(path_), err);
  return std::nullopt;
}

void AtomicFile::Discard() {
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
    ::unlinkat(dir_fd_, temp_.c_str(), 0);
  }
  if (dir_fd_ >= 0) {
    ::close(dir_fd_);
    dir_fd_ = -1;
  }
  temp_.clear();
  buffer_.clear();
}

Status WriteFileAtomically(const std::string& path, const std::string& bytes) {
  AtomicFile file;
  if (auto error = file.Create(path)) return error;
  file.Append(bytes);
  return file.Commit(/*sync=*/true);
}

Expected<uint64_t> FileLength(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    const int err = errno;
    return ErrnoError(err == ENOENT ? ErrorCode::kNotFound : ErrorCode::kUnreadable,
                      "cannot measure", Printable(path), err);
  }
  return static_cast<uint64_t>(st.st_size);
}

std::string ProgramFolder() {
  std::vector<char> buf(PATH_MAX + 1);
  const ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size() - 1);
  if (n <= 0) return ".";
  std::string exe(buf.data(), static_cast<size_t>(n));
  const auto slash = exe.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : exe.substr(0, slash);
}

std::string UserConfigFolder() {
  // A relative $XDG_CONFIG_HOME is invalid and is ignored, as the base
  // directory rules ask.
  if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && config[0] == '/') return config;
  std::string home;
  if (const char* env_home = std::getenv("HOME"); env_home && env_home[0] == '/') {
    home = env_home;
  } else if (const passwd* entry = ::getpwuid(::geteuid()); entry && entry->pw_dir) {
    home = entry->pw_dir;
  }
  if (home.empty()) home = "/";
  return JoinPath(home, ".config");
}

std::string ShippedFolder(const std::string& program_folder) {
  const auto slash = program_folder.rfind('/');
  if (slash != std::string::npos && program_folder.substr(slash + 1) == "bin") {
    const std::string data = JoinPath(program_folder.substr(0, slash), "share/albumatic");
    struct stat st {};
    if (::stat(data.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return data;
  }
  return program_folder;
}

Status MakeFolders(const std::string& folder) {
  for (size_t end = folder.find('/', 1);; end = folder.find('/', end + 1)) {
    const std::string part = end == std::string::npos ? folder : folder.substr(0, end);
    if (!part.empty() && ::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) {
      return ErrnoError(ErrorCode::kUnwritable, "cannot create the folder", Printable(part), errno);
    }
    if (end == std::string::npos) return std::nullopt;
  }
}

bool Exists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

std::string JoinPath(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  if (folder.back() == '/') return folder + name;
  return folder + "/" + name;
}

}  // namespace base
