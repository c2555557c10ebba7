// A run writes only inside the chosen folder, into the folders it found, and
// leaves nothing of its own behind: not through a folder swapped for a link
// while it runs, not through a "th_" name that is a link, not after a signal.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "base/file.h"
#include "base/folder_tree.h"
#include "collect/found_file_list.h"
#include "gallery/gallery_run.h"
#include "settings/gallery_settings.h"
#include "tests/sandbox.h"
#include "thumbs/image_control.h"

namespace {

namespace fs = std::filesystem;
using testing_support::MakePicture;
using testing_support::SandboxDir;

const std::string kResources = ALBUMATIC_RESOURCES_DIR;

mode_t ModeOf(const std::string& path, bool follow = false) {
  struct stat st {};
  EXPECT_EQ(follow ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st), 0) << path;
  return st.st_mode;
}

mode_t DefaultMode() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

// The settings file and templates as they lie beside the program.
gallery::RunFiles ProgramFiles(const SandboxDir& dir, const std::string& thumbs_per_page = "") {
  for (const char* name : {"qvsettings.ins", "zq2.htm", "th_foot.htm"}) {
    fs::create_directories(dir / "program");
    fs::copy_file(kResources + "/" + name, dir / ("program/" + std::string(name)),
                  fs::copy_options::overwrite_existing);
  }
  if (!thumbs_per_page.empty()) {
    std::string settings = dir.Read("program/qvsettings.ins");
    settings.replace(0, settings.find("\r\n"), thumbs_per_page);
    dir.Write("program/qvsettings.ins", settings);
  }
  return gallery::RunFiles::In(dir / "program");
}

std::string Everything(const std::vector<base::Error>& problems) {
  std::string all;
  for (const auto& problem : problems) all += problem.message + "\n";
  return all;
}

// Every file below `folder` with its bytes, links as where they lead.
std::map<std::string, std::string> Snapshot(const std::string& folder) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    const std::string relative = fs::relative(entry.path(), folder).string();
    if (entry.is_symlink()) {
      files[relative] = "-> " + fs::read_symlink(entry.path()).string();
    } else if (entry.is_regular_file()) {
      std::ifstream in(entry.path(), std::ios::binary);
      files[relative] = std::string(std::istreambuf_iterator<char>(in), {});
    }
  }
  return files;
}

// A subfolder swapped for a link to a folder outside the tree after the
// search: before the run writes there first, or after it has begun writing
// there. Nothing reaches the link's target; what the run had opened keeps
// its files.
struct SwapCase {
  const char* name;
  int after_pictures;  // the swap comes after this many pictures are handed over
  int workers;
};
void PrintTo(const SwapCase& c, std::ostream* os) { *os << c.name; }

class FolderSwappedForALink : public ::testing::TestWithParam<SwapCase> {};

