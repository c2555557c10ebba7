// Broken and hostile input, one test per kind: the run finishes, the bad item
// is reported by name with its reason, every other picture gets its
// thumbnail, no empty or half-written file is left and no earlier file is lost.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/statvfs.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/file.h"
#include "collect/found_file_list.h"
#include "gallery/build_command.h"
#include "gallery/gallery_run.h"
#include "settings/gallery_settings.h"
#include "tests/hostile_fixtures.h"
#include "tests/sandbox.h"
#include "thumbs/image_control.h"
#include "thumbs/safe_load.h"

namespace {

namespace fs = std::filesystem;
using testing_support::SandboxDir;

const std::string kCli = std::string(ALBUMATIC_BUILD_DIR) + "/albumatic-build";
const std::string kResources = ALBUMATIC_RESOURCES_DIR;

using testing_support::MakePicture;  // makes the folders above the picture too

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The settings file and the templates, as they lie beside the program.
class Program {
 public:
  explicit Program(const std::string& folder) : folder_(folder) {
    fs::create_directories(folder_);
    for (const char* name : {"qvsettings.ins", "zq2.htm", "th_foot.htm"}) {
      fs::copy_file(kResources + "/" + name, folder_ + "/" + name, fs::copy_options::overwrite_existing);
    }
  }
  const std::string& folder() const { return folder_; }
  std::string settings() const { return folder_ + "/qvsettings.ins"; }
  gallery::RunFiles Files() const { return gallery::RunFiles::In(folder_); }
  void WriteSettings(const std::string& bytes) const { std::ofstream(settings(), std::ios::binary) << bytes; }
  std::vector<std::string> CliArgs(const std::string& pictures, const std::string& pattern) const {
    return {kCli, "--settings", settings(), "--templates", folder_, "--pattern", pattern, pictures};
  }

 private:
  std::string folder_;
};

// Everything a build said: folders passed over, problems, and why it stopped.
std::vector<std::string> Said(const gallery::BuildReport& report) {
  std::vector<std::string> said;
  for (const auto& skipped : report.skipped) said.push_back(skipped.reason);
  for (const auto& problem : report.run.problems) said.push_back(problem.message);
  if (report.run.stopped) said.push_back(report.run.stopped->message);
  return said;
}

::testing::AssertionResult Reported(const std::vector<std::string>& said, const std::string& name,
                                    const std::string& reason) {
  for (const auto& line : said) {
    if (line.find(name) != std::string::npos && line.find(reason) != std::string::npos) {
      return ::testing::AssertionSuccess();
    }
  }
  auto failure = ::testing::AssertionFailure() << name << " not reported with \"" << reason << "\"; said:";
  for (const auto& line : said) failure << "\n  " << line;
  return failure;
}

struct BuildOptions {
  std::string pattern = "*.jpg;*.png";
  int* messages = nullptr;
  gallery::Workspace::ImageControlFactory control = thumbs::MakeImageControl;
};

gallery::BuildReport Build(const std::string& folder, const Program& program, BuildOptions options = {}) {
  gallery::Workspace workspace(std::vector<std::string>{"/"}, folder, program.Files(), options.control);
  workspace.lists().Text5() = options.pattern;
  if (auto error = workspace.lists().MoveTo(folder)) {
    ADD_FAILURE() << error->message;  // the search would start elsewhere
    return {};
  }
  gallery::BuildHooks hooks;
  hooks.search.message = [&](const std::string&) {
    if (options.messages) ++*options.messages;
  };
  return gallery::CreatePages(workspace, hooks);
}

bool IsThumbnail(const std::string& name) { return name.rfind("th_", 0) == 0; }
bool IsPage(const std::string& name) {
  return name == "picindex.htm" || (name.rfind("Th", 0) == 0 && name.size() > 8 &&
                                    name.compare(name.size() - 8, 8, "_pic.htm") == 0);
}

// No temporary file left, no empty page or thumbnail, every page whole and
// every thumbnail a picture. Unreadable folders are passed over.
void ExpectNothingHalfWritten(const std::string& root, const std::string& footer) {
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(root, fs::directory_options::skip_permission_denied, ec);
       it != fs::recursive_directory_iterator(); it.increment(ec)) {
    if (ec) break;
    if (!it->is_regular_file(ec) || it->is_symlink(ec)) continue;
    const std::string name = it->path().filename().string();
    const std::string path = it->path().string();
    EXPECT_FALSE(name.size() > 8 && name[0] == '.' && name[name.size() - 7] == '.') << "left behind: " << path;
    if (IsPage(name)) {
      const std::string bytes = ReadFile(path);
      const std::string end = name == "picindex.htm" ? "</html>\r\n" : footer + "\r\n";
      EXPECT_TRUE(bytes.size() >= end.size() && bytes.compare(bytes.size() - end.size(), end.size(), end) == 0)
          << "not whole: " << path;
    } else if (IsThumbnail(name) && it->path().extension() != ".htm") {
      EXPECT_NE(testing_support::PictureSize(path), std::make_pair(0, 0)) << "not a picture: " << path;
    }
  }
}

