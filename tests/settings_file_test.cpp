/*
 * Tests WriteSettingsFile and ReadSettings, which write and read the 17-line CR LF settings file.
 * The writer stores text as Windows-1252, refuses a line break in a field and leaves the old file
 * whole when it fails. The reader turns some lines into 16-bit whole numbers and keeps the rest as
 * text. Each case writes into a fresh SandboxDir and checks the bytes, the values read back, or
 * the error code and message.
 */
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "settings/gallery_settings.h"
#include "tests/sandbox.h"

namespace settings {
namespace {

using testing_support::RunUnprivileged;
using testing_support::SandboxDir;

constexpr char kDefaultFile[] =
    "9\r\nPage_\r\n3\r\n3\r\n95\r\n0\r\n1\r\n2\r\n\r\npercent\r\nTRUE\r\n100\r\n100\r\n0\r\nTh_\r\n"
    "TRUE\r\nTRUE\r\n";

TEST(WriteSettingsFile, WritesTheSeventeenDefaultLines) {
  SandboxDir dir;
  ASSERT_FALSE(WriteSettingsFile(dir / "qvsettings.ins", GallerySettings{}));
  EXPECT_EQ(dir.Read("qvsettings.ins"), kDefaultFile);
}

TEST(WriteSettingsFile, ShipsTheSameDefaultsBesideTheProgram) {
  // The file shipped in the resources folder must match, byte for byte, what the writer makes from
  // the defaults.
  EXPECT_EQ(testing_support::RunCommand({"cat", ALBUMATIC_RESOURCES_DIR "/qvsettings.ins"}).out,
            kDefaultFile);
}

// ThumbsPerPage, TableCols and TableBorder come back as numbers, so " 4" in the columns reads as
// 4. The other fields come back as the text written, with the comma in the prefix, the quotes in
// the caption and an empty prefix all kept.
TEST(ReadSettings, ReadsBackWhatWasWritten) {
  SandboxDir dir;
  GallerySettings written;
  written.TableCols = " 4";
  written.TableRows = " 4";
  written.TableCaption = "Summer, \"at last\"";
  written.PagePrefix = "a,b";
  written.ThumbPrefix = "";
  written.TableBorder = "-1";
  written.SizeInCode = "FALSE";
  ASSERT_FALSE(WriteSettingsFile(dir / "s.ins", written));
  auto read = ReadSettings(dir / "s.ins");
  ASSERT_TRUE(read) << read.error().message;
  EXPECT_EQ(read->ThumbsPerPage, 9);
  EXPECT_EQ(read->PagePrefix, "a,b");
  EXPECT_EQ(read->TableCols, 4);
  EXPECT_EQ(read->TableRows, " 4");  // a whole-line read keeps the scroll bar's blank
  EXPECT_EQ(read->TableBorder, -1);
  EXPECT_EQ(read->TableCaption, "Summer, \"at last\"");
  EXPECT_EQ(read->WidthUnit, "percent");
  EXPECT_EQ(read->ThumbSize, "100");
  EXPECT_EQ(read->ThumbPrefix, "");
  EXPECT_EQ(read->NameInCode, "TRUE");
  EXPECT_EQ(read->SizeInCode, "FALSE");
}

// In these fields a comma ends the item, so "2,5" per page gives 2 and "1,5" spacing gives "1".
// Yet the next line still holds the padding, and every later field stays where it was.
TEST(ReadSettings, ACommaEndsAnItemButNeverShiftsLaterFields) {
  SandboxDir dir;
  GallerySettings written;
  written.CellSpacing = "1,5";
  written.ThumbsPerPage = "2,5";
  written.TableCaption = "Holiday";
  ASSERT_FALSE(WriteSettingsFile(dir / "s.ins", written));
  auto read = ReadSettings(dir / "s.ins");
  ASSERT_TRUE(read);
  EXPECT_EQ(read->ThumbsPerPage, 2);
  EXPECT_EQ(read->PagePrefix, "Page_");
  EXPECT_EQ(read->CellSpacing, "1");
  EXPECT_EQ(read->CellPadding, "2");
  EXPECT_EQ(read->TableCaption, "Holiday");
  EXPECT_EQ(read->SizeInCode, "TRUE");
}

TEST(ReadSettings, WholeNumberFields) {
  // Letters, an empty line or trailing letters give 0, quotes are dropped and exponents are read.
  // Halves round to the even neighbour: 2.5 gives 2 and 3.5 gives 4. Both 16-bit ends are kept
  // exactly.
  const struct {
    const char* line;
    int16_t value;
  } cases[] = {{"abc", 0}, {"", 0}, {" 7", 7}, {"\"12\"", 12}, {"2.5", 2}, {"3.5", 4},
               {"-32768", -32768}, {"32767", 32767}, {"12abc", 0}, {"1e2", 100}};
  for (const auto& c : cases) {
    SandboxDir dir;
    std::string file = kDefaultFile;
    file.replace(0, 1, c.line);  // line 1, ThumbsPerPage
    dir.Write("s.ins", file);
    auto read = ReadSettings(dir / "s.ins");
    ASSERT_TRUE(read) << c.line << ": " << read.error().message;
    EXPECT_EQ(read->ThumbsPerPage, c.value) << c.line;
  }
}

TEST(ReadSettings, FailsOnNumbersBeyondSixteenBits) {
  for (const char* line : {"32768", "-32769", "99999999999999999999", "1e308"}) {
    SandboxDir dir;
    std::string file = kDefaultFile;
    file.replace(0, 1, line);
    dir.Write("s.ins", file);
    auto read = ReadSettings(dir / "s.ins");
    ASSERT_FALSE(read) << line;
    EXPECT_EQ(read.error().code, base::ErrorCode::kOverflow);
    EXPECT_NE(read.error().message.find(dir / "s.ins"), std::string::npos);
    EXPECT_NE(read.error().message.find("line 1"), std::string::npos);
  }
}

// A missing file gives kNotFound and a 16-line file, one line short, gives kTooFewLines; both
// messages name the path. An empty file also fails.
TEST(ReadSettings, FailsOnAMissingOrShortFile) {
  SandboxDir dir;
  auto missing = ReadSettings(dir / "none.ins");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().code, base::ErrorCode::kNotFound);
  EXPECT_NE(missing.error().message.find(dir / "none.ins"), std::string::npos);

