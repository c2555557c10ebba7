/*
 * Converts between UTF-8 and Windows-1252 and escapes text for messages, all built on DecodeUtf8,
 * which reads one code point at a time and gives -1 for a byte that does not start a valid
 * sequence. ToCp1252 and Printable walk their input with it, step by the length it sets, and fall
 * back to the single byte on -1. The kCp1252High table drives both directions: Cp1252Byte searches
 * it for a code point, and Cp1252ToUtf8 indexes it by byte.
 */
#include "base/text.h"

#include <array>

namespace base {
namespace {

// Code points of bytes 0x80..0x9F in Windows-1252; 0 marks the five undefined ones.
constexpr std::array<char16_t, 32> kCp1252High = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
    0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// The Windows-1252 byte for a code point, or -1 when there is none.
int Cp1252Byte(int32_t cp) {
  // ASCII and 0xA0..0xFF map to the byte of the same value; the C1 code points 0x80..0x9F do not,
  // so U+0080 goes on to the table search, matches nothing there and gives -1.
  if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) return cp;
  for (size_t i = 0; i < kCp1252High.size(); ++i) {
    // The zero check keeps the five undefined slots from matching. Example: U+2014 sits at index
    // 23, giving byte 0x97.
    if (kCp1252High[i] != 0 && kCp1252High[i] == cp) return static_cast<int>(0x80 + i);
  }
  return -1;
}

void AppendUtf8(std::string& out, int32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

}  // namespace

int32_t DecodeUtf8(std::string_view text, size_t pos, size_t& len) {
  len = 1;
  // `pos` must lie inside `text`. `len` is set to 1 before any return, so a caller that skips a -1
  // moves on by one byte.
  const auto b0 = static_cast<unsigned char>(text[pos]);
  if (b0 < 0x80) return b0;
  int need;
  int32_t cp;
  int32_t min;
  // 0xC0 and 0xC1 could only start overlong two-byte forms, and 0xF5 and above only values past
  // U+10FFFF, so those lead bytes are rejected here.
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    need = 1, cp = b0 & 0x1F, min = 0x80;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    need = 2, cp = b0 & 0x0F, min = 0x800;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    need = 3, cp = b0 & 0x07, min = 0x10000;
  } else {
    return -1;
  }
  for (int i = 1; i <= need; ++i) {
    // A sequence cut off by the end of `text` is invalid.
    if (pos + i >= text.size()) return -1;
    const auto b = static_cast<unsigned char>(text[pos + i]);
    if ((b & 0xC0) != 0x80) return -1;
    // Example: C3 A9 starts with 0x03, then (0x03 << 6) | 0x29 = 0xE9, with `len` 2.
    cp = (cp << 6) | (b & 0x3F);
  }
  // `min` rejects overlong forms such as E0 80 80. Surrogate halves and values past U+10FFFF are
  // not characters.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return -1;
  len = static_cast<size_t>(need) + 1;
  return cp;
}

char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

std::string ToCp1252(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    size_t len;
    const int32_t cp = DecodeUtf8(text, i, len);
    if (cp < 0) {
      // Not UTF-8: the byte is already Windows-1252, unless it is one of the
      // five that it leaves undefined, which no browser shows as anything.
      const auto b = static_cast<unsigned char>(text[i]);
      if (b >= 0x80 && b <= 0x9F && kCp1252High[b - 0x80] == 0) {
        out += "&#65533;";
      } else {
        out += static_cast<char>(b);
      }
    } else if (const int byte = Cp1252Byte(cp); byte >= 0) {
      out += static_cast<char>(byte);
    } else {
      // Example: U+263A is not in Windows-1252 and becomes &#9786;.
      out += "&#" + std::to_string(cp) + ";";
    }
    i += len;
  }
  return out;
}

std::string Cp1252ToUtf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (const char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    // Bytes below 0x80 stay one byte. Every other byte becomes two or three UTF-8 bytes: 0x80
    // becomes U+20AC, written E2 82 AC, and 0xE9 becomes C3 A9.
    if (b >= 0x80 && b <= 0x9F && kCp1252High[b - 0x80] != 0) {
      AppendUtf8(out, kCp1252High[b - 0x80]);
    } else {
      AppendUtf8(out, b);
    }
  }
  return out;
}

std::string Printable(std::string_view bytes) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(bytes.size());
  for (size_t i = 0; i < bytes.size();) {
    size_t len;
    const int32_t cp = DecodeUtf8(bytes, i, len);
    // A byte that fails to decode gives -1 and takes the last branch, so only that byte is escaped
    // and the walk goes on at the next one. A carriage return, for example, comes out as \x0D.
    if (cp >= 0x20 && !(cp >= 0x7F && cp <= 0x9F)) {
      out.append(bytes.substr(i, len));
    } else if (cp == '\n') {
      out += "\\n";
    } else if (cp == '\t') {
      out += "\\t";
    } else {
      const auto b = static_cast<unsigned char>(bytes[i]);
      out += "\\x";
      out += kHex[b >> 4];
      out += kHex[b & 0xF];
    }
    i += len;
  }
  return out;
}

}  // namespace base
