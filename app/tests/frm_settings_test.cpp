// The settings window: initial state, couplings, the checks behind "&Ok",
// the lists and the ways out.
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QScreen>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QStyleOptionGroupBox>
#include <QTabBar>
#include <QTimer>
#include <QToolTip>
#include <QtTest>

#include <filesystem>

#include "app/font_fitting.h"
#include "app/list_views.h"
#include "app/tests/window_fixture.h"
#include "settings/save_settings.h"

namespace app::testing {
namespace {

using Icon = MessageBoxes::Icon;

const QLocale kEnglish(QLocale::English, QLocale::UnitedStates);
const QLocale kGerman(QLocale::German, QLocale::Germany);


}  // namespace

class FrmSettingsTest : public QObject {
  Q_OBJECT

 private slots:
  void opensWithItsInitialState();
  void placesControlsAtTheirTwips();
  void ignoresASavedSettingsFile();
  void scrollBarWritesBlankThenDigits_data();
  void scrollBarWritesBlankThenDigits();
  void verticalBarsGrowDownward();
  void aClickInTheTrackMovesByOne();
  void barAtItsEndWritesNothing();
  void draggingWritesOnlyWhenLetGo();
  void typingNeverMovesABar();
  void columnsTimesRowsGoToText10_data();
  void columnsTimesRowsGoToText10();
  void previewFollowsThumbnailSize_data();
  void previewFollowsThumbnailSize();
  void typingTwelveChangesThePreviewTwice();
  void sizeBarMovesThePreview();
  void okRunsTheChecksInOrder();
  void okSavesTheUntouchedWindow();
  void okShowsTheErrorWhenTheFileCannotBeWritten();
  void okBeforeAnyBarMovedSavesTheBoxesOwnText();
  void tabOrderFollowsTheLayout();
  void folderListShowsPathThenSubfolders();
  void openingAFolderMovesBothFileLists();
  void aFolderThatCannotBeReadLeavesTheListsUsable();
  void driveListShowsTheVolumes();
  void pickingADriveRemembersItsLastFolder();
  void exitButtonEndsTheProgram();
  void escapeFromAnyControlEndsTheProgram_data();
  void escapeFromAnyControlEndsTheProgram();
  void escapeClosesWhatIsOpenFirst_data();
  void escapeClosesWhatIsOpenFirst();
  void ctrlKeysSwitchTabs_data();
  void ctrlKeysSwitchTabs();
  void everyFocusableControlShowsItsFocus();
  void partnersShrinkTogether();
  void frameCaptionsSitOnTheFrameLine();
  void closingTheWindowEndsTheProgram();
  void exitEndsTheEventLoop();
  void messageBoxHasCaptionIconAndOk_data();
  void messageBoxHasCaptionIconAndOk();
};

// Checks the window as built, with no input: caption, size, the three tab captions and the
// starting tab (index 2, "Create Gallery Pages"), box texts, scroll bar ranges, options, buttons,
// tool tips, frames and the file lists.
void FrmSettingsTest::opensWithItsInitialState() {
  WindowFixture f;
  FrmSettings& w = f.window();
  QCOMPARE(w.windowTitle(), QStringLiteral("Albumatic"));
  QCOMPARE(w.size(), QSize(493, 421));
  QCOMPARE(w.Tabs()->count(), 3);
  QCOMPARE(w.Tabs()->tabText(0), QStringLiteral("Page Options"));
  QCOMPARE(w.Tabs()->tabText(1), QStringLiteral("Thumbnail/File Options"));
  QCOMPARE(w.Tabs()->tabText(2), QStringLiteral("Create Gallery Pages"));
  QCOMPARE(w.Tabs()->currentIndex(), 2);

  // Box texts at start. They are the layout's own values and need not match the bars: Text14 holds
  // "95" while VScroll4 stands at 100, and Text1 holds "100" while HScroll1 stands at 200.
  const std::pair<const char*, const char*> texts[] = {
      {"Text10", "9"}, {"Text11", "Page_"}, {"Text12", "3"}, {"Text13", "3"}, {"Text14", "95"},
      {"Text15", "0"}, {"Text16", "1"},     {"Text17", "2"}, {"Text18", ""},  {"Text1", "100"},
      {"Text2", "100"}, {"Text3", "0"},     {"text4", "Th_"}, {"Text5", "*.jpg;*.gif"}};
  for (const auto& [name, text] : texts) {
    // QVERIFY2 reports the control's name, so a control missing from the window fails by name
    // rather than by a null dereference on the next line.
    QVERIFY2(f.Find<QLineEdit>(name), name);
    QCOMPARE(f.Find<QLineEdit>(name)->text(), QString::fromLatin1(text));
  }
  // Each tuple is name, minimum, maximum and value. Vertical bars are named with a leading V and
  // horizontal ones with H, which is what the orientation check reads from the first character.
  const std::tuple<const char*, int, int, int> bars[] = {
      {"VScroll1", 1, 50, 3},   {"VScroll2", 1, 50, 3},   {"VScroll4", 1, 300, 100},
      {"VScroll3", 0, 100, 0},  {"VScroll5", 0, 300, 1},  {"VScroll6", 0, 300, 2},
      {"HScroll1", 10, 400, 200}, {"HScroll2", 0, 100, 95}, {"HScroll6", 0, 100, 0}};
  for (const auto& [name, minimum, maximum, value] : bars) {
    auto* bar = f.Find<QScrollBar>(name);
    QVERIFY2(bar, name);
    QCOMPARE(bar->minimum(), minimum);
    QCOMPARE(bar->maximum(), maximum);
    QCOMPARE(bar->value(), value);
    QCOMPARE(bar->orientation(), name[0] == 'V' ? Qt::Vertical : Qt::Horizontal);
  }
  QVERIFY(f.Find<QRadioButton>("SSOption3")->isChecked());
  QVERIFY(!f.Find<QRadioButton>("SSOption2")->isChecked());
  QCOMPARE(f.Find<QRadioButton>("SSOption3")->text(), QStringLiteral("Percent"));
  QCOMPARE(f.Find<QRadioButton>("SSOption2")->text(), QStringLiteral("Number"));
  for (const char* name : {"Check5", "thumbnailname", "FSize"}) QVERIFY(f.Find<QCheckBox>(name)->isChecked());
  QCOMPARE(f.Find<QCheckBox>("FSize")->text(), QStringLiteral(" Add File Size in Code"));
  // The preview size is kept in twips and the widget in pixels at 15 twips a pixel, so 3000 x 3015
  // twips gives 200 x 201 pixels.
  QCOMPARE(w.Image1Twips(), QSize(3000, 3015));
  QCOMPARE(f.Find<QWidget>("Image1")->size(), QSize(200, 201));

  // Hidden containers stay hidden, their options as the layout sets them.
  QVERIFY(f.Find<QWidget>("Picture2")->isHidden());
  QVERIFY(f.Find<QWidget>("Frame4")->isHidden());
  QVERIFY(f.Find<QRadioButton>("SSOption1")->isChecked());
  QVERIFY(!f.Find<QRadioButton>("Option3")->isChecked());
  QVERIFY(f.Find<QRadioButton>("bredvid")->isChecked());
  QVERIFY(!f.Find<QRadioButton>("ownline")->isChecked());

  QCOMPARE(f.Find<QPushButton>("Command1")->text(), QStringLiteral("&Ok"));
  QVERIFY(f.Find<QPushButton>("Command1")->font().bold());
  QCOMPARE(f.Find<QPushButton>("Command1")->toolTip(),
           QStringLiteral("Click here when ALL 3 tabs and preferences have been completed."));
  QCOMPARE(f.Find<QPushButton>("Command5")->text(), QStringLiteral("E&xit"));
  QCOMPARE(f.Find<QPushButton>("Command5")->toolTip(), QStringLiteral("Cancel and leave"));
  QCOMPARE(f.Find<QPushButton>("Command2")->text(), QStringLiteral("&Create Pages"));
  for (const char* name : {"Command1", "Command2", "Command5"}) {
    QVERIFY(!f.Find<QPushButton>(name)->isDefault());
  }
  QCOMPARE(f.Find<QLineEdit>("Text1")->toolTip(), QStringLiteral("Thumbnail Quality Amount"));
  QVERIFY(f.Find<QLineEdit>("Text2")->toolTip().isEmpty());
  QCOMPARE(f.Find<QLineEdit>("Text10")->toolTip(),
           QStringLiteral("The number of images you wish to have on each page."));
  QCOMPARE(f.Find<QGroupBox>("Frame1")->title(), QStringLiteral("Files:"));
  QCOMPARE(f.Find<QGroupBox>("SSFrame1(2)")->title(), QStringLiteral("Table options:"));
  QCOMPARE(f.Find<QLabel>("Label20")->text(), QStringLiteral("Cell Pading:"));
  QVERIFY(f.Find<QLabel>("Label20")->alignment() & Qt::AlignRight);

  // The found list starts empty and only the main lists exist. The folder list sits on the
  // pictures folder, and the pattern is held with commas where Text5 shows semicolons:
  // "*.jpg;*.gif" becomes "*.jpg,*.gif". No message has been shown.
  QCOMPARE(f.Find<FoundView>("List1")->Count(), 0);
  collect::Lists& lists = w.workspace().lists();
  QCOMPARE(lists.Main().Dir1.Path(), f.Pictures());
  QCOMPARE(lists.Main().File1.Pattern(), std::string("*.jpg,*.gif"));
  QVERIFY(!lists.CompanionLoaded());
  QVERIFY(f.messages.shown.empty());
}

// Expected rects are geometry() values, so they are in pixels and relative to each control's
// parent widget, not to the window.
void FrmSettingsTest::placesControlsAtTheirTwips() {
  WindowFixture f;
  const std::pair<const char*, QRect> places[] = {
      {"SSTab1", QRect(0, 7, 492, 372)},      {"Command5", QRect(367, 384, 51, 31)},
      {"Command1", QRect(427, 384, 51, 31)},  {"SSFrame3", QRect(8, 28, 480, 337)},
      {"Text10", QRect(176, 40, 37, 19)},     {"VScroll1", QRect(88, 24, 17, 17)},
      {"Text14", QRect(176, 24, 41, 19)},     {"Picture1", QRect(8, 40, 204, 205)},
      {"HScroll1", QRect(240, 104, 145, 17)}, {"Frame1", QRect(11, 33, 471, 328)},
      {"List1", QRect(181, 18, 286, 277)},    {"Command2", QRect(347, 298, 114, 20)}};
  for (const auto& [name, rect] : places) {
    QVERIFY2(f.Find<QWidget>(name), name);
    QCOMPARE(f.Find<QWidget>(name)->geometry(), rect);
  }
}

void FrmSettingsTest::ignoresASavedSettingsFile() {
  // The window never loads the file: a save with other values changes nothing at start.
  WindowFixture f(kEnglish, [](WindowFixture& fixture) {
    // The setup callback writes the file, and it is in place when the window starts. Its values
    // differ from the defaults, such as a first value of 4 where Text10 starts at 9, and "number"
    // where Percent is chosen. A load would therefore show in the boxes checked below.
    fixture.sandbox().Write("program/qvsettings.ins",
                            "4\r\nX_\r\n2\r\n2\r\n50\r\n1\r\n1\r\n1\r\ncap\r\nnumber\r\nFALSE\r\n"
                            "300\r\n50\r\n5\r\np\r\nFALSE\r\nFALSE\r\n");
  });
  QCOMPARE(f.Find<QLineEdit>("Text10")->text(), QStringLiteral("9"));
  QCOMPARE(f.Find<QLineEdit>("Text1")->text(), QStringLiteral("100"));
  QVERIFY(f.Find<QRadioButton>("SSOption3")->isChecked());
  QVERIFY(f.Find<QCheckBox>("FSize")->isChecked());
}

// Each row pairs a bar with the box it writes, and gives the text after one step up from the bar's
// starting value: a leading blank, then the digits. VScroll1 at 3 writes " 4", and HScroll1 at 200
// writes " 201".
void FrmSettingsTest::scrollBarWritesBlankThenDigits_data() {
  QTest::addColumn<QString>("bar");
  QTest::addColumn<QString>("box");
  QTest::addColumn<QString>("expected");
  QTest::newRow("VScroll1") << "VScroll1" << "Text12" << " 4";
  QTest::newRow("VScroll2") << "VScroll2" << "Text13" << " 4";
  QTest::newRow("VScroll4") << "VScroll4" << "Text14" << " 101";
  QTest::newRow("VScroll3") << "VScroll3" << "Text15" << " 1";
  QTest::newRow("VScroll5") << "VScroll5" << "Text16" << " 2";
  QTest::newRow("VScroll6") << "VScroll6" << "Text17" << " 3";
  QTest::newRow("HScroll1") << "HScroll1" << "Text1" << " 201";
  QTest::newRow("HScroll2") << "HScroll2" << "Text2" << " 96";
  QTest::newRow("HScroll6") << "HScroll6" << "Text3" << " 1";
}

void FrmSettingsTest::scrollBarWritesBlankThenDigits() {
  QFETCH(QString, bar);
  QFETCH(QString, box);
  QFETCH(QString, expected);
  WindowFixture f;
  // triggerAction moves the bar as a user step would and emits the value change, without the
  // window being on screen.
  f.window().findChild<QScrollBar*>(bar)->triggerAction(QAbstractSlider::SliderSingleStepAdd);
  QCOMPARE(f.window().findChild<QLineEdit*>(box)->text(), expected);
}

// The window is shown and exposed first, because mouse clicks on the arrows are resolved against
// the bar's real on-screen geometry.
void FrmSettingsTest::verticalBarsGrowDownward() {
  WindowFixture f;
  f.window().Tabs()->setCurrentIndex(0);
  f.window().show();
  QVERIFY(QTest::qWaitForWindowExposed(&f.window()));
  auto* bar = f.Find<QScrollBar>("VScroll1");
  // The lower arrow adds one: columns 4, so 4 x 3 thumbnails a page.
  QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(bar->width() / 2, bar->height() - 2));
  QCOMPARE(bar->value(), 4);
  QCOMPARE(f.Find<QLineEdit>("Text12")->text(), QStringLiteral(" 4"));
  QCOMPARE(f.Find<QLineEdit>("Text10")->text(), QStringLiteral("12"));
  // The upper arrow takes one away.
  QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(bar->width() / 2, 1));
  QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(bar->width() / 2, 1));
  QCOMPARE(bar->value(), 2);
  QCOMPARE(f.Find<QLineEdit>("Text12")->text(), QStringLiteral(" 2"));
  QCOMPARE(f.Find<QLineEdit>("Text10")->text(), QStringLiteral("6"));
}