  std::string sixteen = kDefaultFile;
  sixteen.resize(sixteen.size() - 6);  // drop "TRUE\r\n"
  dir.Write("short.ins", sixteen);
  auto short_file = ReadSettings(dir / "short.ins");
  ASSERT_FALSE(short_file);
  EXPECT_EQ(short_file.error().code, base::ErrorCode::kTooFewLines);
  EXPECT_NE(short_file.error().message.find(dir / "short.ins"), std::string::npos);

  dir.Write("empty.ins", "");
  EXPECT_FALSE(ReadSettings(dir / "empty.ins"));
}

TEST(ReadSettings, AcceptsOtherLineEndsAByteOrderMarkAndNoFinalLineEnd) {
  // lone_cr drops every LF and keeps the CR endings; lone_lf drops every LF and turns each CR into
  // LF.
  std::string lone_cr, lone_lf;
  for (char c : std::string(kDefaultFile)) {
    if (c == '\n') continue;
    lone_cr += c;
    lone_lf += c == '\r' ? '\n' : c;
  }
  std::string no_final = kDefaultFile;
  no_final.resize(no_final.size() - 2);
  for (const std::string& file :
       {lone_cr, lone_lf, no_final, "\xEF\xBB\xBF" + std::string(kDefaultFile)}) {
    SandboxDir dir;
    dir.Write("s.ins", file);
    auto read = ReadSettings(dir / "s.ins");
    ASSERT_TRUE(read) << read.error().message;
    EXPECT_EQ(read->ThumbsPerPage, 9);
    EXPECT_EQ(read->TableCaption, "");
    EXPECT_EQ(read->SizeInCode, "TRUE");
  }
}

TEST(ReadSettings, GarbageBytesAreTextNotFailures) {
  SandboxDir dir;
  std::string file = kDefaultFile;
  // A NUL, 0xFF and 0x80 replace the prefix. The read maps each stored byte through Windows-1252
  // to UTF-8, so 0xFF becomes two bytes and 0x80 three, while the NUL is kept.
  file.replace(file.find("Page_"), 5, std::string("P\0\xFF\x80", 4));
  dir.Write("s.ins", file);
  auto read = ReadSettings(dir / "s.ins");
  ASSERT_TRUE(read);
  EXPECT_EQ(read->PagePrefix, std::string("P\0\xC3\xBF\xE2\x82\xAC", 7));
}

TEST(WriteSettingsFile, StoresWindows1252AndReadsItBack) {
  SandboxDir dir;
  GallerySettings written;
  // A caption with three characters beyond ASCII. The two that Windows-1252 has are stored as the
  // single bytes 0xE9 and 0x80. The one it lacks is stored as an HTML numeric reference, which
  // reads back as that text, not as the character.
  written.TableCaption = "Caf\xC3\xA9 \xE2\x82\xAC \xE6\x97\xA5";
  ASSERT_FALSE(WriteSettingsFile(dir / "s.ins", written));
  EXPECT_NE(dir.Read("s.ins").find("Caf\xE9 \x80 &#26085;\r\n"), std::string::npos);
  auto read = ReadSettings(dir / "s.ins");
  ASSERT_TRUE(read);
  EXPECT_EQ(read->TableCaption, "Caf\xC3\xA9 \xE2\x82\xAC &#26085;");
}

TEST(WriteSettingsFile, RefusesALineBreakInAField) {
  SandboxDir dir;
  dir.Write("s.ins", kDefaultFile);
  GallerySettings written;
  written.TableCaption = "two\nlines";
  auto error = WriteSettingsFile(dir / "s.ins", written);
  ASSERT_TRUE(error);
  EXPECT_NE(error->message.find("line 9"), std::string::npos);
  EXPECT_EQ(dir.Read("s.ins"), kDefaultFile);
}

// The file is writable by all and only its folder is closed, so the expected kUnwritable can come
// only from the folder. The child runs unprivileged because root would bypass the folder's mode.
// The listing afterward shows that no other file was left behind.
TEST(WriteSettingsFile, AFailedSaveLeavesTheOldFileWhole) {
  SandboxDir dir;
  dir.Write("ro/qvsettings.ins", kDefaultFile);
  ::chmod((dir / "ro/qvsettings.ins").c_str(), 0666);
  ::chmod((dir / "ro").c_str(), 0555);
  const std::string path = dir / "ro/qvsettings.ins";
  const int status = RunUnprivileged([&] {
    GallerySettings changed;
    changed.ThumbsPerPage = "20";
    auto error = WriteSettingsFile(path, changed);
    if (!error) return 1;
    if (error->code != base::ErrorCode::kUnwritable) return 2;
    if (error->message.find(path) == std::string::npos) return 3;
    return 0;
  });
  EXPECT_EQ(status, 0);
  EXPECT_EQ(dir.Read("ro/qvsettings.ins"), kDefaultFile);
  EXPECT_EQ(dir.List("ro"), std::vector<std::string>{"qvsettings.ins"});
}

}  // namespace
}  // namespace settings
