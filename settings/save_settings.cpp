/*
 * Checks the window's 17 setting texts and writes the settings file only when every check passes.
 * CheckSettings walks a fixed table of checks in order and returns at the first one that fails. A
 * value out of bounds or left blank gives a warning; a number box the strict reader cannot read
 * gives an error. SaveSettings runs the checks, then makes the settings file's folder, then writes
 * the file, and reports any failure with the one save message plus its cause.
 */
#include "settings/save_settings.h"

#include <functional>

#include "base/file.h"
#include "base/text.h"

namespace settings {
namespace {

// A warning carries its check's message and no cause.
SaveOutcome Warning(const char* message) {
  return {SaveOutcome::Kind::kWarning, message, std::nullopt};
}

// An unreadable box is shown to the user as the general save message; the box name and its text go
// into the cause.
SaveOutcome NotANumber(const std::string& cause) {
  return {SaveOutcome::Kind::kError, kSaveErrorMessage,
          base::Error{base::ErrorCode::kUnwritable, cause}};
}

// One check: the box's text, and what makes it fail. A number test that
// cannot read its box ends the checks with the error.
struct Check {
  // The window box name, used only in the error text.
  const char* box;
  const std::string* text;
  // kWidthOverPercent fails only while the unit is percent; bound plays no part in kEmpty.
  enum class Test { kAbove, kBelow, kEmpty, kWidthOverPercent } test;
  double bound;
  const char* message;
};

}  // namespace

SaveOutcome CheckSettings(const GallerySettings& values, const StrictReader& read) {
  using Test = Check::Test;
  const bool percent = values.WidthUnit == kPercentUnit;
  // Order decides which message appears: with ThumbSize "500" and PagePrefix "", the user sees the
  // size warning, not the blank one. Text14's percent test runs before its own blank check.
  const Check checks[] = {
      {"Text1", &values.ThumbSize, Test::kAbove, 400, kThumbSizeTooLarge},
      {"Text1", &values.ThumbSize, Test::kBelow, 10, kThumbSizeTooSmall},
      {"Text2", &values.JpegQuality, Test::kAbove, 100, kQualityTooHigh},
      {"Text3", &values.Smoothing, Test::kAbove, 100, kSmoothingTooHigh},
      {"Text10", &values.ThumbsPerPage, Test::kBelow, 1, kTooFewPerPage},
      {"Text11", &values.PagePrefix, Test::kEmpty, 0, kPagePrefixBlank},
      {"Text14", &values.TableWidth, Test::kWidthOverPercent, 100, kWidthOverPercent},
      {"Text12", &values.TableCols, Test::kEmpty, 0, kColsBlank},
      {"Text13", &values.TableRows, Test::kEmpty, 0, kRowsBlank},
      {"Text14", &values.TableWidth, Test::kEmpty, 0, kWidthBlank},
      {"Text15", &values.TableBorder, Test::kEmpty, 0, kBorderBlank},
      {"Text16", &values.CellSpacing, Test::kEmpty, 0, kSpacingBlank},
      {"Text17", &values.CellPadding, Test::kEmpty, 0, kPaddingBlank},
  };
  for (const Check& check : checks) {
    const std::string& text = *check.text;
    // A blank check needs no reader, so a text such as "abc" in the cols box passes here.
    if (check.test == Test::kEmpty) {
      if (text.empty()) return Warning(check.message);
      continue;
    }
    // The width is read only when it holds something; an empty width is
    // left to its own blank check further down.
    if (check.test == Test::kWidthOverPercent && text.empty()) continue;
    // With ReadPlainNumber, an empty ThumbSize ends up here as an error, not as a warning.
    const std::optional<double> number = read(text);
    if (!number) {
      return NotANumber(std::string(check.box) + " holds \"" + base::Printable(text) +
                   "\", which is not a number");
    }
    // Bounds are exclusive: ThumbSize "10" and "400" both pass. TableWidth "150" fails when the
    // unit is percent and passes when it is "number".
    const bool fails = check.test == Test::kBelow              ? *number < check.bound
                       : check.test == Test::kWidthOverPercent ? *number > check.bound && percent
                                                               : *number > check.bound;
    if (fails) return Warning(check.message);
  }
  return {};
}

SaveOutcome SaveSettings(const GallerySettings& values, const StrictReader& read,
                         const std::string& settings_path) {
  SaveOutcome outcome = CheckSettings(values, read);
  // Nothing is created or written when a check fails.
  if (outcome.kind != SaveOutcome::Kind::kSaved) return outcome;
  // An installed program's first save makes the user's settings folder.
  const auto slash = settings_path.rfind('/');
  // A path with no slash, such as "qvsettings.ins", or with only a leading one, such as
  // "/qvsettings.ins", has no folder to make.
  if (slash != std::string::npos && slash > 0) {
    if (auto error = base::MakeFolders(settings_path.substr(0, slash))) {
      return {SaveOutcome::Kind::kError, kSaveErrorMessage, std::move(*error)};
    }
  }
  // WriteSettingsFile also refuses a field that holds a line break, which none of the checks above
  // look for.
  if (auto error = WriteSettingsFile(settings_path, values)) {
    return {SaveOutcome::Kind::kError, kSaveErrorMessage, std::move(*error)};
  }
  return {};
}

}  // namespace settings