void ExpectThumbnailOf(const std::string& picture) {
  const fs::path p(picture);
  const std::string thumbnail = (p.parent_path() / ("th_" + p.filename().string())).string();
  const auto size = testing_support::PictureSize(thumbnail);
  EXPECT_TRUE(size.first > 0 && size.first <= 100 && size.second <= 100) << "no thumbnail of " << picture;
}

std::string Footer() { return ReadFile(kResources + "/th_foot.htm"); }

// Runs the command line program as an unprivileged user; its error output
// goes to `err_path`.
int RunCliUnprivileged(const std::vector<std::string>& argv, const std::string& err_path) {
  const testing_support::CommandResult result = testing_support::RunCommandUnprivileged(argv);
  std::ofstream(err_path, std::ios::binary) << result.err;
  return result.status;
}

std::vector<std::string> LinesOf(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    lines.push_back(text.substr(start, end - start));
  }
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}

// Removes a tree by names relative to open folders, so that paths longer
// than PATH_MAX go too.
void RemoveTreeAt(int parent, const char* name) {
  const int fd = ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    ::unlinkat(parent, name, 0);
    return;
  }
  DIR* dir = ::fdopendir(fd);
  std::vector<std::string> names;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string child = entry->d_name;
    if (child != "." && child != "..") names.push_back(child);
  }
  for (const auto& child : names) RemoveTreeAt(::dirfd(dir), child.c_str());
  ::closedir(dir);
  ::unlinkat(parent, name, AT_REMOVEDIR);
}

// Pictures that cannot be read.
TEST(FaultCatalogue, BrokenPicturesCostOneThumbnailEach) {
  SandboxDir dir;
  Program program(dir / "program");
  const std::string pics = dir / "pics";
  MakePicture(pics + "/good.jpg", 64, 48);
  MakePicture(pics + "/zz_good.jpg", 30, 60);
  const std::string whole = testing_support::NoiseJpeg(320, 240);
  dir.Write("pics/truncated.jpg", whole.substr(0, whole.size() / 2));
  dir.Write("pics/empty.jpg", "");
  dir.Write("pics/text.jpg", "This is a letter, not a picture.\n");
  dir.Write("pics/pcx.jpg", testing_support::PcxBytes(32, 16));
  // A thumbnail from an earlier run, when the picture was still whole.
  MakePicture(pics + "/th_truncated.jpg", 10, 10);
  const std::string earlier_thumbnail = dir.Read("pics/th_truncated.jpg");

  const auto report = Build(pics, program);
  const auto said = Said(report);
  EXPECT_TRUE(report.run.index_finished);
  EXPECT_TRUE(Reported(said, pics + "/truncated.jpg", "Premature end"));
  EXPECT_TRUE(Reported(said, pics + "/empty.jpg", "the file is empty"));
  EXPECT_TRUE(Reported(said, pics + "/text.jpg", "not a picture format"));
  EXPECT_TRUE(Reported(said, pics + "/pcx.jpg", "not the kind of picture its name says"));
  ExpectThumbnailOf(pics + "/good.jpg");
  ExpectThumbnailOf(pics + "/zz_good.jpg");
  EXPECT_EQ(dir.Read("pics/th_truncated.jpg"), earlier_thumbnail);
  EXPECT_FALSE(dir.Exists("pics/th_empty.jpg"));
  ExpectNothingHalfWritten(dir.path(), Footer());
}

