/*
 * Tests for the collect code: natural name order, pattern matching, the file, folder and drive
 * lists, the paired main and companion list sets, and the folder search that fills a found-file
 * list. Each fixture works in a fresh SandboxDir, and Fill creates the named files, with a
 * trailing slash making a folder. Search tests build a Lists on the sandbox and run a FolderSearch
 * from the main folder list's path. They then check found entries, skipped folders, messages and
 * the lists' resting place. The search's order, its cap of 32767 entries and its
 * one-reading-per-folder cost are pinned down here.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <type_traits>
#include <gtest/gtest.h>

#include "collect/folder_search.h"
#include "collect/lists.h"
#include "collect/names.h"
#include "tests/sandbox.h"

namespace collect {
namespace {

using testing_support::RunUnprivileged;
using testing_support::SandboxDir;

// Digit runs compare by value, so a9b comes before a10b and img2 before img10, and letters compare
// without case. IMG2, img02 and img2 are equal in that sense; std::sort is not stable, so the
// expected list fixes their order among themselves.
TEST(NaturalLess, SortsDigitRunsByValueAndIgnoresCase) {
  std::vector<std::string> names = {"img10.jpg", "IMG2.jpg", "img1.jpg", "b.jpg", "A.jpg",
                                    "img02.jpg", "img2.jpg", "a10b", "a9b"};
  std::sort(names.begin(), names.end(), NaturalLess);
  EXPECT_EQ(names, (std::vector<std::string>{"A.jpg", "a9b", "a10b", "b.jpg", "img1.jpg",
                                             "IMG2.jpg", "img02.jpg", "img2.jpg", "img10.jpg"}));
}

// Patterns may be split by ';' or ',' with an optional space after. '?' takes one character: both
// a two-byte sequence and a single high byte match it. An empty pattern string matches nothing.
// The last case must fail because the name has no c, however the ten stars split it.
TEST(MatchesPatterns, MatchesAnyPatternWithoutRegardToCase) {
  const struct {
    const char* name;
    const char* patterns;
    bool match;
  } cases[] = {
      {"cat.jpg", "*.jpg;*.gif", true},   {"CAT.JPG", "*.jpg;*.gif", true},
      {"dog.gif", "*.jpg;*.gif", true},   {"dog.png", "*.jpg;*.gif", false},
      {"cat.jpg", "*.jpg,*.gif", true},   {"dog.gif", "*.jpg, *.gif", true},
      {"a1.jpg", "a?.jpg", true},         {"a12.jpg", "a?.jpg", false},
      {"\xC3\xA9" "1.jpg", "?1.jpg", true},  {"\xE9" "1.jpg", "?" "1.jpg", true},
      {"cat.jpeg", "*.jpg", false},       {"anything", "*", true},
      {"x", "", false},                   {"ab", "*a*b*", true},
      {"aaaaaaaaaaaaaaaaaaaaaaaaaaaaab", "*a*a*a*a*a*a*a*a*a*a*c", false},
  };
  // Streaming name and patterns makes a failing row identifiable in the output.
  for (const auto& c : cases) {
    EXPECT_EQ(MatchesPatterns(c.name, c.patterns), c.match) << c.name << " / " << c.patterns;
  }
}

class ListsTest : public ::testing::Test {
 protected:
  SandboxDir dir;
};

// Hidden names, folders whose names match (sub.jpg) and non-matching files are all dropped. A link
// to a file is kept. a2.JPG matches *.jpg despite case and sorts before a10.jpg by value.
TEST_F(ListsTest, FileListLeavesOutHiddenFilesAndFolders) {
  dir.Fill({"b.jpg", "a10.jpg", "a2.JPG", ".hidden.jpg", "note.txt", "sub.jpg/", "x.gif"});
  ::symlink((dir / "a2.JPG").c_str(), (dir / "link.jpg").c_str());
  FileList files("*.jpg;*.gif");
  files.SetFolder(dir.path());
  EXPECT_EQ(files.Names(), (std::vector<std::string>{"a2.JPG", "a10.jpg", "b.jpg", "link.jpg", "x.gif"}));
}

TEST_F(ListsTest, FolderListShowsSubfoldersInNaturalOrder) {
  // .git is hidden and file.jpg is no folder, so three subfolders remain: s2, the link s3, and
  // s10, in natural order.
  dir.Fill({"s10/", "s2/", ".git/", "file.jpg"});
  ::symlink((dir / "s2").c_str(), (dir / "s3").c_str());
  DriveList drives({"/"}, dir.path());
  FolderList folders(drives);
  // SetPath returns a status that is false on success. The trailing slash is gone from Path().
  ASSERT_FALSE(folders.SetPath(dir.path() + "/"));
  EXPECT_EQ(folders.Path(), dir.path());
  ASSERT_EQ(folders.SubfolderCount(), 3);
  EXPECT_EQ(folders.SubfolderAt(0).path, dir / "s2");
  EXPECT_EQ(folders.SubfolderAt(1).path, dir / "s3");
  EXPECT_TRUE(folders.SubfolderAt(1).is_link);
  EXPECT_EQ(folders.SubfolderAt(2).path, dir / "s10");
  // The root keeps its single slash.
  EXPECT_FALSE(folders.SetPath("/"));
  EXPECT_EQ(folders.Path(), "/");
}

TEST_F(ListsTest, FolderListStaysWhereItWasWhenAFolderCannotBeOpened) {
  DriveList drives({"/"}, dir.path());
  FolderList folders(drives);
  ASSERT_FALSE(folders.SetPath(dir.path()));
  // On failure the error message names the missing folder and Path() keeps the previous folder.
  auto error = folders.SetPath(dir / "missing");
  ASSERT_TRUE(error);
  EXPECT_NE(error->message.find(dir / "missing"), std::string::npos);
  EXPECT_EQ(folders.Path(), dir.path());
}

TEST_F(ListsTest, FolderChangeMovesBothFileListsAndSetsBothPatterns) {
  dir.Fill({"a.jpg", "b.gif", "c.png", "sub/d.png", "sub/e.jpg"});
  // The main file list starts with the pattern *.jpg,*.gif and only a.jpg and b.gif match. The
  // companion is not loaded yet.
  Lists lists({"/"}, dir.path());
  EXPECT_FALSE(lists.CompanionLoaded());
  EXPECT_EQ(lists.Main().File1.Pattern(), "*.jpg,*.gif");
  EXPECT_EQ(lists.Main().File1.Names(), (std::vector<std::string>{"a.jpg", "b.gif"}));

  lists.Text5() = "*.png";
  // Typing a pattern changes nothing until the folder changes.
  EXPECT_EQ(lists.Main().File1.Pattern(), "*.jpg,*.gif");
  // Moving to the folder already shown is no change either.
  ASSERT_FALSE(lists.MoveTo(dir.path()));
  EXPECT_EQ(lists.Main().File1.Pattern(), "*.jpg,*.gif");
  EXPECT_FALSE(lists.CompanionLoaded());

  // A real folder change applies the pattern box to both file lists and loads the companion. That
  // is why only d.png shows in sub.
  ASSERT_FALSE(lists.MoveTo(dir / "sub"));
  ASSERT_TRUE(lists.CompanionLoaded());
  EXPECT_EQ(lists.Main().File1.Names(), std::vector<std::string>{"d.png"});
  EXPECT_EQ(lists.Companion().File1.Folder(), dir / "sub");
  EXPECT_EQ(lists.Companion().File1.Pattern(), "*.png");
  // The companion's folder list follows drive changes only.
  EXPECT_EQ(lists.Companion().Dir1.Path(), dir.path());
}

TEST_F(ListsTest, DriveChangeMovesBothFolderListsToThatDrivesLastFolder) {
  dir.Fill({"vol1/pics/a.jpg", "vol2/x/b.jpg"});
  const std::string vol1 = dir / "vol1", vol2 = dir / "vol2";
  // "/" also contains the start folder, yet the drive chosen is vol1.
  Lists lists({"/", vol1, vol2}, vol1 + "/pics");
  EXPECT_EQ(lists.Main().Drive1.Current(), vol1);
  EXPECT_EQ(lists.Companion().File1.Pattern(), "*.jpg");

  // Picking vol2 moves both folder lists and the companion's file list to vol2's root.
  ASSERT_FALSE(lists.PickDrive(vol2));
  EXPECT_EQ(lists.Main().Dir1.Path(), vol2);
  EXPECT_EQ(lists.Companion().Dir1.Path(), vol2);
  EXPECT_EQ(lists.Companion().File1.Folder(), vol2);
  // This move makes vol2/x the folder remembered for vol2. vol1 keeps pics, which the next
  // PickDrive returns to.
  ASSERT_FALSE(lists.MoveTo(vol2 + "/x"));

  // Back on the first volume, the list returns to the folder it showed there.
  ASSERT_FALSE(lists.PickDrive(vol1));
  EXPECT_EQ(lists.Main().Dir1.Path(), vol1 + "/pics");
  EXPECT_EQ(lists.Main().File1.Names(), std::vector<std::string>{"a.jpg"});
}

class SearchTest : public ::testing::Test {
 protected:
  // Builds fresh lists at the sandbox on each call and gives the pattern to both the box and the
  // main file list. It returns found entries relative to the sandbox.
  std::vector<std::string> Search(const std::string& pattern = "*.jpg;*.gif") {
    lists = std::make_unique<Lists>(std::vector<std::string>{"/"}, dir.path());
    lists->Text5() = pattern;
    lists->Main().File1.SetPattern(pattern);
    // Only the second of the three callbacks is set; it collects messages such as the full-list
    // notice.
    FolderSearch search(*lists, found, {nullptr, [this](const std::string& m) { messages.push_back(m); }, nullptr});
    result = search.SearchFolders(lists->Main().Dir1.Path(), "");
    skipped = search.Skipped();
    std::vector<std::string> relative;
    for (const auto& entry : found.Entries()) {
      // Entries outside the sandbox, such as the filler "x" entries, are dropped.
      if (entry.rfind(dir.path() + "/", 0) == 0) relative.push_back(entry.substr(dir.path().size() + 1));
    }
    return relative;
  }

  SandboxDir dir;
  std::unique_ptr<Lists> lists;
  FoundFileList found;
  std::vector<std::string> messages;
  std::vector<SkippedFolder> skipped;
  // 99 is a value SearchFolders is not seen to return here, so an unassigned result shows.
  int16_t result = 99;
};

TEST_F(SearchTest, AddsDeeperFoldersFirstAndSubfoldersFromTheLast) {
  dir.Fill({"s1.jpg", "s2.gif", "A/a.jpg", "A/A1/a1.jpg", "B/b.jpg", "B/b.txt", "C/", "D/.h.jpg",
            ".hidden/h.jpg"});
  // Subfolders are taken from the last: D has only a hidden file and C is empty. B gives b.jpg,
  // then A descends into A1 before adding a.jpg, and the start folder's own files come last.
  EXPECT_EQ(Search(), (std::vector<std::string>{"B/b.jpg", "A/A1/a1.jpg", "A/a.jpg", "s1.jpg", "s2.gif"}));
  EXPECT_EQ(result, 0);
  EXPECT_TRUE(messages.empty());
  // A complete search leaves both lists at the start folder.
  EXPECT_EQ(lists->Main().Dir1.Path(), dir.path());
  EXPECT_EQ(lists->Main().File1.Folder(), dir.path());
}

TEST_F(SearchTest, UsesThePatternBoxInEveryFolder) {
  dir.Fill({"a.png", "a.jpg", "sub/b.png", "sub/b.jpg"});
  // *.PNG matches the lowercase .png files in the start folder and in sub alike.
  EXPECT_EQ(Search("*.PNG"), (std::vector<std::string>{"sub/b.png", "a.png"}));
}

TEST_F(SearchTest, DoesNotFollowLinksToFolders) {
  dir.Fill({"a/x.jpg", "b/y.jpg"});
  ::symlink("..", (dir / "a/up").c_str());
  ::symlink((dir / "b").c_str(), (dir / "a/to_b").c_str());
  ::symlink((dir / "a").c_str(), (dir / "b/to_a").c_str());
  ::symlink("self", (dir / "self").c_str());
  // The links up, to_b, to_a and the self-referring self form loops if followed. Each real file
  // still appears once and the search ends with 0.
  EXPECT_EQ(Search(), (std::vector<std::string>{"b/y.jpg", "a/x.jpg"}));
  EXPECT_EQ(result, 0);
}

TEST_F(SearchTest, SkipsAFolderThatCannotBeReadAndGoesOn) {
  dir.Fill({"open/a.jpg", "shut/b.jpg", "c.jpg"});
  ::chmod((dir / "shut").c_str(), 0);
  std::vector<std::string> entries;
  const int status = RunUnprivileged([&] {
    entries = Search();
    // Each check returns its own code so the status shows which one failed.
    if (entries != std::vector<std::string>{"open/a.jpg", "c.jpg"}) return 1;
    if (skipped.size() != 1 || skipped[0].path != dir / "shut") return 2;
    if (skipped[0].reason.find(dir / "shut") == std::string::npos) return 3;
    if (skipped[0].reason.find("Permission denied") == std::string::npos) return 4;
    return result == 0 ? 0 : 5;
  });
  EXPECT_EQ(status, 0);
}

TEST_F(SearchTest, AFolderThatVanishesDuringTheSearchIsSkippedNotVisitedTwice) {
  dir.Fill({"a/x.jpg", "b/y.jpg", "c/z.jpg"});
  lists = std::make_unique<Lists>(std::vector<std::string>{"/"}, dir.path());
  lists->Text5() = "*.jpg";
  bool removed = false;
  // The first callback runs during the search, so it can remove a after c has been entered.
  // Because order is from the last, c and b are searched and a is then found gone and skipped.
  FolderSearch search(*lists, found, {[&] {
                                        // Once the search is in c, folder a goes away.
                                        if (!removed && lists->Main().Dir1.Path() == dir / "c") {
                                          std::filesystem::remove_all(dir / "a");
                                          removed = true;
                                        }
                                      },
                                      nullptr, nullptr});
  EXPECT_EQ(search.SearchFolders(dir.path(), ""), 0);
  EXPECT_EQ(found.Entries(), (std::vector<std::string>{dir / "c/z.jpg", dir / "b/y.jpg"}));
  ASSERT_EQ(search.Skipped().size(), 1u);
  EXPECT_EQ(search.Skipped()[0].path, dir / "a");
}

TEST_F(SearchTest, AFullListAbandonsTheSearchWithOneMessage) {
  dir.Fill({"a.jpg", "deep/er/b1.jpg", "deep/er/b2.jpg", "deep/er/b3.jpg", "z/c.jpg"});
  // Fill the list to two short of its cap, so that the deep folder fills it.
  for (int i = 0; i < FoundFileList::kMaxEntries - 3; ++i) ASSERT_TRUE(found.AddAtEnd("x"));
  // Three slots are free. z, the last subfolder, adds c.jpg at kMaxEntries - 3, and deep/er adds
  // b1 and b2 to reach the cap. b3 is then refused, the result is -1 and one message is sent.
  Search();
  EXPECT_EQ(result, -1);
  EXPECT_EQ(messages, std::vector<std::string>{"You've filled the list box. Abandoning search..."});
  EXPECT_EQ(found.Count(), FoundFileList::kMaxEntries);
  EXPECT_EQ(found.Entry(FoundFileList::kMaxEntries - 3), dir / "z/c.jpg");
  EXPECT_EQ(found.Entry(FoundFileList::kMaxEntries - 1), dir / "deep/er/b2.jpg");
  // Once full, the list refuses every further entry.
  EXPECT_FALSE(found.AddAtEnd("y"));
  // The folder list stays where the list became full.
  EXPECT_EQ(lists->Main().Dir1.Path(), dir / "deep/er");
}

TEST_F(SearchTest, AFullListSaysWhatItLeftOut) {
  dir.Fill({"s.jpg", "A/a.jpg", "B/b.jpg", "C/c.jpg", "C/D/d1.jpg", "C/D/d2.jpg", "C/D/d3.jpg"});
  // Room for two files: the search stops in C/D, the first folder it adds
  // files from, with C's and the start folder's own files not yet added and
  // A and B not yet searched.
  for (int i = 0; i < FoundFileList::kMaxEntries - 2; ++i) ASSERT_TRUE(found.AddAtEnd("x"));
  lists = std::make_unique<Lists>(std::vector<std::string>{"/"}, dir.path());
  lists->Text5() = "*.jpg";
  FolderSearch search(*lists, found, {});
  // With two slots, C/D adds d1 and d2 and d3 is left out. C and the start folder are the two
  // folders above it with files not yet added; A and B are the two not searched.
  EXPECT_EQ(search.SearchFolders(dir.path(), ""), -1);
  EXPECT_EQ(found.Entry(FoundFileList::kMaxEntries - 1), dir / "C/D/d2.jpg");
  EXPECT_EQ(search.LeftOut(), "The list holds at most 32767 files. Left out: 1 file of " + dir / "C/D" +
                                  ", the files of 2 folders above it and 2 folders not searched, with all "
                                  "below them.");
}

// Every folder is read once: going back up to a folder after each of its
// subfolders reads nothing again, so a wide folder costs one reading.
TEST_F(SearchTest, ReadsEachFolderOnce) {
  std::vector<std::string> files = {"top.jpg"};
  for (int i = 0; i < 40; ++i) files.push_back("f" + std::to_string(i) + "/p.jpg");
  files.push_back("f7/deeper/q.jpg");
  dir.Fill(files);
  lists = std::make_unique<Lists>(std::vector<std::string>{"/"}, dir.path());
  lists->Text5() = "*.jpg";
  // Readings counts folder reads, so the difference isolates the search's cost.
  const int64_t before = lists->Main().Dir1.Readings();
  FolderSearch search(*lists, found, {});
  EXPECT_EQ(search.SearchFolders(dir.path(), ""), 0);
  // 42 is top.jpg, the forty p.jpg files and f7/deeper/q.jpg.
  EXPECT_EQ(found.Count(), 42);
  // The start folder was read before the search; each of the 41 below it once.
  EXPECT_EQ(lists->Main().Dir1.Readings() - before, 41);
  EXPECT_EQ(lists->Main().Dir1.Path(), dir.path());
  // After the search, Dir1 shows the start folder's forty subfolders again, without another
  // reading.
  EXPECT_EQ(lists->Main().Dir1.Subfolders().size(), 40u);
}

// More subfolders than a 16-bit count holds: none of them is passed over.
TEST(WideSearch, AFolderWithMoreThan32767SubfoldersIsSearchedWhole) {
  // Made in memory where there is a memory file system: thirty thousand
  // folders on a busy disk take many seconds.
  char tmpl[] = "/dev/shm/albumatic-wide-XXXXXX";
  std::string top;
  // /dev/shm is used only when writable and mkdtemp succeeds; otherwise the sandbox is used.
  if (::access("/dev/shm", W_OK) == 0 && ::mkdtemp(tmpl)) top = tmpl;
  SandboxDir fallback;
  if (top.empty()) top = fallback.path();
  // 32770 folders, two more than 32768.
  constexpr int kFolders = 32768 + 2;
  char name[32];
  for (int i = 0; i < kFolders; ++i) {
    // Zero-padded names keep d32769 last and d00000 first in the list.
    std::snprintf(name, sizeof name, "/d%05d", i);
    ASSERT_EQ(::mkdir((top + name).c_str(), 0755), 0) << name;
  }
  // The first subfolder is searched last; with the count wrapped, never.
  std::ofstream(top + "/d00000/first.jpg") << "x";
  std::ofstream(top + "/d32769/last.jpg") << "x";
  std::ofstream(top + "/own.jpg") << "x";
  {
    Lists lists({"/"}, top);
    lists.Text5() = "*.jpg";
    FoundFileList found;
    FolderSearch search(lists, found, {});
    // d32769 is searched first and d00000 last, then the start folder's own file. A wrapped count
    // would lose first.jpg.
    EXPECT_EQ(search.SearchFolders(top, ""), 0);
    EXPECT_EQ(found.Entries(),
              (std::vector<std::string>{top + "/d32769/last.jpg", top + "/d00000/first.jpg", top + "/own.jpg"}));
    // SubfolderCount reports 32767 even though all 32770 folders were searched.
    EXPECT_EQ(lists.Main().Dir1.SubfolderCount(), 32767);
  }
  std::error_code ec;
  // Only the /dev/shm folder is removed here.
  if (top != fallback.path()) std::filesystem::remove_all(top, ec);
}

// A list set's folder list and the couplings refer to their siblings by
// address; a copy or a move would leave them pointing at the original.
TEST(Lists, CannotBeCopiedOrMoved) {
  EXPECT_FALSE(std::is_copy_constructible_v<ListSet>);
  EXPECT_FALSE(std::is_move_constructible_v<ListSet>);
  EXPECT_FALSE(std::is_copy_assignable_v<ListSet>);
  EXPECT_FALSE(std::is_move_assignable_v<ListSet>);
  EXPECT_FALSE(std::is_copy_constructible_v<Lists>);
  EXPECT_FALSE(std::is_move_constructible_v<Lists>);
  EXPECT_FALSE(std::is_move_assignable_v<Lists>);
}

// 32766 fillers plus "last" make 32767, the cap. The next add returns false and Clear empties the
// list.
TEST(FoundFileList, HoldsAtMostThirtyTwoThousandSevenHundredSixtySevenEntries) {
  FoundFileList list;
  for (int i = 0; i < 32766; ++i) ASSERT_TRUE(list.AddAtEnd("p"));
  EXPECT_TRUE(list.AddAtEnd("last"));
  EXPECT_FALSE(list.AddAtEnd("one too many"));
  EXPECT_EQ(list.Count(), 32767);
  EXPECT_EQ(list.Entry(32766), "last");
  list.Clear();
  EXPECT_EQ(list.Count(), 0);
}

}  // namespace
}  // namespace collect