// A click in the track moves the bar by one, the same as an arrow, rather than by a larger page.
void FrmSettingsTest::aClickInTheTrackMovesByOne() {
  WindowFixture f;
  f.window().Tabs()->setCurrentIndex(1);
  f.window().show();
  QVERIFY(QTest::qWaitForWindowExposed(&f.window()));
  auto* bar = f.Find<QScrollBar>("HScroll1");
  // Between the thumb (in the middle, at 200) and the right arrow.
  QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(bar->width() - 25, bar->height() / 2));
  QCOMPARE(bar->value(), 201);
  QCOMPARE(f.Find<QLineEdit>("Text1")->text(), QStringLiteral(" 201"));
  // A click in the track left of the thumb takes the one step back, from 201 to 200.
  QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(25, bar->height() / 2));
  QCOMPARE(bar->value(), 200);
}

// At either end of its range a bar's value cannot change, so nothing is written and typed text
// survives. VScroll1 at its maximum of 50 ignores one more step up, and VScroll3 at its minimum of
// 0 ignores one more step down.
void FrmSettingsTest::barAtItsEndWritesNothing() {
  WindowFixture f;
  auto* bar = f.Find<QScrollBar>("VScroll1");
  auto* box = f.Find<QLineEdit>("Text12");
  bar->triggerAction(QAbstractSlider::SliderToMaximum);
  QCOMPARE(box->text(), QStringLiteral(" 50"));
  box->setText(QStringLiteral("typed"));
  bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
  QCOMPARE(box->text(), QStringLiteral("typed"));
  auto* low = f.Find<QScrollBar>("VScroll3");
  f.Find<QLineEdit>("Text15")->setText(QStringLiteral("typed"));
  low->triggerAction(QAbstractSlider::SliderSingleStepSub);
  QCOMPARE(f.Find<QLineEdit>("Text15")->text(), QStringLiteral("typed"));
}

