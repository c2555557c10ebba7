// "&Create Pages" driven through the window's buttons on small folders.
#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <QtTest>

#include <filesystem>

#include "app/build_run.h"
#include "app/list_views.h"
#include "app/problems_view.h"
#include "app/tests/window_fixture.h"
#include "settings/save_settings.h"

namespace app::testing {
namespace {

using Icon = MessageBoxes::Icon;
namespace fs = std::filesystem;

// The real image control, with a hook before each picture it is given.
class HookedImageControl : public thumbs::ImageControl {
 public:
  // The hook may be empty; every call is forwarded to the real control made by
  // thumbs::MakeImageControl.
  explicit HookedImageControl(std::function<void()> before_picture)
      : real_(thumbs::MakeImageControl()), before_picture_(std::move(before_picture)) {}
  void SetBoxSize(int16_t pixels) override { real_->SetBoxSize(pixels); }
  // The hook runs before the picture reaches the real control, so a test can click, close or read
  // the window in the middle of the run.
  void SetPicture(const std::string& path) override {
    if (before_picture_) before_picture_();
    real_->SetPicture(path);
  }
  base::Status WriteThumbnail(const std::string& path) override { return real_->WriteThumbnail(path); }
  std::vector<thumbs::Failure> Finish() override { return real_->Finish(); }

 private:
  std::unique_ptr<thumbs::ImageControl> real_;
  std::function<void()> before_picture_;
};

// Thumbnails that finish `lag` hand-overs behind the scan, as workers do;
// it writes no files.
class LaggingImageControl : public thumbs::ImageControl {
 public:
  LaggingImageControl(int lag, std::function<void()> before_picture)
      : lag_(lag), before_picture_(std::move(before_picture)) {}
  void SetBoxSize(int16_t) override {}
  void SetPicture(const std::string&) override {
    if (before_picture_) before_picture_();
  }
  // With lag 2, the first two hand-overs finish nothing, and the third finishes the first
  // thumbnail. An empty status counts as success, as in main's check of the engine's start.
  base::Status WriteThumbnail(const std::string&) override {
    ++handed_;
    if (handed_ - finished_ > lag_) FinishOne();
    return std::nullopt;
  }
  // Finishes whatever is still pending, then zeroes both counters so a later run starts from none
  // handed over.
  std::vector<thumbs::Failure> Finish() override {
    while (finished_ < handed_) FinishOne();
    handed_ = finished_ = 0;
    return {};
  }

 private:
  void FinishOne() {
    ++finished_;
    if (done_) done_(finished_);
  }
  int lag_;
  std::function<void()> before_picture_;
  int handed_ = 0;
  int finished_ = 0;
};

// Item texts in list order, for comparing with an expected QStringList.
QStringList Shown(QListWidget* list) {
  QStringList items;
  for (int i = 0; i < list->count(); ++i) items << list->item(i)->text();
  return items;
}

QStringList Shown(FoundView* list) {
  QStringList items;
  for (int i = 0; i < list->Count(); ++i) items << list->Text(i);
  return items;
}

// A page cut off during writing lacks its closing tag, so finding the tag means the index was
// written to its end.
bool IndexIsWhole(const WindowFixture& f) {
  const std::string index = f.sandbox().Read("pictures/picindex.htm");
  return index.find("</html>") != std::string::npos;
}

// Counts the paints of the widget it filters.
class PaintCounter : public QObject {
 public:
  int paints = 0;
  // Returning false lets every paint go through, so counting does not change what is drawn.
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++paints;
    return false;
  }
};

}  // namespace

// QtTest runs each private slot as one test case, and each case builds its own WindowFixture.
class BuildButtonsTest : public QObject {
  Q_OBJECT

