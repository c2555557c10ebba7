// Where the window and albumatic-build keep the settings file and the
// templates: beside the program in a folder of the user's own, or, once
// installed, in the user's configuration folder over the shipped defaults.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>

#include "base/file.h"
#include "gallery/gallery_run.h"
#include "settings/gallery_settings.h"
#include "settings/number_text.h"
#include "settings/save_settings.h"
#include "tests/sandbox.h"

namespace {

namespace fs = std::filesystem;
using gallery::RunFiles;
using testing_support::CommandResult;
using testing_support::RunCommand;
using testing_support::SandboxDir;

// Sets an environment variable for one test and puts the old value back.
class ScopedEnv {
 public:
  // The old value is saved before anything changes. A null value unsets the variable instead of
  // setting it empty, which the configuration-folder cases use to tell unset from empty.
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value) {
      ::setenv(name, value, 1);
    } else {
      ::unsetenv(name);
    }
  }
  // Restores exactly what was there: the saved text, or no variable at all when there was none
  // before.
  ~ScopedEnv() {
    if (old_) {
      ::setenv(name_, old_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }
  // Copies are forbidden because each copy would restore the variable on destruction, and the
  // later one would undo whatever was set in between.
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  // Only the pointer is kept, so the name text must outlive the object; every caller here passes a
  // string literal.
  const char* name_;
  // Empty when the variable was unset at construction, which tells the destructor to unset it.
  std::optional<std::string> old_;
};

// A settings file in the program's own folder makes that folder hold the settings and both
// templates. The shipped paths then come back empty.
TEST(ProgramFiles, AFolderOfTheUsersOwnWithTheSettingsFileKeepsEverythingBeside) {
  SandboxDir dir;
  dir.Write("build/qvsettings.ins", "");
  const RunFiles files = RunFiles::ForProgram(dir / "build", dir / "config/albumatic");
  EXPECT_EQ(files.settings, dir / "build/qvsettings.ins");
  EXPECT_EQ(files.header_template, dir / "build/zq2.htm");
  EXPECT_EQ(files.footer_template, dir / "build/th_foot.htm");
  EXPECT_EQ(files.shipped_settings, "");
  EXPECT_EQ(files.shipped_header, "");
}

// With no settings file beside the program, but a share/albumatic folder beside its bin folder,
// the user's files go to the given configuration folder and the shipped defaults come from
// share/albumatic.
TEST(ProgramFiles, AnInstalledProgramKeepsTheUsersFilesInTheirFolderOverTheShippedOnes) {
  SandboxDir dir;
  dir.Fill({"usr/bin/", "usr/share/albumatic/"});
  const RunFiles files = RunFiles::ForProgram(dir / "usr/bin", dir / "config/albumatic");
  EXPECT_EQ(files.settings, dir / "config/albumatic/qvsettings.ins");
  EXPECT_EQ(files.header_template, dir / "config/albumatic/zq2.htm");
  EXPECT_EQ(files.footer_template, dir / "config/albumatic/th_foot.htm");
  EXPECT_EQ(files.shipped_settings, dir / "usr/share/albumatic/qvsettings.ins");
  EXPECT_EQ(files.shipped_header, dir / "usr/share/albumatic/zq2.htm");
  EXPECT_EQ(files.shipped_footer, dir / "usr/share/albumatic/th_foot.htm");
}

// Without share/albumatic, the shipped files are sought in the program's folder. That includes the
// settings path, which need not exist there.
TEST(ProgramFiles, WithoutADataFolderTheProgramsOwnFolderHoldsWhatItShips) {
  SandboxDir dir;
  dir.Fill({"bin/zq2.htm"});
  const RunFiles files = RunFiles::ForProgram(dir / "bin", dir / "config/albumatic");
  EXPECT_EQ(files.settings, dir / "config/albumatic/qvsettings.ins");
  EXPECT_EQ(files.shipped_settings, dir / "bin/qvsettings.ins");
  EXPECT_EQ(files.shipped_header, dir / "bin/zq2.htm");
}

// The test needs root so that RunUnprivileged can drop to another user, for whom the program's
// folder is not their own. Even with a settings file there, the user folder is chosen and the file
// beside the program becomes the shipped one. The callback returns 1 or 2 to show which check
// failed.
TEST(ProgramFiles, AnotherUsersFolderIsNotWrittenEvenWhenItHoldsASettingsFile) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root: the program's folder must belong to another user";
  SandboxDir dir;
  dir.Write("build/qvsettings.ins", "");
  const std::string user_folder = dir / "config/albumatic";
  const int status = testing_support::RunUnprivileged([&] {
    const RunFiles files = RunFiles::ForProgram(dir / "build", user_folder);
    if (files.settings != user_folder + "/qvsettings.ins") return 1;
    return files.shipped_settings == dir / "build/qvsettings.ins" ? 0 : 2;
  });
  EXPECT_EQ(status, 0);
}