// While the thumb is held down the position moves without writing the box or resizing the preview,
// even through 300 and back. Releasing it at 10 writes " 10" and sets the preview to 10 x 15 = 150
// twips each way.
void FrmSettingsTest::draggingWritesOnlyWhenLetGo() {
  WindowFixture f;
  auto* bar = f.Find<QScrollBar>("HScroll1");
  auto* box = f.Find<QLineEdit>("Text1");
  bar->setSliderDown(true);
  bar->setSliderPosition(300);
  bar->setSliderPosition(10);
  QCOMPARE(box->text(), QStringLiteral("100"));
  QCOMPARE(f.window().Image1Twips(), QSize(3000, 3015));
  bar->setSliderDown(false);
  QCOMPARE(box->text(), QStringLiteral(" 10"));
  QCOMPARE(f.window().Image1Twips(), QSize(150, 150));
}

// The coupling runs one way only: typing a digit into Text12 and into Text1 leaves VScroll1 at 3
// and HScroll1 at 200.
void FrmSettingsTest::typingNeverMovesABar() {
  WindowFixture f;
  QTest::keyClicks(f.Find<QLineEdit>("Text12"), QStringLiteral("7"));
  QTest::keyClicks(f.Find<QLineEdit>("Text1"), QStringLiteral("0"));
  QCOMPARE(f.Find<QScrollBar>("VScroll1")->value(), 3);
  QCOMPARE(f.Find<QScrollBar>("HScroll1")->value(), 200);
}

// Text10 becomes columns x rows. Blanks anywhere are dropped, so "1 2" is 12. "&H10" reads as 16,
// and exponents are read. Input takes a point as the decimal separator whatever the locale, so
// German "2,5" reads as 2 and gives 6. The result, however, is written with the locale's
// separator, as "7,5". Unreadable text counts as 0. A product beyond a double's range leaves
// Text10 as it was.
void FrmSettingsTest::columnsTimesRowsGoToText10_data() {
  QTest::addColumn<QLocale>("locale");
  QTest::addColumn<QString>("cols");
  QTest::addColumn<QString>("rows");
  QTest::addColumn<QString>("expected");
  QTest::newRow("whole") << kEnglish << "4" << "3" << "12";
  QTest::newRow("empty columns") << kEnglish << "" << "3" << "0";
  QTest::newRow("half column") << kEnglish << "2.5" << "2" << "5";
  QTest::newRow("fraction, point") << kEnglish << "2.5" << "3" << "7.5";
  QTest::newRow("fraction, comma locale") << kGerman << "2.5" << "3" << "7,5";
  QTest::newRow("comma is no separator here") << kGerman << "2,5" << "3" << "6";
  QTest::newRow("blank inside") << kEnglish << "1 2" << "3" << "36";
  QTest::newRow("scroll bar text") << kEnglish << " 4" << " 4" << "16";
  QTest::newRow("letters") << kEnglish << "abc" << "3" << "0";
  QTest::newRow("minus zero") << kEnglish << "-0" << "3" << "0";
  QTest::newRow("negative") << kEnglish << "-2" << "3" << "-6";
  QTest::newRow("hexadecimal") << kEnglish << "&H10" << "2" << "32";
  QTest::newRow("exponent") << kEnglish << "1e3" << "3" << "3000";
  QTest::newRow("thirds") << kEnglish << "0.1" << "3" << "0.3";
  QTest::newRow("huge") << kEnglish << "1e300" << "3" << "3E+300";
  QTest::newRow("beyond a double keeps Text10") << kEnglish << "1e308" << "3" << "9";
}

void FrmSettingsTest::columnsTimesRowsGoToText10() {
  QFETCH(QLocale, locale);
  QFETCH(QString, cols);
  QFETCH(QString, rows);
  QFETCH(QString, expected);
  WindowFixture f(locale);
  f.Find<QLineEdit>("Text13")->setText(rows);
  // Rows first, then the columns: the last change is the one under test.
  if (rows == QStringLiteral("3")) f.Find<QLineEdit>("Text10")->setText(QStringLiteral("9"));
  f.Find<QLineEdit>("Text12")->setText(cols);
  QCOMPARE(f.Find<QLineEdit>("Text10")->text(), expected);
}