 private slots:
  void buildsAGalleryOfASmallFolder();
  void aSecondBuildStartsAfresh();
  void aSecondPressDuringTheSearchIsIgnored();
  void foldersCannotBeMovedDuringTheSearch();
  void okDuringTheSearchReachesTheRun();
  void exitDuringTheSearchWritesNoPage();
  void closingDuringTheRunWaitsForThePages();
  void clicksDuringTheRunAreNotHandled();
  void failedThumbnailsAreListedUnderTheList();
  void aRunThatStopsShowsTheErrorNamingTheFile();
  void aPatternTypedSinceTheLastFolderChangeIsUsed();
  void theHighlightFollowsTheThumbnails();
  void theListFillsWhileTheSearchRuns();
  void longPathsCanBeReadWhole();
  void theProblemsLineOpensEveryProblemInFull();
  void noSettingsFileSaysThatOkWritesIt();
  void namesThatAreNotUtf8KeepTheirBytes();
  void theRunRepaintsAtMostAboutThirtyTimesASecond();
};

// The expected order puts the subfolder's picture first and leaves notes.txt out as no picture.
// The checks cover the thumbnail and page files made, and the single index page handed to the
// desktop.
void BuildButtonsTest::buildsAGalleryOfASmallFolder() {
  WindowFixture f(QLocale(QLocale::English, QLocale::UnitedStates),
                  [](WindowFixture& fx) { MakePictures(fx, {"a.jpg", "c.gif", "notes.txt", "sub/b.jpg"}); });
  f.window().show();
  QTest::mouseClick(f.Find<QPushButton>("Command2"), Qt::LeftButton);

  const QString root = QString::fromStdString(f.Pictures());
  QCOMPARE(Shown(f.Find<FoundView>("List1")),
           QStringList({root + "/sub/b.jpg", root + "/a.jpg", root + "/c.gif"}));
  QVERIFY(IndexIsWhole(f));
  for (const char* made : {"sub/th_b.jpg", "th_a.jpg", "th_c.gif", "sub/Th1_pic.htm"}) {
    QVERIFY2(f.sandbox().Exists("pictures/" + std::string(made)), made);
  }
  QCOMPARE(f.opened, std::vector<std::string>{f.Pictures() + "/picindex.htm"});
  // The hourglass while the desktop takes the page, the ordinary pointer after.
  QCOMPARE(f.pointer_at_open, std::vector<Qt::CursorShape>{Qt::WaitCursor});
  QVERIFY(!QGuiApplication::overrideCursor());
  QVERIFY(f.messages.shown.empty());
  QVERIFY(f.window().StatusLine().isEmpty());
  // The last examined entry stays highlighted; the folder list is back at the start.
  QCOMPARE(f.Find<FoundView>("List1")->CurrentRow(), 2);
  QCOMPARE(f.window().workspace().lists().Main().Dir1.Path(), f.Pictures());
  QVERIFY(!f.window().Building());
  QVERIFY(f.Find<QProgressBar>("Progress")->isHidden());
  // The bar is hidden after the run but still reads 3 of 3.
  QCOMPARE(f.Find<QProgressBar>("Progress")->value(), 3);
  QCOMPARE(f.Find<QProgressBar>("Progress")->maximum(), 3);
  // The companion came up for the run and is nowhere to be seen.
  QVERIFY(f.window().workspace().lists().CompanionLoaded());
  // Counts visible top-level widgets; only the settings window may be one, so the companion is
  // loaded but hidden.
  int visible = 0;
  for (QWidget* top : QApplication::topLevelWidgets()) visible += top->isVisible() ? 1 : 0;
  QCOMPARE(visible, 1);
}

// The second search finds both pictures and both th_ thumbnails of the first build, giving 4
// entries. The page must still contain no thumbnail of a thumbnail.
void BuildButtonsTest::aSecondBuildStartsAfresh() {
  WindowFixture f(QLocale::c(), [](WindowFixture& fx) { MakePictures(fx, {"a.jpg", "b.jpg"}); });
  f.Find<QPushButton>("Command2")->click();
  f.Find<QPushButton>("Command2")->click();
  // The thumbnails of the first build are found too, and kept out of the pages.
  QCOMPARE(f.Find<FoundView>("List1")->Count(), 4);
  QCOMPARE(f.opened.size(), size_t{2});
  const std::string page = f.sandbox().Read("pictures/Th1_pic.htm");
  QVERIFY(page.find("th_th_") == std::string::npos);
}

