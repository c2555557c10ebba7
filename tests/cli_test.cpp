/*
 * Runs the albumatic-build program as a child process in a sandbox folder and checks its exit
 * status, its output text and the files it writes. The fixture writes two template files and an
 * untouched settings file into prog. Args puts --settings and --templates pointing there ahead of
 * each test's own arguments. The tests cover a normal build, broken pictures, usage errors,
 * relative and absolute links, stops on missing files, a full list and a read-only folder.
 */
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "settings/gallery_settings.h"
#include "tests/sandbox.h"

namespace {

using testing_support::CommandResult;
using testing_support::MakePicture;
using testing_support::PictureSize;
using testing_support::RunCommand;
using testing_support::RunCommandUnprivileged;
using testing_support::SandboxDir;

// The build-folder macro and the program name are joined as adjacent string literals at compile
// time.
const std::string kProgram = ALBUMATIC_BUILD_DIR "/albumatic-build";

// A sandbox with its own settings and templates, so that a developer's saved
// settings beside the program change nothing here.
class CommandLine : public ::testing::Test {
 protected:
  CommandLine() {
    // The stop test expects the path zq2.htm to be named when the templates folder lacks it.
    dir.Write("prog/zq2.htm", "<HTML>");
    dir.Write("prog/th_foot.htm", "FOOT");
    // The untouched settings give 9 thumbnails per page and ThumbSize 100, which the page counts
    // and thumbnail sizes below rely on.
    EXPECT_FALSE(settings::WriteSettingsFile(dir / "prog/qvsettings.ins", settings::GallerySettings{}));
  }

  std::vector<std::string> Args(std::vector<std::string> extra) {
    // The fixed options come first, so each test's extra arguments, usually the picture folder,
    // follow them.
    std::vector<std::string> argv = {kProgram, "--settings", dir / "prog/qvsettings.ins", "--templates",
                                     dir / "prog"};
    argv.insert(argv.end(), extra.begin(), extra.end());
    return argv;
  }
  CommandResult Build(std::vector<std::string> extra) { return RunCommand(Args(std::move(extra))); }

  SandboxDir dir;
};

TEST_F(CommandLine, BuildsAGalleryOfRealPictures) {
  MakePicture(dir / "pics/a.jpg", 800, 600);
  MakePicture(dir / "pics/sub/b.gif", 90, 300);
  // c.png is missed by the default pattern, so only two pictures are placed.
  MakePicture(dir / "pics/sub/c.png", 200, 200);  // not in the default patterns
  const CommandResult result = Build({dir / "pics"});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.out, "1 page written, 2 pictures placed, 0 thumbnails failed, index page " +
                            dir / "pics/picindex.htm" + "\n");
  // Scaling to fit 100 keeps the ratio: 800 by 600 becomes 100 by 75, and 90 by 300 becomes 30 by
  // 100.
  EXPECT_EQ(PictureSize(dir / "pics/th_a.jpg"), std::make_pair(100, 75));
  EXPECT_EQ(PictureSize(dir / "pics/sub/th_b.gif"), std::make_pair(30, 100));
  EXPECT_FALSE(dir.Exists("pics/sub/th_c.png"));
  // Entry 0 is the deepest folder's first picture, so the page goes there.
  EXPECT_TRUE(dir.Exists("pics/sub/Th1_pic.htm"));
  EXPECT_NE(dir.Read("pics/picindex.htm").find(dir / "pics/sub/Th1_pic.htm"), std::string::npos);
}

TEST_F(CommandLine, ReportsBadPicturesByNameAndPlacesTheRest) {
  MakePicture(dir / "pics/good.jpg", 64, 64);
  // Three broken JPEGs: an empty file, a file that is not a picture, and a good picture cut after
  // 30 bytes. Each still counts as placed, but its thumbnail fails.
  dir.Write("pics/empty.jpg", "");
  dir.Write("pics/text.jpg", "hello");
  dir.Write("pics/cut.jpg", dir.Read("pics/good.jpg").substr(0, 30));
  const CommandResult result = Build({"--pattern", "*.jpg", dir / "pics"});
  EXPECT_EQ(result.status, 0);
  EXPECT_NE(result.out.find("4 pictures placed, 3 thumbnails failed"), std::string::npos) << result.out;
  for (const char* name : {"empty.jpg", "text.jpg", "cut.jpg"}) {
    EXPECT_NE(result.err.find(dir / "pics" + "/" + name), std::string::npos) << result.err;
    EXPECT_FALSE(dir.Exists(std::string("pics/th_") + name));
  }
  EXPECT_TRUE(dir.Exists("pics/th_good.jpg"));
}

TEST_F(CommandLine, UsageErrorsExitWithTwo) {
  // Covers no arguments, an unknown option, two folders, options missing their value, and --links
  // values other than relative or absolute, including a capitalised one.
  for (const auto& args : std::vector<std::vector<std::string>>{
           {}, {"--bogus", "x"}, {"a", "b"}, {"--settings"}, {"--pattern"}, {"--links"},
           {"--links", "sideways", "a"}, {"--links", "Relative", "a"}}) {
    std::vector<std::string> argv = {kProgram};
    argv.insert(argv.end(), args.begin(), args.end());
    const CommandResult result = RunCommand(argv);
    EXPECT_EQ(result.status, 2);
    EXPECT_NE(result.err.find("usage: albumatic-build"), std::string::npos);
  }
  // --help is no error and exits with 0.
  EXPECT_EQ(RunCommand({kProgram, "--help"}).status, 0);
  EXPECT_NE(RunCommand({kProgram, "--links", "sideways", "a"}).err.find("not sideways"), std::string::npos);
}

