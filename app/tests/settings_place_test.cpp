// The window's "&Ok" and albumatic-build use the same settings file, for the
// same user, whether the program runs from its own folder or is installed.
#include <QPushButton>
#include <QScrollBar>
#include <QtTest>

#include <cstdlib>
#include <filesystem>

#include "app/tests/window_fixture.h"
#include "gallery/page_text.h"

namespace app::testing {
namespace {

namespace fs = std::filesystem;

// Each search restarts one character after the last match, so matches may overlap, e.g. "aa" is
// found twice in "aaa".
int Count(const std::string& text, const std::string& part) {
  int count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

}  // namespace

class SettingsPlaceTest : public QObject {
  Q_OBJECT
 private slots:
  void okAndTheCommandLineShareOneFile_data();
  void okAndTheCommandLineShareOneFile();
};

// Two layouts: everything in one folder, or a program folder with a separate shared folder; the
// saved file moves to the user's configuration folder in the second case.
void SettingsPlaceTest::okAndTheCommandLineShareOneFile_data() {
  QTest::addColumn<bool>("installed");
  QTest::addColumn<QString>("program_folder");  // in the sandbox
  QTest::addColumn<QString>("shipped_folder");
  QTest::addColumn<QString>("saved_file");
  QTest::newRow("beside the program") << false << "program" << "program" << "program/qvsettings.ins";
  QTest::newRow("installed") << true << "usr/bin" << "usr/share/albumatic" << "config/albumatic/qvsettings.ins";
}

void SettingsPlaceTest::okAndTheCommandLineShareOneFile() {
  QFETCH(bool, installed);
  QFETCH(QString, program_folder);
  QFETCH(QString, shipped_folder);
  QFETCH(QString, saved_file);
  testing_support::SandboxDir dir;
  const std::string program = dir / program_folder.toStdString();
  const std::string shipped = dir / shipped_folder.toStdString();
  fs::create_directories(program);
  fs::create_directories(shipped);
  // Only the shipped folder gets the defaults; the program folder starts with no settings file.
  for (const char* name : {"qvsettings.ins", "zq2.htm", "th_foot.htm", "policy.xml"}) {
    fs::copy_file(fs::path(ALBUMATIC_RESOURCES_DIR) / name, fs::path(shipped) / name);
  }
  fs::copy_file(ALBUMATIC_BUILD_DIR "/albumatic-build", program + "/albumatic-build");
  // Kept so the installed case can show the defaults were not overwritten.
  const std::string shipped_settings = dir.Read(shipped_folder.toStdString() + "/qvsettings.ins");
  // The user's configuration folder; albumatic-build inherits it.
  ::setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
  for (int i = 0; i < 9; ++i) testing_support::MakePicture(dir / ("pictures/p" + std::to_string(i) + ".jpg"), 4, 3);

  RecordingMessageBoxes messages;
  Environment env;
  env.start_folder = dir / "pictures";
  env.drives = {"/"};
  env.program_folder = program;
  env.messages = &messages;
  env.quit = [] {};
  FrmSettings window(env);
  // One step on this scroll bar changes a setting that the saved file's third line must then read
  // as " 4".
  window.findChild<QScrollBar*>(QStringLiteral("VScroll1"))->triggerAction(QAbstractSlider::SliderSingleStepAdd);
  window.findChild<QPushButton*>(QStringLiteral("Command1"))->click();
  QVERIFY(messages.shown.empty());
  QVERIFY2(dir.Exists(saved_file.toStdString()), qPrintable(saved_file));
  QCOMPARE(testing_support::Lines(dir.Read(saved_file.toStdString()))[2], std::string(" 4"));
  if (installed) {
    // The shipped defaults stay as they came.
    QCOMPARE(dir.Read(shipped_folder.toStdString() + "/qvsettings.ins"), shipped_settings);
    // The configuration folder is created readable, writable and searchable by its owner only.
    QCOMPARE(fs::status(dir / "config/albumatic").permissions() & fs::perms::all, fs::perms::owner_all);
  }

  const auto result = testing_support::RunCommand({program + "/albumatic-build", dir / "pictures"});
  ::unsetenv("XDG_CONFIG_HOME");
  QVERIFY2(result.status == 0, result.err.c_str());
  // Four to a row, as saved: nine pictures break their rows twice.
  QCOMPARE(Count(dir.Read("pictures/Th1_pic.htm"), gallery::kRowBreakLine), 2);
}

}  // namespace app::testing

QTEST_MAIN(app::testing::SettingsPlaceTest)
#include "settings_place_test.moc"
