// The page line builders with the href and name encoders, on any bytes.
// Input: folder, NUL, name, NUL, name text; missing parts are empty.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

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

std::vector<std::string> Segments(std::string_view path) {
  std::vector<std::string> segments;
  size_t from = 0;
  for (size_t slash = path.find('/'); slash != std::string_view::npos; slash = path.find('/', from)) {
    segments.emplace_back(path.substr(from, slash - from));
    from = slash + 1;
  }
  segments.emplace_back(path.substr(from));
  return segments;
}

// An absolute path with no empty, "." or ".." part, as the folder search gives them.
bool Plain(std::string_view path) {
  if (path.empty() || path[0] != '/') return false;
  const auto segments = Segments(path.substr(1));
  for (const auto& segment : segments) {
    if (segment.empty() || segment == "." || segment == "..") return false;
  }
  return true;
}

// What a browser makes of a relative link on a page in `folder` (ending with '/').
std::string Resolve(const std::string& folder, std::string_view relative) {
  auto parts = Segments(folder.substr(1, folder.size() - 2));
  if (folder == "/") parts.clear();
  if (relative.substr(0, 2) == "./") relative.remove_prefix(2);
  for (const auto& segment : Segments(relative)) {
    if (segment == "..") {
      if (parts.empty()) std::abort();  // a link above the root
      parts.pop_back();
    } else {
      parts.push_back(segment);
    }
  }
  std::string path;
  for (const auto& part : parts) path += "/" + part;
  return path;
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

  // A relative link leads from the page's folder to the file, and cannot be
  // read as a URL with a scheme of its own.
  const std::string page_folder = "/" + folder + "/";
  const std::string target = "/" + name;
  if ((folder.empty() || Plain("/" + folder)) && Plain(target)) {
    const std::string relative = gallery::LinkForm::RelativeTo(page_folder).Href(target);
    if (relative.find_first_of("\"<>&\r\n") != std::string::npos) std::abort();
    const size_t colon = relative.find(':');
    if (colon != std::string::npos && colon < relative.find('/') && relative.substr(0, 2) != "./") std::abort();
    if (Resolve(page_folder, PercentDecode(relative)) != target) std::abort();
  }
  return 0;
}
