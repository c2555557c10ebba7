// Every text box filled with what a user might type by mistake, then "&Ok"
// and "&Create Pages": the window answers with its own messages and goes on.
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QtTest>

#include "app/tests/window_fixture.h"
#include "settings/save_settings.h"

namespace app::testing {
namespace {

using Icon = MessageBoxes::Icon;

// English reads a point as the decimal separator and German a comma, so each locale flips which
// spelling JunkFor treats as the wrong separator.
const QLocale kEnglish(QLocale::English, QLocale::UnitedStates);
const QLocale kGerman(QLocale::German, QLocale::Germany);

// Object names looked up with findChild; a name Expected has no branch for (text4, Text5, Text18)
// reaches its final return, so junk there is expected to save without a message.
const char* const kBoxes[] = {"Text1",  "Text2",  "Text3",  "text4",  "Text5",  "Text10", "Text11",
                              "Text12", "Text13", "Text14", "Text15", "Text16", "Text17", "Text18"};

// One junk case: name labels the data row, text is what gets typed into the box.
struct Junk {
  const char* name;
  QString text;
};

// Builds the same twelve cases for every locale except the last, e.g. English gets "1,5" and
// German "1.5".
std::vector<Junk> JunkFor(const QLocale& locale) {
  // A number with the separator the user's format does not use.
  const QString wrong_separator = locale.decimalPoint() == QStringLiteral(",") ? QStringLiteral("1.5")
                                                                               : QStringLiteral("1,5");
  return {{"empty", QString()},
          {"blanks", QStringLiteral("   ")},
          {"ten thousand characters", QString(10000, QLatin1Char('x'))},
          {"ten thousand digits", QString(10000, QLatin1Char('9'))},
          {"letters", QStringLiteral("abc")},
          {"lone minus", QStringLiteral("-")},
          {"lone plus", QStringLiteral("+")},
          {"lone point", QStringLiteral(".")},
          {"lone comma", QStringLiteral(",")},
          {"1e308", QStringLiteral("1e308")},
          {"minus zero", QStringLiteral("-0")},
          {"wrong separator", wrong_separator}};
}

// What "&Ok" says when only `box` holds `junk` (and, for the columns and
// rows, the thumbnails-per-page box took their product). Empty: saved.
QString Expected(const QString& box, const QString& junk, const QLocale& locale) {
  bool ok = false;
  // Parsing the trimmed text means "   " becomes an empty string and fails just like the empty
  // case.
  const double number = locale.toDouble(junk.trimmed(), &ok);
  // The finiteness check keeps an infinite result, such as one from ten thousand nines, from
  // counting as a number; "1e308" is finite and so is treated as a number.
  const bool is_number = ok && std::isfinite(number);
  // Checks in order: not a number gives the general save error, then the upper bound, then the
  // lower; a null message pointer switches that bound off, e.g. Text1 with "-0" is a number, not
  // above 400, below 10, so it gets kThumbSizeTooSmall.
  auto numeric = [&](double above, const char* over, double below, const char* under) -> QString {
    if (!is_number) return QString::fromLatin1(settings::kSaveErrorMessage);
    if (over && number > above) return QString::fromLatin1(over);
    if (under && number < below) return QString::fromLatin1(under);
    return {};
  };
  if (box == QStringLiteral("Text1")) {
    return numeric(400, settings::kThumbSizeTooLarge, 10, settings::kThumbSizeTooSmall);
  }
  if (box == QStringLiteral("Text2")) return numeric(100, settings::kQualityTooHigh, 0, nullptr);
  if (box == QStringLiteral("Text3")) return numeric(100, settings::kSmoothingTooHigh, 0, nullptr);
  // Only a lower bound: "1e308" saves here, while "-0" is below 1 and is refused.
  if (box == QStringLiteral("Text10")) return numeric(0, nullptr, 1, settings::kTooFewPerPage);
  // isEmpty is true only for the empty string, so three blanks save here.
  if (box == QStringLiteral("Text11")) return junk.isEmpty() ? settings::kPagePrefixBlank : QString();
  if (box == QStringLiteral("Text12") || box == QStringLiteral("Text13")) {
    // Text10 becomes the product first: a leading number under 1 fails there.
    const double product = settings::LeadingNumber(junk.toStdString()) * 3;
    // A product beyond a double leaves Text10 at its 9.
    if (product < 1) return QString::fromLatin1(settings::kTooFewPerPage);
    return {};
  }
  if (box == QStringLiteral("Text14")) {
    // The blank message is checked before the number, so "   " is not empty and reaches numeric,
    // where it gets the general save error instead.
    if (junk.isEmpty()) return QString::fromLatin1(settings::kWidthBlank);
    return numeric(100, settings::kWidthOverPercent, 0, nullptr);
  }
  if (box == QStringLiteral("Text15")) return junk.isEmpty() ? settings::kBorderBlank : QString();
  if (box == QStringLiteral("Text16")) return junk.isEmpty() ? settings::kSpacingBlank : QString();
  if (box == QStringLiteral("Text17")) return junk.isEmpty() ? settings::kPaddingBlank : QString();
  return {};  // the caption, the thumbnail prefix and the pattern are free text
}

}  // namespace

class JunkInputTest : public QObject {
  Q_OBJECT