// A zero-delay timer fires only while the event loop runs, which here happens inside the build
// started by click(). A second press there must not start another search: the result is still 3
// entries and one opened page.
void BuildButtonsTest::aSecondPressDuringTheSearchIsIgnored() {
  WindowFixture f(QLocale::c(), [](WindowFixture& fx) { MakePictures(fx, {"x/a.jpg", "y/b.jpg", "c.jpg"}); });
  int presses = 0;
  QTimer::singleShot(0, &f.window(), [&] {
    ++presses;
    QVERIFY(f.window().Building());
    QTest::mouseClick(f.Find<QPushButton>("Command2"), Qt::LeftButton);
  });
  f.Find<QPushButton>("Command2")->click();
  QCOMPARE(presses, 1);
  QCOMPARE(f.Find<FoundView>("List1")->Count(), 3);
  QCOMPARE(f.opened.size(), size_t{1});
}

// Emitting itemActivated directly goes round the disabled state of the widget, so this checks that
// the window itself ignores the folder change during the search.
void BuildButtonsTest::foldersCannotBeMovedDuringTheSearch() {
  WindowFixture f(QLocale::c(), [](WindowFixture& fx) { MakePictures(fx, {"x/a.jpg", "y/b.jpg", "c.jpg"}); });
  auto* dir = f.Find<QListWidget>("Dir1");
  bool tried = false;
  QTimer::singleShot(0, &f.window(), [&] {
    tried = true;
    QVERIFY(!dir->isEnabled());
    QVERIFY(!f.Find<QWidget>("Drive1")->isEnabled());
    if (dir->count() > 0) emit dir->itemActivated(dir->item(0));  // "/" would pull the search away
  });
  f.Find<QPushButton>("Command2")->click();
  QVERIFY(tried);
  const QString root = QString::fromStdString(f.Pictures());
  QCOMPARE(Shown(f.Find<FoundView>("List1")),
           QStringList({root + "/y/b.jpg", root + "/x/a.jpg", root + "/c.jpg"}));
  QVERIFY(dir->isEnabled());
}

// Ok pressed mid-search saves "1" in Text10. Three pictures at one picture a page give a third
// page, Th3_pic.htm.
void BuildButtonsTest::okDuringTheSearchReachesTheRun() {
  WindowFixture f(QLocale::c(), [](WindowFixture& fx) { MakePictures(fx, {"a.jpg", "b.jpg", "c.jpg"}); });
  QTimer::singleShot(0, &f.window(), [&] {
    f.Find<QLineEdit>("Text10")->setText(QStringLiteral("1"));
    QTest::mouseClick(f.Find<QPushButton>("Command1"), Qt::LeftButton);
  });
  f.Find<QPushButton>("Command2")->click();
  QVERIFY(f.messages.shown.empty());
  // One picture a page, as saved while the search ran.
  QVERIFY(f.sandbox().Exists("pictures/Th3_pic.htm"));
}

// Command5 pressed during the search ends the program once and hides the window, and it leaves no
// index, thumbnail or opened page behind.
void BuildButtonsTest::exitDuringTheSearchWritesNoPage() {
  WindowFixture f(QLocale::c(), [](WindowFixture& fx) { MakePictures(fx, {"x/a.jpg", "b.jpg"}); });
  f.window().show();
  QTimer::singleShot(0, &f.window(), [&] { QTest::mouseClick(f.Find<QPushButton>("Command5"), Qt::LeftButton); });
  f.Find<QPushButton>("Command2")->click();
  QCOMPARE(f.quit_count, 1);
  QVERIFY(!f.window().isVisible());
  QVERIFY(!f.sandbox().Exists("pictures/picindex.htm"));
  QVERIFY(!f.sandbox().Exists("pictures/th_b.jpg"));
  QVERIFY(!f.sandbox().Exists("pictures/x/th_a.jpg"));
  QVERIFY(f.opened.empty());
}