TEST_F(CommandLine, LinksRelativeWritesPagesThatNameNoFolderOfThisMachine) {
  MakePicture(dir / "pics/a.jpg", 80, 60);
  MakePicture(dir / "pics/sub/b.jpg", 80, 60);
  const CommandResult result = Build({"--links", "relative", dir / "pics"});
  ASSERT_EQ(result.status, 0) << result.err;
  const auto page = testing_support::Lines(dir.Read("pics/sub/Th1_pic.htm"));
  ASSERT_GT(page.size(), 9u);
  // b.jpg lies beside the page in sub, so its link is bare, while a.jpg is one folder up and gets
  // "../".
  EXPECT_EQ(page[5].substr(0, page[5].find("</A>")),
            "<TD valign=top align=center><A HREF = \"b.jpg\"> <img src =\"th_b.jpg\"><BR>sub/b.jpg");
  EXPECT_EQ(page[6].substr(0, page[6].find("</A>")),
            "<TD valign=top align=center><A HREF = \"../a.jpg\"> <img src =\"../th_a.jpg\"><BR>a.jpg");
  EXPECT_EQ(page[8], "<P><A HREF = \"../picindex.htm\">Index Page</A><P>");
  EXPECT_NE(dir.Read("pics/picindex.htm").find(" [ <A HREF = \"sub/Th1_pic.htm\">"), std::string::npos);
  for (const char* file : {"pics/sub/Th1_pic.htm", "pics/picindex.htm"}) {
    // No absolute sandbox path may appear anywhere when links are relative.
    EXPECT_EQ(dir.Read(file).find(dir.path()), std::string::npos) << file;
  }

  // The default, and --links absolute, write the whole paths.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{dir / "pics"}, std::vector<std::string>{"--links", "absolute", dir / "pics"}}) {
    ASSERT_EQ(Build(args).status, 0);
    EXPECT_NE(dir.Read("pics/sub/Th1_pic.htm").find("<A HREF = \"" + dir / "pics/a.jpg\""), std::string::npos);
  }
}

TEST_F(CommandLine, AStoppedRunExitsWithOneAndNamesTheFile) {
  dir.Fill({"pics/a.jpg"});
  // Each case names the path its error must mention: a missing settings file, a templates folder
  // without zq2.htm, and a missing picture folder.
  const struct {
    std::vector<std::string> args;
    std::string named;
  } cases[] = {
      {{"--settings", dir / "none.ins", "--templates", dir / "prog", dir / "pics"}, dir / "none.ins"},
      {{"--settings", dir / "prog/qvsettings.ins", "--templates", dir / "nowhere", dir / "pics"},
       dir / "nowhere/zq2.htm"},
      {{"--settings", dir / "prog/qvsettings.ins", "--templates", dir / "prog", dir / "absent"},
       dir / "absent"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> argv = {kProgram};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    const CommandResult result = RunCommand(argv);
    EXPECT_EQ(result.status, 1) << c.named;
    EXPECT_NE(result.err.find(c.named), std::string::npos) << result.err;
  }
  // None of the stopped runs leaves an index page behind.
  EXPECT_FALSE(dir.Exists("pics/picindex.htm"));
}

TEST_F(CommandLine, AFullListIsReportedOnceAndTheGalleryStillFinishes) {
  // 32768 files is one more than the list's 32767, so exactly one file is left out.
  for (int i = 0; i < 32768; ++i) dir.Write("many/f" + std::to_string(i) + ".txt", "");
  const CommandResult result = Build({"--pattern", "*.txt", dir / "many"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.err, "You've filled the list box. Abandoning search...\n"
                        "albumatic-build: The list holds at most 32767 files. Left out: 1 file of " +
                            dir / "many" + ".\n");
  EXPECT_TRUE(dir.Exists("many/picindex.htm"));
}

TEST_F(CommandLine, AReadOnlyFolderCostsItsOwnFilesOnly) {
  MakePicture(dir / "pics/a/one.jpg", 50, 50);
  MakePicture(dir / "pics/b/two.jpg", 50, 50);
  // The whole sandbox is opened to everyone so the unprivileged run can use it; after that, folder
  // a alone loses write permission.
  RunCommand({"chmod", "-R", "a+rwX", dir.path()});
  ::chmod((dir / "pics/a").c_str(), 0555);
  // Running without privileges makes the 0555 mode actually block writes into folder a.
  const CommandResult result = RunCommandUnprivileged(Args({"--pattern", "*.jpg", dir / "pics"}));
  EXPECT_EQ(result.status, 0) << result.err;
  // Both pictures are placed, but one.jpg's thumbnail cannot be written.
  EXPECT_NE(result.out.find("2 pictures placed, 1 thumbnail failed"), std::string::npos) << result.out;
  EXPECT_NE(result.err.find(dir / "pics/a/th_one.jpg"), std::string::npos) << result.err;
  EXPECT_TRUE(dir.Exists("pics/b/th_two.jpg"));
  EXPECT_TRUE(dir.Exists("pics/b/Th1_pic.htm"));
  EXPECT_FALSE(dir.Exists("pics/a/th_one.jpg"));
  EXPECT_TRUE(dir.Exists("pics/picindex.htm"));
  // Nothing is written into the read-only folder, neither a thumbnail nor a page.
  EXPECT_EQ(dir.List("pics/a"), std::vector<std::string>{"one.jpg"});
}

}  // namespace