 private slots:
  void okShowsTheMessageForJunkInOneBox_data();
  void okShowsTheMessageForJunkInOneBox();
  void everyBoxFullOfJunkThenBothButtons_data();
  void everyBoxFullOfJunkThenBothButtons();
};

// Two locales, fourteen boxes and twelve cases give 336 rows, named like "en_US Text1 letters".
void JunkInputTest::okShowsTheMessageForJunkInOneBox_data() {
  QTest::addColumn<QLocale>("locale");
  QTest::addColumn<QString>("box");
  QTest::addColumn<QString>("junk");
  for (const QLocale& locale : {kEnglish, kGerman}) {
    for (const char* box : kBoxes) {
      for (const Junk& junk : JunkFor(locale)) {
        QTest::addRow("%s %s %s", qPrintable(locale.name()), box, junk.name)
            << locale << QString::fromLatin1(box) << junk.text;
      }
    }
  }
}

void JunkInputTest::okShowsTheMessageForJunkInOneBox() {
  QFETCH(QLocale, locale);
  QFETCH(QString, box);
  QFETCH(QString, junk);
  // A fresh window and sandbox for each row, so no row sees another's save.
  WindowFixture f(locale);
  // A known earlier save lets the test tell a refused "&Ok" (file untouched) from an accepted one
  // (file rewritten).
  const std::string before = "an earlier save\r\n";
  f.sandbox().Write("program/qvsettings.ins", before);
  auto* edit = f.window().findChild<QLineEdit*>(box);
  QVERIFY(edit);
  edit->setText(junk);
  QCOMPARE(edit->text(), junk);  // the box takes whatever is typed
  QTest::mouseClick(f.Find<QPushButton>("Command1"), Qt::LeftButton);

  const QString expected = Expected(box, junk, locale);
  if (expected.isEmpty()) {
    QVERIFY2(f.messages.shown.empty(), qPrintable(f.messages.shown.empty() ? QString() : f.messages.shown[0].text));
    QVERIFY(f.sandbox().Read("program/qvsettings.ins") != before);
    return;
  }
  // A refusal shows exactly one message; only the general save error uses the error icon, and
  // range or blank messages use the warning icon.
  QCOMPARE(f.messages.shown.size(), size_t{1});
  QCOMPARE(f.messages.shown[0].text, expected);
  QCOMPARE(f.messages.shown[0].icon,
           expected == QString::fromLatin1(settings::kSaveErrorMessage) ? Icon::kError : Icon::kWarning);
  QCOMPARE(f.sandbox().Read("program/qvsettings.ins"), before);
}

// Twenty-four rows: each junk case typed into all boxes at once, in both locales.
void JunkInputTest::everyBoxFullOfJunkThenBothButtons_data() {
  QTest::addColumn<QLocale>("locale");
  QTest::addColumn<QString>("junk");
  for (const QLocale& locale : {kEnglish, kGerman}) {
    for (const Junk& junk : JunkFor(locale)) {
      QTest::addRow("%s %s", qPrintable(locale.name()), junk.name) << locale << junk.text;
    }
  }
}

void JunkInputTest::everyBoxFullOfJunkThenBothButtons() {
  QFETCH(QLocale, locale);
  QFETCH(QString, junk);
  // The prepare step runs before the window is built, so both pictures exist when it first looks
  // at the folder.
  WindowFixture f(locale, [](WindowFixture& fx) { MakePictures(fx, {"a.jpg", "sub/b.jpg"}); });
  f.window().show();
  for (const char* box : kBoxes) f.window().findChild<QLineEdit*>(QString::fromLatin1(box))->setText(junk);

  QTest::mouseClick(f.Find<QPushButton>("Command1"), Qt::LeftButton);
  // The first box checked decides: the thumbnail size.
  const QString expected = Expected(QStringLiteral("Text1"), junk, locale);
  QCOMPARE(f.messages.shown.size(), size_t{1});
  QCOMPARE(f.messages.shown[0].text, expected);

  // A build goes on with the saved settings and whatever the pattern box holds.
  f.messages.shown.clear();
  QTest::mouseClick(f.Find<QPushButton>("Command2"), Qt::LeftButton);
  // The build has already finished by the time the click returns.
  QVERIFY(!f.window().Building());
  QVERIFY2(f.messages.shown.empty(), qPrintable(f.messages.shown.empty() ? QString() : f.messages.shown[0].text));
  // A closing tag shows the index page was written through to its end.
  QVERIFY(f.sandbox().Read("pictures/picindex.htm").find("</html>") != std::string::npos);
  QCOMPARE(f.opened.size(), size_t{1});
  // The window is still there and still answers.
  f.Find<QLineEdit>("Text1")->setText(QStringLiteral("100"));
  // The typed 100 shows up as 1500 twips, fifteen to each unit, in both directions.
  QCOMPARE(f.window().Image1Twips(), QSize(1500, 1500));
}

}  // namespace app::testing

ALBUMATIC_WINDOW_TEST_MAIN(app::testing::JunkInputTest)
#include "junk_input_test.moc"
