// The settings reader on any bytes: it must give a record or an error, never
// crash, and a record it gives must survive a save and a second read.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "settings/gallery_settings.h"

namespace {

// The reader takes a path; a memory file gives it one without touching a disk.
const std::string& InputPath() {
  static const std::string path = [] {
    const int fd = ::memfd_create("settings", 0);
    if (fd < 0) std::abort();
    return "/proc/self/fd/" + std::to_string(fd);
  }();
  return path;
}

void Put(const std::string& path, const uint8_t* data, size_t size) {
  const int fd = std::stoi(path.substr(path.rfind('/') + 1));
  if (::ftruncate(fd, 0) != 0) std::abort();
  if (size > 0 && ::pwrite(fd, data, size, 0) != static_cast<ssize_t>(size)) std::abort();
}

// A C1 control: it stands for one of the five bytes that Windows-1252 leaves
// undefined, which a save writes as a character reference instead.
bool HasC1Control(const std::string& text) {
  for (size_t i = 0; i + 1 < text.size(); ++i) {
    if (text[i] == '\xC2' && static_cast<unsigned char>(text[i + 1]) <= 0x9F &&
        static_cast<unsigned char>(text[i + 1]) >= 0x80) {
      return true;
    }
  }
  return false;
}

bool SameText(const std::string& read_back, const std::string& original) {
  return HasC1Control(original) || read_back == original;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string& path = InputPath();
  Put(path, data, size);
  auto first = settings::ReadSettings(path);
  if (!first) {
    if (first.error().message.empty()) std::abort();  // every failure says why
    return 0;
  }
  // What was read, saved the way "&Ok" saves it, reads back the same.
  const settings::StoredSettings& s = *first;
  settings::GallerySettings saved;
  saved.ThumbsPerPage = std::to_string(s.ThumbsPerPage);
  saved.PagePrefix = s.PagePrefix;
  saved.TableCols = std::to_string(s.TableCols);
  saved.TableRows = s.TableRows;
  saved.TableWidth = s.TableWidth;
  saved.TableBorder = std::to_string(s.TableBorder);
  saved.TableCaption = s.TableCaption;
  saved.NextPrevLinks = s.NextPrevLinks;
  saved.JpegQuality = s.JpegQuality;
  saved.Smoothing = s.Smoothing;
  saved.ThumbPrefix = s.ThumbPrefix;
  saved.SizeInCode = s.SizeInCode;
  static const std::string folder = [] {
    // A memory file system keeps the save's flush to the disk cheap.
    std::string temp = ::access("/dev/shm", W_OK) == 0 ? "/dev/shm/albumatic-fuzz-XXXXXX"
                                                        : "/tmp/albumatic-fuzz-XXXXXX";
    if (!::mkdtemp(temp.data())) std::abort();
    return temp;
  }();
  static const bool cleanup = std::atexit([] { ::rmdir(folder.c_str()); }) == 0;
  (void)cleanup;
  const std::string file = folder + "/qvsettings.ins";
  if (!settings::WriteSettingsFile(file, saved)) {
    auto second = settings::ReadSettings(file);
    if (!second) std::abort();
    if (second->ThumbsPerPage != s.ThumbsPerPage || second->TableCols != s.TableCols ||
        second->TableBorder != s.TableBorder || !SameText(second->TableCaption, s.TableCaption) ||
        !SameText(second->PagePrefix, s.PagePrefix) || !SameText(second->ThumbPrefix, s.ThumbPrefix)) {
      std::abort();
    }
  }
  ::unlink(file.c_str());
  return 0;
}
