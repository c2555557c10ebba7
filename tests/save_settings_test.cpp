/*
 * Tests CheckSettings and SaveSettings. These check the window's box texts in a fixed order, stop
 * at the first failure, and write the settings file only when every check passes. Numbers are read
 * by a reader that is passed in, so a locale's format can be tested with ReadCommaNumber. A
 * parameterized table covers the bounds of each check, which texts give warnings and which give
 * errors, and the order the checks run in. The other tests cover the lines written and what
 * happens when a check or the write fails.
 */
#include "settings/save_settings.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/sandbox.h"

namespace settings {
namespace {

using Kind = SaveOutcome::Kind;
using testing_support::SandboxDir;

// A reader for a locale whose decimal separator is the comma.
std::optional<double> ReadCommaNumber(std::string_view text) {
  // Rejects any point before the swap, so "1.5" is no number here. Each comma then becomes a
  // point, so "2,5" reaches ReadPlainNumber as "2.5".
  std::string s(text);
  if (s.find('.') != std::string::npos) return std::nullopt;
  for (char& c : s) {
    if (c == ',') c = '.';
  }
  return ReadPlainNumber(s);
}

// One row of the table: the name gtest shows, the change made to default values, and the kind and
// message CheckSettings must give.
struct CheckCase {
  const char* name;
  std::function<void(GallerySettings&)> change;
  Kind kind;
  const char* message;
};

// gtest prints a parameter through PrintTo, so a failing row shows its name instead of raw bytes.
void PrintTo(const CheckCase& c, std::ostream* out) { *out << c.name; }

class CheckOrder : public ::testing::TestWithParam<CheckCase> {};

// Each row starts from defaults that pass unchanged, so any failure comes from the row's change
// alone.
TEST_P(CheckOrder, ShowsTheFirstFailingChecksMessage) {
  GallerySettings values;
  GetParam().change(values);
  const SaveOutcome outcome = CheckSettings(values, ReadPlainNumber);
  EXPECT_EQ(outcome.kind, GetParam().kind);
  EXPECT_EQ(outcome.message, GetParam().message);
}

// Bounds kept here: size from 10 to 400, quality and smoothing up to 100, at least 1 per page, and
// a width over 100 refused only in percent. An empty or unreadable size or quality is an error. An
// empty prefix, width or table box is a warning. A leading blank, a one-blank prefix, or letters
// in the columns box pass.
const CheckCase kCheckCases[] = {
    {"Untouched", [](GallerySettings&) {}, Kind::kSaved, ""},
    {"Size400", [](GallerySettings& v) { v.ThumbSize = "400"; }, Kind::kSaved, ""},
    {"Size10", [](GallerySettings& v) { v.ThumbSize = "10"; }, Kind::kSaved, ""},
    {"Size401", [](GallerySettings& v) { v.ThumbSize = "401"; }, Kind::kWarning, kThumbSizeTooLarge},
    {"Size9", [](GallerySettings& v) { v.ThumbSize = "9"; }, Kind::kWarning, kThumbSizeTooSmall},
    {"Size9Point5", [](GallerySettings& v) { v.ThumbSize = "9.5"; }, Kind::kWarning, kThumbSizeTooSmall},
    {"SizeFromScrollBar", [](GallerySettings& v) { v.ThumbSize = " 10"; }, Kind::kSaved, ""},
    {"Quality0", [](GallerySettings& v) { v.JpegQuality = "0"; }, Kind::kSaved, ""},
    {"Quality101", [](GallerySettings& v) { v.JpegQuality = "101"; }, Kind::kWarning, kQualityTooHigh},
    {"SmoothingNegative", [](GallerySettings& v) { v.Smoothing = "-5"; }, Kind::kSaved, ""},
    {"Smoothing101", [](GallerySettings& v) { v.Smoothing = "100.5"; }, Kind::kWarning, kSmoothingTooHigh},
    {"PerPage0", [](GallerySettings& v) { v.ThumbsPerPage = "0"; }, Kind::kWarning, kTooFewPerPage},
    {"PerPageHalf", [](GallerySettings& v) { v.ThumbsPerPage = "0.5"; }, Kind::kWarning, kTooFewPerPage},
    {"PerPage1", [](GallerySettings& v) { v.ThumbsPerPage = "1"; }, Kind::kSaved, ""},
    {"PrefixEmpty", [](GallerySettings& v) { v.PagePrefix = ""; }, Kind::kWarning, kPagePrefixBlank},
    {"PrefixBlank", [](GallerySettings& v) { v.PagePrefix = " "; }, Kind::kSaved, ""},
    {"Width150Percent", [](GallerySettings& v) { v.TableWidth = "150"; }, Kind::kWarning, kWidthOverPercent},
    {"Width150Number",
     [](GallerySettings& v) {
       // With the number unit, the limit of 100 is not applied.
       v.TableWidth = "150";
       v.WidthUnit = kNumberUnit;
     },
     Kind::kSaved, ""},
    {"Width100Percent", [](GallerySettings& v) { v.TableWidth = "100"; }, Kind::kSaved, ""},
    {"WidthEmpty", [](GallerySettings& v) { v.TableWidth = ""; }, Kind::kWarning, kWidthBlank},
    {"WidthAndColsEmpty",
     [](GallerySettings& v) {
       // Both empty give the columns warning, so the blank-columns check comes before the
       // blank-width one.
       v.TableWidth = "";
       v.TableCols = "";
     },
     Kind::kWarning, kColsBlank},
    {"ColsEmpty", [](GallerySettings& v) { v.TableCols = ""; }, Kind::kWarning, kColsBlank},
    {"RowsEmpty", [](GallerySettings& v) { v.TableRows = ""; }, Kind::kWarning, kRowsBlank},
    {"BorderEmpty", [](GallerySettings& v) { v.TableBorder = ""; }, Kind::kWarning, kBorderBlank},
    {"SpacingEmpty", [](GallerySettings& v) { v.CellSpacing = ""; }, Kind::kWarning, kSpacingBlank},
    {"PaddingEmpty", [](GallerySettings& v) { v.CellPadding = ""; }, Kind::kWarning, kPaddingBlank},
    {"ColsNoNumber", [](GallerySettings& v) { v.TableCols = "abc"; }, Kind::kSaved, ""},
    {"SizeEmpty", [](GallerySettings& v) { v.ThumbSize = ""; }, Kind::kError, kSaveErrorMessage},
    {"SizeLetters", [](GallerySettings& v) { v.ThumbSize = "big"; }, Kind::kError, kSaveErrorMessage},
    {"QualityEmpty", [](GallerySettings& v) { v.JpegQuality = ""; }, Kind::kError, kSaveErrorMessage},
    {"SmoothingSign", [](GallerySettings& v) { v.Smoothing = "-"; }, Kind::kError, kSaveErrorMessage},
    {"PerPagePoint", [](GallerySettings& v) { v.ThumbsPerPage = "."; }, Kind::kError, kSaveErrorMessage},
    {"WidthLettersEvenAsNumber",
     [](GallerySettings& v) {
       // Even with the number unit, where no upper limit applies, the width must still read as a
       // number.
       v.TableWidth = "wide";
       v.WidthUnit = kNumberUnit;
     },
     Kind::kError, kSaveErrorMessage},
    // Only the first failure counts: the size comes before the columns.
    {"SizeBeforeCols",
     [](GallerySettings& v) {
       // 500 is over the limit and the columns are blank; the size warning is the one shown.
       v.ThumbSize = "500";
       v.TableCols = "";
     },
     Kind::kWarning, kThumbSizeTooLarge},
    // A box that cannot be read stops the checks before later warnings.
    {"ErrorBeforeLaterWarnings",
     [](GallerySettings& v) {
       v.JpegQuality = "x";
       v.Smoothing = "500";
       v.PagePrefix = "";
     },
     Kind::kError, kSaveErrorMessage},
    {"WarningBeforeLaterError",
     [](GallerySettings& v) {
       // The size warning beats the unreadable quality that follows it: warnings and errors share
       // one order.
       v.ThumbSize = "5";
       v.JpegQuality = "x";
     },
     Kind::kWarning, kThumbSizeTooSmall},
    {"PerPageBeforePrefix",
     [](GallerySettings& v) {
       // Too few per page is reported before the blank prefix.
       v.ThumbsPerPage = "0";
       v.PagePrefix = "";
     },
     Kind::kWarning, kTooFewPerPage},
    {"PercentWidthBeforeCols",
     [](GallerySettings& v) {
       // 101 percent is reported before the blank columns.
       v.TableWidth = "101";
       v.TableCols = "";
     },
     Kind::kWarning, kWidthOverPercent},
    {"RowsBeforeBorder",
     [](GallerySettings& v) {
       // Of three blank boxes, the rows box is checked first, so its warning is shown.
       v.TableRows = "";
       v.TableBorder = "";
       v.CellPadding = "";
     },
     Kind::kWarning, kRowsBlank},
    {"HugeSize", [](GallerySettings& v) { v.ThumbSize = "1e308"; }, Kind::kWarning, kThumbSizeTooLarge},
    {"MinusZeroPerPage", [](GallerySettings& v) { v.ThumbsPerPage = "-0"; }, Kind::kWarning, kTooFewPerPage},
    // Ten thousand digits are beyond a double: no number the checks can compare.
    {"TenThousandDigits", [](GallerySettings& v) { v.ThumbSize = std::string(10000, '7'); },
     Kind::kError, kSaveErrorMessage},
    {"TenThousandCharactersOfFifty",
     [](GallerySettings& v) { v.ThumbSize = std::string(9998, '0') + "50"; }, Kind::kSaved, ""},
    {"SizeBeyondDouble", [](GallerySettings& v) { v.ThumbSize = "1e999"; }, Kind::kError, kSaveErrorMessage},
};

// Each instantiated test is named after its row, so a failing row is named in the run.
INSTANTIATE_TEST_SUITE_P(Checks, CheckOrder, ::testing::ValuesIn(kCheckCases),
                         [](const auto& info) { return std::string(info.param.name); });

// With ReadCommaNumber, "2,5" per page is 2.5 and passes, and "9,5" falls below the size minimum
// of 10. This shows the passed-in reader is used for the number boxes.
TEST(CheckSettings, NumbersAreReadInTheUsersFormat) {
  GallerySettings values;
  values.ThumbsPerPage = "2,5";
  EXPECT_EQ(CheckSettings(values, ReadCommaNumber).kind, Kind::kSaved);
  values.ThumbSize = "9,5";
  EXPECT_EQ(CheckSettings(values, ReadCommaNumber).message, kThumbSizeTooSmall);
  // A point where the user's format has a comma is no number there.
  values.ThumbSize = "100.0";
  EXPECT_EQ(CheckSettings(values, ReadCommaNumber).kind, Kind::kError);
}

// The outcome's message stays the general kSaveErrorMessage. The cause carries the details, naming
// the box as Text2 and quoting its text.
TEST(CheckSettings, AnErrorNamesTheBoxAndItsText) {
  GallerySettings values;
  values.JpegQuality = "lots";
  const SaveOutcome outcome = CheckSettings(values, ReadPlainNumber);
  ASSERT_TRUE(outcome.cause.has_value());
  EXPECT_NE(outcome.cause->message.find("Text2"), std::string::npos) << outcome.cause->message;
  EXPECT_NE(outcome.cause->message.find("lots"), std::string::npos) << outcome.cause->message;
}

// The default values pass every check and give the same 17 CR LF lines as the shipped file.
TEST(SaveSettings, TheUntouchedWindowWritesTheDefaultFile) {
  SandboxDir dir;
  const SaveOutcome outcome = SaveSettings(GallerySettings{}, ReadPlainNumber, dir / "qvsettings.ins");
  ASSERT_EQ(outcome.kind, Kind::kSaved);
  EXPECT_EQ(dir.Read("qvsettings.ins"),
            "9\r\nPage_\r\n3\r\n3\r\n95\r\n0\r\n1\r\n2\r\n\r\npercent\r\nTRUE\r\n100\r\n100\r\n0\r\n"
            "Th_\r\nTRUE\r\nTRUE\r\n");
}

// Both a warning and an error stop the save before the file is touched.
TEST(SaveSettings, AFailedCheckLeavesTheFileAsItWas) {
  SandboxDir dir;
  dir.Write("qvsettings.ins", "old");
  GallerySettings values;
  values.TableCols = "";
  EXPECT_EQ(SaveSettings(values, ReadPlainNumber, dir / "qvsettings.ins").message, kColsBlank);
  values.TableCols = "4";
  values.ThumbSize = "";
  EXPECT_EQ(SaveSettings(values, ReadPlainNumber, dir / "qvsettings.ins").kind, Kind::kError);
  EXPECT_EQ(dir.Read("qvsettings.ins"), "old");
}

TEST(SaveSettings, ScrollBarTextsAndFreeTextAreWrittenAsTheBoxesHoldThem) {
  SandboxDir dir;
  GallerySettings values;
  values.TableCols = " 4";
  values.TableRows = "abc";
  values.TableCaption = "Holiday, \"2024\"";
  values.ThumbPrefix = "";
  values.WidthUnit = UnitText(false);
  values.SizeInCode = FlagText(false);
  ASSERT_EQ(SaveSettings(values, ReadPlainNumber, dir / "s.ins").kind, Kind::kSaved);
  const auto lines = testing_support::Lines(dir.Read("s.ins"));
  // Guards the indexes read below.
  ASSERT_GE(lines.size(), 17u);
  EXPECT_EQ(lines[2], " 4");
  EXPECT_EQ(lines[3], "abc");
  EXPECT_EQ(lines[8], "Holiday, \"2024\"");
  EXPECT_EQ(lines[9], "number");
  EXPECT_EQ(lines[14], "");
  EXPECT_EQ(lines[16], "FALSE");
}

// The folder is mode 0555, so only an unprivileged child is refused, as root would write anyway.
// The child returns 1, 2 or 3 for the expectation that failed, since only its exit status comes
// back.
TEST(SaveSettings, AFolderThatCannotBeWrittenGivesTheErrorAndKeepsTheOldFile) {
  SandboxDir dir;
  dir.Write("locked/qvsettings.ins", "old settings");
  ASSERT_EQ(::chmod((dir / "locked").c_str(), 0555), 0);
  ASSERT_EQ(::chmod((dir / "locked/qvsettings.ins").c_str(), 0644), 0);
  const std::string path = dir / "locked/qvsettings.ins";
  const int status = testing_support::RunUnprivileged([&] {
    const SaveOutcome outcome = SaveSettings(GallerySettings{}, ReadPlainNumber, path);
    if (outcome.kind != Kind::kError) return 1;
    if (outcome.message != kSaveErrorMessage) return 2;
    if (!outcome.cause || outcome.cause->message.find(path) == std::string::npos) return 3;
    return 0;
  });
  EXPECT_EQ(status, 0);
  // The old file must survive the failed save.
  EXPECT_EQ(dir.Read("locked/qvsettings.ins"), "old settings");
}

}  // namespace
}  // namespace settings
