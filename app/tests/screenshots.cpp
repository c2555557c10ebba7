// Writes a picture of each tab of the window, for looking at the layout:
//   albumatic-screenshots OUTPUT_FOLDER
// Under the desktop's own platform (X11 or Xvfb) it shows the desktop's fonts.
#include <QApplication>
#include <QPushButton>
#include <QTabBar>
#include <QTest>

#include <clocale>
#include <cstdio>

#include "app/tests/window_fixture.h"

int main(int argc, char** argv) {
  if (auto engine = thumbs::StartEngine()) {
    std::fprintf(stderr, "%s\n", engine->message.c_str());
    return 1;
  }
  QApplication application(argc, argv);
  std::setlocale(LC_NUMERIC, "C");
  if (argc < 2) {
    std::fprintf(stderr, "usage: albumatic-screenshots OUTPUT_FOLDER\n");
    return 2;
  }
  const QString out = QString::fromLocal8Bit(argv[1]);
  app::testing::WindowFixture f(QLocale::system(), [](app::testing::WindowFixture& fx) {
    app::testing::MakePictures(fx, {"beach.jpg", "dunes.jpg", "holiday/boat.jpg", "holiday/harbour.gif",
                                    "2023/snow.jpg"});
    // One broken picture, so that the line under the list shows.
    fx.sandbox().Write("pictures/2023/broken.jpg", "no picture in here");
  });
  f.window().ShowCentred();
  if (!QTest::qWaitForWindowExposed(&f.window())) return 1;
  f.Find<QPushButton>("Command2")->click();
  for (int tab = 0; tab < 3; ++tab) {
    f.window().Tabs()->setCurrentIndex(tab);
    QTest::qWait(50);
    const QString path = QStringLiteral("%1/tab%2.png").arg(out).arg(tab);
    if (!f.window().grab().save(path)) return 1;
    std::printf("%s\n", qPrintable(path));
  }
  return 0;
}
