// The parallel image control: same pages as one made thumbnail by thumbnail,
// progress from worker threads, and re-runs that keep finished thumbnails.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <thread>

#include <gtest/gtest.h>
#include <vips/vips8>

#include "gallery/build_command.h"
#include "settings/gallery_settings.h"
#include "tests/sandbox.h"
#include "thumbs/image_control.h"
#include "thumbs/thumbnail_mark.h"

namespace {

namespace fs = std::filesystem;
using testing_support::MakeSidewaysPhoto;
using testing_support::PictureSize;
using testing_support::SandboxDir;

// A picture made with the folders above it.
void MakePicture(const std::string& path, int width, int height) {
  // The folders are created first so that deep paths such as tree/b/c/wide.png can be written.
  fs::create_directories(fs::path(path).parent_path());
  testing_support::MakePicture(path, width, height);
}

// A settings file with few pictures per page, so that a small tree gives
// many pages, and the templates from the resources.
gallery::RunFiles MakeRunFiles(const SandboxDir& dir, const std::string& per_page) {
  // WriteSettingsFile returns nothing on success; the templates come from the resources folder,
  // and only the settings path is pointed at the file written here.
  settings::GallerySettings values;
  values.ThumbsPerPage = per_page;
  values.TableCols = "2";
  EXPECT_FALSE(settings::WriteSettingsFile(dir / "qvsettings.ins", values));
  gallery::RunFiles files = gallery::RunFiles::In(ALBUMATIC_RESOURCES_DIR);
  files.settings = dir / "qvsettings.ins";
  return files;
}

// Each call builds its own workspace whose factory makes a control with the given worker count; 0
// is the one-by-one case throughout this file. The pattern is set before MoveTo, which must
// succeed before CreatePages runs.
gallery::BuildReport Build(const std::string& folder, const gallery::RunFiles& files, int workers,
                           const std::string& pattern, gallery::RunHooks run_hooks = {}) {
  gallery::Workspace workspace({"/"}, folder, files,
                               [workers] { return thumbs::MakeImageControlWithWorkers(workers); });
  workspace.lists().Text5() = pattern;
  EXPECT_FALSE(workspace.lists().MoveTo(folder));
  gallery::BuildHooks hooks;
  hooks.run = std::move(run_hooks);
  return gallery::CreatePages(workspace, hooks);
}

// Case matters: "Th3_pic.htm" is a page, while thumbnails start with a lower-case "th_" and are
// never taken for pages; the size check keeps the suffix comparison in range.
bool IsPage(const std::string& name) {
  return name == "picindex.htm" || (name.rfind("Th", 0) == 0 && name.size() > 8 &&
                                    name.compare(name.size() - 8, 8, "_pic.htm") == 0);
}

// Every file the gallery wrote, by path below `top`, with its bytes for pages.
struct Written {
  // Pages are kept with their full bytes so two runs can be compared byte for byte; only the names
  // of thumbnails are kept.
  std::map<std::string, std::string> pages;
  std::vector<std::string> thumbnails;
};

// Any file whose name starts with a dot fails the test, since such a file would be a leftover
// temporary. The thumbnails are sorted because directory order is unspecified; the page map is
// already ordered.
Written Collect(const std::string& top) {
  Written written;
  for (const auto& entry : fs::recursive_directory_iterator(top)) {
    if (!entry.is_regular_file()) continue;
    const std::string name = entry.path().filename().string();
    const std::string relative = fs::relative(entry.path(), top).string();
    if (IsPage(name)) {
      std::ifstream in(entry.path(), std::ios::binary);
      written.pages[relative] = std::string(std::istreambuf_iterator<char>(in), {});
    } else if (name.rfind("th_", 0) == 0) {
      written.thumbnails.push_back(relative);
    }
    EXPECT_NE(name.front(), '.') << "temporary file left behind: " << relative;
  }
  std::sort(written.thumbnails.begin(), written.thumbnails.end());
  return written;
}

// The paths are collected before any is removed, because removing entries while a
// recursive_directory_iterator walks them is not reliable.
void RemoveGalleryFiles(const std::string& top) {
  std::vector<fs::path> doomed;
  for (const auto& entry : fs::recursive_directory_iterator(top)) {
    const std::string name = entry.path().filename().string();
    if (entry.is_regular_file() && (IsPage(name) || name.rfind("th_", 0) == 0)) doomed.push_back(entry.path());
  }
  for (const auto& path : doomed) fs::remove(path);
}

// An equal stamp means the file was neither rewritten in place, which changes mtime, nor replaced
// by a rename, which changes the inode.
struct FileStamp {
  ino_t inode = 0;
  timespec mtime{};
  bool operator==(const FileStamp& o) const {
    return inode == o.inode && mtime.tv_sec == o.mtime.tv_sec && mtime.tv_nsec == o.mtime.tv_nsec;
  }
};

// lstat stamps a link itself rather than what it leads to, so replacing a link with a plain file
// changes the stamp.
FileStamp Stamp(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
  return {st.st_ino, st.st_mtim};
}

// Sets both access and modification time to whole seconds relative to now, on the link itself if
// the path is one.
void SetMtime(const std::string& path, time_t seconds_from_now) {
  const timespec times[2] = {{time(nullptr) + seconds_from_now, 0}, {time(nullptr) + seconds_from_now, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

void SetMtimeExactly(const std::string& path, timespec when) {
  const timespec times[2] = {when, when};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

// At most kMarkHeadBytes are read; the string is cut to what was actually read, so a shorter file
// gives a shorter head.
std::string Head(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::string head(thumbs::kMarkHeadBytes, '\0');
  in.read(head.data(), static_cast<std::streamsize>(head.size()));
  head.resize(static_cast<size_t>(in.gcount()));
  return head;
}

// A tree with pictures in several folders, a name that is not UTF-8, and
// files that cannot be thumbnailed, so that failures are part of the pages.
void FillGalleryTree(const SandboxDir& dir) {
  // Seven pictures share one folder so that small page sizes spread them over several pages.
  // broken.jpg and empty.png are the two pictures that must fail in every run.
  for (int i = 0; i < 7; ++i) MakePicture(dir / ("tree/a/p" + std::to_string(i) + ".jpg"), 300 + 20 * i, 200);
  MakePicture(dir / "tree/b/c/wide.png", 500, 100);
  MakePicture(dir / "tree/b/c/tall.gif", 60, 400);
  MakePicture(dir / "tree/b/c/small.jpg", 40, 30);
  MakePicture(dir / "tree/b/Holiday \xe9t\xe9.jpg", 250, 250);
  dir.Write("tree/b/broken.jpg", "not a picture at all");
  dir.Write("tree/b/c/empty.png", "");
  MakePicture(dir / "tree/d/last.jpg", 120, 90);
}

TEST(ParallelImageControl, WritesTheSamePagesAsOneThumbnailAtATime) {
  SandboxDir dir;
  FillGalleryTree(dir);
  const gallery::RunFiles files = MakeRunFiles(dir, "3");
  const std::string tree = dir / "tree";

  // The same tree is built one by one and then with four workers; the gallery files are removed in
  // between so the second run cannot keep thumbnails from the first.
  const gallery::BuildReport one_by_one = Build(tree, files, 0, "*.jpg;*.png;*.gif");
  const Written sequential = Collect(tree);
  RemoveGalleryFiles(tree);
  const gallery::BuildReport pooled = Build(tree, files, 4, "*.jpg;*.png;*.gif");
  const Written parallel = Collect(tree);

  // At least five pages ensure that the comparison covers more than a single index.
  ASSERT_GE(sequential.pages.size(), 5u);
  EXPECT_EQ(parallel.pages, sequential.pages);
  EXPECT_EQ(parallel.thumbnails, sequential.thumbnails);
  EXPECT_EQ(pooled.run.pictures_placed, one_by_one.run.pictures_placed);
  // Exactly the two unreadable files fail: broken.jpg and empty.png.
  EXPECT_EQ(pooled.run.thumbnails_failed, 2);
  EXPECT_EQ(pooled.run.thumbnails_failed, one_by_one.run.thumbnails_failed);
  EXPECT_EQ(pooled.run.problems, one_by_one.run.problems);
  for (const auto& thumbnail : parallel.thumbnails) {
    const auto [w, h] = PictureSize(dir / ("tree/" + thumbnail));
    EXPECT_TRUE(w > 0 && w <= 100 && h > 0 && h <= 100) << thumbnail << " is " << w << "x" << h;
  }
}

TEST(ParallelImageControl, ReportsEachFailureNamingThePicture) {
  SandboxDir dir;
  FillGalleryTree(dir);
  // The problems are expected in this order: empty.png in b/c first, then broken.jpg in b.
  const gallery::BuildReport report = Build(dir / "tree", MakeRunFiles(dir, "9"), 2, "*.jpg;*.png;*.gif");
  ASSERT_EQ(report.run.problems.size(), 2u);
  EXPECT_NE(report.run.problems[0].message.find(dir / "tree/b/c/empty.png"), std::string::npos) << report.run.problems[0].message;
  EXPECT_NE(report.run.problems[1].message.find(dir / "tree/b/broken.jpg"), std::string::npos) << report.run.problems[1].message;
  EXPECT_FALSE(dir.Exists("tree/b/th_broken.jpg"));
  EXPECT_FALSE(dir.Exists("tree/b/c/th_empty.png"));
}

TEST(ParallelImageControl, OpensTheIndexOnlyWhenEveryThumbnailIsThere) {
  SandboxDir dir;
  // Large pictures make each thumbnail slow, so a pooled control could still be working when the
  // index is opened.
  for (int i = 0; i < 24; ++i) MakePicture(dir / ("tree/p" + std::to_string(i) + ".jpg"), 1600, 1200);
  gallery::RunHooks hooks;
  int missing_when_opened = -1;
  // The hook counts the thumbnails missing when the index opens; it starts at -1 so that a hook
  // never called also fails the check.
  hooks.open_index = [&](const std::string&) {
    missing_when_opened = 0;
    for (int i = 0; i < 24; ++i) missing_when_opened += dir.Exists("tree/th_p" + std::to_string(i) + ".jpg") ? 0 : 1;
  };
  const gallery::BuildReport report = Build(dir / "tree", MakeRunFiles(dir, "9"), 2, "*.jpg", hooks);
  EXPECT_TRUE(report.run.index_finished);
  EXPECT_EQ(missing_when_opened, 0);
}

TEST(ParallelImageControl, CountsDoneThumbnailsOneCallAtATime) {
  SandboxDir dir;
  constexpr int kPictures = 16;
  for (int i = 0; i < kPictures; ++i) MakePicture(dir / ("p" + std::to_string(i) + ".jpg"), 400, 300);
  auto control = thumbs::MakeImageControlWithWorkers(4);
  std::vector<int> counts;
  std::atomic<bool> inside{false};
  std::atomic<bool> overlapped{false};
  std::atomic<bool> off_caller_thread{false};
  const auto caller = std::this_thread::get_id();
  control->SetDoneCallback([&](int done) {
    // exchange returns the earlier value, so a second call arriving while one is still inside sets
    // overlapped.
    if (inside.exchange(true)) overlapped = true;
    // With four workers the callback must come from a worker thread at least once.
    if (std::this_thread::get_id() != caller) off_caller_thread = true;
    counts.push_back(done);
    inside = false;
  });
  for (int run = 0; run < 2; ++run) {
    counts.clear();
    for (int i = 0; i < kPictures; ++i) {
      // The second run uses another box size so that no thumbnail from the first run can be kept;
      // each run must report 1 to 16 in order.
      control->SetBoxSize(run == 0 ? 100 : 64);
      control->SetPicture(dir / ("p" + std::to_string(i) + ".jpg"));
      EXPECT_FALSE(control->WriteThumbnail(dir / ("th_p" + std::to_string(i) + ".jpg")));
    }
    // Finish waits for the work handed over and returns the failures; an empty list means none.
    EXPECT_TRUE(control->Finish().empty());
    std::vector<int> expected(kPictures);
    for (int i = 0; i < kPictures; ++i) expected[i] = i + 1;
    EXPECT_EQ(counts, expected) << "run " << run;
  }
  EXPECT_FALSE(overlapped);
  EXPECT_TRUE(off_caller_thread);
}

// What happened to a thumbnail before the second run, and whether that run
// may keep it.
struct RerunCase {
  const char* name;
  std::function<void(const SandboxDir&)> before_second_run;
  bool kept;
};

void PrintTo(const RerunCase& c, std::ostream* os) { *os << c.name; }

class Rerun : public ::testing::TestWithParam<std::tuple<RerunCase, int>> {};

TEST_P(Rerun, KeepsOnlyOurCurrentThumbnails) {
  // Each case runs with 0 workers (one by one) and with 2 (pooled).
  const auto& [c, workers] = GetParam();
  SandboxDir dir;
  MakePicture(dir / "cat.jpg", 640, 480);
  // The picture is dated 100 s in the past so that the later date changes in the cases differ
  // clearly from it.
  SetMtime(dir / "cat.jpg", -100);
  auto control = thumbs::MakeImageControlWithWorkers(workers);
  // Finish is called inside each run so the thumbnail is on disk before it is stamped.
  auto make = [&] {
    control->SetBoxSize(100);
    control->SetPicture(dir / "cat.jpg");
    EXPECT_FALSE(control->WriteThumbnail(dir / "th_cat.jpg"));
    EXPECT_TRUE(control->Finish().empty());
  };
  make();
  c.before_second_run(dir);
  // The stamp is taken after the change and before the second run, so an equal stamp afterwards
  // means that run left the file alone.
  const FileStamp before = Stamp(dir / "th_cat.jpg");
  make();
  EXPECT_EQ(Stamp(dir / "th_cat.jpg") == before, c.kept);
  // Whether kept or remade, the result must be our marked thumbnail for box 100, and 640x480 fits
  // it as 100x75.
  EXPECT_TRUE(thumbs::HasMark(Head(dir / "th_cat.jpg"), 100));
  EXPECT_EQ(PictureSize(dir / "th_cat.jpg"), std::make_pair(100, 75));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Rerun,
    ::testing::Combine(
        ::testing::Values(
            RerunCase{"Unchanged", [](const SandboxDir&) {}, true},
            RerunCase{"PictureChangedSince",
                      [](const SandboxDir& d) {
                        // Same size again, but dated 100 s ahead, after the thumbnail.
                        MakePicture(d / "cat.jpg", 640, 480);
                        SetMtime(d / "cat.jpg", 100);
                      },
                      false},
            RerunCase{"MadeForAnotherBox",
                      [](const SandboxDir& d) {
                        // This thumbnail's mark names box 50, so it does not match the box of 100
                        // asked for in the second run.
                        auto other = thumbs::MakeImageControlWithWorkers(0);
                        other->SetBoxSize(50);
                        other->SetPicture(d / "cat.jpg");
                        EXPECT_FALSE(other->WriteThumbnail(d / "th_cat.jpg"));
                      },
                      false},
            RerunCase{"MadeBySomethingElse",
                      [](const SandboxDir& d) {
                        // libvips' own thumbnail carries no mark of ours.
                        vips::VImage::thumbnail((d / "cat.jpg").c_str(), 100)
                            .write_to_file((d / "th_cat.jpg").c_str());
                      },
                      false},
            RerunCase{"ALinkToOneOfOurs",
                      [](const SandboxDir& d) {
                        // The link leads to our own marked thumbnail, yet the run must replace it
                        // with a plain file, which gets a new inode.
                        fs::rename(d / "th_cat.jpg", d / "elsewhere.jpg");
                        fs::create_symlink(d / "elsewhere.jpg", d / "th_cat.jpg");
                      },
                      false},
            // The thumbnail's own date says nothing: its mark does.
            RerunCase{"ThumbnailDatedBeforeThePicture",
                      [](const SandboxDir& d) { SetMtime(d / "th_cat.jpg", -200); }, true},
            // A copy that keeps its date (cp -p, rsync -t, a backup) is still
            // another picture, even when it is older than the thumbnail.
            RerunCase{"PictureReplacedByACopyWithAnOlderDate",
                      [](const SandboxDir& d) {
                        // A smaller picture dated 300 s in the past, older than the thumbnail.
                        MakePicture(d / "cat.jpg", 480, 360);
                        SetMtime(d / "cat.jpg", -300);
                      },
                      false},
            RerunCase{"PictureOfAnotherLengthWithTheSameDate",
                      [](const SandboxDir& d) {
                        // One byte is appended and the exact nanosecond date restored, so only the
                        // length differs.
                        const FileStamp was = Stamp(d / "cat.jpg");
                        d.Write("cat.jpg", d.Read("cat.jpg") + "x");
                        SetMtimeExactly(d / "cat.jpg", was.mtime);
                      },
                      false},
            RerunCase{"PictureOfTheSameLengthOneNanosecondLater",
                      [](const SandboxDir& d) {
                        timespec later = Stamp(d / "cat.jpg").mtime;
                        // The modulo wraps 999999999 to 0, which still differs from the old value.
                        later.tv_nsec = (later.tv_nsec + 1) % 1000000000;
                        SetMtimeExactly(d / "cat.jpg", later);
                      },
                      false}),
        ::testing::Values(0, 2)),
    [](const auto& info) {
      // Names such as "Unchanged_Pooled" and "Unchanged_OneByOne".
      return std::string(std::get<0>(info.param).name) + (std::get<1>(info.param) ? "_Pooled" : "_OneByOne");
    });

TEST(ParallelImageControl, RerunOfAnUnchangedTreeRewritesPagesOnly) {
  SandboxDir dir;
  FillGalleryTree(dir);
  const gallery::RunFiles files = MakeRunFiles(dir, "4");
  const std::string tree = dir / "tree";
  Build(tree, files, 2, "*.jpg;*.png;*.gif");
  const Written first = Collect(tree);
  std::map<std::string, FileStamp> stamps;
  for (const auto& thumbnail : first.thumbnails) stamps[thumbnail] = Stamp(tree + "/" + thumbnail);

  int done = 0;
  // The workspace is built by hand rather than through Build so that a done callback can be set on
  // Gvbox1.
  gallery::Workspace workspace({"/"}, tree, files, [] { return thumbs::MakeImageControlWithWorkers(2); });
  workspace.lists().Text5() = "*.jpg;*.png;*.gif";
  ASSERT_FALSE(workspace.lists().MoveTo(tree));
  workspace.Gvbox1().SetDoneCallback([&done](int n) { done = n; });
  const gallery::BuildReport again = gallery::CreatePages(workspace, {});
  const Written second = Collect(tree);

  EXPECT_EQ(second.pages, first.pages);
  for (const auto& thumbnail : second.thumbnails) {
    // Every thumbnail of the second run must have existed after the first one, with the same inode
    // and date.
    EXPECT_TRUE(stamps.count(thumbnail) && stamps[thumbnail] == Stamp(tree + "/" + thumbnail)) << thumbnail;
  }
  // Kept thumbnails still count as done, so a progress bar reaches its end.
  EXPECT_EQ(done, again.run.pictures_placed);

  // Pages whose text changes are written anew, whatever stood there before.
  const gallery::RunFiles other = MakeRunFiles(dir, "5");
  // Building with five per page over the old output gives "changed"; building it again from an
  // empty tree gives "fresh". The two must match page by page, and EXPECT_NE checks that the new
  // setting really altered the pages.
  Build(tree, other, 2, "*.jpg;*.png;*.gif");
  const Written changed = Collect(tree);
  RemoveGalleryFiles(tree);
  Build(tree, other, 0, "*.jpg;*.png;*.gif");
  const Written fresh = Collect(tree);
  EXPECT_NE(fresh.pages, first.pages);
  for (const auto& [page, bytes] : fresh.pages) EXPECT_EQ(changed.pages.at(page), bytes) << page;
}

TEST(ParallelImageControl, LeavesNoFileWhenTheThumbnailCannotBeWritten) {
  SandboxDir dir;
  MakePicture(dir / "cat.jpg", 64, 48);
  for (const int workers : {0, 2}) {
    auto control = thumbs::MakeImageControlWithWorkers(workers);
    control->SetPicture(dir / "cat.jpg");
    // The folder does not exist, so the thumbnail cannot be written.
    const std::string target = dir / "no such folder/th_cat.jpg";
    base::Status status = control->WriteThumbnail(target);
    const auto failures = control->Finish();
    // The error may come from WriteThumbnail or, for a pooled control, from Finish; either way
    // there must be exactly one, with code kUnwritable and the target named, and nothing but
    // cat.jpg is left.
    if (!status && failures.size() == 1) status = failures[0].error;
    ASSERT_TRUE(status) << workers << " workers";
    EXPECT_EQ(status->code, base::ErrorCode::kUnwritable);
    EXPECT_NE(status->message.find(target), std::string::npos) << status->message;
    EXPECT_EQ(dir.List(), std::vector<std::string>{"cat.jpg"});
  }
}


TEST(ImageControl, TurnsAPhotoUprightByItsOrientation) {
  SandboxDir dir;
  MakeSidewaysPhoto(dir / "side.jpg");
  // The stored picture is 80x60; turned upright by its orientation, the thumbnail must be 60x80.
  ASSERT_EQ(PictureSize(dir / "side.jpg"), std::make_pair(80, 60));
  auto control = thumbs::MakeImageControl();
  control->SetPicture(dir / "side.jpg");
  EXPECT_FALSE(control->WriteThumbnail(dir / "th_side.jpg"));
  EXPECT_TRUE(control->Finish().empty());
  vips::VImage thumbnail = vips::VImage::new_from_file((dir / "th_side.jpg").c_str());
  ASSERT_EQ(thumbnail.width(), 60);
  ASSERT_EQ(thumbnail.height(), 80);
  // Upright, the top is red-heavy and the bottom blue-heavy; the orientation tag must be gone so a
  // viewer does not turn the picture a second time.
  const std::vector<double> top = thumbnail.getpoint(30, 10);
  const std::vector<double> bottom = thumbnail.getpoint(30, 70);
  EXPECT_GT(top[0], 200);
  EXPECT_LT(top[2], 60);
  EXPECT_GT(bottom[2], 200);
  EXPECT_LT(bottom[0], 60);
  EXPECT_FALSE(vips_image_get_typeof(thumbnail.get_image(), "orientation"));
}

TEST(ThumbnailMark, SurvivesDecodingAndNamesTheBox) {
  SandboxDir dir;
  for (const char* name : {"a.jpg", "a.png"}) {
    MakePicture(dir / name, 30, 20);
    const std::string bytes = dir.Read(name);
    const thumbs::PictureStamp made_from{123456, 1700000000, 999999999};
    // The mark makes the bytes longer and must be found only for the box it names: 100 matches, 99
    // does not, and unmarked bytes never match.
    const std::string marked = thumbs::AddMark(bytes, 100, made_from);
    EXPECT_GT(marked.size(), bytes.size());
    EXPECT_TRUE(thumbs::HasMark(marked, 100)) << name;
    EXPECT_FALSE(thumbs::HasMark(marked, 99)) << name;
    EXPECT_FALSE(thumbs::HasMark(bytes, 100)) << name;
    // The picture it was made from, to the byte and the nanosecond.
    EXPECT_TRUE(thumbs::HasMark(marked.substr(0, thumbs::kMarkHeadBytes), 100, made_from)) << name;
    // Each of the stamp's three fields is changed by one in turn, and each change must break the
    // match.
    for (const thumbs::PictureStamp other : {thumbs::PictureStamp{123457, 1700000000, 999999999},
                                             thumbs::PictureStamp{123456, 1700000001, 999999999},
                                             thumbs::PictureStamp{123456, 1700000000, 999999998}}) {
      EXPECT_FALSE(thumbs::HasMark(marked, 100, other)) << name;
    }
    dir.Write(std::string("marked_") + name, marked);
    // A marked picture must still decode at its own 30x20 size.
    EXPECT_EQ(PictureSize(dir / (std::string("marked_") + name)), std::make_pair(30, 20)) << name;
  }
  // Bytes that are only a GIF header get no mark: AddMark returns them unchanged.
  EXPECT_EQ(thumbs::AddMark("GIF89a", 100, {}), "GIF89a");
  EXPECT_FALSE(thumbs::HasMark("GIF89a", 100));
}

}  // namespace