// Pictures that would take the memory, run by the command line program
// so that its peak memory can be measured.
TEST(FaultCatalogue, HugeAndBombPicturesAreRefusedAndMemoryHolds) {
  SandboxDir dir;
  Program program(dir / "program");
  const std::string pics = dir / "pics";
  dir.Fill({"pics/"});
  dir.Write("pics/declares_huge.png", testing_support::ZeroPng(100000, 100000, 8, 2, 16));
  dir.Write("pics/bomb.png", testing_support::ZeroPng(20000, 20000, 1, 0, 20000));
  MakePicture(pics + "/progressive.jpg[interlace]", 8000, 8000);
  MakePicture(pics + "/small.png", 40, 30);

  const std::string err = dir / "err.txt";
  const auto run = testing_support::RunMeasured(program.CliArgs(pics, "*.jpg;*.png"), err);
  const auto said = LinesOf(ReadFile(err));
  EXPECT_EQ(run.status, 0);
  EXPECT_TRUE(Reported(said, pics + "/declares_huge.png", "100000 x 100000 pixels"));
  EXPECT_TRUE(Reported(said, pics + "/bomb.png", "20000 x 20000 pixels"));
  ExpectThumbnailOf(pics + "/progressive.jpg");
  ExpectThumbnailOf(pics + "/small.png");
  EXPECT_LT(run.max_rss_bytes, thumbs::kRunPeakMemory) << "peak memory of the run";
  ExpectNothingHalfWritten(dir.path(), Footer());
}

// Links that lead round in circles.
TEST(FaultCatalogue, LinkLoopsEndAndAreReported) {
  SandboxDir dir;
  Program program(dir / "program");
  const std::string pics = dir / "pics";
  MakePicture(pics + "/top.jpg", 20, 20);
  MakePicture(pics + "/a/in_a.jpg", 20, 20);
  MakePicture(pics + "/x/in_x.jpg", 20, 20);
  MakePicture(pics + "/y/in_y.jpg", 20, 20);
  fs::create_directory_symlink("..", pics + "/a/up");          // a -> ..
  fs::create_symlink("self.jpg", pics + "/self.jpg");           // a link to itself
  fs::create_directory_symlink("../y", pics + "/x/to_y");       // x -> y -> x
  fs::create_directory_symlink("../x", pics + "/y/to_x");

  const auto report = Build(pics, program);
  const auto said = Said(report);
  EXPECT_TRUE(report.run.index_finished);
  EXPECT_TRUE(Reported(said, pics + "/a/up", "a link to a folder"));
  EXPECT_TRUE(Reported(said, pics + "/x/to_y", "a link to a folder"));
  EXPECT_TRUE(Reported(said, pics + "/y/to_x", "a link to a folder"));
  EXPECT_TRUE(Reported(said, pics + "/self.jpg", "Too many levels of symbolic links"));
  for (const char* picture : {"/top.jpg", "/a/in_a.jpg", "/x/in_x.jpg", "/y/in_y.jpg"}) {
    ExpectThumbnailOf(pics + picture);
  }
  EXPECT_EQ(report.run.pictures_placed, 5);  // each real picture once, and the looping link
  ExpectNothingHalfWritten(dir.path(), Footer());
}