// The preview is the size in pixels x 15 twips, square, capped at 3000 (200 pixels). So 150 gives
// 2250, 350 is held at 3000, and 10.5 gives 157.5, shown as 158. Text this reading rejects leaves
// the preview at 3000 x 3015. Unlike the Text10 reading, this one rejects a trailing "px", a
// negative number and, in German, a point; German "10,5" gives 150.
void FrmSettingsTest::previewFollowsThumbnailSize_data() {
  QTest::addColumn<QLocale>("locale");
  QTest::addColumn<QString>("text");
  QTest::addColumn<QSize>("expected");
  const QSize initial(3000, 3015);
  QTest::newRow("150") << kEnglish << "150" << QSize(2250, 2250);
  QTest::newRow("200") << kEnglish << "200" << QSize(3000, 3000);
  QTest::newRow("350") << kEnglish << "350" << QSize(3000, 3000);
  QTest::newRow("0") << kEnglish << "0" << QSize(0, 0);
  QTest::newRow("blanks around") << kEnglish << " 20 " << QSize(300, 300);
  QTest::newRow("empty keeps") << kEnglish << "" << initial;
  QTest::newRow("letters keep") << kEnglish << "abc" << initial;
  QTest::newRow("lone sign keeps") << kEnglish << "-" << initial;
  QTest::newRow("lone point keeps") << kEnglish << "." << initial;
  QTest::newRow("number then letters keep") << kEnglish << "12px" << initial;
  QTest::newRow("negative keeps") << kEnglish << "-5" << initial;
  QTest::newRow("minus zero") << kEnglish << "-0" << QSize(0, 0);
  QTest::newRow("1e308") << kEnglish << "1e308" << QSize(3000, 3000);
  QTest::newRow("user's comma") << kGerman << "10,5" << QSize(150, 150);
  QTest::newRow("point in comma locale keeps") << kGerman << "10.5" << initial;
  QTest::newRow("fraction") << kEnglish << "10.5" << QSize(158, 158);
}

void FrmSettingsTest::previewFollowsThumbnailSize() {
  QFETCH(QLocale, locale);
  QFETCH(QString, text);
  QFETCH(QSize, expected);
  WindowFixture f(locale);
  f.Find<QLineEdit>("Text1")->setText(text);
  QCOMPARE(f.window().Image1Twips(), expected);
  // The widget width is compared with the twips width divided by 15 in integer arithmetic, so 158
  // twips means a 10-pixel widget.
  QCOMPARE(f.Find<QWidget>("Image1")->width(), expected.width() / 15);
}

// Each keystroke is one text change, so typing "12" into an emptied box resizes the preview twice:
// first to 1 x 15 = 15 twips, then to 12 x 15 = 180. Clearing the box alone leaves it at 3000 x
// 3015.
void FrmSettingsTest::typingTwelveChangesThePreviewTwice() {
  WindowFixture f;
  auto* box = f.Find<QLineEdit>("Text1");
  box->clear();
  QCOMPARE(f.window().Image1Twips(), QSize(3000, 3015));
  QTest::keyClick(box, Qt::Key_1);
  QCOMPARE(f.window().Image1Twips(), QSize(15, 15));
  QTest::keyClick(box, Qt::Key_2);
  QCOMPARE(f.window().Image1Twips(), QSize(180, 180));
}

// A value set directly, with no thumb held down, writes the box at once: 10 becomes " 10" and the
// preview 150 twips.
void FrmSettingsTest::sizeBarMovesThePreview() {
  WindowFixture f;
  auto* bar = f.Find<QScrollBar>("HScroll1");
  bar->setValue(10);
  QCOMPARE(f.Find<QLineEdit>("Text1")->text(), QStringLiteral(" 10"));
  QCOMPARE(f.window().Image1Twips(), QSize(150, 150));
}

// Ok runs its checks in a fixed order and shows only the first failing one, as a warning, writing
// nothing. All faults are set up first. Each step then corrects the fault just reported, so the
// next press must report the next fault in the order.
void FrmSettingsTest::okRunsTheChecksInOrder() {
  WindowFixture f;
  auto* ok = f.Find<QPushButton>("Command1");
  const std::string settings_before = f.sandbox().Read("program/qvsettings.ins");
  // Several faults at once: each press shows the first one left.
  f.Find<QLineEdit>("Text1")->setText(QStringLiteral("500"));
  f.Find<QLineEdit>("Text3")->setText(QStringLiteral("101"));
  f.Find<QLineEdit>("Text11")->clear();
  f.Find<QLineEdit>("Text14")->setText(QStringLiteral("150"));
  f.Find<QLineEdit>("Text13")->clear();
  // Clearing Text13 makes Text10 3 x 0 = 0 through the coupling, as an empty box counts as 0.
  // Text10 is put back to 9 here, and again after Text12 is cleared.
  f.Find<QLineEdit>("Text10")->setText(QStringLiteral("9"));
  f.Find<QLineEdit>("Text12")->clear();
  f.Find<QLineEdit>("Text10")->setText(QStringLiteral("9"));
  f.Find<QLineEdit>("Text17")->clear();

  // Each pair is the change made before a press and the warning that press should give. The
  // width-over-percent fault, Text14 at 150, is cleared by choosing Number in place of Percent,
  // not by changing the width.
  const std::vector<std::pair<std::function<void()>, const char*>> steps = {
      {[] {}, settings::kThumbSizeTooLarge},
      {[&] { f.Find<QLineEdit>("Text1")->setText(QStringLiteral("5")); }, settings::kThumbSizeTooSmall},
      {[&] { f.Find<QLineEdit>("Text1")->setText(QStringLiteral("100")); }, settings::kSmoothingTooHigh},
      {[&] { f.Find<QLineEdit>("Text3")->setText(QStringLiteral("0")); }, settings::kPagePrefixBlank},
      {[&] { f.Find<QLineEdit>("Text11")->setText(QStringLiteral("P")); }, settings::kWidthOverPercent},
      {[&] { f.Find<QRadioButton>("SSOption2")->setChecked(true); }, settings::kColsBlank},
      {[&] {
         // Setting Text12 recomputes Text10 while Text13 is still empty, so Text10 is put back to
         // 9 once more.
         f.Find<QLineEdit>("Text12")->setText(QStringLiteral("3"));
         f.Find<QLineEdit>("Text10")->setText(QStringLiteral("9"));
       },
       settings::kRowsBlank},
      {[&] {
         // Filling Text13 ends the rows fault, and clearing Text14 makes the width check the next
         // to fail.
         f.Find<QLineEdit>("Text13")->setText(QStringLiteral("3"));
         f.Find<QLineEdit>("Text14")->clear();
       },
       settings::kWidthBlank},
      {[&] { f.Find<QLineEdit>("Text14")->setText(QStringLiteral("95")); }, settings::kPaddingBlank},
  };
  // Messages are cleared before each press so that exactly one new message can be counted. The
  // settings file must still match its starting contents after every rejected press.
  for (const auto& [change, message] : steps) {
    change();
    f.messages.shown.clear();
    QTest::mouseClick(ok, Qt::LeftButton);
    QCOMPARE(f.messages.shown.size(), size_t{1});
    QCOMPARE(f.messages.shown[0].text, QString::fromLatin1(message));
    QCOMPARE(f.messages.shown[0].icon, Icon::kWarning);
    QCOMPARE(f.sandbox().Read("program/qvsettings.ins"), settings_before);
  }
  // A box the checks cannot read as a number: the error, with the error icon.
  f.Find<QLineEdit>("Text17")->setText(QStringLiteral("2"));
  f.Find<QLineEdit>("Text2")->setText(QStringLiteral("high"));
  f.messages.shown.clear();
  QTest::mouseClick(ok, Qt::LeftButton);
  QCOMPARE(f.messages.shown.size(), size_t{1});
  QCOMPARE(f.messages.shown[0].text, QString::fromLatin1(settings::kSaveErrorMessage));
  QCOMPARE(f.messages.shown[0].icon, Icon::kError);

  // With every box valid, the press saves without a message: 17 lines, with the prefix P in the
  // second and "number", the option chosen in place of Percent, in the tenth.
  f.Find<QLineEdit>("Text2")->setText(QStringLiteral("100"));
  f.messages.shown.clear();
  QTest::mouseClick(ok, Qt::LeftButton);
  QVERIFY(f.messages.shown.empty());
  const auto lines = testing_support::Lines(f.sandbox().Read("program/qvsettings.ins"));
  QCOMPARE(lines.size(), size_t{17});
  QCOMPARE(lines[1], std::string("P"));
  QCOMPARE(lines[9], std::string("number"));
  // No change of tab or control after a save.
  QCOMPARE(f.window().Tabs()->currentIndex(), 2);
}

