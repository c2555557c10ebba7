/*
 * Turns the constant table of settings-window controls into live Qt widgets. Build first indexes
 * the window and its named children by object name. It then walks the table in order: MakeOwn
 * makes each kind it knows, the caller's make_special makes the rest, and every widget is named,
 * placed by converting twips with Px, and styled by ApplyLook. Each new widget is then registered
 * under its name, so later rows can use it as their container. Captioned frames share one proxy
 * style that draws the caption on the frame line, and scroll bars paint a focus mark of their own.
 */
#include "app/frm_settings_layout.h"

#include <QApplication>
#include <QCheckBox>
#include <QColor>
#include <QFontDatabase>
#include <QFrame>
#include <QGroupBox>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <qdrawutil.h>
#include <QProgressBar>
#include <QProxyStyle>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QStyleOptionGroupBox>

#include "app/focus_mark.h"
#include "collect/lists.h"

namespace app::layout {
namespace {

// The window was laid out for a 8.25 point sans; "Small Fonts" 6.75 point
// stands for the small captions of the table rows.
constexpr double kLargePoint = 9.75;
// The font size of the Look::kSmall, kSmallRight and kSmallBlack captions, made by SmallFont.
constexpr double kSmallPoint = 6.75;
// Colour of the two tab titles (kTitleCentred and kTitleLeft), set through SetColour.
const QColor kDarkBlue(0, 0, 128);

// Both alignments centre vertically, so a label's text lines up with a taller text box on the same
// row.
constexpr Qt::Alignment kLeft = Qt::AlignLeft | Qt::AlignVCenter;
constexpr Qt::Alignment kRightAligned = Qt::AlignRight | Qt::AlignVCenter;

constexpr char kIntro[] =
    "You can customize exactly how you want your page to look by clicking on the options below.";
constexpr char kThumbIntro[] = "This is  your thumbnail preferences. Choose the options carefully.";

// clang-format off
constexpr Control kControls[] = {
  // Tab 0, "Page Options".
  {"SSFrame3", Kind::kFrame, "SSTab1Page0", 120, 420, 7200, 5055},
  {"Label10", Kind::kLabel, "SSFrame3", 120, 135, 7035, 555, kIntro, nullptr, Look::kTitleCentred},
  {"SSFrame1(1)", Kind::kFrame, "SSFrame3", 195, 660, 6855, 1215, "File/Thumbnail Options:", nullptr, Look::kFrameCaption},
  {"Label14", Kind::kLabel, "SSFrame1(1)", 120, 600, 2415, 210, "Number of Thumbnails per page:", nullptr, Look::kRight},
  {"Text10", Kind::kBox, "SSFrame1(1)", 2640, 600, 555, 285, "9", "The number of images you wish to have on each page."},
  {"Label1(3)", Kind::kLabel, "SSFrame1(1)", 3960, 600, 1725, 240, "Page Prefix:", nullptr, Look::kRight},
  {"Text11", Kind::kBox, "SSFrame1(1)", 5760, 600, 825, 285, "Page_", "Prefix will be added to the newly created HTML pages"},
  {"SSFrame1(2)", Kind::kFrame, "SSFrame3", 195, 1890, 6855, 2085, "Table options:", nullptr, Look::kFrameCaption},
  {"Label16", Kind::kLabel, "SSFrame1(2)", 240, 400, 495, 255, "Cols:", nullptr, Look::kSmallRight},
  {"Text12", Kind::kBox, "SSFrame1(2)", 840, 360, 495, 285, "3"},
  {"VScroll1", Kind::kVBar, "SSFrame1(2)", 1320, 360, 255, 255, "", nullptr, Look::kPlain, 1, 50, 3},
  {"Label17", Kind::kLabel, "SSFrame1(2)", 240, 750, 495, 255, "Rows:", nullptr, Look::kSmallRight},
  {"Text13", Kind::kBox, "SSFrame1(2)", 840, 720, 495, 285, "3"},
  {"VScroll2", Kind::kVBar, "SSFrame1(2)", 1320, 720, 255, 255, "", nullptr, Look::kPlain, 1, 50, 3},
  {"Label7(2)", Kind::kLabel, "SSFrame1(2)", 1970, 400, 555, 255, "Width:", nullptr, Look::kSmallRight},
  {"Text14", Kind::kBox, "SSFrame1(2)", 2640, 360, 615, 285, "95"},
  {"VScroll4", Kind::kVBar, "SSFrame1(2)", 3240, 360, 255, 255, "", nullptr, Look::kPlain, 1, 300, 100},
  {"Label18", Kind::kLabel, "SSFrame1(2)", 1920, 750, 615, 255, "Border:", nullptr, Look::kSmallRight},
  {"Text15", Kind::kBox, "SSFrame1(2)", 2640, 720, 600, 285, "0"},
  {"VScroll3", Kind::kVBar, "SSFrame1(2)", 3240, 720, 255, 255, "", nullptr, Look::kPlain, 0, 100, 0},
  {"Label19", Kind::kLabel, "SSFrame1(2)", 4800, 400, 975, 255, "Cell Spacing:", nullptr, Look::kSmallRight},
  {"Text16", Kind::kBox, "SSFrame1(2)", 5880, 360, 495, 285, "1"},
  {"VScroll5", Kind::kVBar, "SSFrame1(2)", 6360, 360, 255, 255, "", nullptr, Look::kPlain, 0, 300, 1},
  {"Label20", Kind::kLabel, "SSFrame1(2)", 4840, 750, 915, 255, "Cell Pading:", nullptr, Look::kSmallRight},
  {"Text17", Kind::kBox, "SSFrame1(2)", 5880, 720, 495, 285, "2"},
  {"VScroll6", Kind::kVBar, "SSFrame1(2)", 6360, 720, 255, 255, "", nullptr, Look::kPlain, 0, 300, 2},
  {"SSOption3", Kind::kOption, "SSFrame1(2)", 3600, 360, 855, 255, "Percent", nullptr, Look::kPlain, 0, 0, 1},
  {"SSOption2", Kind::kOption, "SSFrame1(2)", 3480, 720, 975, 255, "Number", nullptr, Look::kPlain, 0, 0, 0},
  {"Label1(4)", Kind::kLabel, "SSFrame1(2)", 120, 1440, 1095, 255, "Table Caption:"},
  {"Text18", Kind::kBox, "SSFrame1(2)", 1320, 1410, 5415, 285, "", "Caption you wish to show in your table caption"},
  {"Check5", Kind::kCheck, "SSFrame1(2)", 1320, 1770, 4095, 255, "Include next/previous links at bottom of each page", nullptr, Look::kPlain, 0, 0, 1},
  // Kept for the layout's sake; nothing shows or reads these.
  {"Picture2", Kind::kPanel, "SSFrame1(2)", 120, 1680, 6735, 15, "", nullptr, Look::kPlain, 0, 0, 0, true},
  {"Option3", Kind::kOption, "Picture2", 3960, 1200, 2655, 210, "Caption at Bottom of Table", nullptr, Look::kPlain, 0, 0, 0},
  {"SSOption1", Kind::kOption, "Picture2", 600, 1200, 2010, 255, "Caption at Top of Table", nullptr, Look::kPlain, 0, 0, 1},

  // Tab 1, "Thumbnail/File Options".
  {"SSFrame4", Kind::kFrame, "SSTab1Page1", 120, 420, 7200, 5055},
  {"Label1(0)", Kind::kLabel, "SSFrame4", 45, 150, 7035, 240, kThumbIntro, nullptr, Look::kTitleLeft},
  {"Picture1", Kind::kPicture, "SSFrame4", 120, 600, 3060, 3075},
  {"Image1", Kind::kPicture, "Picture1", 0, 0, 3000, 3015, "", "sample size of the thumbnails to be created (will only show up to 200 pixels)"},
  {"Label3", Kind::kLabel, "SSFrame4", 3480, 1320, 1605, 270, "Thumbnail Size", nullptr, Look::kBoldCentred},
  {"HScroll1", Kind::kHBar, "SSFrame4", 3600, 1560, 2175, 255, "", nullptr, Look::kPlain, 10, 400, 200},
  {"Text1", Kind::kBox, "SSFrame4", 6000, 1560, 495, 285, "100", "Thumbnail Quality Amount"},
  {"Label2", Kind::kLabel, "SSFrame4", 3600, 2040, 2055, 255, "JPEG Quality (1-100)", nullptr, Look::kBold},
  {"HScroll2", Kind::kHBar, "SSFrame4", 3600, 2280, 2175, 255, "", nullptr, Look::kPlain, 0, 100, 95},
  {"Text2", Kind::kBox, "SSFrame4", 6000, 2280, 495, 300, "100"},
  {"Label1(2)", Kind::kLabel, "SSFrame4", 3600, 2760, 2415, 255, "Smoothing Amount (0-100)", nullptr, Look::kBold},
  {"HScroll6", Kind::kHBar, "SSFrame4", 3600, 3000, 2175, 255, "", nullptr, Look::kPlain, 0, 100, 0},
  {"Text3", Kind::kBox, "SSFrame4", 6000, 3000, 495, 285, "0", "Thumbnail Smoothing Amount"},
  {"SSFrame1(0)", Kind::kFrame, "SSFrame4", 120, 3720, 6975, 1215, "Thumbnail/File Code options:", nullptr, Look::kFrameCaption},
  {"thumbnailname", Kind::kCheck, "SSFrame1(0)", 150, 270, 2160, 255, "Add Thumbnail name in code", nullptr, Look::kSmall, 0, 0, 1},
  {"FSize", Kind::kCheck, "SSFrame1(0)", 3510, 270, 1695, 255, " Add File Size in Code", nullptr, Look::kSmallBlack, 0, 0, 1},
  {"Label12", Kind::kLabel, "SSFrame1(0)", 1680, 585, 1680, 210, "Thumbnail Prefix:", nullptr, Look::kRight},
  {"text4", Kind::kBox, "SSFrame1(0)", 3480, 555, 1425, 285, "Th_"},
  {"Frame4", Kind::kFrame, "SSFrame1(0)", 4200, 1320, 2655, 135, "Create thumbnail images:", nullptr, Look::kBoldCaption, 0, 0, 0, true},
  {"bredvid", Kind::kOption, "Frame4", 120, 480, 2355, 330, "Next to each other in a row", nullptr, Look::kPlain, 0, 0, 1, true},
  {"ownline", Kind::kOption, "Frame4", 120, 360, 2280, 315, "On their own separate line", nullptr, Look::kPlain, 0, 0, 0, true},

  // Tab 2, "Create Gallery Pages".
  {"Frame1", Kind::kFrame, "SSTab1Page2", 165, 495, 7065, 4920, "Files:"},
  {"Drive1", Kind::kDrives, "Frame1", 165, 300, 2460, 315},
  {"Dir1", Kind::kFolders, "Frame1", 165, 690, 2460, 1440},
  {"File1", Kind::kFiles, "Frame1", 165, 2190, 2475, 2235},
  {"List1", Kind::kFound, "Frame1", 2715, 270, 4290, 4155},
  {"Label9", Kind::kLabel, "Frame1", 180, 4575, 840, 255, "Extension:"},
  {"Text5", Kind::kBox, "Frame1", 1020, 4545, 1590, 285, collect::Lists::kInitialPattern},
  {"Command2", Kind::kButton, "Frame1", 5205, 4470, 1710, 300, "&Create Pages"},
  // Under the list, beside the button: the run's progress, then its problems.
  {"Progress", Kind::kProgress, "Frame1", 2715, 4470, 2400, 300, "", nullptr, Look::kPlain, 0, 0, 0, true},
  {"Status", Kind::kProblems, "Frame1", 2715, 4440, 2430, 420, "", nullptr, Look::kSmall, 0, 0, 0, true},

  // Below the tab control.
  {"Command5", Kind::kButton, "frmSettings", 5505, 5760, 765, 465, "E&xit", "Cancel and leave"},
  {"Command1", Kind::kButton, "frmSettings", 6405, 5760, 765, 465, "&Ok", "Click here when ALL 3 tabs and preferences have been completed.", Look::kBold},
};
// clang-format on

QFont SmallFont() {
  // The desktop's general font family at 6.75 points, not bold.
  QFont font = WindowFont(kSmallPoint);
  // Narrower letters let captions such as "Cell Spacing:" fit their short label widths at this
  // size.
  font.setStretch(QFont::SemiCondensed);
  return font;
}

// Both text roles are set, so the colour holds whichever of the two the widget's style paints its
// text with, whether it is a label, a frame caption or a check box.
void SetColour(QWidget* widget, const QColor& colour) {
  QPalette palette = widget->palette();
  palette.setColor(QPalette::WindowText, colour);
  palette.setColor(QPalette::ButtonText, colour);
  widget->setPalette(palette);
}

// A scroll bar that shows when it has the keyboard focus, which the
// desktop's style does not draw on scroll bars.
class FocusScrollBar : public QScrollBar {
 public:
  using QScrollBar::QScrollBar;

