/*
 * Walks the structure of a PNG or TIFF file using reads at given offsets, without decoding
 * anything. File wraps a descriptor opened read-only, and Number turns a run of bytes into an
 * integer in either byte order. ScanPng steps from one chunk header to the next, adding up the
 * text chunks and their declared lengths. ScanTiff follows the chain of directory offsets from
 * page to page. Both let a short read or a layout they do not recognise pass with no error,
 * leaving the decoder to report it, and they refuse a file only when it breaks a limit.
 */
#include "thumbs/header_scan.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <set>
#include <string_view>

#include "thumbs/safe_load.h"

namespace thumbs {
namespace {

// A file read at offsets, closed at the end.
class File {
 public:
  // If open fails, fd_ is negative and every Read gives an empty string, so each scan lets the
  // file pass.
  explicit File(const std::string& path) : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK)) {}
  ~File() {
    if (fd_ >= 0) ::close(fd_);
  }
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  // The `length` bytes at `offset`, fewer at the end of the file.
  std::string Read(uint64_t offset, size_t length) const {
    std::string bytes(length, '\0');
    size_t done = 0;
    // The loop retries a read that a signal interrupted, and stops at the end of the file or on an
    // error. For example, 8 bytes asked for at offset 100 of a 104-byte file give 4.
    while (fd_ >= 0 && done < length) {
      const ssize_t n = ::pread(fd_, bytes.data() + done, length - done, static_cast<off_t>(offset + done));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
    bytes.resize(done);
    return bytes;
  }

 private:
  int fd_;
};

uint64_t Number(std::string_view bytes, bool big_endian) {
  uint64_t value = 0;
  for (size_t i = 0; i < bytes.size(); ++i) {
    // In big-endian order the first byte counts most, so 00 00 00 0D gives 13; in little-endian
    // order 2A 00 gives 42.
    const auto byte = static_cast<uint8_t>(bytes[big_endian ? i : bytes.size() - 1 - i]);
    value = (value << 8) | byte;
  }
  return value;
}

}  // namespace

base::Status ScanPng(const std::string& picture) {
  const File file(picture);
  int texts = 0;
  int64_t text_bytes = 0;
  // Past the signature, chunk after chunk: length, type, data, check sum.
  for (uint64_t at = 8;;) {
    const std::string head = file.Read(at, 8);
    // A header cut short means the file ended or could not be read.
    if (head.size() < 8) return std::nullopt;  // the decoder words what is wrong with the end
    const uint64_t length = Number(std::string_view(head).substr(0, 4), true);
    const std::string_view type = std::string_view(head).substr(4, 4);
    if (type == "IEND") return std::nullopt;
    if (type == "tEXt" || type == "zTXt" || type == "iTXt") {
      ++texts;
      // These are the declared data lengths, which for zTXt and iTXt are the compressed sizes, not
      // the inflated ones.
      text_bytes += static_cast<int64_t>(length);
      if (texts > kMaxPngTextChunks || text_bytes > kMaxPngTextBytes) {
        return PictureError(picture, "it holds more text than a picture needs (over " +
                                         std::to_string(kMaxPngTextChunks) + " text chunks or " +
                                         std::to_string(kMaxPngTextBytes / 1024) + " KB of them)");
      }
    }
    // The next chunk starts after 4 bytes of length, 4 of type, the data and 4 of check sum: a
    // 13-byte IHDR at 8 leads to 33.
    at += 12 + length;
  }
}

base::Status ScanTiff(const std::string& picture) {
  const File file(picture);
  // Sixteen bytes are read because BigTIFF keeps its first directory offset at bytes 8 to 15.
  const std::string header = file.Read(0, 16);
  if (header.size() < 8) return std::nullopt;
  const bool big_endian = header.substr(0, 2) == "MM";
  if (!big_endian && header.substr(0, 2) != "II") return std::nullopt;
  const uint64_t version = Number(std::string_view(header).substr(2, 2), big_endian);
  // BigTIFF has 8-byte offsets and counts.
  const bool big = version == 43;
  if (!big && version != 42) return std::nullopt;
  const int offset_size = big ? 8 : 4;
  const int count_size = big ? 8 : 2;
  const int entry_size = big ? 20 : 12;
  uint64_t directory = big ? Number(std::string_view(header).substr(8, 8), big_endian)
                           : Number(std::string_view(header).substr(4, 4), big_endian);
  std::set<uint64_t> seen;
  while (directory != 0) {
    // A directory that has been seen before means the chain loops, for example a page whose next
    // offset points back to itself.
    if (!seen.insert(directory).second) {
      return PictureError(picture, "its pages lead round in a circle");
    }
    // The check comes after the insert, so the 1001st distinct directory is the one refused.
    if (static_cast<int>(seen.size()) > kMaxTiffPages) {
      return PictureError(picture, "it has more than " + std::to_string(kMaxTiffPages) + " pages");
    }
    const std::string count = file.Read(directory, count_size);
    if (static_cast<int>(count.size()) < count_size) return std::nullopt;
    const uint64_t entries = Number(count, big_endian);
    // The next offset follows the count and the entries: a classic directory at 8 with 10 entries
    // gives 8 + 2 + 120 = 130.
    const std::string next = file.Read(directory + count_size + entries * entry_size, offset_size);
    if (static_cast<int>(next.size()) < offset_size) return std::nullopt;
    directory = Number(next, big_endian);
  }
  return std::nullopt;
}

}  // namespace thumbs
