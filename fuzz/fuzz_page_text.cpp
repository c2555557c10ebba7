// The page line builders with the href and name encoders, on any bytes.
// Input: folder, NUL, name, NUL, name text; missing parts are empty.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "gallery/names.h"
#include "gallery/page_text.h"

namespace {

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// What a browser makes of an href: %XX becomes the byte XX.
std::string PercentDecode(std::string_view href) {
  std::string bytes;
  for (size_t i = 0; i < href.size(); ++i) {
    if (href[i] == '%') {
      if (i + 2 >= href.size()) std::abort();  // a cut-off escape
      const int high = HexValue(href[i + 1]), low = HexValue(href[i + 2]);
      if (high < 0 || low < 0) std::abort();  // a lone % would be misread
      bytes += static_cast<char>(high * 16 + low);
      i += 2;
    } else {
      bytes += href[i];
    }
  }
  return bytes;
}

// The value of the attribute whose opening text stands at `at`; `at` moves
// past its closing double quote. Parsed by position, since a path may hold
// the very text that opens an attribute.
std::string_view Value(std::string_view line, size_t& at, std::string_view open) {
  if (line.substr(at, open.size()) != open) std::abort();
  const size_t from = at + open.size();
  const size_t end = line.find('"', from);
  if (end == std::string_view::npos) std::abort();
  at = end + 1;
  return line.substr(from, end - from);
}

void NoLineBreak(const std::string& line) {
  if (line.find_first_of("\r\n") != std::string::npos) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const size_t first = input.find('\0');
  const std::string folder(input.substr(0, first));
  const std::string_view rest = first == std::string_view::npos ? std::string_view() : input.substr(first + 1);
  const size_t second = rest.find('\0');
  const std::string name(rest.substr(0, second));
  const std::string name_text(second == std::string_view::npos ? std::string_view() : rest.substr(second + 1));

  // The href gives back the path's bytes, and holds nothing that ends or breaks the attribute.
  const std::string href = gallery::HrefEncode(input);
  if (PercentDecode(href) != input) std::abort();
  if (href.find_first_of("\"<>&\r\n") != std::string::npos) std::abort();

  // The visible text holds no markup and no line break.
  const std::string visible = gallery::VisibleText(input);
  if (visible.find_first_of("<>\"\r\n") != std::string::npos) std::abort();

  const std::string cell = gallery::CellLine(folder, name, name_text, " (1.2k)");
  NoLineBreak(cell);
  size_t at = 0;
  if (PercentDecode(Value(cell, at, "<TD valign=top align=center><A HREF = \"")) != folder + name) std::abort();
  if (PercentDecode(Value(cell, at, "> <img src =\"")) != gallery::ThumbnailPath(folder, name)) std::abort();

  const int page = static_cast<int>(size % 40000);
  const std::string link = gallery::LinkLine(folder, page);
  NoLineBreak(link);
  at = 0;
  if (PercentDecode(Value(link, at, " [ <A HREF = \"")) != folder) std::abort();
  NoLineBreak(gallery::FirstPageLine(folder, name));
  NoLineBreak(gallery::MiddlePageLine(folder, name));
  NoLineBreak(gallery::LastPageLine(folder));
  NoLineBreak(gallery::LonePageLine(folder));
  return 0;
}