 protected:
  // The base class paints the bar first, so the focus mark lies on top of the thumb and arrows.
  void paintEvent(QPaintEvent* event) override {
    QScrollBar::paintEvent(event);
    DrawFocusMark(this, this, rect());
  }
};

// Frames with the caption on the frame line, broken where the caption
// stands, as the layout was drawn; the desktop's style sets it above.
class CaptionOnLineStyle : public QProxyStyle {
 public:
  // For a captioned group box, the frame rectangle is moved up so that its top edge runs through
  // the middle of the caption. Every other sub-control and control keeps the base style's
  // rectangle.
  QRect subControlRect(ComplexControl control, const QStyleOptionComplex* option, SubControl sub,
                       const QWidget* widget) const override {
    QRect rect = QProxyStyle::subControlRect(control, option, sub, widget);
    if (control == CC_GroupBox && sub == SC_GroupBoxFrame) {
      const auto* box = qstyleoption_cast<const QStyleOptionGroupBox*>(option);
      if (box && !box->text.isEmpty()) {
        const QRect label = QProxyStyle::subControlRect(control, option, SC_GroupBoxLabel, widget);
        // For example, a label rectangle from y 0 to y 13 has its centre at y 6, so the frame line
        // runs at y 6 and passes through the caption text.
        rect.setTop(label.center().y());
      }
    }
    return rect;
  }
  // The desktop's style draws its own frame further down, below a caption's
  // height; this one draws an etched line on the rectangle it is given.
  void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override {
    // Only QGroupBox widgets with a title get the etched line; frames without a widget or without
    // a caption fall back to the base style.
    const auto* box = qobject_cast<const QGroupBox*>(widget);
    if (element != PE_FrameGroupBox || !box || box->title().isEmpty()) {
      QProxyStyle::drawPrimitive(element, option, painter, widget);
      return;
    }
    // Draws a sunken shade rectangle with a line width of 1 and no mid line, which gives a single
    // etched line on the rectangle from subControlRect.
    qDrawShadeRect(painter, option->rect.adjusted(0, 0, -1, -1), option->palette, true, 1, 0);
  }
  void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                          const QWidget* widget) const override {
    // Uncaptioned frames and all other complex controls are drawn entirely by the base style.
    const auto* box = qstyleoption_cast<const QStyleOptionGroupBox*>(option);
    if (control != CC_GroupBox || !box || box->text.isEmpty()) {
      QProxyStyle::drawComplexControl(control, option, painter, widget);
      return;
    }
    // The caption rectangle is also used to cut the frame line, so the line stops at the caption
    // instead of running through its text.
    const QRect label = subControlRect(control, option, SC_GroupBoxLabel, widget);
    QStyleOptionGroupBox frame_only = *box;
    frame_only.subControls = SC_GroupBoxFrame;
    painter->save();
    // The clip leaves 2 pixels of gap on each side of the caption. Drawing with only
    // SC_GroupBoxFrame under this clip paints just the broken frame line.
    painter->setClipRegion(QRegion(option->rect).subtracted(QRegion(label.adjusted(-2, 0, 2, 0))));
    QProxyStyle::drawComplexControl(control, &frame_only, painter, widget);
    painter->restore();
    QStyleOptionGroupBox caption_only = *box;
    // The second pass keeps every sub-control except the frame, such as the caption and any check
    // box, and draws them without a clip.
    caption_only.subControls = box->subControls & ~SC_GroupBoxFrame;
    QProxyStyle::drawComplexControl(control, &caption_only, painter, widget);
  }
};

QStyle* CaptionOnLine() {
  // Made once on the first call and shared by every captioned frame. It needs the application
  // object to exist by then, because it is parented to qApp.
  static CaptionOnLineStyle* style = [] {
    auto* made = new CaptionOnLineStyle;
    made->setParent(qApp);  // goes with the application, after every window
    return made;
  }();
  return style;
}

// Returns nullptr for the kinds that depend on the core's lists (kDrives, kFolders, kFiles, kFound
// and kProblems), so that Build hands them to make_special.
QWidget* MakeOwn(const Control& control, QWidget* container) {
  // A row without text keeps the default "", which gives an empty QString. A frame like that keeps
  // the desktop's own style.
  const QString text = QString::fromUtf8(control.text);
  switch (control.kind) {
    case Kind::kFrame: {
      auto* frame = new QGroupBox(text, container);
      if (!text.isEmpty()) frame->setStyle(CaptionOnLine());
      return frame;
    }
    case Kind::kPanel:
      return new QWidget(container);
    case Kind::kPicture: {
      auto* picture = new QFrame(container);
      picture->setFrameStyle(QFrame::Box | QFrame::Plain);
      return picture;
    }
    case Kind::kLabel:
      return new QLabel(text, container);
    case Kind::kBox: {
      auto* box = new QLineEdit(text, container);
      // A long text is the user's business; the settings file takes what the box holds.
      box->setMaxLength(32767);
      return box;
    }
    case Kind::kVBar:
    case Kind::kHBar: {
      // Both kinds share this code; only the orientation differs.
      auto* bar = new FocusScrollBar(control.kind == Kind::kVBar ? Qt::Vertical : Qt::Horizontal, container);
      // The start values come from the table. For example, VScroll4 runs from 1 to 300 and starts
      // at 100.
      bar->setRange(control.minimum, control.maximum);
      bar->setValue(control.value);
      bar->setSingleStep(1);
      // A page step of 1 makes a click in the trough move the bar by one, the same as an arrow
      // click.
      bar->setPageStep(1);
      // The box is written when a dragged thumb is let go, not while it moves.
      bar->setTracking(false);
      bar->setFocusPolicy(Qt::StrongFocus);
      return bar;
    }
    case Kind::kOption: {
      auto* option = new QRadioButton(text, container);
      // A value of 1 selects the option. Option buttons that share a parent exclude each other, so
      // SSOption3 (1) and SSOption2 (0) act as one pair inside SSFrame1(2).
      option->setChecked(control.value != 0);
      return option;
    }
    case Kind::kCheck: {
      auto* check = new QCheckBox(text, container);
      check->setChecked(control.value != 0);
      return check;
    }
    case Kind::kButton: {
      auto* button = new QPushButton(text, container);
      // No button is the window's default button.
      button->setAutoDefault(false);
      return button;
    }
    case Kind::kProgress:
      return new QProgressBar(container);
    default:
      return nullptr;
  }
}

// Alignment only reaches QLabel widgets. For a frame, check box or button, a Look sets just the
// font and, for some looks, the colour.
void ApplyLook(QWidget* widget, Look look) {
  // Every control gets a font of its own, so that a container whose font
  // shrinks to fit its caption does not take its controls' fonts along.
  auto* label = qobject_cast<QLabel*>(widget);
  // For widgets that are not labels, label is null and the lambda does nothing, so one switch
  // serves every kind.
  const auto align = [label](Qt::Alignment alignment) {
    if (label) label->setAlignment(alignment);
  };
  switch (look) {
    case Look::kPlain:
      widget->setFont(WindowFont(kWindowPoint));
      align(kLeft);
      break;
    case Look::kRight:
      widget->setFont(WindowFont(kWindowPoint));
      align(kRightAligned);
      break;
    case Look::kBold:
      widget->setFont(WindowFont(kWindowPoint, true));
      align(kLeft);
      break;
    case Look::kBoldCentred:
      widget->setFont(WindowFont(kWindowPoint, true));
      align(Qt::AlignCenter);
      break;
    case Look::kFrameCaption:
      widget->setFont(WindowFont(kWindowPoint, true));
      SetColour(widget, Qt::black);
      break;
    case Look::kBoldCaption:
      widget->setFont(WindowFont(kWindowPoint, true));
      break;
    case Look::kTitleCentred:
    case Look::kTitleLeft:
      widget->setFont(WindowFont(kLargePoint, true));
      SetColour(widget, kDarkBlue);
      // Label10 uses kTitleCentred and is centred at the top. Label1(0) uses kTitleLeft and is set
      // left at the top.
      align(look == Look::kTitleCentred ? Qt::AlignHCenter | Qt::AlignTop : Qt::AlignLeft | Qt::AlignTop);
      // Label1(0) would grow in height over the preview below; a wider
      // desktop font shrinks until the text fits its one line again.
      if (label) label->setWordWrap(true);
      break;
    case Look::kSmall:
      widget->setFont(SmallFont());
      align(kLeft);
      break;
    case Look::kSmallRight:
      widget->setFont(SmallFont());
      align(kRightAligned);
      break;
    case Look::kSmallBlack:
      widget->setFont(SmallFont());
      SetColour(widget, Qt::black);
      break;
  }
}

}  // namespace

