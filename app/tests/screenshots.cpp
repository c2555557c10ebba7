// Writes pictures of the window, for looking at it:
//   albumatic-screenshots OUTPUT_FOLDER [LARGE_TREE]
// tab0.png to tab2.png: each tab after a small build with one broken picture;
// problems.png: the dialog behind the problems line; focus_scroll_bar.png:
// "Page Options" with the keyboard focus on the columns' scroll bar; and,
// given a LARGE_TREE, searching.png: the screen in the middle of its search.
// Under the desktop's own platform (X11 or Xvfb) it shows the desktop's fonts.
#include <QApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <QScreen>
#include <QTabBar>
#include <QTest>

#include <clocale>
#include <cstdio>
#include <filesystem>

#include "app/problems_view.h"
#include "app/tests/window_fixture.h"

namespace {

bool Save(const QPixmap& picture, const QString& path) {
  if (!picture.save(path)) return false;
  std::printf("%s\n", qPrintable(path));
  return true;
}

// The screen around the window, as the user sees it, in the middle of a
// search of `tree`: grabbed from inside the search, after its first repaints.
bool SearchShot(const std::string& tree, const QString& path) {
  app::testing::WindowFixture f(QLocale::system(), [&](app::testing::WindowFixture& fx) {
    fx.drives = {"/"};
    // The settings file goes: the run stops as soon as the search is done.
    std::filesystem::remove(fx.ProgramFolder() + "/qvsettings.ins");
  });
  f.window().workspace().lists().MoveTo(tree);
  f.window().ShowCentred();
  if (!QTest::qWaitForWindowExposed(&f.window())) return false;
  QTest::qWait(200);
  QElapsedTimer clock;
  bool saved = false;
  f.window().workspace().lists().Main().Dir1.AddChangeListener([&] {
    if (saved || !f.window().Building() || clock.elapsed() < 120) return;
    saved = true;
    const QRect frame = f.window().frameGeometry().adjusted(-20, -20, 20, 20);
    Save(f.window().screen()->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height()), path);
  });
  clock.start();
  f.Find<QPushButton>("Command2")->click();
  return saved;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  std::setlocale(LC_NUMERIC, "C");
  if (argc < 2) {
    std::fprintf(stderr, "usage: albumatic-screenshots OUTPUT_FOLDER [LARGE_TREE]\n");
    return 2;
  }
  const QString out = QString::fromLocal8Bit(argv[1]);
  {
    app::testing::WindowFixture f(QLocale::system(), [](app::testing::WindowFixture& fx) {
      app::testing::MakePictures(fx, {"beach.jpg", "dunes.jpg", "holiday/boat.jpg", "holiday/harbour.gif",
                                      "2023/snow.jpg"});
      // Broken pictures, so that the line under the list shows.
      fx.sandbox().Write("pictures/2023/broken.jpg", "no picture in here");
      fx.sandbox().Write("pictures/holiday/a folder with a long name/and another one/not really.gif",
                         "nor in here");
    });
    f.window().ShowCentred();
    if (!QTest::qWaitForWindowExposed(&f.window())) return 1;
    f.Find<QPushButton>("Command2")->click();
    for (int tab = 0; tab < 3; ++tab) {
      f.window().Tabs()->setCurrentIndex(tab);
      QTest::qWait(50);
      if (!Save(f.window().grab(), QStringLiteral("%1/tab%2.png").arg(out).arg(tab))) return 1;
    }

    f.window().Problems()->OpenDialog();
    app::ProblemsDialog* dialog = f.window().Problems()->Dialog();
    if (!dialog || !QTest::qWaitForWindowExposed(dialog)) return 1;
    QTest::qWait(100);
    if (!Save(dialog->grab(), QStringLiteral("%1/problems.png").arg(out))) return 1;
    dialog->close();

    // Focus moved with the keyboard, as a user does: Tab from the columns box.
    f.window().Tabs()->setCurrentIndex(0);
    f.window().activateWindow();
    QTest::qWait(100);
    QWidget* columns = f.window().findChild<QWidget*>(QStringLiteral("Text12"));
    columns->setFocus();
    QTest::keyClick(columns, Qt::Key_Tab);
    QTest::qWait(100);
    if (!Save(f.window().grab(), QStringLiteral("%1/focus_scroll_bar.png").arg(out))) return 1;
  }
  if (argc > 2 && !SearchShot(std::filesystem::absolute(argv[2]).string(),
                              QStringLiteral("%1/searching.png").arg(out))) {
    return 1;
  }
  return 0;
}