// A folder 300 deep, and a picture whose path is as long as a path
// can be, so that its thumbnail's path is longer than PATH_MAX.
TEST(FaultCatalogue, DeepFoldersAndLongestPaths) {
  SandboxDir dir;
  Program program(dir / "program");
  const std::string pics = dir / "pics";
  std::string deep = pics;
  for (int i = 0; i < 300; ++i) deep += "/d";
  MakePicture(deep + "/deep.jpg", 20, 20);
  // Folders of long names down to 3850 bytes; the picture's name fills the rest.
  std::string longest = pics + "/long";
  while (longest.size() + 251 < 3850) longest += "/" + std::string(250, 'n');
  longest += "/" + std::string(3850 - longest.size() - 1, 'm');
  fs::create_directories(longest);
  std::string name = "x.jpg";
  name.insert(0, PATH_MAX - 1 - longest.size() - 1 - name.size(), 'p');
  ASSERT_LE(name.size(), static_cast<size_t>(NAME_MAX - 3));
  const std::string long_picture = longest + "/" + name;
  ASSERT_EQ(long_picture.size(), static_cast<size_t>(PATH_MAX - 1));
  MakePicture(long_picture, 20, 20);
  MakePicture(pics + "/top.jpg", 20, 20);

  const auto report = Build(pics, program);
  const auto said = Said(report);
  EXPECT_TRUE(report.run.index_finished) << ::testing::PrintToString(said);
  EXPECT_EQ(report.run.thumbnails_failed, 0) << ::testing::PrintToString(said);
  ExpectThumbnailOf(deep + "/deep.jpg");
  ExpectThumbnailOf(pics + "/top.jpg");
  // The long thumbnail is reached by name within its folder.
  const int folder = ::open(longest.c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(folder, 0);
  struct stat st {};
  EXPECT_EQ(::fstatat(folder, ("th_" + name).c_str(), &st, 0), 0);
  EXPECT_GT(st.st_size, 0);
  ::close(folder);
  ExpectNothingHalfWritten(deep, Footer());
  // The standard library cannot remove paths over PATH_MAX.
  const int root = ::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY);
  RemoveTreeAt(root, "pics");
  ::close(root);
}

// Folders that cannot be read or written, run as an unprivileged user.
TEST(FaultCatalogue, UnreadableAndReadOnlyFoldersAsUnprivilegedUser) {
  SandboxDir dir;
  Program program(dir / "program");
  const std::string pics = dir / "pics";
  MakePicture(pics + "/top.jpg", 20, 20);
  MakePicture(pics + "/locked/hidden.jpg", 20, 20);
  MakePicture(pics + "/readonly/ro.jpg", 20, 20);
  MakePicture(pics + "/zz_open/open.jpg", 20, 20);
  for (const char* folder : {"", "/zz_open"}) ::chmod((pics + folder).c_str(), 0777);
  ::chmod((pics + "/locked").c_str(), 0);
  ::chmod((pics + "/readonly").c_str(), 0555);

  const std::string err = dir / "err.txt";
  EXPECT_EQ(RunCliUnprivileged(program.CliArgs(pics, "*.jpg"), err), 0) << ReadFile(err);
  const auto said = LinesOf(ReadFile(err));
  EXPECT_TRUE(Reported(said, pics + "/locked", "Permission denied"));
  EXPECT_TRUE(Reported(said, pics + "/readonly/th_ro.jpg", "Permission denied"));
  ExpectThumbnailOf(pics + "/top.jpg");
  ExpectThumbnailOf(pics + "/zz_open/open.jpg");
  EXPECT_FALSE(dir.Exists("pics/readonly/th_ro.jpg"));
  ExpectNothingHalfWritten(dir.path(), Footer());
}

// Pictures that vanish between the search and the run, before and
// after the first placed picture.
TEST(FaultCatalogue, PictureThatVanishesCostsOnlyItsCell) {
  SandboxDir dir;
  Program program(dir / "program");
  const std::string pics = dir / "pics";
  MakePicture(pics + "/b.jpg", 20, 20);
  MakePicture(pics + "/d.jpg", 20, 20);
  collect::FoundFileList found;
  for (const char* name : {"/a_gone.jpg", "/b.jpg", "/c_gone.jpg", "/d.jpg"}) {
    ASSERT_TRUE(found.AddAtEnd(pics + name));
  }
  auto control = thumbs::MakeImageControl();
  gallery::GalleryModule module;
  const auto report = gallery::BuildGallery(found, pics, *control, module, program.Files(), {});
  std::vector<std::string> said;
  for (const auto& problem : report.problems) said.push_back(problem.message);
  if (report.stopped) said.push_back(report.stopped->message);
  EXPECT_TRUE(report.index_finished) << ::testing::PrintToString(said);
  EXPECT_TRUE(Reported(said, pics + "/a_gone.jpg", "No such file or directory"));
  EXPECT_TRUE(Reported(said, pics + "/c_gone.jpg", "No such file or directory"));
  ExpectThumbnailOf(pics + "/b.jpg");
  ExpectThumbnailOf(pics + "/d.jpg");
  ExpectNothingHalfWritten(dir.path(), Footer());
}