// The family comes from the desktop's general font; only the size and weight are set here. For
// example, WindowFont(kWindowPoint, true) gives that family at 8.25 points in bold.
QFont WindowFont(double point, bool bold) {
  QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
  font.setPointSizeF(point);
  font.setBold(bold);
  return font;
}

// The span views a constexpr array with static storage, so it stays valid for the whole program.
std::span<const Control> Controls() { return kControls; }

void Build(QWidget* window, std::span<const Control> controls,
           const std::function<QWidget*(const Control& control, QWidget* container)>& make_special) {
  // Maps an object name to its widget. It is what resolves each row's container string.
  QHash<QString, QWidget*> by_name;
  // The window is registered under its own object name, which the header says rows use as
  // "frmSettings" for controls placed directly on it.
  by_name.insert(window->objectName(), window);
  for (QWidget* child : window->findChildren<QWidget*>()) {
    // Only named children go in, such as the tab pages "SSTab1Page0" to "SSTab1Page2".
    // QHash::insert replaces an earlier widget that has the same name.
    if (!child->objectName().isEmpty()) by_name.insert(child->objectName(), child);
  }
  for (const Control& control : controls) {
    QWidget* container = by_name.value(QString::fromLatin1(control.container));
    // The table lists containers before their contents, so each container is already in by_name
    // when a row names it. The assertion checks this only in debug builds.
    Q_ASSERT_X(container, control.name, "a container comes before what it holds");
    QWidget* widget = MakeOwn(control, container);
    // make_special must return a widget for every kind MakeOwn leaves out, because the result is
    // used without a null check from here on.
    if (!widget) widget = make_special(control, container);
    const QString name = QString::fromLatin1(control.name);
    widget->setObjectName(name);
    // Px converts from twips by rounding to the nearest pixel at 15 twips per pixel. For example,
    // x 120 gives (120 + 7) / 15 = 8 and width 7200 gives 480. Positions are relative to the
    // container.
    widget->setGeometry(Px(control.x), Px(control.y), Px(control.width), Px(control.height));
    // Every control gets an explicit font here, even with kPlain, so it never inherits a
    // container's font.
    ApplyLook(widget, control.look);
    if (control.tip) widget->setToolTip(QString::fromUtf8(control.tip));
    // Hidden rows are still made, placed and registered, so that other code can show them or find
    // them by name.
    if (control.hidden) widget->hide();
    // Registered after it is made, so any later row can name this control as its container.
    by_name.insert(name, widget);
  }
}

}  // namespace app::layout