// The file is emptied first so the compare sees only what this press writes. Untouched, the save
// holds the boxes' texts as shown, "percent" for the chosen option and TRUE or FALSE for check
// boxes. Each line ends in CR LF, 17 in all.
void FrmSettingsTest::okSavesTheUntouchedWindow() {
  WindowFixture f;
  f.sandbox().Write("program/qvsettings.ins", "");
  f.Find<QPushButton>("Command1")->click();
  QVERIFY(f.messages.shown.empty());
  QCOMPARE(f.sandbox().Read("program/qvsettings.ins"),
           std::string("9\r\nPage_\r\n3\r\n3\r\n95\r\n0\r\n1\r\n2\r\n\r\npercent\r\nTRUE\r\n100\r\n100\r\n0\r\n"
                       "Th_\r\nTRUE\r\nTRUE\r\n"));
  // Scroll bars leave their blank in the file.
  f.Find<QScrollBar>("VScroll1")->triggerAction(QAbstractSlider::SliderSingleStepAdd);
  f.Find<QCheckBox>("FSize")->setChecked(false);
  f.Find<QPushButton>("Command1")->click();
  const auto lines = testing_support::Lines(f.sandbox().Read("program/qvsettings.ins"));
  // Text10 was recomputed as 4 x 3 = 12 and is saved first. The last line follows FSize, now
  // unchecked.
  QCOMPARE(lines[0], std::string("12"));
  QCOMPARE(lines[2], std::string(" 4"));
  QCOMPARE(lines[16], std::string("FALSE"));
}

void FrmSettingsTest::okShowsTheErrorWhenTheFileCannotBeWritten() {
  WindowFixture f;
  // A folder where the file should be cannot be replaced, not even by root.
  std::filesystem::remove(f.ProgramFolder() + "/qvsettings.ins");
  // With a non-empty folder of the same name in place of the file, the write fails. Ok shows one
  // error box, and the folder and its child are left where they were.
  std::filesystem::create_directories(f.ProgramFolder() + "/qvsettings.ins/keep");
  f.Find<QPushButton>("Command1")->click();
  QCOMPARE(f.messages.shown.size(), size_t{1});
  QCOMPARE(f.messages.shown[0].icon, Icon::kError);
  QCOMPARE(f.messages.shown[0].text, QString::fromLatin1(settings::kSaveErrorMessage));
  QVERIFY(std::filesystem::is_directory(f.ProgramFolder() + "/qvsettings.ins/keep"));
}

// Bars that were never moved do not count: Ok saves each box's own text even where its bar stands
// elsewhere. The indexes read here are the lines for Text1, Text2 and Text14.
void FrmSettingsTest::okBeforeAnyBarMovedSavesTheBoxesOwnText() {
  WindowFixture f;
  f.Find<QPushButton>("Command1")->click();
  const auto lines = testing_support::Lines(f.sandbox().Read("program/qvsettings.ins"));
  QCOMPARE(lines[11], std::string("100"));  // although HScroll1 stands at 200
  QCOMPARE(lines[12], std::string("100"));  // although HScroll2 stands at 95
  QCOMPARE(lines[4], std::string("95"));    // although VScroll4 stands at 100
}

// The window is shown and made active because keyboard focus only moves within the active window.
// The order is walked from Text10 across the first tab, then on the third tab from Drive1.
void FrmSettingsTest::tabOrderFollowsTheLayout() {
  WindowFixture f;
  f.window().Tabs()->setCurrentIndex(0);
  f.window().show();
  QApplication::setActiveWindow(&f.window());
  QVERIFY(QTest::qWaitForWindowActive(&f.window()));
  f.Find<QLineEdit>("Text10")->setFocus();
  const char* expected[] = {"Text11", "Text12", "VScroll1", "Text14", "VScroll4", "SSOption3",
                            "Text16", "VScroll5", "Text13", "VScroll2", "Text15", "VScroll3",
                            "Text17", "VScroll6", "Text18", "Check5", "Command5", "Command1"};
  for (const char* name : expected) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget()->objectName(), QString::fromLatin1(name));
  }
  f.window().Tabs()->setCurrentIndex(2);
  f.Find<QWidget>("Drive1")->setFocus();
  for (const char* name : {"Dir1", "File1", "Text5", "List1", "Command2", "Command5"}) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget()->objectName(), QString::fromLatin1(name));
  }
}

// The folders are made in the order b, a, so the expected a, b shows that the list sorts them.
// Moving into a and back makes the lists read folders made after the window was built. qWait(0)
// lets pending events run before the list is read.
void FrmSettingsTest::folderListShowsPathThenSubfolders() {
  WindowFixture f;
  MakePictures(f, {"b/x.jpg", "a/y.jpg", "a.jpg"});
  f.window().workspace().lists().MoveTo(f.Pictures() + "/a");
  f.window().workspace().lists().MoveTo(f.Pictures());
  QTest::qWait(0);
  auto* dir = f.Find<QListWidget>("Dir1");
  QStringList shown;
  for (int i = 0; i < dir->count(); ++i) shown << dir->item(i)->text();
  // The folder list shows the root, each folder on the path to the pictures folder, then that
  // folder's subfolders. For a pictures folder at /tmp/s/Pictures the rows would be /, tmp, s,
  // Pictures, a, b.
  QStringList expected = {QStringLiteral("/")};
  for (const auto& part : std::filesystem::path(f.Pictures()).relative_path()) {
    expected << QString::fromStdString(part.string());
  }
  expected << QStringLiteral("a") << QStringLiteral("b");
  QCOMPARE(shown, expected);
  // The current folder is the highlighted one.
  QCOMPARE(dir->currentItem()->data(kPathRole).toByteArray().toStdString(), f.Pictures());
  // Only a.jpg is at the top level; x.jpg and y.jpg sit in subfolders, so the file list shows one
  // entry.
  auto* files = f.Find<QListWidget>("File1");
  QCOMPARE(files->count(), 1);
  QCOMPARE(files->item(0)->text(), QStringLiteral("a.jpg"));
}