// An image control that only counts, for runs over thousands of files.
class CountingControl : public thumbs::ImageControl {
 public:
  explicit CountingControl(int* pictures) : pictures_(pictures) {}
  void SetBoxSize(int16_t) override {}
  void SetPicture(const std::string&) override { ++*pictures_; }
  base::Status WriteThumbnail(const std::string&) override { return std::nullopt; }

 private:
  int* pictures_;
};

int64_t ProcStatusKb(const std::string& key) {
  std::ifstream in("/proc/self/status");
  for (std::string line; std::getline(in, line);) {
    if (line.rfind(key + ":", 0) == 0) return std::stoll(line.substr(key.size() + 1));
  }
  return 0;
}

// More files in one folder than the list holds.
TEST(FaultCatalogue, FortyThousandFilesFillTheListOnce) {
  SandboxDir dir;
  Program program(dir / "program");
  const std::string pics = dir / "pics";
  fs::create_directories(pics);
  for (int i = 0; i < 40000; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "/p%05d.jpg", i);
    std::ofstream(pics + name) << 'x';
  }
  int messages = 0, pictures = 0;
  BuildOptions options;
  options.pattern = "*.jpg";
  options.messages = &messages;
  options.control = [&pictures] { return std::make_unique<CountingControl>(&pictures); };

  std::ofstream("/proc/self/clear_refs") << "5";  // restart the peak count
  const int64_t before_kb = ProcStatusKb("VmRSS");
  const auto report = Build(pics, program, options);
  const int64_t peak_kb = ProcStatusKb("VmHWM");

  EXPECT_EQ(messages, 1);
  EXPECT_TRUE(report.list_filled);
  EXPECT_EQ(pictures, collect::FoundFileList::kMaxEntries);
  EXPECT_TRUE(report.run.index_finished);
  EXPECT_EQ(report.run.pages_written, (collect::FoundFileList::kMaxEntries + 8) / 9);
  // The list of 32,767 paths and the folder's 40,000 names are a few
  // megabytes; nothing else may grow with the number of files.
#if defined(__SANITIZE_ADDRESS__)
  // AddressSanitizer holds freed memory back and pads every block, so its
  // peak counts allocations long freed, not what is live at once; the plain
  // build checks the figure.
  (void)peak_kb;
  (void)before_kb;
#else
  constexpr int64_t kFlatKb = 16 * 1024;
  EXPECT_LT(peak_kb - before_kb, kFlatKb) << "memory grew by " << (peak_kb - before_kb) << " kB";
#endif
}

// Every href and src value of a page.
std::vector<std::string> Links(const std::string& page) {
  std::vector<std::string> links;
  for (const std::string open : {"HREF = \"", "src =\""}) {
    for (size_t at = page.find(open); at != std::string::npos; at = page.find(open, at + 1)) {
      const size_t from = at + open.size();
      links.push_back(page.substr(from, page.find('"', from) - from));
    }
  }
  return links;
}

// Names that HTML, URLs, shells and UTF-8 all trip over.
TEST(FaultCatalogue, EveryLinkOfOddNamesOpensItsFile) {
  SandboxDir dir;
  Program program(dir / "program");
  const std::string pics = dir / "pics";
  const std::vector<std::string> names = {
      "q\"uote.jpg", "apos'.jpg", "lt<gt>.jpg", "amp&amp.jpg", "hash#1.jpg", "what?.jpg",
      "pct%41.jpg",  "sp ace.jpg", "-leading.jpg", "new\nline.jpg", "caf\xC3\xA9.jpg",
      "\xE6\x97\xA5\xE6\x9C\xAC.jpg", "latin\xFF.jpg"};
  for (const auto& name : names) MakePicture(pics + "/odd #%?& folder/" + name, 16, 12);

  const auto report = Build(pics, program, {.pattern = "*.jpg"});
  EXPECT_TRUE(report.run.index_finished) << ::testing::PrintToString(Said(report));
  EXPECT_EQ(report.run.thumbnails_failed, 0) << ::testing::PrintToString(Said(report));
  for (const auto& name : names) ExpectThumbnailOf(pics + "/odd #%?& folder/" + name);

  int checked = 0;
  for (const auto& page : {pics + "/picindex.htm", pics + "/odd #%?& folder/Th1_pic.htm",
                           pics + "/odd #%?& folder/Th2_pic.htm"}) {
    ASSERT_TRUE(fs::exists(page)) << page;
    for (const auto& href : Links(ReadFile(page))) {
      const std::string path = testing_support::PercentDecode(href);
      struct stat st {};
      EXPECT_EQ(::stat(path.c_str(), &st), 0) << "href " << href << " names no file";
      ++checked;
    }
  }
  EXPECT_GE(checked, 2 * static_cast<int>(names.size()));
}