// close() returns false while the first picture is pending, so the close is refused. Yet all three
// pictures are made, the index is written whole, and the program then quits once with the window
// hidden.
void BuildButtonsTest::closingDuringTheRunWaitsForThePages() {
  FrmSettings* window = nullptr;
  int pictures = 0;
  WindowFixture f(
      QLocale::c(), [](WindowFixture& fx) { MakePictures(fx, {"a.jpg", "b.jpg", "c.jpg"}); },
      [&] {
        return std::make_unique<HookedImageControl>([&] {
          // The close box, or Alt+F4, while the first picture is on its way.
          if (++pictures == 1) QVERIFY(!window->close());
        });
      });
  window = &f.window();
  f.window().show();
  f.Find<QPushButton>("Command2")->click();
  QCOMPARE(pictures, 3);
  QVERIFY(IndexIsWhole(f));
  QVERIFY(f.sandbox().Exists("pictures/th_c.jpg"));
  QCOMPARE(f.quit_count, 1);
  QVERIFY(!f.window().isVisible());
}

// Exit, Ok and a key typed into Text18 all arrive while the first picture is pending; none may
// act, and the run must still be going.
void BuildButtonsTest::clicksDuringTheRunAreNotHandled() {
  FrmSettings* window = nullptr;
  WindowFixture* fixture = nullptr;
  int pictures = 0;
  WindowFixture f(
      QLocale::c(), [](WindowFixture& fx) { MakePictures(fx, {"a.jpg", "b.jpg"}); },
      [&] {
        return std::make_unique<HookedImageControl>([&] {
          if (++pictures != 1) return;
          QTest::mouseClick(fixture->Find<QPushButton>("Command5"), Qt::LeftButton);
          QTest::mouseClick(fixture->Find<QPushButton>("Command1"), Qt::LeftButton);
          QTest::keyClick(fixture->Find<QLineEdit>("Text18"), Qt::Key_A);
          QVERIFY(window->Building());
        });
      });
  window = &f.window();
  fixture = &f;
  f.window().show();
  // Rewrites the settings file with the bytes the sandbox reads, so `before` and the later
  // byte-for-byte comparison come from the same reading.
  f.sandbox().Write("program/qvsettings.ins", f.sandbox().Read("program/qvsettings.ins"));
  const std::string before = f.sandbox().Read("program/qvsettings.ins");
  // With "0" in Text10 a handled Ok would show a warning, so an empty message list proves that Ok
  // was ignored during the run.
  f.Find<QLineEdit>("Text10")->setText(QStringLiteral("0"));  // a press of Ok would warn
  f.Find<QPushButton>("Command2")->click();
  QCOMPARE(pictures, 2);
  QCOMPARE(f.quit_count, 0);
  QVERIFY(f.messages.shown.empty());
  QVERIFY(f.Find<QLineEdit>("Text18")->text().isEmpty());
  QVERIFY(f.window().isVisible());
  QCOMPARE(f.sandbox().Read("program/qvsettings.ins"), before);
  // After the run the window takes input again.
  QTest::mouseClick(f.Find<QPushButton>("Command1"), Qt::LeftButton);
  // The one message after the run is the warning that the "0" provokes.
  QCOMPARE(f.messages.shown.size(), size_t{1});
}

// A file with the .jpg name but no picture inside fails only its thumbnail. The problem goes to
// the status line, not to a modal box, and the index is still written whole.
void BuildButtonsTest::failedThumbnailsAreListedUnderTheList() {
  WindowFixture f(QLocale::c(), [](WindowFixture& fx) {
    MakePictures(fx, {"good.jpg"});
    fx.sandbox().Write("pictures/broken.jpg", "this is no picture");
  });
  f.window().show();
  f.Find<QPushButton>("Command2")->click();
  QVERIFY(f.messages.shown.empty());  // no modal box for a failed thumbnail
  const QString status = f.window().StatusLine();
  QVERIFY2(status.startsWith(QStringLiteral("1 thumbnail failed")), qPrintable(status));
  QVERIFY2(status.contains(QStringLiteral("broken.jpg")), qPrintable(status));
  QVERIFY(f.Find<QWidget>("Status")->isVisible());
  QVERIFY(IndexIsWhole(f));
  // The next build starts with a clean line.
  fs::remove(f.Pictures() + "/broken.jpg");
  // With the broken file gone, the rebuild clears the status line.
  f.Find<QPushButton>("Command2")->click();
  QVERIFY(f.window().StatusLine().isEmpty());
}