void FrmSettingsTest::openingAFolderMovesBothFileLists() {
  WindowFixture f(kEnglish, [](WindowFixture& fx) { MakePictures(fx, {"sub/one.jpg", "sub/two.png", "sub/three.gif"}); });
  f.Find<QLineEdit>("Text5")->setText(QStringLiteral("*.png"));
  auto* dir = f.Find<QListWidget>("Dir1");
  QListWidgetItem* sub = dir->findItems(QStringLiteral("sub"), Qt::MatchExactly).value(0);
  QVERIFY(sub);
  // itemActivated is emitted directly, as a double-click would emit it. The main folder list
  // moves, and the companion's file list takes both the new folder and the pattern typed into
  // Text5, so only two.png is listed.
  emit dir->itemActivated(sub);
  QTest::qWait(0);
  collect::Lists& lists = f.window().workspace().lists();
  QCOMPARE(lists.Main().Dir1.Path(), f.Pictures() + "/sub");
  QCOMPARE(lists.Companion().File1.Folder(), f.Pictures() + "/sub");
  QCOMPARE(lists.Companion().File1.Pattern(), std::string("*.png"));
  auto* files = f.Find<QListWidget>("File1");
  QCOMPARE(files->count(), 1);
  QCOMPARE(files->item(0)->text(), QStringLiteral("two.png"));
  // Enter on the highlighted folder opens it, as a double-click does.
  dir->setCurrentItem(dir->item(0));
  QTest::keyClick(dir, Qt::Key_Return);
  // Item 0 is the root row, so Enter opens "/".
  QCOMPARE(lists.Main().Dir1.Path(), std::string("/"));
}

// The folder is removed after the list shows it, so opening it fails. One error names the folder,
// the main list stays where it was, and another folder still opens normally afterwards.
void FrmSettingsTest::aFolderThatCannotBeReadLeavesTheListsUsable() {
  WindowFixture f(kEnglish, [](WindowFixture& fx) { MakePictures(fx, {"gone/x.jpg", "stay/y.jpg", "z.jpg"}); });
  auto* dir = f.Find<QListWidget>("Dir1");
  QListWidgetItem* gone = dir->findItems(QStringLiteral("gone"), Qt::MatchExactly).value(0);
  QVERIFY(gone);
  std::filesystem::remove_all(f.Pictures() + "/gone");
  emit dir->itemActivated(gone);
  QCOMPARE(f.messages.shown.size(), size_t{1});
  QCOMPARE(f.messages.shown[0].icon, Icon::kError);
  QVERIFY2(f.messages.shown[0].text.contains(QStringLiteral("gone")), qPrintable(f.messages.shown[0].text));
  collect::Lists& lists = f.window().workspace().lists();
  QCOMPARE(lists.Main().Dir1.Path(), f.Pictures());
  // Still usable: another folder opens.
  QListWidgetItem* stay = dir->findItems(QStringLiteral("stay"), Qt::MatchExactly).value(0);
  QVERIFY(stay);
  emit dir->itemActivated(stay);
  QCOMPARE(lists.Main().Dir1.Path(), f.Pictures() + "/stay");
  QCOMPARE(f.Find<QListWidget>("File1")->count(), 1);
}

// In this setup there is a single volume, shown as /.
void FrmSettingsTest::driveListShowsTheVolumes() {
  WindowFixture f;
  auto* drives = f.Find<QComboBox>("Drive1");
  QCOMPARE(drives->count(), 1);
  QCOMPARE(drives->currentText(), QStringLiteral("/"));
}

// The sandbox is added as a second drive, and the window starts on it. Choosing / moves both the
// main and the companion lists there. Returning to the sandbox goes back to the pictures folder,
// the last one used on that drive, with no message.
void FrmSettingsTest::pickingADriveRemembersItsLastFolder() {
  WindowFixture f(kEnglish, [](WindowFixture& fx) {
    MakePictures(fx, {"a.jpg"});
    fx.drives = {"/", fx.sandbox().path()};
  });
  auto* drives = f.Find<QComboBox>("Drive1");
  QCOMPARE(drives->count(), 2);
  QCOMPARE(drives->currentText(), QString::fromStdString(f.sandbox().path()));
  collect::Lists& lists = f.window().workspace().lists();
  drives->setCurrentIndex(0);
  // setCurrentIndex alone does not emit activated, which only a user's choice sends, so the signal
  // is emitted by hand after it.
  emit drives->activated(0);
  QCOMPARE(lists.Main().Dir1.Path(), std::string("/"));
  QCOMPARE(lists.Companion().Dir1.Path(), std::string("/"));
  QCOMPARE(f.Find<QListWidget>("Dir1")->currentItem()->text(), QStringLiteral("/"));
  drives->setCurrentIndex(1);
  emit drives->activated(1);
  QCOMPARE(lists.Main().Dir1.Path(), f.Pictures());
  QCOMPARE(f.Find<QListWidget>("File1")->count(), 1);
  QVERIFY(f.messages.shown.empty());
}

// Exit requests one quit and hides the window; quit_count counts the quit requests the window
// makes.
void FrmSettingsTest::exitButtonEndsTheProgram() {
  WindowFixture f;
  f.window().show();
  f.Find<QPushButton>("Command5")->click();
  QCOMPARE(f.quit_count, 1);
  QVERIFY(!f.window().isVisible());
  // Right after start the companion was never made.
  QVERIFY(!f.window().workspace().lists().CompanionLoaded());
}

// Esc reaches the window and quits from a control on any tab, whatever kind of control has focus,
// including lists and the Ok button.
void FrmSettingsTest::escapeFromAnyControlEndsTheProgram_data() {
  QTest::addColumn<int>("tab");
  QTest::addColumn<QString>("control");
  QTest::newRow("text box") << 0 << "Text18";
  QTest::newRow("columns box") << 0 << "Text12";
  QTest::newRow("scroll bar") << 1 << "HScroll1";
  QTest::newRow("check box") << 1 << "FSize";
  QTest::newRow("drive list") << 2 << "Drive1";
  QTest::newRow("folder list") << 2 << "Dir1";
  QTest::newRow("pattern box") << 2 << "Text5";
  QTest::newRow("found list") << 2 << "List1";
  QTest::newRow("ok button") << 2 << "Command1";
}

void FrmSettingsTest::escapeFromAnyControlEndsTheProgram() {
  QFETCH(int, tab);
  QFETCH(QString, control);
  WindowFixture f;
  f.window().Tabs()->setCurrentIndex(tab);
  f.window().show();
  QApplication::setActiveWindow(&f.window());
  QVERIFY(QTest::qWaitForWindowActive(&f.window()));
  QWidget* widget = f.window().findChild<QWidget*>(control);
  QVERIFY(widget);
  widget->setFocus();
  // Focus is checked before Esc, so a control that cannot take focus fails here and not as a
  // missing quit.
  QCOMPARE(QApplication::focusWidget(), widget);
  QTest::keyClick(widget, Qt::Key_Escape);
  QCOMPARE(f.quit_count, 1);
}

void FrmSettingsTest::escapeClosesWhatIsOpenFirst_data() {
  QTest::addColumn<QString>("what");
  QTest::newRow("drive drop-down") << "drop-down";
  QTest::newRow("menu") << "menu";
  QTest::newRow("tool tip") << "tool tip";
}