// The user's file wins when it exists, an existing shipped file comes next, and otherwise the
// user's path is returned, including when the shipped path is empty.
TEST(ProgramFiles, TheUsersOwnFileIsReadBeforeTheShippedOne) {
  SandboxDir dir;
  const std::string own = dir / "own.htm";
  const std::string shipped = dir / "shipped.htm";
  EXPECT_EQ(gallery::FileToRead(own, shipped), own) << "neither: the failure names the user's file";
  dir.Write("shipped.htm", "");
  EXPECT_EQ(gallery::FileToRead(own, shipped), shipped);
  EXPECT_EQ(gallery::FileToRead(own, ""), own);
  dir.Write("own.htm", "");
  EXPECT_EQ(gallery::FileToRead(own, shipped), own);
}

// XDG_CONFIG_HOME is used only when it holds an absolute path; otherwise the folder is HOME plus
// /.config. A trailing slash on HOME gives no doubled separator.
TEST(ProgramFiles, TheUsersConfigurationFolderFollowsTheBaseDirectoryRules) {
  const struct {
    const char* name;
    const char* xdg_config_home;
    const char* home;
    std::string expected;
  } cases[] = {
      {"XDG_CONFIG_HOME set", "/srv/conf", "/home/ann", "/srv/conf"},
      {"XDG_CONFIG_HOME empty", "", "/home/ann", "/home/ann/.config"},
      {"XDG_CONFIG_HOME unset", nullptr, "/home/ann", "/home/ann/.config"},
      {"XDG_CONFIG_HOME relative, so ignored", "conf", "/home/ann/", "/home/ann/.config"},
  };
  // Both variables are set inside the loop body, so each case's values are undone before the next
  // case and after the last.
  for (const auto& c : cases) {
    ScopedEnv config("XDG_CONFIG_HOME", c.xdg_config_home);
    ScopedEnv home("HOME", c.home);
    EXPECT_EQ(base::UserConfigFolder(), c.expected) << c.name;
    EXPECT_EQ(gallery::UserSettingsFolder(), c.expected + "/albumatic") << c.name;
  }
}

// A save to folders that do not exist creates them and writes all 17 lines of the settings file.
// The innermost folder ends up with owner-only permissions.
TEST(ProgramFiles, TheFirstSaveMakesTheUsersFolderOpenToThemOnly) {
  SandboxDir dir;
  const std::string path = dir / "home/.config/albumatic/qvsettings.ins";
  const auto outcome = settings::SaveSettings(settings::GallerySettings{}, settings::ReadPlainNumber, path);
  ASSERT_EQ(outcome.kind, settings::SaveOutcome::Kind::kSaved) << outcome.message;
  EXPECT_EQ(testing_support::Lines(dir.Read("home/.config/albumatic/qvsettings.ins")).size(), 17u);
  EXPECT_EQ(fs::status(dir / "home/.config/albumatic").permissions() & fs::perms::all, fs::perms::owner_all);
}

// With a plain file where a folder must go, the save returns kError with a cause naming the folder
// it could not make, and the file in the way keeps its text.
TEST(ProgramFiles, ASaveWhereNoFolderCanBeMadeFailsNamingIt) {
  SandboxDir dir;
  dir.Write("home", "a file where the home folder should be");
  const auto outcome = settings::SaveSettings(settings::GallerySettings{}, settings::ReadPlainNumber,
                                              dir / "home/.config/albumatic/qvsettings.ins");
  ASSERT_EQ(outcome.kind, settings::SaveOutcome::Kind::kError);
  ASSERT_TRUE(outcome.cause);
  EXPECT_NE(outcome.cause->message.find(dir / "home/.config"), std::string::npos) << outcome.cause->message;
  EXPECT_EQ(dir.Read("home"), "a file where the home folder should be");
}

// albumatic-build installed in a sandbox: <sandbox>/usr/bin with the shipped
// files in <sandbox>/usr/share/albumatic, the user's folder in <sandbox>/config.
class InstalledCommandLine : public ::testing::Test {
 protected:
  // The initializer reads dir, which works because dir is declared before config_; reordering the
  // members would use dir before it is built. setenv copies the value, so the temporary path
  // string may go away afterwards. The shipped settings carry a marked caption so that each test
  // can tell which file was read.
  InstalledCommandLine() : config_("XDG_CONFIG_HOME", (dir / "config").c_str()) {
    dir.Fill({"usr/bin/", "usr/share/albumatic/"});
    fs::copy_file(ALBUMATIC_BUILD_DIR "/albumatic-build", dir / "usr/bin/albumatic-build");
    fs::copy_file(ALBUMATIC_RESOURCES_DIR "/policy.xml", dir / "usr/share/albumatic/policy.xml");
    dir.Write("usr/share/albumatic/zq2.htm", "SHIPPED HEADER");
    dir.Write("usr/share/albumatic/th_foot.htm", "SHIPPED FOOTER");
    settings::GallerySettings shipped;
    shipped.TableCaption = "SHIPPED CAPTION";
    EXPECT_FALSE(settings::WriteSettingsFile(dir / "usr/share/albumatic/qvsettings.ins", shipped));
    testing_support::MakePicture(dir / "pictures/a.jpg", 4, 3);
  }

