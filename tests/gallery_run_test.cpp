/*
 * Tests BuildGallery end to end in a sandbox folder. Each test creates the listed files, runs the
 * build through a recording image control, and compares the written pages line by line with lines
 * built by the page-text helpers. Build passes the run no settings object, only the "prog" folder
 * holding the header, footer and settings files. A change to the fixture's `settings` therefore
 * reaches the run only after SaveSettings. RecordingControl logs every call in one list, so the
 * order of calls across its methods can be checked, and it can run a hook mid-run to delete files.
 */
#include "gallery/gallery_run.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <type_traits>

#include "gallery/build_command.h"
#include "gallery/page_text.h"
#include "settings/gallery_settings.h"
#include "tests/sandbox.h"

namespace gallery {
namespace {

using testing_support::Lines;
using testing_support::SandboxDir;

// Records what the run asks of the image control, and writes a stand-in
// thumbnail unless the picture's name says it should fail.
class RecordingControl : public thumbs::ImageControl {
 public:
  // Each call is logged with its own prefix in the same list as the other two methods, so a test
  // can check how box-size, picture and write calls interleave.
  void SetBoxSize(int16_t pixels) override { log.push_back("8=" + std::to_string(pixels)); }
  // The path is kept so WriteThumbnail can hand it to the hook and decide from it whether to fail.
  void SetPicture(const std::string& path) override {
    log.push_back("6=" + path);
    picture_ = path;
  }
  // The hook runs before the failure check, so it fires for failing pictures too. Any picture path
  // holding "broken" fails with kBadPicture, and no file is made for it.
  base::Status WriteThumbnail(const std::string& thumbnail_path) override {
    log.push_back("60=" + thumbnail_path);
    if (on_write) on_write(picture_);
    if (picture_.find("broken") != std::string::npos) {
      return base::Error{base::ErrorCode::kBadPicture, "cannot make a thumbnail of " + picture_};
    }
    ::close(::creat(thumbnail_path.c_str(), 0644));
    // An empty status is what the run receives as success.
    return std::nullopt;
  }
  std::vector<std::string> log;
  // An optional hook, given the picture being written; tests use it to remove files once placing
  // has begun.
  std::function<void(const std::string&)> on_write;

 private:
  std::string picture_;
};

class GalleryRunTest : public ::testing::Test {
 protected:
  // The header template carries trailing spaces, and the footer is the single word "FOOT" that
  // expected pages end with; nine per page is the default all tests start from.
  GalleryRunTest() {
    dir.Write("prog/zq2.htm", "<HTML><HEAD></HEAD>  ");
    dir.Write("prog/th_foot.htm", "FOOT");
    settings.ThumbsPerPage = "9";
    SaveSettings();
  }

  // ASSERT_FALSE in a helper ends only this helper on failure, not the test. A falsy result from
  // WriteSettingsFile means the file was written.
  void SaveSettings() { ASSERT_FALSE(settings::WriteSettingsFile(dir / "prog/qvsettings.ins", settings)); }

  // Runs over `relatives` (paths below the sandbox), which are created first.
  RunReport Build(const std::vector<std::string>& relatives, const std::string& index_folder = "",
                  Links links = Links::Absolute) {
    // The list is cleared so that a second Build in the same test sees only its own entries. Files
    // and pages from the earlier Build stay in the sandbox.
    found.Clear();
    for (const auto& relative : relatives) {
      // Files a test has already written keep their content, which size tests depend on; only
      // missing ones are filled.
      if (!dir.Exists(relative)) dir.Fill({relative});
      EXPECT_TRUE(found.AddAtEnd(dir / relative));
    }
    // `opened` and `repaints` are not reset here, so they add up across Build calls within one
    // test.
    RunHooks hooks;
    hooks.open_index = [this](const std::string& path) { opened.push_back(path); };
    hooks.repaint = [this] { ++repaints; };
    // An empty index_folder means the sandbox root, where picindex.htm is then expected.
    return BuildGallery(found, index_folder.empty() ? dir.path() : index_folder, control, module,
                        RunFiles::In(dir / "prog"), hooks, links);
  }

  std::vector<std::string> Page(const std::string& relative) { return Lines(dir.Read(relative)); }

  // The size text is built for a one-byte file, so this helper only fits pictures of that length.
  std::string Cell(const std::string& folder_relative, const std::string& name) {
    const std::string folder = dir / folder_relative;
    return CellLine(folder, name, folder + name, SizeText(1, '.'));
  }