// Esc on an open drop-down, context menu or tool tip closes only that, and a second Esc then
// quits. For the drop-down the key goes to the popup's focus child if it has one, else to the
// popup itself.
void FrmSettingsTest::escapeClosesWhatIsOpenFirst() {
  QFETCH(QString, what);
  WindowFixture f;
  f.window().show();
  QApplication::setActiveWindow(&f.window());
  QVERIFY(QTest::qWaitForWindowActive(&f.window()));
  auto* drives = f.Find<QComboBox>("Drive1");
  auto* pattern = f.Find<QLineEdit>("Text5");
  QWidget* target = nullptr;
  // The menu is declared after the fixture, so it is destroyed first, while its parent window
  // still exists.
  QMenu menu(&f.window());
  if (what == "drop-down") {
    drives->setFocus();
    drives->showPopup();
    QTRY_VERIFY(QApplication::activePopupWidget());
    target = QApplication::activePopupWidget()->focusWidget();
    if (!target) target = QApplication::activePopupWidget();
  } else if (what == "menu") {
    pattern->setFocus();
    menu.addAction(QStringLiteral("Select All"));
    menu.popup(pattern->mapToGlobal(QPoint(5, 5)));
    QTRY_VERIFY(QApplication::activePopupWidget());
    target = QApplication::activePopupWidget();
  } else {
    pattern->setFocus();
    QToolTip::showText(pattern->mapToGlobal(QPoint(5, 5)), QStringLiteral("a tip"), pattern);
    QTRY_VERIFY(QToolTip::isVisible());
    target = pattern;
  }
  QTest::keyClick(target, Qt::Key_Escape);
  // The first Esc closes what was open and nothing else.
  QCOMPARE(f.quit_count, 0);
  QTRY_VERIFY(!QApplication::activePopupWidget());
  QTRY_VERIFY(!QToolTip::isVisible());
  QVERIFY(f.window().isVisible());
  // The next one reaches the window and ends the program.
  QWidget* focus = QApplication::focusWidget() ? QApplication::focusWidget() : &f.window();
  QTest::keyClick(focus, Qt::Key_Escape);
  QCOMPARE(f.quit_count, 1);
}

// Each row is a control on the third tab, a key with its modifiers and the tab expected
// afterwards. Shift+Tab arrives in Qt as Key_Backtab, which is why those rows send Backtab with
// Shift held.
void FrmSettingsTest::ctrlKeysSwitchTabs_data() {
  QTest::addColumn<QString>("control");
  QTest::addColumn<int>("key");
  QTest::addColumn<int>("modifiers");
  QTest::addColumn<int>("expected");
  const int ctrl = Qt::ControlModifier;
  const int ctrl_shift = Qt::ControlModifier | Qt::ShiftModifier;
  // The window starts on tab 2; next wraps to 0, previous goes to 1.
  QTest::newRow("Ctrl+Tab, pattern box") << "Text5" << int(Qt::Key_Tab) << ctrl << 0;
  QTest::newRow("Ctrl+Tab, found list") << "List1" << int(Qt::Key_Tab) << ctrl << 0;
  QTest::newRow("Ctrl+Shift+Tab, folder list") << "Dir1" << int(Qt::Key_Backtab) << ctrl_shift << 1;
  QTest::newRow("Ctrl+Shift+Tab, button") << "Command2" << int(Qt::Key_Backtab) << ctrl_shift << 1;
  QTest::newRow("Ctrl+PgDn, found list") << "List1" << int(Qt::Key_PageDown) << ctrl << 0;
  QTest::newRow("Ctrl+PgDn, file list") << "File1" << int(Qt::Key_PageDown) << ctrl << 0;
  QTest::newRow("Ctrl+PgUp, pattern box") << "Text5" << int(Qt::Key_PageUp) << ctrl << 1;
  QTest::newRow("Ctrl+PgUp, drive list") << "Drive1" << int(Qt::Key_PageUp) << ctrl << 1;
}

void FrmSettingsTest::ctrlKeysSwitchTabs() {
  QFETCH(QString, control);
  QFETCH(int, key);
  QFETCH(int, modifiers);
  QFETCH(int, expected);
  WindowFixture f;
  f.window().show();
  QApplication::setActiveWindow(&f.window());
  QVERIFY(QTest::qWaitForWindowActive(&f.window()));
  QWidget* widget = f.window().findChild<QWidget*>(control);
  QVERIFY(widget);
  widget->setFocus();
  QTest::keyClick(widget, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
  QCOMPARE(f.window().Tabs()->currentIndex(), expected);
  // And on round the other way from a control of that tab, a scroll bar included.
  if (expected == 1) {
    f.Find<QWidget>("HScroll1")->setFocus();
    QTest::keyClick(f.Find<QWidget>("HScroll1"), Qt::Key_PageUp, Qt::ControlModifier);
    QCOMPARE(f.window().Tabs()->currentIndex(), 0);
    QCOMPARE(f.Find<QScrollBar>("HScroll1")->value(), 200);
  }
  QCOMPARE(f.quit_count, 0);
}

// Every control on each of the three tabs that takes Tab focus and is visible and enabled must
// look different with focus than without. The control is grabbed with focus elsewhere, then with
// focus, and the two images are compared; the names of those that look the same are collected.
void FrmSettingsTest::everyFocusableControlShowsItsFocus() {
  WindowFixture f;
  f.window().show();
  QApplication::setActiveWindow(&f.window());
  QVERIFY(QTest::qWaitForWindowActive(&f.window()));
  // As after a press of Tab: the style marks the keyboard focus from then on.
  f.window().setAttribute(Qt::WA_KeyboardFocusChange);
  QStringList unmarked;
  int checked = 0;
  for (int tab = 0; tab < 3; ++tab) {
    f.window().Tabs()->setCurrentIndex(tab);
    for (QWidget* widget : f.window().findChildren<QWidget*>()) {
      if (!(widget->focusPolicy() & Qt::TabFocus) || !widget->isVisible() || !widget->isEnabled()) continue;
      // Focus given to a widget with a focus proxy goes to the proxy, so such a widget would never
      // become focusWidget itself. The proxy is checked on its own turn.
      if (widget->focusProxy()) continue;
      // Focus first goes to the tab widget, or to Ok when the tab widget itself is tested, so that
      // the first grab shows the control unfocused.
      QWidget* elsewhere = widget == f.window().Tabs() ? f.Find<QWidget>("Command1") : f.window().Tabs();
      elsewhere->setFocus();
      const QImage without = widget->grab().toImage();
      widget->setFocus(Qt::TabFocusReason);
      QCOMPARE(QApplication::focusWidget(), widget);
      const QImage with = widget->grab().toImage();
      ++checked;
      if (with == without) unmarked << widget->objectName() + QStringLiteral(" (") + widget->metaObject()->className() + ")";
    }
  }
  // More than 30 controls must be checked, so a filter that skips nearly everything cannot pass
  // unnoticed.
  QVERIFY(checked > 30);
  QVERIFY2(unmarked.isEmpty(), qPrintable(unmarked.join(QStringLiteral(", "))));
}

void FrmSettingsTest::partnersShrinkTogether() {
  // Fonts that the layout gives alike stay alike, in the window as built...
  WindowFixture f;
  QCOMPARE(f.Find<QWidget>("SSOption3")->font().pointSizeF(), f.Find<QWidget>("SSOption2")->font().pointSizeF());
  QCOMPARE(f.Find<QWidget>("Label14")->font().pointSizeF(), f.Find<QWidget>("Label1(3)")->font().pointSizeF());
  // ...and where a wide font makes one of them shrink.
  QWidget root;
  auto* wide = new QLabel(QStringLiteral("Number of Thumbnails per page:"), &root);
  wide->setObjectName(QStringLiteral("wide"));
  auto* roomy = new QLabel(QStringLiteral("Page Prefix:"), &root);
  roomy->setObjectName(QStringLiteral("roomy"));
  auto* alone = new QLabel(QStringLiteral("Page Prefix:"), &root);
  alone->setObjectName(QStringLiteral("alone"));
  QFont font = root.font();
  font.setPointSizeF(12);
  // Each label gets two thirds of the width its text needs at 12 points, so any of them would have
  // to shrink to fit.
  for (QLabel* label : {wide, roomy, alone}) {
    label->setFont(font);
    label->setGeometry(0, 0, QFontMetrics(font).horizontalAdvance(label->text()) * 2 / 3, 40);
  }
  // roomy and alone are then widened to 400 pixels, so that neither needs to shrink on its own.
  roomy->setGeometry(0, 0, 400, 40);
  alone->setGeometry(0, 0, 400, 40);
  // wide and roomy are partners: wide shrinks, and roomy takes the same smaller size though it has
  // room. alone, with no partner, keeps 12 points.
  ShrinkFontsToFit(&root, {{QStringLiteral("wide"), QStringLiteral("roomy")}});
  QVERIFY(wide->font().pointSizeF() < 12);
  QCOMPARE(roomy->font().pointSizeF(), wide->font().pointSizeF());
  QCOMPARE(alone->font().pointSizeF(), 12.0);
}

// For each titled frame, the style computes the frame and label rects as it would for painting,
// with a one-pixel line. The frame's top must fall strictly inside the caption's height.
void FrmSettingsTest::frameCaptionsSitOnTheFrameLine() {
  WindowFixture f;
  for (const char* name : {"Frame1", "SSFrame1(0)", "SSFrame1(1)", "SSFrame1(2)"}) {
    auto* frame = f.Find<QGroupBox>(name);
    QVERIFY2(frame, name);
    QStyleOptionGroupBox option;
    option.initFrom(frame);
    option.text = frame->title();
    option.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
    option.textAlignment = frame->alignment();
    option.lineWidth = 1;
    const QRect line = frame->style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxFrame, frame);
    const QRect caption = frame->style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, frame);
    // The frame's top line runs through the caption, not below it...
    QVERIFY2(line.top() > caption.top() && line.top() < caption.bottom(),
             qPrintable(QStringLiteral("%1: line at %2, caption %3 to %4")
                            .arg(QString::fromLatin1(name)).arg(line.top()).arg(caption.top()).arg(caption.bottom())));
    // ...and is drawn there: right of the caption, at its middle, the frame
    // line shows; over the caption's middle, only the caption's own text.
    const QImage image = frame->grab().toImage();
    const QColor background = frame->palette().color(QPalette::Window);
    bool line_drawn = false;
    // Pixels 12 to the right of the caption, on the line's row and one row either side, must
    // differ from the window colour somewhere, so the line is really painted there.
    for (int y = line.top() - 1; y <= line.top() + 1; ++y) {
      line_drawn |= image.pixelColor(caption.right() + 12, y) != background;
    }
    QVERIFY2(line_drawn, name);
  }
}

