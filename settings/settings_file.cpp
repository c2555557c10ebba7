#include <cmath>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "base/file.h"
#include "base/text.h"
#include "settings/gallery_settings.h"
#include "settings/number_text.h"

namespace settings {
namespace {

// No settings file of ours comes near this; anything larger is not one.
constexpr uint64_t kMaxSettingsBytes = 64 * 1024;
constexpr int kLineCount = GallerySettings::kFieldCount;

// Splits at CR LF, a lone CR or a lone LF. A last line without its line end
// counts; nothing after the final line end does.
std::vector<std::string_view> SplitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' || text[i] == '\n') {
      lines.push_back(text.substr(start, i - start));
      if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      start = i + 1;
    }
  }
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}

// The first list item of a line: blanks skipped; a quoted item runs to the
// next double quote (or the line end when there is none), quotes not kept;
// any other item runs to the first comma, its trailing blanks dropped.
std::string FirstItem(std::string_view line) {
  size_t i = 0;
  while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
  line.remove_prefix(i);
  if (!line.empty() && line.front() == '"') {
    line.remove_prefix(1);
    return std::string(line.substr(0, line.find('"')));
  }
  std::string_view item = line.substr(0, line.find(','));
  while (!item.empty() && (item.back() == ' ' || item.back() == '\t')) item.remove_suffix(1);
  return std::string(item);
}

// Reads a list item as a 16-bit whole number. No number gives 0; a fraction
// rounds to the nearest whole number, halves to the even one.
base::Status ReadWholeNumber(std::string_view line, int line_number, const std::string& path,
                             int16_t& out) {
  const std::string item = FirstItem(line);
  const std::optional<double> value = ReadDecimal(item);
  if (!value) {
    out = 0;
    return std::nullopt;
  }
  const double rounded = std::nearbyint(*value);
  if (!(rounded >= INT16_MIN && rounded <= INT16_MAX)) {
    return base::Error{base::ErrorCode::kOverflow,
                       "settings file " + base::Printable(path) + ", line " +
                           std::to_string(line_number) + ": " + base::Printable(item) +
                           " is out of range (-32768 to 32767)"};
  }
  out = static_cast<int16_t>(rounded);
  return std::nullopt;
}

}  // namespace

std::array<std::string*, GallerySettings::kFieldCount> GallerySettings::Fields() {
  return {&ThumbsPerPage, &PagePrefix,  &TableCols,    &TableRows,     &TableWidth, &TableBorder,
          &CellSpacing,   &CellPadding, &TableCaption, &WidthUnit,     &NextPrevLinks,
          &ThumbSize,     &JpegQuality, &Smoothing,    &ThumbPrefix,   &NameInCode, &SizeInCode};
}

std::array<const std::string*, GallerySettings::kFieldCount> GallerySettings::Fields() const {
  auto fields = const_cast<GallerySettings*>(this)->Fields();
  std::array<const std::string*, kFieldCount> out{};
  for (size_t i = 0; i < out.size(); ++i) out[i] = fields[i];
  return out;
}

base::Status WriteSettingsFile(const std::string& path, const GallerySettings& settings) {
  std::string bytes;
  int line = 0;
  for (const std::string* field : settings.Fields()) {
    ++line;
    if (field->find_first_of("\r\n") != std::string::npos) {
      return base::Error{base::ErrorCode::kUnwritable,
                         "cannot write " + base::Printable(path) + ": line " + std::to_string(line) +
                             " would hold a line break"};
    }
    bytes += base::ToCp1252(*field);
    bytes += "\r\n";
  }
  return base::WriteFileAtomically(path, bytes);
}

base::Expected<StoredSettings> ReadSettings(const std::string& path) {
  auto bytes = base::ReadWholeFile(path, kMaxSettingsBytes);
  if (!bytes) {
    base::Error error = bytes.error();
    error.message = "cannot read the settings file: " + error.message;
    return error;
  }
  std::string_view text = *bytes;
  // A byte-order mark from an editor is no part of the first line.
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  const std::vector<std::string_view> lines = SplitLines(text);
  if (lines.size() < kLineCount) {
    return base::Error{base::ErrorCode::kTooFewLines,
                       "settings file " + base::Printable(path) + " has " +
                           std::to_string(lines.size()) + " lines; it needs " +
                           std::to_string(kLineCount)};
  }
  auto whole = [&](int n) { return base::Cp1252ToUtf8(lines[n - 1]); };
  auto item = [&](int n) { return base::Cp1252ToUtf8(FirstItem(lines[n - 1])); };

  StoredSettings s;
  if (auto error = ReadWholeNumber(lines[0], 1, path, s.ThumbsPerPage)) return *error;
  s.PagePrefix = whole(2);
  if (auto error = ReadWholeNumber(lines[2], 3, path, s.TableCols)) return *error;
  s.TableRows = whole(4);
  s.TableWidth = whole(5);
  if (auto error = ReadWholeNumber(lines[5], 6, path, s.TableBorder)) return *error;
  s.CellSpacing = item(7);
  s.CellPadding = item(8);
  s.TableCaption = whole(9);
  s.WidthUnit = item(10);
  s.NextPrevLinks = whole(11);
  s.ThumbSize = item(12);
  s.JpegQuality = whole(13);
  s.Smoothing = whole(14);
  s.ThumbPrefix = whole(15);
  s.NameInCode = item(16);
  s.SizeInCode = whole(17);
  return s;
}

}  // namespace settings