using testing_support::DefaultSettingsText;

// Settings text with line `n` (from 1) replaced.
std::string SettingsWithLine(int n, const std::string& text, const std::string& all = DefaultSettingsText()) {
  size_t start = 0;
  for (int i = 1; i < n; ++i) start = all.find("\r\n", start) + 2;
  const size_t end = all.find("\r\n", start);
  return all.substr(0, start) + text + all.substr(end);
}

struct SettingsCase {
  const char* label;
  std::string (*bytes)();
  const char* stops_with;  // empty: the gallery is built
};

void PrintTo(const SettingsCase& c, std::ostream* os) { *os << c.label; }

class OddSettingsFile : public ::testing::TestWithParam<SettingsCase> {};

// Settings files that no save of ours writes. Either the gallery is
// built, or the run stops before any picture with a reason naming the file;
// the file itself is never changed.
TEST_P(OddSettingsFile, BuildsOrStopsNamingTheFile) {
  SandboxDir dir;
  Program program(dir / "program");
  const std::string pics = dir / "pics";
  MakePicture(pics + "/a.jpg", 20, 20);
  MakePicture(pics + "/b.jpg", 20, 20);
  const std::string bytes = GetParam().bytes();
  program.WriteSettings(bytes);

  const auto report = Build(pics, program);
  const std::string stops_with = GetParam().stops_with;
  if (stops_with.empty()) {
    EXPECT_TRUE(report.run.index_finished) << ::testing::PrintToString(Said(report));
    ExpectThumbnailOf(pics + "/a.jpg");
    ExpectThumbnailOf(pics + "/b.jpg");
  } else {
    ASSERT_TRUE(report.run.stopped.has_value());
    EXPECT_TRUE(Reported(Said(report), program.settings(), stops_with));
    EXPECT_FALSE(dir.Exists("pics/picindex.htm"));
  }
  EXPECT_EQ(ReadFile(program.settings()), bytes);
  ExpectNothingHalfWritten(dir.path(), Footer());
}

INSTANTIATE_TEST_SUITE_P(
    FaultCatalogue, OddSettingsFile,
    ::testing::Values(
        SettingsCase{"no_lines", [] { return std::string(); }, "has 0 lines; it needs 17"},
        SettingsCase{"sixteen_lines",
                     [] { const auto s = DefaultSettingsText(); return s.substr(0, s.size() - 6); },
                     "has 16 lines; it needs 17"},
        SettingsCase{"eighteen_lines", [] { return DefaultSettingsText() + "extra\r\n"; }, ""},
        SettingsCase{"one_megabyte",
                     [] { return SettingsWithLine(9, std::string(1 << 20, 'c')); }, "file too large"},
        SettingsCase{"lone_cr",
                     [] { std::string s = DefaultSettingsText(); for (size_t i; (i = s.find("\r\n")) != std::string::npos;) s.erase(i + 1, 1); return s; },
                     ""},
        SettingsCase{"lf_only",
                     [] { std::string s = DefaultSettingsText(); for (size_t i; (i = s.find("\r\n")) != std::string::npos;) s.erase(i, 1); return s; },
                     ""},
        SettingsCase{"byte_order_mark", [] { return "\xEF\xBB\xBF" + DefaultSettingsText(); }, ""},
        SettingsCase{"nul_in_count", [] { return SettingsWithLine(1, std::string("9\0", 2)); },
                     "asks for 0 thumbnails per page"},
        SettingsCase{"nul_in_caption", [] { return SettingsWithLine(9, std::string("a\0b", 3)); }, ""},
        SettingsCase{"count_over_16_bits", [] { return SettingsWithLine(1, "40000"); }, "out of range"},
        SettingsCase{"border_over_16_bits", [] { return SettingsWithLine(6, "-99999"); }, "out of range"},
        SettingsCase{"negative_count", [] { return SettingsWithLine(1, "-3"); },
                     "asks for -3 thumbnails per page"},
        SettingsCase{"negative_columns_and_border",
                     [] { return SettingsWithLine(3, "-2", SettingsWithLine(6, "-1")); }, ""}),
    [](const auto& info) { return std::string(info.param.label); });

