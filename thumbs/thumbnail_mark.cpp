/*
 * Writes and reads a text mark inside thumbnail files that records the box size and the source
 * picture's size and modification time, so a thumbnail can be judged current without decoding it.
 * AddMark puts the text in a JPEG comment segment after the JFIF segment (or right after the start
 * marker), or in a PNG tEXt chunk right after the image header. MarkIn looks in exactly that place
 * in the head of a file. ThumbnailIsCurrent stats the picture, reads the head of the thumbnail,
 * and compares its mark with the text MarkText would write now.
 */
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
  // Built once, on the first call, through a static local.
  static const std::array<uint32_t, 256> table = [] {
    std::array<uint32_t, 256> t{};
    for (uint32_t n = 0; n < 256; ++n) {
      uint32_t c = n;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xedb88320u ^ (c >> 1) : c >> 1;
      t[n] = c;
    }
    return t;
  }();
  // The same function both writes and checks the chunk CRC, so the two always agree.
  uint32_t c = 0xffffffffu;
  for (const char ch : bytes) c = table[(c ^ static_cast<uint8_t>(ch)) & 0xff] ^ (c >> 8);
  return c ^ 0xffffffffu;
}

void PutBigEndian32(std::string& out, uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>((value >> shift) & 0xff));
}

constexpr std::string_view kMarkStart = "Albumatic thumbnail v2, box ";

std::string PngTextChunk(const std::string& text) {
  // The PNG CRC covers the chunk type and its data, but the length field counts the data only,
  // hence size() - 4. For example, a 60-byte text gives a body of 4 + 8 + 60 = 72 bytes and a
  // length of 68.
  std::string body = "tEXt";
  body += kPngKeyword;
  body += text;
  std::string chunk;
  PutBigEndian32(chunk, static_cast<uint32_t>(body.size() - 4));
  chunk += body;
  PutBigEndian32(chunk, Crc32(body));
  return chunk;
}

std::string JpegComment(const std::string& text) {
  // The segment length counts its own two bytes but not the marker. For example, a 50-byte text
  // gives a length of 52, written as 0x00 0x34.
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
  // The length of the JFIF segment in bytes 4–5 includes those two bytes, so the segment ends at 4
  // + length. For example, a length of 16 puts the comment at offset 20. If the segment runs past
  // the bytes, the comment falls back to offset 2.
  if (bytes.size() >= 6 && static_cast<uint8_t>(bytes[2]) == 0xff && static_cast<uint8_t>(bytes[3]) == 0xe0) {
    const size_t length = (static_cast<uint8_t>(bytes[4]) << 8) | static_cast<uint8_t>(bytes[5]);
    if (4 + length <= bytes.size()) return 4 + length;
  }
  return 2;
}

uint32_t BigEndian(std::string_view bytes, size_t at, size_t count) {
  uint32_t value = 0;
  for (size_t i = 0; i < count; ++i) value = (value << 8) | static_cast<uint8_t>(bytes[at + i]);
  return value;
}

// The text of the mark in `head`, when there is a comment or text chunk
// where AddMark puts it.
std::optional<std::string_view> MarkIn(std::string_view head) {
  if (IsJpeg(head)) {
    const size_t place = JpegCommentPlace(head);
    // The marker and the length must both be inside the head before the text can be read.
    if (head.size() < place + 4 || head.substr(place, 2) != "\xff\xfe") return std::nullopt;
    const size_t length = BigEndian(head, place + 2, 2);
    if (length < 2 || head.size() < place + 2 + length) return std::nullopt;
    return head.substr(place + 4, length - 2);
  }
  // Only a tEXt chunk right after the image header counts. Its keyword and CRC must match, so a
  // chunk cut off by the head's size gives no mark.
  if (head.size() >= kPngAfterHeader + 8 && head.substr(0, 8) == kPngSignature) {
    const size_t length = BigEndian(head, kPngAfterHeader, 4);
    if (head.substr(kPngAfterHeader + 4, 4) != "tEXt" || length < kPngKeyword.size() ||
        head.size() < kPngAfterHeader + 8 + length + 4) {
      return std::nullopt;
    }
    const std::string_view body = head.substr(kPngAfterHeader + 4, 4 + length);
    if (body.substr(4, kPngKeyword.size()) != kPngKeyword ||
        BigEndian(head, kPngAfterHeader + 8 + length, 4) != Crc32(body)) {
      return std::nullopt;
    }
    return body.substr(4 + kPngKeyword.size());
  }
  return std::nullopt;
}

}  // namespace

