#include "base/file.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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

// The temporary files being written right now, for a signal handler to
// remove: it may only read plain memory, so each slot is a fixed buffer whose
// state says when it can be read.
struct LiveTemporary {
  enum State : int { kFree, kFilling, kLive };
  std::atomic<int> state{kFree};
  int dir_fd = -1;
  char name[NAME_MAX + 1] = {};
};
constexpr size_t kLiveSlots = 512;
std::array<LiveTemporary, kLiveSlots> g_live;

// Gives the slot, or -1 when all are taken: that file is then only removed by
// the next run.
int RegisterTemporary(int dir_fd, const std::string& name) {
  if (name.size() > NAME_MAX) return -1;
  for (size_t i = 0; i < kLiveSlots; ++i) {
    int expected = LiveTemporary::kFree;
    if (!g_live[i].state.compare_exchange_strong(expected, LiveTemporary::kFilling)) continue;
    g_live[i].dir_fd = dir_fd;
    std::memcpy(g_live[i].name, name.c_str(), name.size() + 1);
    g_live[i].state.store(LiveTemporary::kLive, std::memory_order_release);
    return static_cast<int>(i);
  }
  return -1;
}

void FreeSlot(int slot) {
  if (slot >= 0) g_live[static_cast<size_t>(slot)].state.store(LiveTemporary::kFree, std::memory_order_release);
}

// Set by the signal handler: no temporary file is created from then on.
std::atomic<bool> g_ending{false};
// Threads between registering a temporary name and creating the file. The
// handler waits for them, so that no file is created after it has looked.
std::atomic<int> g_creating{0};

void RemoveLiveTemporaries(int signal_number) {
  g_ending.store(true);
  // A thread that this handler interrupted cannot finish: the wait is bounded.
  for (int i = 0; i < 200 && g_creating.load() > 0; ++i) {
    const timespec millisecond{0, 1000000};
    ::nanosleep(&millisecond, nullptr);
  }
  for (auto& slot : g_live) {
    if (slot.state.load(std::memory_order_acquire) == LiveTemporary::kLive) {
      ::unlinkat(slot.dir_fd, slot.name, 0);
    }
  }
  // The handler was reset on entry: the signal now ends the process as it
  // would have without us.
  ::raise(signal_number);
}

constexpr char kTemporaryLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
constexpr size_t kTemporarySuffix = 6;
constexpr char kLongNameTarget[] = "albumatic";

}  // namespace

OpenFolder::~OpenFolder() {
  if (fd_ >= 0) ::close(fd_);
}

Expected<std::shared_ptr<const OpenFolder>> OpenFolderAt(const std::string& path) {
  const int fd = ::open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    const int err = errno;
    return ErrnoError(err == ENOENT ? ErrorCode::kNotFound : ErrorCode::kUnwritable, "cannot open folder",
                      Printable(path), err);
  }
  std::string shown = path;
  while (shown.size() > 1 && shown.back() == '/') shown.pop_back();
  return std::make_shared<const OpenFolder>(fd, std::move(shown));
}