// Removing the zq2.htm template from the program folder stops the run. The single error box names
// the template's full path, and no page is opened.
void BuildButtonsTest::aRunThatStopsShowsTheErrorNamingTheFile() {
  WindowFixture f(QLocale::c(), [](WindowFixture& fx) {
    MakePictures(fx, {"a.jpg"});
    fs::remove(fx.ProgramFolder() + "/zq2.htm");
  });
  f.Find<QPushButton>("Command2")->click();
  QCOMPARE(f.messages.shown.size(), size_t{1});
  QCOMPARE(f.messages.shown[0].icon, Icon::kError);
  QVERIFY2(f.messages.shown[0].text.contains(QString::fromStdString(f.ProgramFolder() + "/zq2.htm")),
           qPrintable(f.messages.shown[0].text));
  QVERIFY(f.opened.empty());
  QVERIFY(!f.window().Building());
}

// Ctrl+A selects the pattern's text so the typed "*.png" replaces it. The search then uses the new
// pattern without a folder change: a.jpg is dropped, and File1 lists only the current folder's
// b.png.
void BuildButtonsTest::aPatternTypedSinceTheLastFolderChangeIsUsed() {
  WindowFixture f(QLocale::c(), [](WindowFixture& fx) { MakePictures(fx, {"a.jpg", "b.png", "s/c.png"}); });
  QTest::keyClick(f.Find<QLineEdit>("Text5"), Qt::Key_A, Qt::ControlModifier);
  QTest::keyClicks(f.Find<QLineEdit>("Text5"), QStringLiteral("*.png"));
  f.Find<QPushButton>("Command2")->click();
  const QString root = QString::fromStdString(f.Pictures());
  QCOMPARE(Shown(f.Find<FoundView>("List1")), QStringList({root + "/s/c.png", root + "/b.png"}));
  QCOMPARE(Shown(f.Find<QListWidget>("File1")), QStringList({QStringLiteral("b.png")}));
}

// Rows are a, b, bb, c, d and e, with bb.txt in row 2 and five pictures, so the hook runs five
// times. Before picture 1 nothing is handed over: row -1, bar 0. Before pictures 2 and 3, one and
// two are handed and none finished: row 0, bar 0. Before picture 4, three are handed and one
// finished: row 1, bar 1. Before picture 5, four are handed and two finished: the third picture,
// row 3, bar 2.
void BuildButtonsTest::theHighlightFollowsTheThumbnails() {
  WindowFixture* fixture = nullptr;
  // (highlighted row, bar value) as the window last showed them, before each picture.
  std::vector<std::pair<int, int>> seen;
  WindowFixture f(
      QLocale::c(),
      [](WindowFixture& fx) { MakePictures(fx, {"a.jpg", "b.jpg", "bb.txt", "c.jpg", "d.jpg", "e.jpg"}); },
      [&] {
        // The sleep outlasts the run's repaint interval, so the next value recorded is what was
        // last painted.
        return std::make_unique<LaggingImageControl>(2, [&] {
          auto* list = fixture->Find<FoundView>("List1");
          seen.emplace_back(list->CurrentRow(), fixture->Find<QProgressBar>("Progress")->value());
          // Long enough for the run's next repaint to show the state.
          QTest::qSleep(BuildRun::kRunRepaintMs + 5);
        });
      });
  fixture = &f;
  f.window().show();
  // The text file is found, examined and passed over as no picture.
  f.Find<QLineEdit>("Text5")->setText(QStringLiteral("*.jpg;*.txt"));
  f.Find<QPushButton>("Command2")->click();
  // Pictures stand in rows 0, 1, 3, 4 and 5. The thumbnails finish two
  // hand-overs behind the scan: the highlight is the picture whose thumbnail
  // is being made, the one the bar counts next, not the one the scan is at.
  QCOMPARE(seen, (std::vector<std::pair<int, int>>{{-1, 0}, {0, 0}, {0, 0}, {1, 1}, {3, 2}}));
  // At the end the last finished thumbnail's entry stays highlighted.
  QCOMPARE(f.Find<FoundView>("List1")->CurrentRow(), 5);
  // Finish completes the last two thumbnails, bringing the bar to all five pictures.
  QCOMPARE(f.Find<QProgressBar>("Progress")->value(), 5);
}