  // This runs the copy in the sandbox rather than the build tree, so the program finds the
  // sandbox's share/albumatic as its shipped folder.
  CommandResult Build() { return RunCommand({dir / "usr/bin/albumatic-build", dir / "pictures"}); }
  // With the single picture, the run writes this first gallery page, where header, caption and
  // footer text all appear.
  std::string Page() const { return dir.Read("pictures/Th1_pic.htm"); }

  SandboxDir dir;

 private:
  ScopedEnv config_;
};

// With no user folder the run uses all three shipped files and creates no config folder, so a
// build writes no settings of its own.
TEST_F(InstalledCommandLine, ANewUserGetsTheShippedSettingsAndTemplatesAndNothingIsWritten) {
  const CommandResult result = Build();
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_NE(Page().find("SHIPPED HEADER"), std::string::npos);
  EXPECT_NE(Page().find("SHIPPED CAPTION"), std::string::npos);
  EXPECT_NE(Page().find("SHIPPED FOOTER"), std::string::npos);
  EXPECT_FALSE(dir.Exists("config"));
}

// The user's files replace the shipped ones file by file: a user header and settings are used
// while the footer still comes from share/albumatic.
TEST_F(InstalledCommandLine, TheUsersOwnSettingsAndTemplatesComeFirst) {
  settings::GallerySettings own;
  own.TableCaption = "MY CAPTION";
  dir.Fill({"config/albumatic/"});
  ASSERT_FALSE(settings::WriteSettingsFile(dir / "config/albumatic/qvsettings.ins", own));
  dir.Write("config/albumatic/zq2.htm", "MY HEADER");
  const CommandResult result = Build();
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_NE(Page().find("MY HEADER"), std::string::npos);
  EXPECT_NE(Page().find("MY CAPTION"), std::string::npos);
  EXPECT_EQ(Page().find("SHIPPED HEADER"), std::string::npos);
  EXPECT_NE(Page().find("SHIPPED FOOTER"), std::string::npos) << "the user has no footer of their own";
}

// With neither settings file the run exits with 1 before writing any page, and its message names
// both paths it tried.
TEST_F(InstalledCommandLine, WithNeitherSettingsFileTheRunNamesTheUsersFileAndHowToWriteIt) {
  fs::remove(dir / "usr/share/albumatic/qvsettings.ins");
  const CommandResult result = Build();
  EXPECT_EQ(result.status, 1);
  EXPECT_NE(result.err.find(dir / "config/albumatic/qvsettings.ins"), std::string::npos) << result.err;
  EXPECT_NE(result.err.find(dir / "usr/share/albumatic/qvsettings.ins"), std::string::npos) << result.err;
  EXPECT_NE(result.err.find("\"&Ok\" in the window writes it"), std::string::npos) << result.err;
  EXPECT_FALSE(dir.Exists("pictures/picindex.htm"));
}

// A settings file beside the program outranks the user's folder, as in the first ProgramFiles
// test, so the caption and header come from usr/bin.
TEST_F(InstalledCommandLine, CopiedBesideItsOwnSettingsFileTheProgramIgnoresTheUsersFolder) {
  settings::GallerySettings own;
  own.TableCaption = "MY CAPTION";
  dir.Fill({"config/albumatic/"});
  ASSERT_FALSE(settings::WriteSettingsFile(dir / "config/albumatic/qvsettings.ins", own));
  settings::GallerySettings beside;
  beside.TableCaption = "BESIDE CAPTION";
  ASSERT_FALSE(settings::WriteSettingsFile(dir / "usr/bin/qvsettings.ins", beside));
  dir.Write("usr/bin/zq2.htm", "BESIDE HEADER");
  dir.Write("usr/bin/th_foot.htm", "BESIDE FOOTER");
  const CommandResult result = Build();
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_NE(Page().find("BESIDE CAPTION"), std::string::npos);
  EXPECT_NE(Page().find("BESIDE HEADER"), std::string::npos);
}

// --version prints only the program name and the ALBUMATIC_VERSION the build defines, exits with 0
// and writes nothing to stderr.
TEST(CommandLineVersion, NamesTheProgramAndItsVersion) {
  const CommandResult result = RunCommand({ALBUMATIC_BUILD_DIR "/albumatic-build", "--version"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, "albumatic-build " ALBUMATIC_VERSION "\n");
  EXPECT_EQ(result.err, "");
}

}  // namespace