std::optional<PictureStamp> StampOf(const std::string& picture) {
  struct stat st {};
  if (::stat(picture.c_str(), &st) != 0) return std::nullopt;
  return PictureStamp{static_cast<uint64_t>(st.st_size), static_cast<int64_t>(st.st_mtim.tv_sec),
                      static_cast<int64_t>(st.st_mtim.tv_nsec)};
}

std::string MarkText(int box, const PictureStamp& made_from) {
  // Nanoseconds are padded to nine digits by adding 10^9 and dropping the leading 1. For example,
  // 5000 becomes "1000005000", then "000005000".
  return std::string(kMarkStart) + std::to_string(box) + ", made from " + std::to_string(made_from.bytes) +
         " bytes modified " + std::to_string(made_from.seconds) + "." +
         std::to_string(1000000000 + made_from.nanoseconds).substr(1);
}

std::string AddMark(std::string_view encoded, int box, const PictureStamp& made_from) {
  const std::string text = MarkText(box, made_from);
  std::string out;
  if (IsJpeg(encoded)) {
    const size_t place = JpegCommentPlace(encoded);
    out.reserve(encoded.size() + 128);
    out.append(encoded.substr(0, place));
    out += JpegComment(text);
    out.append(encoded.substr(place));
  } else if (encoded.size() > kPngAfterHeader && encoded.substr(0, 8) == kPngSignature &&
             encoded.substr(12, 4) == "IHDR") {
    out.reserve(encoded.size() + 128);
    out.append(encoded.substr(0, kPngAfterHeader));
    out += PngTextChunk(text);
    out.append(encoded.substr(kPngAfterHeader));
  } else {
    // Any other encoding comes back unmarked, so it never counts as current.
    out.assign(encoded);
  }
  return out;
}

bool HasMark(std::string_view head, int box) {
  const auto mark = MarkIn(head);
  // This overload matches the box alone, whatever the picture's stamp. The trailing ", " keeps box
  // 12 from matching a mark for box 120.
  const std::string start = std::string(kMarkStart) + std::to_string(box) + ", ";
  return mark && mark->substr(0, start.size()) == start;
}

bool HasMark(std::string_view head, int box, const PictureStamp& made_from) {
  const auto mark = MarkIn(head);
  return mark && *mark == MarkText(box, made_from);
}

bool ThumbnailIsCurrent(const std::string& picture, const base::OpenFolder* folder,
                        const std::string& thumbnail, int box) {
  const auto stamp = StampOf(picture);
  if (!stamp) return false;
  const int dir_fd = folder ? folder->fd() : AT_FDCWD;
  // With a folder, only the last path component is opened, relative to the folder's descriptor.
  const std::string name = folder ? thumbnail.substr(thumbnail.rfind('/') + 1) : thumbnail;
  struct stat thumb {};
  // A symbolic link or a non-regular file is never read as a thumbnail.
  if (::fstatat(dir_fd, name.c_str(), &thumb, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(thumb.st_mode)) return false;
  const int fd = ::openat(dir_fd, name.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return false;
  char buffer[kMarkHeadBytes];
  ssize_t n;
  do {
    // A file shorter than the buffer gives a short head, and MarkIn rejects it if the mark does
    // not fit.
    n = ::pread(fd, buffer, sizeof buffer, 0);
  } while (n < 0 && errno == EINTR);
  ::close(fd);
  return n > 0 && HasMark(std::string_view(buffer, static_cast<size_t>(n)), box, *stamp);
}

}  // namespace thumbs