// 40 folders each hold one p.jpg, so the folder list moves at least 40 times during the search.
void BuildButtonsTest::theListFillsWhileTheSearchRuns() {
  constexpr int kFolders = 40;
  WindowFixture f(QLocale::c(), [](WindowFixture& fx) {
    std::vector<std::string> names;
    for (int i = 0; i < kFolders; ++i) names.push_back("f" + std::to_string(i) + "/p.jpg");
    MakePictures(fx, names);
  });
  f.window().show();
  QVERIFY(QTest::qWaitForWindowExposed(&f.window()));
  auto* list = f.Find<FoundView>("List1");
  auto* files = f.Find<QListWidget>("File1");
  PaintCounter counter;
  list->viewport()->installEventFilter(&counter);
  // What the lists show at each move of the folder list, in the middle of
  // the search: drawn as the screen would draw them now.
  int moves = 0;
  int entries_drawn = 0;
  int file_names_drawn = 0;
  // Counts pixels darker than mid-grey in a fresh grab; text drawn in the viewport raises the
  // count above the thresholds checked below.
  const auto inked = [](QWidget* viewport) {
    const QImage image = viewport->grab().toImage();
    int dark = 0;
    for (int y = 0; y < image.height(); ++y) {
      for (int x = 0; x < image.width(); ++x) dark += qGray(image.pixel(x, y)) < 128 ? 1 : 0;
    }
    return dark;
  };
  // The listener acts only during a build; at the 40th move it measures both lists as the screen
  // would show them then.
  f.window().workspace().lists().Main().Dir1.AddChangeListener([&] {
    if (!f.window().Building()) return;
    ++moves;
    QTest::qSleep(5);
    if (moves == kFolders) {
      entries_drawn = inked(list->viewport());
      file_names_drawn = inked(files->viewport());
    }
  });
  QElapsedTimer clock;
  clock.start();
  f.Find<QPushButton>("Command2")->click();
  const qint64 elapsed = clock.elapsed();
  QVERIFY(moves >= kFolders);
  QCOMPARE(list->Count(), kFolders);
  // Late in the search the entries found so far and the folder's files are
  // on screen, not only the folder list.
  QVERIFY2(entries_drawn > 50, qPrintable(QString::number(entries_drawn)));
  QVERIFY2(file_names_drawn > 10, qPrintable(QString::number(file_names_drawn)));
  // Painted at a bounded rate, not at every folder.
  QVERIFY2(counter.paints <= elapsed / BuildRun::kSearchRepaintMs + 6,
           qPrintable(QStringLiteral("%1 paints in %2 ms").arg(counter.paints).arg(elapsed)));
}

// The picture sits under three nested folders of 70 characters each, so its path is far wider than
// the list.
void BuildButtonsTest::longPathsCanBeReadWhole() {
  const std::string deep = std::string(70, 'l') + "/" + std::string(70, 'o') + "/" + std::string(70, 'n');
  WindowFixture f(QLocale::c(), [&](WindowFixture& fx) { MakePictures(fx, {"z/x.jpg", "a/" + deep + "/g.jpg"}); });
  f.window().show();
  QVERIFY(QTest::qWaitForWindowExposed(&f.window()));
  f.Find<QPushButton>("Command2")->click();
  auto* list = f.Find<FoundView>("List1");
  QCOMPARE(list->Count(), 2);
  // The short entry comes first; the list still scrolls to the end of the long one.
  const QString longest = QString::fromStdString(f.Pictures() + "/a/" + deep + "/g.jpg");
  QCOMPARE(list->Text(1), longest);
  const int needed = QFontMetrics(list->font()).horizontalAdvance(longest);
  // The scroll range plus the visible width must reach the path's full pixel width; otherwise its
  // end could never be scrolled into view.
  QVERIFY2(list->horizontalScrollBar()->maximum() + list->viewport()->width() >= needed,
           qPrintable(QStringLiteral("%1 + %2 < %3")
                          .arg(list->horizontalScrollBar()->maximum())
                          .arg(list->viewport()->width())
                          .arg(needed)));
  // Each entry's tool tip is its full path.
  QCOMPARE(list->model()->index(1, 0).data(Qt::ToolTipRole).toString(), longest);
  QCOMPARE(list->model()->index(0, 0).data(Qt::ToolTipRole).toString(),
           QString::fromStdString(f.Pictures() + "/z/x.jpg"));
}