struct TemplateCase {
  const char* label;
  const char* name;  // zq2.htm or th_foot.htm
  int how;           // 0 missing, 1 unreadable, 2 empty, 3 fifty megabytes
  const char* reason;  // empty: the gallery is built
};

void PrintTo(const TemplateCase& c, std::ostream* os) { *os << c.label; }

class OddTemplate : public ::testing::TestWithParam<TemplateCase> {};

// Templates that are missing, unreadable, empty or huge; run as an
// unprivileged user, so that an unreadable one is one.
TEST_P(OddTemplate, BuildsOrReportsTheTemplateByName) {
  SandboxDir dir;
  Program program(dir / "program");
  const std::string pics = dir / "pics";
  MakePicture(pics + "/a.jpg", 20, 20);
  ::chmod(pics.c_str(), 0777);
  const std::string path = program.folder() + "/" + GetParam().name;
  switch (GetParam().how) {
    case 0: fs::remove(path); break;
    case 1: ::chmod(path.c_str(), 0); break;
    case 2: std::ofstream(path, std::ios::trunc).flush(); break;
    case 3: std::ofstream(path, std::ios::trunc) << std::string(50 << 20, 't'); break;
  }
  const std::string err = dir / "err.txt";
  const int status = RunCliUnprivileged(program.CliArgs(pics, "*.jpg"), err);
  const auto said = LinesOf(ReadFile(err));
  const std::string reason = GetParam().reason;
  if (reason.empty()) {
    EXPECT_EQ(status, 0) << ReadFile(err);
  } else {
    EXPECT_TRUE(Reported(said, path, reason));
  }
  // The header is read before anything is written; a bad footer costs only
  // the footer's text, and the thumbnails are made either way.
  if (std::string(GetParam().name) == "th_foot.htm" || reason.empty()) {
    ExpectThumbnailOf(pics + "/a.jpg");
  } else {
    EXPECT_FALSE(dir.Exists("pics/picindex.htm"));
  }
  std::string footer = Footer();
  if (std::string(GetParam().name) == "th_foot.htm") footer.clear();
  ExpectNothingHalfWritten(pics, footer);
}

INSTANTIATE_TEST_SUITE_P(
    FaultCatalogue, OddTemplate,
    ::testing::Values(TemplateCase{"header_missing", "zq2.htm", 0, "No such file or directory"},
                      TemplateCase{"header_unreadable", "zq2.htm", 1, "Permission denied"},
                      TemplateCase{"header_empty", "zq2.htm", 2, ""},
                      TemplateCase{"header_50_mb", "zq2.htm", 3, "file too large"},
                      TemplateCase{"footer_missing", "th_foot.htm", 0, "No such file or directory"},
                      TemplateCase{"footer_unreadable", "th_foot.htm", 1, "Permission denied"},
                      TemplateCase{"footer_empty", "th_foot.htm", 2, ""},
                      TemplateCase{"footer_50_mb", "th_foot.htm", 3, "file too large"}),
    [](const auto& info) { return std::string(info.param.label); });

