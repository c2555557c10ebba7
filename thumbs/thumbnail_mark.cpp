#include "thumbs/thumbnail_mark.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>

namespace thumbs {
namespace {

constexpr std::string_view kPngSignature("\x89PNG\r\n\x1a\n", 8);
constexpr std::string_view kPngKeyword("Comment\0", 8);
// Signature, then the image header chunk: length, type, 13 bytes, CRC.
constexpr size_t kPngAfterHeader = 8 + 4 + 4 + 13 + 4;

uint32_t Crc32(std::string_view bytes) {
  static const std::array<uint32_t, 256> table = [] {
    std::array<uint32_t, 256> t{};
    for (uint32_t n = 0; n < 256; ++n) {
      uint32_t c = n;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xedb88320u ^ (c >> 1) : c >> 1;
      t[n] = c;
    }
    return t;
  }();
  uint32_t c = 0xffffffffu;
  for (const char ch : bytes) c = table[(c ^ static_cast<uint8_t>(ch)) & 0xff] ^ (c >> 8);
  return c ^ 0xffffffffu;
}

void PutBigEndian32(std::string& out, uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>((value >> shift) & 0xff));
}

std::string PngTextChunk(int box) {
  std::string body = "tEXt";
  body += kPngKeyword;
  body += MarkText(box);
  std::string chunk;
  PutBigEndian32(chunk, static_cast<uint32_t>(body.size() - 4));
  chunk += body;
  PutBigEndian32(chunk, Crc32(body));
  return chunk;
}

std::string JpegComment(int box) {
  const std::string text = MarkText(box);
  const size_t length = text.size() + 2;
  std::string segment = "\xff\xfe";
  segment.push_back(static_cast<char>(length >> 8));
  segment.push_back(static_cast<char>(length & 0xff));
  return segment + text;
}

bool IsJpeg(std::string_view bytes) { return bytes.size() >= 4 && bytes.substr(0, 2) == "\xff\xd8"; }

// Where the comment goes: after the JFIF header when there is one, so that
// readers which look for JFIF right after the start still find it.
size_t JpegCommentPlace(std::string_view bytes) {
  if (bytes.size() >= 6 && static_cast<uint8_t>(bytes[2]) == 0xff && static_cast<uint8_t>(bytes[3]) == 0xe0) {
    const size_t length = (static_cast<uint8_t>(bytes[4]) << 8) | static_cast<uint8_t>(bytes[5]);
    if (4 + length <= bytes.size()) return 4 + length;
  }
  return 2;
}

}  // namespace

std::string MarkText(int box) { return "Albumatic thumbnail v1, box " + std::to_string(box); }

std::string AddMark(std::string_view encoded, int box) {
  std::string out;
  if (IsJpeg(encoded)) {
    const size_t place = JpegCommentPlace(encoded);
    out.reserve(encoded.size() + 64);
    out.append(encoded.substr(0, place));
    out += JpegComment(box);
    out.append(encoded.substr(place));
  } else if (encoded.size() > kPngAfterHeader && encoded.substr(0, 8) == kPngSignature &&
             encoded.substr(12, 4) == "IHDR") {
    out.reserve(encoded.size() + 64);
    out.append(encoded.substr(0, kPngAfterHeader));
    out += PngTextChunk(box);
    out.append(encoded.substr(kPngAfterHeader));
  } else {
    out.assign(encoded);
  }
  return out;
}

bool HasMark(std::string_view head, int box) {
  if (IsJpeg(head)) {
    const std::string comment = JpegComment(box);
    return head.substr(JpegCommentPlace(head), comment.size()) == comment;
  }
  if (head.substr(0, 8) == kPngSignature) {
    const std::string chunk = PngTextChunk(box);
    return head.size() >= kPngAfterHeader && head.substr(kPngAfterHeader, chunk.size()) == chunk;
  }
  return false;
}

bool ThumbnailIsCurrent(const std::string& picture, const std::string& thumbnail, int box) {
  struct stat thumb {};
  struct stat pic {};
  if (::lstat(thumbnail.c_str(), &thumb) != 0 || !S_ISREG(thumb.st_mode)) return false;
  if (::stat(picture.c_str(), &pic) != 0) return false;
  const bool newer = thumb.st_mtim.tv_sec > pic.st_mtim.tv_sec ||
                     (thumb.st_mtim.tv_sec == pic.st_mtim.tv_sec && thumb.st_mtim.tv_nsec > pic.st_mtim.tv_nsec);
  if (!newer) return false;
  const int fd = ::open(thumbnail.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return false;
  char buffer[kMarkHeadBytes];
  ssize_t n;
  do {
    n = ::pread(fd, buffer, sizeof buffer, 0);
  } while (n < 0 && errno == EINTR);
  ::close(fd);
  return n > 0 && HasMark(std::string_view(buffer, static_cast<size_t>(n)), box);
}

}  // namespace thumbs