// Two broken files under different folders give two problems. Nothing opens after the build, a
// click opens the dialog, and the copy button and keyboard access are checked.
void BuildButtonsTest::theProblemsLineOpensEveryProblemInFull() {
  WindowFixture f(QLocale::c(), [](WindowFixture& fx) {
    MakePictures(fx, {"good.jpg"});
    fx.sandbox().Write("pictures/broken.jpg", "this is no picture");
    fx.sandbox().Write("pictures/deep/er/still/broken2.jpg", "nor is this");
  });
  f.window().show();
  QVERIFY(QTest::qWaitForWindowExposed(&f.window()));
  f.Find<QPushButton>("Command2")->click();
  // Nothing opens by itself.
  QVERIFY(f.messages.shown.empty());
  ProblemsLine* line = f.window().Problems();
  QVERIFY(line->isVisible());
  QVERIFY(!line->Dialog());
  for (QWidget* top : QApplication::topLevelWidgets()) QVERIFY(top == &f.window() || !top->isVisible());

  QTest::mouseClick(line, Qt::LeftButton);
  ProblemsDialog* dialog = line->Dialog();
  QVERIFY(dialog);
  QVERIFY(dialog->isVisible());
  const QStringList lines = dialog->Text().split(QLatin1Char('\n'));
  // One line for each problem, with no wrapping into extra lines.
  QCOMPARE(lines.size(), 2);
  // One a line, whole, paths in full.
  QVERIFY2(lines[0].contains(QString::fromStdString(f.Pictures() + "/deep/er/still/broken2.jpg")) ||
               lines[1].contains(QString::fromStdString(f.Pictures() + "/deep/er/still/broken2.jpg")),
           qPrintable(dialog->Text()));
  QVERIFY(dialog->Text().contains(QString::fromStdString(f.Pictures() + "/broken.jpg")));
  auto* text = dialog->findChild<QPlainTextEdit*>(QStringLiteral("ProblemsText"));
  QVERIFY(text->isReadOnly());
  QVERIFY(text->textInteractionFlags() & Qt::TextSelectableByMouse);
  QVERIFY(text->textInteractionFlags() & Qt::TextSelectableByKeyboard);
  QGuiApplication::clipboard()->clear();
  dialog->findChild<QPushButton*>(QStringLiteral("ProblemsCopy"))->click();
  // The copy button puts exactly the dialog's text on the clipboard.
  QCOMPARE(QGuiApplication::clipboard()->text(), dialog->Text());
  dialog->close();
  // The dialog is deleted after closing rather than at once, so the check waits until Dialog()
  // turns null.
  QTRY_VERIFY(!line->Dialog());

  // The keyboard way: Tab reaches the line, Enter opens it.
  f.window().activateWindow();
  QApplication::setActiveWindow(&f.window());
  QTRY_VERIFY(f.window().isActiveWindow());
  f.Find<FoundView>("List1")->setFocus();
  // From the found-files list one Tab reaches the problems line, whose focus policy accepts Tab.
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  QCOMPARE(QApplication::focusWidget(), line);
  QTest::keyClick(line, Qt::Key_Return);
  QVERIFY(line->Dialog());
  QVERIFY(line->Dialog()->isVisible());
  line->Dialog()->close();
}

