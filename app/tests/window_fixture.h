#pragma once

#include <QLocale>
#include <QString>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/frm_settings.h"
#include "app/message_boxes.h"
#include "tests/sandbox.h"
#include "thumbs/engine.h"

namespace app::testing {

struct ShownMessage {
  MessageBoxes::Icon icon;
  QString text;
};

// Message boxes that are read by the test instead of waiting for a click.
class RecordingMessageBoxes : public MessageBoxes {
 public:
  void Show(Icon icon, const QString& text) override {
    shown.push_back({icon, text});
    if (on_show) on_show();
  }
  std::vector<ShownMessage> shown;
  std::function<void()> on_show;
};

// A program folder with the templates and a default settings file, and a
// pictures folder as the working folder, both in a fresh sandbox.
class WindowFixture {
 public:
  // `prepare` runs on the folders before the window is made.
  explicit WindowFixture(const QLocale& locale = QLocale(QLocale::English, QLocale::UnitedStates),
                         const std::function<void(WindowFixture&)>& prepare = {},
                         gallery::Workspace::ImageControlFactory make_image_control = thumbs::MakeImageControl);

  std::string ProgramFolder() const { return sandbox_ / "program"; }
  std::string Pictures() const { return sandbox_ / "pictures"; }
  const testing_support::SandboxDir& sandbox() const { return sandbox_; }

  FrmSettings& window() { return *window_; }
  template <typename T>
  T* Find(const char* name) const {
    return window_->findChild<T*>(QString::fromLatin1(name));
  }

  RecordingMessageBoxes messages;
  int quit_count = 0;
  std::vector<std::string> opened;
  // The mouse pointer at each hand-over of the index page to the desktop.
  std::vector<Qt::CursorShape> pointer_at_open;
  // The volumes the window sees; `prepare` may change them.
  std::vector<std::string> drives = {"/"};

 private:
  testing_support::SandboxDir sandbox_;
  std::unique_ptr<FrmSettings> window_;
};

// Writes small real pictures (and anything else) under the pictures folder.
void MakePictures(const WindowFixture& fixture, const std::vector<std::string>& relatives);

}  // namespace app::testing

// QTEST_MAIN with the picture engine started first, as the program's main does.
#define ALBUMATIC_WINDOW_TEST_MAIN(TestObject)                               \
  int main(int argc, char** argv) {                                          \
    if (auto engine = thumbs::StartEngine()) {                               \
      std::fprintf(stderr, "%s\n", engine->message.c_str());                 \
      return 1;                                                              \
    }                                                                        \
    QApplication application(argc, argv);                                    \
    application.setAttribute(Qt::AA_Use96Dpi, true);                         \
    TestObject test;                                                         \
    QTEST_SET_MAIN_SOURCE_PATH                                               \
    return QTest::qExec(&test, argc, argv);                                  \
  }