  SandboxDir dir;
  settings::GallerySettings settings;
  collect::FoundFileList found;
  RecordingControl control;
  GalleryModule module;
  std::vector<std::string> opened;
  int repaints = 0;
};

// With no entries, the index still gets its head and tail, the control still gets its starting
// pair of calls, and the index is opened once.
TEST_F(GalleryRunTest, AnEmptyListGivesAnIndexWithHeadAndTailOnly) {
  const RunReport report = Build({});
  ASSERT_FALSE(report.stopped) << report.stopped->message;
  std::vector<std::string> expected = IndexHead();
  for (const auto& line : IndexTail("FOOT")) expected.push_back(line);
  EXPECT_EQ(Page("picindex.htm"), expected);
  // Lines hides line endings, so the raw text is checked: the last nine characters are "</html>"
  // plus CR LF.
  EXPECT_EQ(dir.Read("picindex.htm").substr(dir.Read("picindex.htm").size() - 9), "</html>\r\n");
  EXPECT_EQ(opened, std::vector<std::string>{dir / "picindex.htm"});
  EXPECT_EQ(report.pages_written, 0);
  EXPECT_EQ(control.log, (std::vector<std::string>{"8=100", "8=0"}));
}

TEST_F(GalleryRunTest, WritesOnePageForNinePicturesAndTwoForTen) {
  std::vector<std::string> nine;
  for (int i = 1; i <= 9; ++i) nine.push_back("p" + std::to_string(i) + ".jpg");
  EXPECT_EQ(Build(nine).pages_written, 1);
  // This is the first build in the test, so no earlier page 2 can be left over.
  EXPECT_FALSE(dir.Exists("Th2_pic.htm"));

  auto ten = nine;
  ten.push_back("p10.jpg");
  const RunReport report = Build(ten);
  EXPECT_EQ(report.pages_written, 2);
  EXPECT_EQ(report.pictures_placed, 10);
  const auto index = Page("picindex.htm");
  EXPECT_EQ(index[11], LinkLine(dir / "Th1_pic.htm", 1));
  EXPECT_EQ(index[12], LinkLine(dir / "Th2_pic.htm", 2));
  EXPECT_EQ(index[13], "</CENTER>");
  const auto page2 = Page("Th2_pic.htm");
  // p10 is the only cell on page 2, so the table closes directly after it with no row break.
  EXPECT_EQ(page2[5], Cell("", "p10.jpg"));
  EXPECT_EQ(page2[6], "</TABLE>");
}

// With two per page and two columns, page 1 shows a row break after its second cell even though
// the page ends there. The page's last link line offers the index and the next page.
TEST_F(GalleryRunTest, WritesAWholeGalleryPageLineByLine) {
  settings.ThumbsPerPage = "2";
  settings.TableCols = "2";
  settings.TableCaption = "Holiday";
  settings.TableBorder = "1";
  SaveSettings();
  Build({"a.jpg", "b.jpg", "c.jpg"});
  const std::vector<std::string> expected = {
      "<HTML><HEAD></HEAD>",
      "<body bgcolor=\"#000000\" text=\"#FFFFFF\">",
      "<CAPTION ALIGN=TOP >Holiday</CAPTION>",
      "<CENTER>",
      "<TABLE BORDER=1>",
      Cell("", "a.jpg"),
      Cell("", "b.jpg"),
      "</TR><TR>",
      "</TABLE>",
      "<P><A HREF = \"" + dir / "picindex.htm" + "\">Index Page</A> | <A HREF = \"" +
          dir / "Th2_pic.htm" + "\">Next Page</A><P>",
      "FOOT"};
  EXPECT_EQ(Page("Th1_pic.htm"), expected);
  const auto page2 = Page("Th2_pic.htm");
  // Page 2 is the last of two and so links only back, with no index link.
  EXPECT_EQ(page2.at(7), "<P><A HREF = \"" + dir / "Th1_pic.htm" + "\">Previous Page</A>");
}

// ThumbSize is set to 250, yet every box-size call still shows the same two values. The start pair
// comes once, then each picture gets the pair again, its picture call, and a write to "th_" plus
// its name in the same folder. notes.txt gets no calls.
TEST_F(GalleryRunTest, DrivesTheImageControlInOrderWithTheFixedBox) {
  settings.ThumbSize = "250";
  SaveSettings();
  Build({"a.jpg", "notes.txt", "b.gif"});
  EXPECT_EQ(control.log, (std::vector<std::string>{
                             "8=100", "8=0",                                       // start
                             "8=100", "8=0", "6=" + dir / "a.jpg", "60=" + dir / "th_a.jpg",  //
                             "8=100", "8=0", "6=" + dir / "b.gif", "60=" + dir / "th_b.gif"}));
  // Three entries were examined: two pictures and one text file.
  EXPECT_EQ(repaints, 3);  // every examined entry, skipped ones too
  EXPECT_EQ(module.PictureTypeFlag, 0);
}

// One per page: only a.jpg, z.jpg and month_1/m.jpg are placed, giving three pages. The "th_"
// files, notes.txt and Th1_pic.htm.gif are not placed, and no fourth page appears anywhere, so
// pages are counted from placeable pictures only.
TEST_F(GalleryRunTest, CountsOnlyPlaceablePicturesSoNoPageIsEmpty) {
  settings.ThumbsPerPage = "1";
  SaveSettings();
  const RunReport report = Build({"a.jpg", "th_a.jpg", "th_z.jpg", "z.jpg", "month_1/m.jpg",
                                  "notes.txt", "Th1_pic.htm.gif"});
  EXPECT_EQ(report.pages_written, 3);
  EXPECT_EQ(Page("Th1_pic.htm")[5], Cell("", "a.jpg"));
  EXPECT_EQ(Page("Th2_pic.htm")[5], Cell("", "z.jpg"));
  // A folder whose name holds "th_" is no thumbnail.
  EXPECT_EQ(Page("Th3_pic.htm")[5], Cell("month_1/", "m.jpg"));
  EXPECT_FALSE(dir.Exists("Th4_pic.htm"));
  EXPECT_FALSE(dir.Exists("month_1/Th4_pic.htm"));
}

// Ten per page and three columns: page 1 stops after p10, in the middle of a row. Page 2 still
// puts a break after its third cell, p13, so row counting starts over on each page.
TEST_F(GalleryRunTest, EveryPageStartsItsTableWithAFullRow) {
  settings.ThumbsPerPage = "10";
  settings.TableCols = "3";
  SaveSettings();
  std::vector<std::string> pictures;
  for (int i = 1; i <= 13; ++i) pictures.push_back("p" + std::to_string(i) + ".jpg");
  Build(pictures);
  const auto page2 = Page("Th2_pic.htm");
  EXPECT_EQ(page2[5], Cell("", "p11.jpg"));
  EXPECT_EQ(page2[6], Cell("", "p12.jpg"));
  EXPECT_EQ(page2[7], Cell("", "p13.jpg"));
  EXPECT_EQ(page2[8], "</TR><TR>");
}

// Column counts of "0", and of a value that is not a number, give no row breaks at all; "1" breaks
// after every cell.
TEST_F(GalleryRunTest, RowBreaksFollowTheColumnCount) {
  const struct {
    const char* cols;
    std::vector<std::string> lines;  // what follows the table line
  } cases[] = {
      {"1", {"a", "</TR><TR>", "b", "</TR><TR>", "c", "</TR><TR>", "</TABLE>"}},
      {"0", {"a", "b", "c", "</TABLE>"}},
      {"abc", {"a", "b", "c", "</TABLE>"}},
      {"2", {"a", "b", "</TR><TR>", "c", "</TABLE>"}},
  };
  for (const auto& c : cases) {
    settings.TableCols = c.cols;
    SaveSettings();
    Build({"a.jpg", "b.jpg", "c.jpg"});
    const auto page = Page("Th1_pic.htm");
    std::vector<std::string> got(page.begin() + 5, page.begin() + 5 + c.lines.size());
    for (auto& line : got) {
      // Each cell is cut down to the single letter before ".jpg", so the cases can be written as
      // a, b, c.
      if (line.rfind("<TD", 0) == 0) line = line.substr(line.find(".jpg") - 1, 1);
    }
    EXPECT_EQ(got, c.lines) << "TableCols " << c.cols;
  }
}

// One per page over two folders. Page 1 goes to its first picture's folder. Each later page goes
// to the folder of the previous page's last picture, so page 2 lands in "one" even though it shows
// two/b.jpg.
TEST_F(GalleryRunTest, NavigationLinksPointWherePagesReallyAre) {
  settings.ThumbsPerPage = "1";
  SaveSettings();
  Build({"one/a.jpg", "two/b.jpg", "two/c.jpg"});
  // Page 2 goes where page 1's last picture lay; page 3 follows the second folder.
  ASSERT_TRUE(dir.Exists("one/Th1_pic.htm"));
  ASSERT_TRUE(dir.Exists("one/Th2_pic.htm"));
  ASSERT_TRUE(dir.Exists("two/Th3_pic.htm"));
  // Navigation lines sit at index 7 on one-picture pages: five lines before the cell, the cell,
  // then the table's close.
  EXPECT_EQ(Page("one/Th1_pic.htm")[7], FirstPageLine(dir / "picindex.htm", dir / "one/Th2_pic.htm"));
  EXPECT_EQ(Page("one/Th2_pic.htm")[7], MiddlePageLine(dir / "one/Th1_pic.htm", dir / "two/Th3_pic.htm"));
  EXPECT_EQ(Page("two/Th3_pic.htm")[7], LastPageLine(dir / "one/Th2_pic.htm"));
  const auto index = Page("picindex.htm");
  EXPECT_EQ(index[11], LinkLine(dir / "one/Th1_pic.htm", 1));
  EXPECT_EQ(index[12], LinkLine(dir / "one/Th2_pic.htm", 2));
  EXPECT_EQ(index[13], LinkLine(dir / "two/Th3_pic.htm", 3));
}

// With one page there is neither a previous nor a next page, so only the index link is left.
TEST_F(GalleryRunTest, ALonePageLinksOnlyToTheIndex) {
  Build({"a.jpg"});
  EXPECT_EQ(Page("Th1_pic.htm")[7], "<P><A HREF = \"" + dir / "picindex.htm" + "\">Index Page</A><P>");
}

// NameInCode "FALSE" leaves the name out of the cell. SizeInCode "TRUE" adds the size: 12345 bytes
// shows as " (12.3k)".
TEST_F(GalleryRunTest, NameAndSizeFlagsEachFollowTheirOwnField) {
  settings.NameInCode = "FALSE";
  settings.SizeInCode = "TRUE";
  SaveSettings();
  dir.Write("a.jpg", std::string(12345, 'x'));
  Build({"a.jpg"});
  EXPECT_EQ(Page("Th1_pic.htm")[5], CellLine(dir.path() + "/", "a.jpg", "", " (12.3k)"));

  settings.NameInCode = "TRUE";
  // The comparison is exact, so lower-case "true" adds no size.
  settings.SizeInCode = "true";  // only "TRUE" switches it on
  SaveSettings();
  Build({"a.jpg"});
  EXPECT_EQ(Page("Th1_pic.htm")[5], CellLine(dir.path() + "/", "a.jpg", dir / "a.jpg", ""));
}

// The name mixes quotes, markup characters, #?%, a UTF-8 é and a byte that is not valid UTF-8.
TEST_F(GalleryRunTest, NamesOfEveryKindGiveWorkingLinks) {
  const std::string name = "a \"q\" <&> #?% caf\xC3\xA9 bad\xFF.jpg";
  dir.Write(name, "x");
  Build({name});
  const std::string cell = Page("Th1_pic.htm")[5];
  const std::string encoded = "a \"q\" <&> #?% caf\xC3\xA9 bad\xFF.jpg";
  // Link and image targets percent-encode every unsafe byte, both bytes of é included.
  EXPECT_NE(cell.find("HREF = \"" + dir.path() + "/a %22q%22 %3C%26%3E %23%3F%25 caf%C3%A9 bad%FF.jpg\""),
            std::string::npos)
      << cell;
  EXPECT_NE(cell.find("src =\"" + dir.path() + "/th_a %22q%22 %3C%26%3E %23%3F%25 caf%C3%A9 bad%FF.jpg\""),
            std::string::npos);
  // The visible text escapes only the HTML characters and leaves #?% as they are. The UTF-8 é
  // appears as the single byte E9, and the invalid byte passes through.
  EXPECT_NE(cell.find("<BR>" + dir.path() + "/a &quot;q&quot; &lt;&amp;&gt; #?% caf\xE9 bad\xFF.jpg</A>"),
            std::string::npos);
  // The thumbnail file itself keeps the raw name behind its "th_" prefix.
  EXPECT_TRUE(dir.Exists("th_" + encoded));
}

// The index lies in "g", two per page. Page 1 lies in "one" and page 2 in "two", the folder of
// page 1's last picture. Every link is relative to the page holding it, and visible names are
// relative to "g".
TEST_F(GalleryRunTest, RelativeLinksLeadFromEachPageAndNamesStartBelowTheGallery) {
  settings.ThumbsPerPage = "2";
  SaveSettings();
  Build({"g/one/a.jpg", "g/two/b.jpg", "g/two/c.jpg"}, dir / "g", Links::Relative);
  const std::string size = SizeText(1, '.');
  // Page 1 lies in "one" and shows a picture of "two" too.
  const auto page1 = Page("g/one/Th1_pic.htm");
  EXPECT_EQ(page1[5], "<TD valign=top align=center><A HREF = \"a.jpg\"> <img src =\"th_a.jpg\"><BR>"
                      "one/a.jpg</A><BR>" + size + "</TD>");
  EXPECT_EQ(page1[6], "<TD valign=top align=center><A HREF = \"../two/b.jpg\"> <img src =\"../two/th_b.jpg\">"
                      "<BR>two/b.jpg</A><BR>" + size + "</TD>");
  EXPECT_EQ(page1[8], "<P><A HREF = \"../picindex.htm\">Index Page</A> | <A HREF = \"../two/Th2_pic.htm\">"
                      "Next Page</A><P>");
  const auto page2 = Page("g/two/Th2_pic.htm");
  EXPECT_EQ(page2[5], "<TD valign=top align=center><A HREF = \"c.jpg\"> <img src =\"th_c.jpg\"><BR>"
                      "two/c.jpg</A><BR>" + size + "</TD>");
  EXPECT_EQ(page2[7], "<P><A HREF = \"../one/Th1_pic.htm\">Previous Page</A>");
  const auto index = Page("g/picindex.htm");
  EXPECT_EQ(index[11], " [ <A HREF = \"one/Th1_pic.htm\">Th1_pic.htm  </A>] ");
  EXPECT_EQ(index[12], " [ <A HREF = \"two/Th2_pic.htm\">Th2_pic.htm  </A>] ");
  // Nothing in a page names the folder the gallery was built in.
  for (const char* page : {"g/one/Th1_pic.htm", "g/two/Th2_pic.htm", "g/picindex.htm"}) {
    EXPECT_EQ(dir.Read(page).find(dir.path()), std::string::npos) << page;
  }
}

// Each case first restores both templates and the default settings, since the case before removed
// or changed one. The case then spoils a single input and builds with only a text file.
TEST_F(GalleryRunTest, AFailureBeforeTheFirstPictureStopsTheRun) {
  dir.Write("picindex.htm", "OLD INDEX");
  const struct {
    const char* what;
    std::function<void()> spoil;
    base::ErrorCode code;
    std::string named;
  } cases[] = {
      {"no settings", [&] { ::unlink((dir / "prog/qvsettings.ins").c_str()); }, base::ErrorCode::kNotFound,
       dir / "prog/qvsettings.ins"},
      {"no header", [&] { ::unlink((dir / "prog/zq2.htm").c_str()); }, base::ErrorCode::kNotFound,
       dir / "prog/zq2.htm"},
      {"no footer", [&] { ::unlink((dir / "prog/th_foot.htm").c_str()); }, base::ErrorCode::kNotFound,
       dir / "prog/th_foot.htm"},
      {"zero per page",
       [&] {
         // A per-page count of zero stops the run with kDivideByZero, naming the settings file.
         settings.ThumbsPerPage = "0";
         SaveSettings();
       },
       base::ErrorCode::kDivideByZero, dir / "prog/qvsettings.ins"},
  };
  for (const auto& c : cases) {
    dir.Write("prog/zq2.htm", "H");
    dir.Write("prog/th_foot.htm", "F");
    settings = {};
    SaveSettings();
    c.spoil();
    opened.clear();
    const RunReport report = Build({"notes.txt"});
    ASSERT_TRUE(report.stopped) << c.what;
    EXPECT_EQ(report.stopped->code, c.code) << c.what;
    EXPECT_NE(report.stopped->message.find(c.named), std::string::npos) << report.stopped->message;
    // The run stops before the index is finished, nothing is opened, and the earlier picindex.htm
    // keeps its content.
    EXPECT_FALSE(report.index_finished);
    EXPECT_TRUE(opened.empty());
    EXPECT_EQ(dir.Read("picindex.htm"), "OLD INDEX") << c.what;
  }
}

// Empty templates do not stop the run. They yield an empty first and last page line, and one note
// each, header first.
TEST_F(GalleryRunTest, EmptyTemplatesAreCopiedAsTheyAreWithANote) {
  dir.Write("prog/zq2.htm", "");
  dir.Write("prog/th_foot.htm", "");
  const RunReport report = Build({"a.jpg"});
  ASSERT_TRUE(report.index_finished);
  const auto page = Page("Th1_pic.htm");
  EXPECT_EQ(page.front(), "");
  EXPECT_EQ(page.back(), "");
  ASSERT_EQ(report.problems.size(), 2u);
  EXPECT_NE(report.problems[0].find(dir / "prog/zq2.htm"), std::string::npos);
  EXPECT_NE(report.problems[1].find(dir / "prog/th_foot.htm"), std::string::npos);
}

// One per page. The hook deletes the footer template during the first thumbnail write, and
// broken.jpg's thumbnail fails; the run goes on past both.
TEST_F(GalleryRunTest, AfterTheFirstPictureFailuresArePassedOver) {
  settings.ThumbsPerPage = "1";
  SaveSettings();
  // The module's footer text is set before the run; it is what pages end with once the footer file
  // can no longer be read.
  module.footer_text = "EARLIER FOOTER";
  // The footer template goes away once the first picture is placed.
  control.on_write = [&](const std::string&) { ::unlink((dir / "prog/th_foot.htm").c_str()); };
  const RunReport report = Build({"a.jpg", "broken.jpg", "c.jpg"});
  ASSERT_FALSE(report.stopped);
  EXPECT_TRUE(report.index_finished);
  EXPECT_EQ(report.pages_written, 3);
  EXPECT_EQ(report.thumbnails_failed, 1);
  // The failed thumbnail's cell still stands; the last footer read is used.
  EXPECT_EQ(Page("Th2_pic.htm")[5], Cell("", "broken.jpg"));
  EXPECT_EQ(Page("Th2_pic.htm").back(), "EARLIER FOOTER");
  // Link lines start at index 11; three pages add three lines, and the footer lies four lines
  // further on.
  EXPECT_EQ(Lines(dir.Read("picindex.htm"))[11 + 3 + 4], "EARLIER FOOTER");
  auto names = [&](const std::string& what) {
    return std::any_of(report.problems.begin(), report.problems.end(),
                       [&](const std::string& p) { return p.find(what) != std::string::npos; });
  };
  EXPECT_TRUE(names(dir / "broken.jpg"));
  EXPECT_TRUE(names(dir / "prog/th_foot.htm"));
  // The index is opened once, even though the run noted problems.
  EXPECT_EQ(opened.size(), 1u);
}

// A picture that cannot be measured once pictures are being placed gets no
// size in its cell, never the size of the picture before it, and is named.
TEST_F(GalleryRunTest, APictureThatCannotBeMeasuredGetsNoSizeText) {
  // The hook deletes b.jpg while a.jpg's thumbnail is written. b.jpg has already been listed, but
  // it can no longer be measured when its cell is made.
  settings.SizeInCode = "TRUE";
  SaveSettings();
  dir.Write("a.jpg", std::string(2500, 'a'));
  dir.Write("b.jpg", "b");
  dir.Write("c.jpg", std::string(1500, 'c'));
  control.on_write = [&](const std::string& picture) {
    if (picture == dir / "a.jpg") ::unlink((dir / "b.jpg").c_str());
  };
  const RunReport report = Build({"a.jpg", "b.jpg", "c.jpg"});
  ASSERT_FALSE(report.stopped);
  const auto page = Page("Th1_pic.htm");
  const std::string folder = dir.path() + "/";
  // 2500 bytes shows as 2.5k and 1500 as 1.5k, so the empty size for b.jpg cannot be a value
  // carried over from a.jpg.
  EXPECT_EQ(page[5], CellLine(folder, "a.jpg", folder + "a.jpg", " (2.5k)"));
  EXPECT_EQ(page[6], CellLine(folder, "b.jpg", folder + "b.jpg", ""));
  EXPECT_EQ(page[7], CellLine(folder, "c.jpg", folder + "c.jpg", " (1.5k)"));
  ASSERT_FALSE(report.problems.empty());
  EXPECT_NE(report.problems[0].find("cannot measure: " + dir / "b.jpg"), std::string::npos) << report.problems[0];
}

// The window's views and the lists' couplings hold a workspace's parts by
// address; a copy or a move would leave them pointing at the original.
TEST(Workspace, CannotBeCopiedOrMoved) {
  EXPECT_FALSE(std::is_copy_constructible_v<Workspace>);
  EXPECT_FALSE(std::is_move_constructible_v<Workspace>);
  EXPECT_FALSE(std::is_copy_assignable_v<Workspace>);
  EXPECT_FALSE(std::is_move_assignable_v<Workspace>);
}

}  // namespace
}  // namespace gallery