// A missing settings file stops the run with an error naming the file and saying that "Ok" writes
// it. A missing template gives an error without that hint.
void BuildButtonsTest::noSettingsFileSaysThatOkWritesIt() {
  WindowFixture f(QLocale::c(), [](WindowFixture& fx) {
    MakePictures(fx, {"a.jpg"});
    fs::remove(fx.ProgramFolder() + "/qvsettings.ins");
  });
  f.Find<QPushButton>("Command2")->click();
  QCOMPARE(f.messages.shown.size(), size_t{1});
  QCOMPARE(f.messages.shown[0].icon, Icon::kError);
  const QString text = f.messages.shown[0].text;
  QVERIFY2(text.contains(QStringLiteral("cannot read the settings file")), qPrintable(text));
  QVERIFY2(text.contains(QString::fromStdString(f.ProgramFolder() + "/qvsettings.ins")), qPrintable(text));
  QVERIFY2(text.contains(QStringLiteral("\"Ok\" writes it")), qPrintable(text));
  // A missing template is another matter: no word about "Ok" there.
  WindowFixture g(QLocale::c(), [](WindowFixture& fx) {
    MakePictures(fx, {"a.jpg"});
    fs::remove(fx.ProgramFolder() + "/zq2.htm");
  });
  g.Find<QPushButton>("Command2")->click();
  QCOMPARE(g.messages.shown.size(), size_t{1});
  QVERIFY(!g.messages.shown[0].text.contains(QStringLiteral("\"Ok\"")));
}

// The copied name holds a byte that is not valid UTF-8. The path role keeps the raw bytes, the
// shown text escapes that byte as \xE9, and the thumbnail file's name carries the same bytes.
void BuildButtonsTest::namesThatAreNotUtf8KeepTheirBytes() {
  const std::string latin1 = "caf\xe9.jpg";
  WindowFixture f(QLocale::c(), [&](WindowFixture& fx) {
    MakePictures(fx, {"plain.jpg"});
    fs::copy_file(fx.Pictures() + "/plain.jpg", fx.Pictures() + "/" + latin1);
  });
  f.Find<QPushButton>("Command2")->click();
  auto* list = f.Find<FoundView>("List1");
  QCOMPARE(list->Count(), 2);
  QCOMPARE(list->model()->index(0, 0).data(kPathRole).toByteArray().toStdString(), f.Pictures() + "/" + latin1);
  QVERIFY2(list->Text(0).endsWith(QStringLiteral("caf\\xE9.jpg")), qPrintable(list->Text(0)));
  QVERIFY(f.sandbox().Exists("pictures/th_" + latin1));
  QCOMPARE(f.Find<QListWidget>("File1")->count(), 2);
}

// 40 pictures that each take at least 5 ms make a run of 200 ms or more. A run of 400 ms allows at
// most 400/33 + 4 = 16 paints, well under one per picture.
void BuildButtonsTest::theRunRepaintsAtMostAboutThirtyTimesASecond() {
  // Counts the found-files list's paints while the run works.
  PaintCounter counter;
  constexpr int kPictures = 40;
  WindowFixture f(
      QLocale::c(),
      [](WindowFixture& fx) {
        std::vector<std::string> names;
        for (int i = 0; i < kPictures; ++i) names.push_back("p" + std::to_string(i) + ".jpg");
        MakePictures(fx, names);
      },
      [&] { return std::make_unique<HookedImageControl>([] { QTest::qSleep(5); }); });
  f.window().show();
  QVERIFY(QTest::qWaitForWindowExposed(&f.window()));
  f.Find<FoundView>("List1")->viewport()->installEventFilter(&counter);
  QElapsedTimer clock;
  clock.start();
  f.Find<QPushButton>("Command2")->click();
  const qint64 elapsed = clock.elapsed();
  QVERIFY(elapsed >= kPictures * 5);
  // The list did repaint while the run went on, but not once per picture.
  QVERIFY2(counter.paints >= 2, qPrintable(QString::number(counter.paints)));
  QVERIFY2(counter.paints <= elapsed / 33 + 4,
           qPrintable(QStringLiteral("%1 paints in %2 ms").arg(counter.paints).arg(elapsed)));
}

}  // namespace app::testing

ALBUMATIC_WINDOW_TEST_MAIN(app::testing::BuildButtonsTest)
#include "build_buttons_test.moc"