// Closing the window quits once, here after the companion lists were made; close() returns true
// because the close is accepted.
void FrmSettingsTest::closingTheWindowEndsTheProgram() {
  WindowFixture f;
  f.window().show();
  f.window().workspace().lists().Companion();  // as after a folder change
  QVERIFY(f.window().close());
  QCOMPARE(f.quit_count, 1);
}

void FrmSettingsTest::exitEndsTheEventLoop() {
  // The program's own quit: the event loop that main() returns from ends.
  testing_support::SandboxDir dir;
  RecordingMessageBoxes messages;
  Environment env = Environment::Desktop(&messages);
  env.start_folder = dir.path();
  env.program_folder = dir.path();
  env.drives = {"/"};
  FrmSettings window(env);
  window.ShowCentred();
  QVERIFY(QTest::qWaitForWindowExposed(&window));
  // Centred means the window's centre lies within 4 pixels, counted as |dx| + |dy|, of the centre
  // of its screen's available area.
  const QPoint off_centre = window.geometry().center() - window.screen()->availableGeometry().center();
  QVERIFY2(off_centre.manhattanLength() <= 4, qPrintable(QStringLiteral("%1,%2").arg(off_centre.x()).arg(off_centre.y())));
  QCOMPARE(window.Tabs()->currentIndex(), 2);
  // The window appears once among the top-level widgets and is the only visible one.
  QCOMPARE(QApplication::topLevelWidgets().count(&window), 1);
  int visible = 0;
  for (QWidget* top : QApplication::topLevelWidgets()) visible += top->isVisible() ? 1 : 0;
  QCOMPARE(visible, 1);
  // Esc is queued to arrive after exec() starts, so it reaches a running event loop. The guard
  // ends the loop with 99 after ten seconds, so a window that never quits fails the compare
  // instead of hanging.
  QTimer::singleShot(0, &window, [&] { QTest::keyClick(window.findChild<QWidget*>("Text5"), Qt::Key_Escape); });
  QTimer guard;
  guard.setSingleShot(true);
  connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(99); });
  guard.start(10000);
  QCOMPARE(QCoreApplication::exec(), 0);
  QVERIFY(!window.isVisible());
}

// Each message icon kind maps to a QMessageBox icon, and kNone to no icon.
void FrmSettingsTest::messageBoxHasCaptionIconAndOk_data() {
  QTest::addColumn<int>("icon");
  QTest::addColumn<int>("expected");
  QTest::newRow("warning") << int(Icon::kWarning) << int(QMessageBox::Warning);
  QTest::newRow("error") << int(Icon::kError) << int(QMessageBox::Critical);
  QTest::newRow("search message") << int(Icon::kNone) << int(QMessageBox::NoIcon);
}

// Show runs a modal box, so the checks are queued with singleShot(0) to run inside its event loop.
// They read the active modal widget, then click its single Ok button so that Show returns; seen
// proves the checks ran at all.
void FrmSettingsTest::messageBoxHasCaptionIconAndOk() {
  QFETCH(int, icon);
  QFETCH(int, expected);
  DesktopMessageBoxes boxes;
  bool seen = false;
  QTimer::singleShot(0, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    QVERIFY(box);
    seen = true;
    QCOMPARE(box->windowTitle(), QStringLiteral("Albumatic"));
    QCOMPARE(box->text(), QStringLiteral("Your Table Cols box cannot be left blank!"));
    QCOMPARE(int(box->icon()), expected);
    QCOMPARE(box->buttons().size(), 1);
    QCOMPARE(box->standardButton(box->buttons()[0]), QMessageBox::Ok);
    box->buttons()[0]->click();
  });
  boxes.Show(Icon(icon), QStringLiteral("Your Table Cols box cannot be left blank!"));
  QVERIFY(seen);
}

}  // namespace app::testing

QTEST_MAIN(app::testing::FrmSettingsTest)
#include "frm_settings_test.moc"