// A small file system of its own for a test, or nothing where mounting is not
// allowed.
class SmallDisk {
 public:
  SmallDisk(const std::string& folder, const char* size) : folder_(folder) {
    fs::create_directories(folder_);
    mounted_ = ::mount("tmpfs", folder_.c_str(), "tmpfs", 0, (std::string("size=") + size).c_str()) == 0;
  }
  ~SmallDisk() {
    if (mounted_) ::umount2(folder_.c_str(), MNT_DETACH);
  }
  bool mounted() const { return mounted_; }
  // Fills the disk up to `leave` free bytes.
  void Fill(const std::string& filler, int64_t leave) const {
    std::ofstream out(filler, std::ios::binary);
    const std::string block(4096, 'f');
    while (Free() > leave + 4096 && out.write(block.data(), block.size())) out.flush();
  }
  int64_t Free() const {
    struct ::statvfs st {};
    return ::statvfs(folder_.c_str(), &st) == 0 ? static_cast<int64_t>(st.f_bavail) * st.f_frsize : 0;
  }

 private:
  std::string folder_;
  bool mounted_ = false;
};

// The disk fills up in the middle of a run. Where no file system may
// be mounted, a file-size limit on the command line program stands in for it.
TEST(FaultCatalogue, DiskFullKeepsSettingsAndEarlierPagesWhole) {
  SandboxDir dir;
  SmallDisk disk(dir / "disk", "640k");
  const std::string root = dir / "disk";
  Program program(root + "/program");
  const std::string pics = root + "/pics";
  for (int i = 0; i < 12; ++i) {
    dir.Write("disk/pics/p" + std::to_string(10 + i) + ".jpg", testing_support::NoiseJpeg(160, 120));
  }
  const std::string earlier = "<HTML>an earlier run's page</HTML>\r\n" + Footer() + "\r\n";
  for (const char* page : {"/Th1_pic.htm", "/Th2_pic.htm"}) std::ofstream(pics + page, std::ios::binary) << earlier;
  const std::string settings = ReadFile(program.settings());

  std::vector<std::string> said;
  bool finished = false;
  if (disk.mounted()) {
    disk.Fill(root + "/filler", 12 * 1024);
    const auto report = Build(pics, program, {.pattern = "*.jpg"});
    said = Said(report);
    finished = true;  // Build returned
    // Saving the settings on the full disk fails by name and keeps the file.
    disk.Fill(root + "/filler2", 0);
    settings::GallerySettings changed;
    changed.TableCaption = std::string(8192, 'c');
    const auto save = settings::WriteSettingsFile(program.settings(), changed);
    ASSERT_TRUE(save.has_value());
    EXPECT_NE(save->message.find(program.settings()), std::string::npos) << save->message;
  } else {
    const std::string err = dir / "err.txt";
    const pid_t pid = ::fork();
    if (pid == 0) {
      struct rlimit limit {2500, 2500};  // a page of nine pictures is larger
      ::setrlimit(RLIMIT_FSIZE, &limit);
      ::signal(SIGXFSZ, SIG_IGN);
      const int err_fd = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
      ::dup2(err_fd, 2);
      const auto argv = program.CliArgs(pics, "*.jpg");
      std::vector<char*> args;
      for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
      args.push_back(nullptr);
      ::execv(args[0], args.data());
      _exit(127);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    said = LinesOf(ReadFile(err));
    finished = WIFEXITED(status) && (WEXITSTATUS(status) == 0 || WEXITSTATUS(status) == 1);
  }
  EXPECT_TRUE(finished);
  bool any_full = false;
  for (const auto& line : said) {
    any_full = any_full || line.find("No space left on device") != std::string::npos ||
               line.find("File too large") != std::string::npos;
  }
  EXPECT_TRUE(any_full) << ::testing::PrintToString(said);
  EXPECT_EQ(ReadFile(program.settings()), settings);
  for (const char* page : {"/Th1_pic.htm", "/Th2_pic.htm"}) {
    const std::string bytes = ReadFile(pics + page);
    const std::string end = Footer() + "\r\n";
    const bool whole_new = bytes.size() > end.size() && bytes.compare(bytes.size() - end.size(), end.size(), end) == 0;
    EXPECT_TRUE(bytes == earlier || whole_new) << page << " is neither the earlier page nor a whole new one";
  }
  ExpectNothingHalfWritten(pics, Footer());
}

}  // namespace
