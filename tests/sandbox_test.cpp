// The test helpers that run programs as an unprivileged user.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>

#include "settings/gallery_settings.h"
#include "tests/sandbox.h"

namespace {

namespace fs = std::filesystem;
using testing_support::CommandResult;
using testing_support::SandboxDir;

// A checkout in root's home folder (mode 0700) is out of the unprivileged
// user's reach; the helper still runs a program from it, as that user.
TEST(RunCommandUnprivileged, RunsAProgramUnderAFolderClosedToThatUser) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root: only root can run a program as another user";
  SandboxDir dir;
  fs::create_directories(dir / "home/build");
  fs::copy_file(ALBUMATIC_BUILD_DIR "/albumatic-build", dir / "home/build/albumatic-build");
  fs::copy_file("/usr/bin/id", dir / "home/build/id");
  ::chmod((dir / "home").c_str(), 0700);
  const std::string program = dir / "home/build/albumatic-build";
  ASSERT_NE(testing_support::RunUnprivileged([&] { return ::access(program.c_str(), X_OK) == 0 ? 0 : 1; }), 0)
      << "the folder should be closed to the unprivileged user";

  const CommandResult who = testing_support::RunCommandUnprivileged({dir / "home/build/id", "-u"});
  EXPECT_EQ(who.status, 0) << who.err;
  EXPECT_NE(who.out, "0\n") << "it ran as root";
  const CommandResult version = testing_support::RunCommandUnprivileged({program, "--version"});
  EXPECT_EQ(version.status, 0) << version.err;
  EXPECT_EQ(version.out, "albumatic-build " ALBUMATIC_VERSION "\n");

  // The program finds the files that lay beside it, and its own run is the
  // user's: a folder only root may write to stays unwritten.
  dir.Fill({"pictures/"});
  testing_support::MakePicture(dir / "pictures/a.jpg", 4, 3);
  ::chmod((dir / "pictures").c_str(), 0755);
  dir.Write("home/build/zq2.htm", "H");
  dir.Write("home/build/th_foot.htm", "F");
  ASSERT_FALSE(settings::WriteSettingsFile(dir / "home/build/qvsettings.ins", settings::GallerySettings{}));
  const CommandResult build = testing_support::RunCommandUnprivileged({program, dir / "pictures"});
  EXPECT_EQ(build.status, 1);
  EXPECT_NE(build.err.find(dir / "pictures/picindex.htm"), std::string::npos) << build.err;
  EXPECT_NE(build.err.find("Permission denied"), std::string::npos) << build.err;
  EXPECT_FALSE(dir.Exists("pictures/picindex.htm"));
}

}  // namespace