TEST_P(FolderSwappedForALink, GetsNothingWrittenWhereTheLinkLeads) {
  SandboxDir dir;
  const gallery::RunFiles files = ProgramFiles(dir, "1");
  const std::string top = dir / "top";
  MakePicture(top + "/a/x.jpg", 40, 30);
  MakePicture(top + "/b/y.jpg", 40, 30);
  MakePicture(top + "/b/z.jpg", 40, 30);
  // What lies outside: files under the very names the run writes in b.
  const std::string outside = dir / "outside";
  fs::create_directories(outside);
  for (const char* name : {"th_y.jpg", "th_z.jpg", "Th3_pic.htm", "Th2_pic.htm"}) {
    dir.Write("outside/" + std::string(name), "precious");
  }
  // Pictures under the same names, so that reading through the link works
  // and only the writes tell where they went.
  MakePicture(outside + "/y.jpg", 40, 30);
  MakePicture(outside + "/z.jpg", 40, 30);
  const auto outside_before = Snapshot(outside);

  collect::FoundFileList found;
  for (const char* name : {"/a/x.jpg", "/b/y.jpg", "/b/z.jpg"}) ASSERT_TRUE(found.AddAtEnd(top + name));
  auto control = thumbs::MakeImageControlWithWorkers(GetParam().workers);
  gallery::GalleryModule module;
  gallery::RunHooks hooks;
  bool swapped = false;
  hooks.progress = [&](int handed_over, int) {
    if (swapped || handed_over != GetParam().after_pictures) return;
    fs::rename(top + "/b", dir / "b_moved");
    fs::create_directory_symlink(outside, top + "/b");
    swapped = true;
  };
  const gallery::RunReport report = gallery::BuildGallery(found, top, *control, module, files, hooks);

  ASSERT_TRUE(swapped);
  EXPECT_TRUE(report.index_finished) << Everything(report.problems);
  EXPECT_EQ(Snapshot(outside), outside_before) << Everything(report.problems);
  EXPECT_TRUE(dir.Exists("top/a/th_x.jpg"));
  if (GetParam().after_pictures == 1) {
    // b was never written to before it became a link: it gets nothing, and
    // the run says why.
    EXPECT_NE(Everything(report.problems).find(top + "/b: it is now a link"), std::string::npos)
        << Everything(report.problems);
    EXPECT_GE(report.thumbnails_failed, 2);
  } else {
    // b was open when it was swapped: its files went where it went.
    EXPECT_EQ(report.thumbnails_failed, 0) << Everything(report.problems);
    EXPECT_TRUE(dir.Exists("b_moved/th_y.jpg"));
    EXPECT_TRUE(dir.Exists("b_moved/th_z.jpg"));
    EXPECT_TRUE(dir.Exists("b_moved/Th3_pic.htm"));
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, FolderSwappedForALink,
                         ::testing::Values(SwapCase{"BeforeItsFirstPicture", 1, 0},
                                           SwapCase{"BeforeItsFirstPicturePooled", 1, 2},
                                           SwapCase{"AfterItsFirstPicture", 2, 0},
                                           SwapCase{"AfterItsFirstPicturePooled", 2, 2}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(FolderTree, RefusesALinkBelowTheTopAndFollowsTheTopItself) {
  SandboxDir dir;
  dir.Fill({"real/sub/", "elsewhere/"});
  fs::create_directory_symlink(dir / "real", dir / "top");
  fs::create_directory_symlink(dir / "elsewhere", dir / "real/link");
  base::FolderTree tree(dir / "top");
  auto top = tree.Open(dir / "top/");
  ASSERT_TRUE(top) << top.error().message;
  EXPECT_TRUE(tree.Open(dir / "top/sub"));
  auto link = tree.Open(dir / "top/link");
  ASSERT_FALSE(link);
  EXPECT_EQ(link.error().message,
            "cannot write into " + (dir / "top/link") + ": it is now a link, which a run does not follow");
  EXPECT_FALSE(tree.Open(dir / "top/sub/../link"));
  auto missing = tree.Open(dir / "top/none");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().code, base::ErrorCode::kNotFound);
}

// The mode a file written over `existing` gets.
struct ModeCase {
  const char* name;
  std::function<void(const SandboxDir&)> make;  // makes "th_cat.jpg"
  std::function<mode_t()> expected;
  bool needs_root = false;
};
void PrintTo(const ModeCase& c, std::ostream* os) { *os << c.name; }

class ReplacedFileMode : public ::testing::TestWithParam<ModeCase> {};

TEST_P(ReplacedFileMode, ComesOnlyFromAPlainFileOfOursWithoutSpecialBits) {
  if (GetParam().needs_root && ::geteuid() != 0) GTEST_SKIP() << "needs another owner";
  SandboxDir dir;
  dir.Write("target", "setuid program");
  ASSERT_EQ(::chmod((dir / "target").c_str(), 04755), 0);
  GetParam().make(dir);
  ASSERT_FALSE(base::WriteFileAtomically(dir / "th_cat.jpg", "thumbnail"));
  EXPECT_TRUE(S_ISREG(ModeOf(dir / "th_cat.jpg")));
  EXPECT_EQ(ModeOf(dir / "th_cat.jpg") & 07777, GetParam().expected());
  EXPECT_EQ(dir.Read("th_cat.jpg"), "thumbnail");
  // What a link led to is untouched.
  EXPECT_EQ(ModeOf(dir / "target") & 07777, 04755u);
  EXPECT_EQ(dir.Read("target"), "setuid program");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReplacedFileMode,
    ::testing::Values(
        ModeCase{"LinkToASetuidFile",
                 [](const SandboxDir& d) { fs::create_symlink(d / "target", d / "th_cat.jpg"); }, DefaultMode},
        ModeCase{"PlainFileOfOurs",
                 [](const SandboxDir& d) {
                   d.Write("th_cat.jpg", "old");
                   ::chmod((d / "th_cat.jpg").c_str(), 0640);
                 },
                 [] { return mode_t{0640}; }},
        ModeCase{"PlainFileOfOursWithSpecialBits",
                 [](const SandboxDir& d) {
                   d.Write("th_cat.jpg", "old");
                   ::chmod((d / "th_cat.jpg").c_str(), 06750);
                 },
                 [] { return mode_t{0750}; }},
        ModeCase{"NoFileYet", [](const SandboxDir&) {}, DefaultMode},
        ModeCase{"PlainFileOfAnotherOwner",
                 [](const SandboxDir& d) {
                   d.Write("th_cat.jpg", "old");
                   ::chmod((d / "th_cat.jpg").c_str(), 0600);
                   ASSERT_EQ(::chown((d / "th_cat.jpg").c_str(), 65534, 65534), 0);
                 },
                 DefaultMode, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ReplacedFileMode, AThumbnailNameThatLinksToASetuidFileGivesAPlainThumbnail) {
  SandboxDir dir;
  MakePicture(dir / "cat.jpg", 40, 30);
  dir.Write("target", "setuid program");
  ASSERT_EQ(::chmod((dir / "target").c_str(), 04755), 0);
  fs::create_symlink(dir / "target", dir / "th_cat.jpg");
  auto control = thumbs::MakeImageControlWithWorkers(0);
  control->SetPicture(dir / "cat.jpg");
  ASSERT_FALSE(control->WriteThumbnail(dir / "th_cat.jpg"));
  EXPECT_TRUE(S_ISREG(ModeOf(dir / "th_cat.jpg")));
  EXPECT_EQ(ModeOf(dir / "th_cat.jpg") & 07777, DefaultMode());
  EXPECT_EQ(dir.Read("target"), "setuid program");
}

// A settings file or template that is a pipe or a device is refused at once,
// naming the file, instead of keeping the run waiting for ever.
struct SpecialCase {
  const char* name;
  const char* file;  // which of the three
  bool fifo;         // a pipe; otherwise a device
};
void PrintTo(const SpecialCase& c, std::ostream* os) { *os << c.name; }

class SpecialRunFile : public ::testing::TestWithParam<SpecialCase> {};

TEST_P(SpecialRunFile, IsRefusedWithoutWaiting) {
  SandboxDir dir;
  gallery::RunFiles files = ProgramFiles(dir);
  std::string& which = std::string(GetParam().file) == "qvsettings.ins" ? files.settings
                       : std::string(GetParam().file) == "zq2.htm"      ? files.header_template
                                                                        : files.footer_template;
  if (GetParam().fifo) {
    fs::remove(which);
    ASSERT_EQ(::mkfifo(which.c_str(), 0600), 0);
  } else {
    which = "/dev/zero";
  }
  collect::FoundFileList found;
  auto control = thumbs::MakeImageControlWithWorkers(0);
  gallery::GalleryModule module;
  auto run = std::async(std::launch::async, [&] {
    return gallery::BuildGallery(found, dir.path(), *control, module, files, {});
  });
  if (run.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
    // Let the blocked read go, so that the test ends.
    const int writer = ::open(which.c_str(), O_WRONLY | O_NONBLOCK);
    ::close(writer);
    FAIL() << "the run waits on " << which;
  }
  const gallery::RunReport report = run.get();
  ASSERT_TRUE(report.stopped.has_value());
  EXPECT_EQ(report.stopped->message.find(which + ": not a plain file") != std::string::npos, true)
      << report.stopped->message;
  EXPECT_FALSE(report.index_finished);
}

INSTANTIATE_TEST_SUITE_P(Cases, SpecialRunFile,
                         ::testing::Values(SpecialCase{"SettingsPipe", "qvsettings.ins", true},
                                           SpecialCase{"HeaderPipe", "zq2.htm", true},
                                           SpecialCase{"FooterPipe", "th_foot.htm", true},
                                           SpecialCase{"SettingsDevice", "qvsettings.ins", false},
                                           SpecialCase{"HeaderDevice", "zq2.htm", false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(LeftoverTemporaries, TheNextRunRemovesOnlyItsOwn) {
  SandboxDir dir;
  const gallery::RunFiles files = ProgramFiles(dir);
  const std::string top = dir / "top";
  MakePicture(top + "/sub/x.jpg", 40, 30);
  // What a killed run leaves: a temporary beside the index, a page and a thumbnail.
  const std::vector<std::string> ours = {".picindex.htm.Ab3dE9", "sub/.Th3_pic.htm.zzzzzz",
                                         "sub/.th_x.jpg.a1B2c3", "sub/.albumatic.QWERTY"};
  // Hidden files of the user that only look alike.
  const std::vector<std::string> theirs = {".notes.txt.abcdef", ".picindex.htm.abc", ".picindex.htm.abcdefg",
                                           "sub/.Th3x_pic.htm.zzzzzz", "sub/.th_x.jpg.a-B2c3",
                                           "sub/.th_x.jpg.abcdef/kept"};
  for (const auto& name : ours) dir.Write("top/" + name, "half");
  for (const auto& name : theirs) dir.Write("top/" + name, "mine");

  collect::FoundFileList found;
  ASSERT_TRUE(found.AddAtEnd(top + "/sub/x.jpg"));
  auto control = thumbs::MakeImageControlWithWorkers(0);
  gallery::GalleryModule module;
  const gallery::RunReport report = gallery::BuildGallery(found, top, *control, module, files, {});

  EXPECT_TRUE(report.index_finished) << Everything(report.problems);
  for (const auto& name : ours) EXPECT_FALSE(dir.Exists("top/" + name)) << name;
  for (const auto& name : theirs) EXPECT_EQ(dir.Read("top/" + name), "mine") << name;
  const std::string said = Everything(report.problems);
  EXPECT_NE(said.find("removed 1 temporary file that an earlier run left in " + top + "\n"), std::string::npos)
      << said;
  EXPECT_NE(said.find("removed 3 temporary files that an earlier run left in " + top + "/sub\n"),
            std::string::npos)
      << said;
}

TEST(LeftoverTemporaries, TheFormIsTheOneAtomicFileWrites) {
  EXPECT_EQ(base::TemporaryTarget(".picindex.htm.Ab3dE9"), "picindex.htm");
  EXPECT_EQ(base::TemporaryTarget(".th_a.b.jpg.000000"), "th_a.b.jpg");
  for (const char* other : {"picindex.htm.Ab3dE9", ".picindex.htm.Ab3dE", ".picindex.htmAb3dE9x",
                            "..Ab3dE9", ".x.Ab3d_9", ".x.Ab3dE9."}) {
    EXPECT_FALSE(base::TemporaryTarget(other)) << other;
  }
}

// A process that is writing a file when a signal ends it removes the
// temporary file first, and still ends by that signal.
class SignalDuringWrite : public ::testing::TestWithParam<int> {};

TEST_P(SignalDuringWrite, RemovesTheTemporaryAndEndsByTheSignal) {
  SandboxDir dir;
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t child = ::fork();
  if (child == 0) {
    base::RemoveTemporariesOnSignals();
    base::AtomicFile index;
    base::AtomicFile page;
    if (index.Create(dir / "picindex.htm") || page.Create(dir / "Th1_pic.htm")) _exit(3);
    (void)!::write(ready[1], "r", 1);
    for (;;) ::pause();
  }
  char byte = 0;
  ASSERT_EQ(::read(ready[0], &byte, 1), 1);
  EXPECT_EQ(dir.List().size(), 2u);  // the two temporaries
  ::kill(child, GetParam());
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ::close(ready[0]);
  ::close(ready[1]);
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), GetParam());
  EXPECT_EQ(dir.List(), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Signals, SignalDuringWrite, ::testing::Values(SIGINT, SIGTERM, SIGHUP),
                         [](const auto& info) { return std::string(sigabbrev_np(info.param)); });

// Every temporary file of ours below `folder`.
std::vector<std::string> Temporaries(const std::string& folder) {
  std::vector<std::string> found;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    if (base::TemporaryTarget(it->path().filename().string())) found.push_back(it->path().string());
  }
  return found;
}

TEST(SignalDuringWrite, TheCommandLineProgramLeavesNoTemporaryWhenKilled) {
  SandboxDir dir;
  const gallery::RunFiles files = ProgramFiles(dir);
  for (int i = 0; i < 300; ++i) MakePicture(dir / ("pics/p" + std::to_string(i) + ".jpg"), 200, 150);
  const std::string cli = std::string(ALBUMATIC_BUILD_DIR) + "/albumatic-build";
  std::vector<std::string> argv = {cli, "--settings", files.settings, "--templates", dir / "program",
                                   "--pattern", "*.jpg", dir / "pics"};
  const pid_t child = ::fork();
  if (child == 0) {
    const int null_fd = ::open("/dev/null", O_WRONLY);
    ::dup2(null_fd, 1);
    ::dup2(null_fd, 2);
    std::vector<char*> args;
    for (auto& arg : argv) args.push_back(arg.data());
    args.push_back(nullptr);
    ::execv(args[0], args.data());
    _exit(127);
  }
  // The index page is written under its temporary name from the start of
  // the run to its end.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (Temporaries(dir / "pics").empty() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  ASSERT_FALSE(Temporaries(dir / "pics").empty()) << "the run never began writing";
  ::kill(child, SIGTERM);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status)) << "the run ended before the signal came";
  EXPECT_EQ(WTERMSIG(status), SIGTERM);
  EXPECT_EQ(Temporaries(dir / "pics"), std::vector<std::string>{});
}

TEST(SignalDuringWrite, AnIgnoredSignalStaysIgnored) {
  const pid_t child = ::fork();
  if (child == 0) {
    ::signal(SIGHUP, SIG_IGN);
    base::RemoveTemporariesOnSignals();
    ::raise(SIGHUP);
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

}  // namespace
