#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "base/error.h"

namespace settings {

// The 17 page and thumbnail settings as the window holds them: texts, in file
// order. The initial values are what an untouched window saves.
struct GallerySettings {
  std::string ThumbsPerPage = "9";
  std::string PagePrefix = "Page_";
  std::string TableCols = "3";
  std::string TableRows = "3";
  std::string TableWidth = "95";
  std::string TableBorder = "0";
  std::string CellSpacing = "1";
  std::string CellPadding = "2";
  std::string TableCaption;
  std::string WidthUnit = "percent";
  std::string NextPrevLinks = "TRUE";
  std::string ThumbSize = "100";
  std::string JpegQuality = "100";
  std::string Smoothing = "0";
  std::string ThumbPrefix = "Th_";
  std::string NameInCode = "TRUE";
  std::string SizeInCode = "TRUE";

  static constexpr int kFieldCount = 17;
  // The fields in file order, for code that walks all of them.
  std::array<std::string*, kFieldCount> Fields();
  std::array<const std::string*, kFieldCount> Fields() const;
};

// The settings as a gallery run gets them back from the file: three whole
// numbers, the rest texts.
struct StoredSettings {
  int16_t ThumbsPerPage = 0;
  std::string PagePrefix;
  int16_t TableCols = 0;
  std::string TableRows;
  std::string TableWidth;
  int16_t TableBorder = 0;
  std::string CellSpacing;
  std::string CellPadding;
  std::string TableCaption;
  std::string WidthUnit;
  std::string NextPrevLinks;
  std::string ThumbSize;
  std::string JpegQuality;
  std::string Smoothing;
  std::string ThumbPrefix;
  std::string NameInCode;
  std::string SizeInCode;
};

inline constexpr char kSettingsFileName[] = "qvsettings.ins";

// Writes the 17 lines, each ended by CR LF, in Windows-1252 (a character
// outside it becomes a numeric character reference). The file is replaced
// atomically: a failed save leaves the previous file whole. A field holding a
// line break is refused, since it would shift every later line.
base::Status WriteSettingsFile(const std::string& path, const GallerySettings& settings);

// Reads the settings file. Every field comes from its own line; a field read
// as a list item takes the first item of its line. Fails on a missing or
// unreadable file, a file of fewer than 17 lines, or a whole number beyond
// 16 bits; a whole-number field that holds no number reads as 0.
base::Expected<StoredSettings> ReadSettings(const std::string& path);

}  // namespace settings