Expected<std::string> ReadWholeFile(const std::string& path, uint64_t max_bytes) {
  // Opening a pipe for reading waits for a writer, and a device may never
  // answer: opened without waiting, anything but a plain file is refused
  // before a byte is read.
  Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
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
  if (!S_ISREG(st.st_mode)) {
    return Error{ErrorCode::kUnreadable, "cannot read " + Printable(path) + ": not a plain file"};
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
  const auto slash = path.rfind('/');
  const std::string folder =
      slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
  const int dir_fd = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (dir_fd < 0) {
    path_ = path;
    return ErrnoError(ErrorCode::kUnwritable, "cannot create", Printable(path), errno);
  }
  return CreateIn(std::make_shared<const OpenFolder>(dir_fd, folder),
                  slash == std::string::npos ? path : path.substr(slash + 1), path);
}

Status AtomicFile::Create(std::shared_ptr<const OpenFolder> folder, const std::string& name) {
  Discard();
  std::string shown = JoinPath(folder->path(), name);
  return CreateIn(std::move(folder), name, std::move(shown));
}

Status AtomicFile::CreateIn(std::shared_ptr<const OpenFolder> folder, const std::string& name,
                            std::string shown_path) {
  folder_ = std::move(folder);
  name_ = name;
  path_ = std::move(shown_path);
  const int dir_fd = folder_->fd();

  // A dot name keeps the temporary file out of every file list meanwhile.
  static thread_local std::mt19937 random(std::random_device{}());
  int err = EEXIST;
  for (int attempt = 0; attempt < 100 && fd_ < 0 && err == EEXIST; ++attempt) {
    std::string suffix(kTemporarySuffix, 'x');
    for (char& c : suffix) c = kTemporaryLetters[random() % (sizeof kTemporaryLetters - 1)];
    std::string temp = "." + name_ + "." + suffix;
    if (temp.size() > NAME_MAX) temp = std::string(".") + kLongNameTarget + "." + suffix;
    // The name is registered before the file exists, so that a signal that
    // comes in between finds it; one that names no file yet does no harm.
    g_creating.fetch_add(1);
    if (g_ending.load()) {
      g_creating.fetch_sub(1);
      err = EINTR;
      break;
    }
    const int slot = RegisterTemporary(dir_fd, temp);
    fd_ = ::openat(dir_fd, temp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd_ >= 0) {
      temp_ = temp;
      registration_ = slot;
    } else {
      err = errno;
      FreeSlot(slot);
    }
    g_creating.fetch_sub(1);
  }
  if (fd_ < 0) {
    folder_.reset();
    return ErrnoError(ErrorCode::kUnwritable, "cannot create", Printable(path_), err);
  }
  // A file replaced in place keeps its permissions when it is a plain file
  // of ours; never its set-user, set-group or sticky bits, and never those of
  // whatever a link under its name leads to. Anything else gets the usual
  // 0666 less the umask.
  struct stat st {};
  mode_t mode = 0666 & ~ProcessUmask();
  if (::fstatat(dir_fd, name_.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) &&
      st.st_uid == ::geteuid()) {
    mode = st.st_mode & 0777;
  }
  ::fchmod(fd_, mode);
  return std::nullopt;
}

bool AtomicFile::TargetHolds(std::string_view bytes) const {
  if (!folder_) return false;
  struct stat st {};
  if (::fstatat(folder_->fd(), name_.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode) ||
      static_cast<uint64_t>(st.st_size) != bytes.size()) {
    return false;
  }
  Fd fd(::openat(folder_->fd(), name_.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
  if (fd.get() < 0) return false;
  std::string existing(bytes.size() + 1, '\0');
  size_t have = 0;
  for (;;) {
    const ssize_t n = ::read(fd.get(), existing.data() + have, existing.size() - have);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    have += static_cast<size_t>(n);
    if (have == existing.size()) break;
  }
  return have == bytes.size() && std::string_view(existing.data(), have) == bytes;
}

void AtomicFile::Unregister() {
  FreeSlot(registration_);
  registration_ = -1;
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
  const int dir_fd = folder_->fd();
  if (ok && ::renameat(dir_fd, temp_.c_str(), dir_fd, name_.c_str()) != 0) {
    ok = false;
    err = errno;
  }
  if (!ok) ::unlinkat(dir_fd, temp_.c_str(), 0);
  Unregister();
  folder_.reset();
  temp_.clear();
  buffer_.clear();
  if (!ok) return ErrnoError(ErrorCode::kUnwritable, "cannot write", Printable(path_), err);
  return std::nullopt;
}

void AtomicFile::Discard() {
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
    ::unlinkat(folder_->fd(), temp_.c_str(), 0);
  }
  Unregister();
  folder_.reset();
  temp_.clear();
  buffer_.clear();
}

Status WriteFileAtomically(const std::string& path, const std::string& bytes) {
  AtomicFile file;
  if (auto error = file.Create(path)) return error;
  file.Append(bytes);
  return file.Commit(/*sync=*/true);
}

std::optional<std::string> TemporaryTarget(std::string_view temporary) {
  constexpr size_t kTail = 1 + kTemporarySuffix;  // "." and the suffix
  if (temporary.size() < 1 + 1 + kTail || temporary.front() != '.') return std::nullopt;
  const std::string_view tail = temporary.substr(temporary.size() - kTail);
  if (tail.front() != '.') return std::nullopt;
  for (const char c : tail.substr(1)) {
    if (std::strchr(kTemporaryLetters, c) == nullptr || c == '\0') return std::nullopt;
  }
  return std::string(temporary.substr(1, temporary.size() - 1 - kTail));
}

int RemoveLeftoverTemporaries(const OpenFolder& folder,
                              const std::function<bool(std::string_view target)>& ours) {
  const int listing = ::openat(folder.fd(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listing < 0) return 0;
  DIR* dir = ::fdopendir(listing);
  if (!dir) {
    ::close(listing);
    return 0;
  }
  std::vector<std::string> leftovers;
  while (const dirent* entry = ::readdir(dir)) {
    const auto target = TemporaryTarget(entry->d_name);
    if (target && (*target == kLongNameTarget || ours(*target))) leftovers.emplace_back(entry->d_name);
  }
  ::closedir(dir);
  int removed = 0;
  for (const auto& name : leftovers) {
    struct stat st {};
    if (::fstatat(folder.fd(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) &&
        ::unlinkat(folder.fd(), name.c_str(), 0) == 0) {
      ++removed;
    }
  }
  return removed;
}

void RemoveTemporariesOnSignals() {
  for (const int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
    struct sigaction old {};
    if (::sigaction(signal_number, nullptr, &old) != 0) continue;
    if ((old.sa_flags & SA_SIGINFO) || old.sa_handler != SIG_DFL) continue;
    struct sigaction action {};
    action.sa_handler = RemoveLiveTemporaries;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESETHAND;
    ::sigaction(signal_number, &action, nullptr);
  }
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
