#include "app/frm_settings.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QFile>
#include <QFontDatabase>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollBar>
#include <QShortcut>
#include <QTabBar>
#include <QTimer>
#include <QUrl>

#include <cmath>
#include <filesystem>

#include "app/font_fitting.h"
#include "app/list_views.h"
#include "app/message_boxes.h"
#include "base/file.h"
#include "settings/save_settings.h"

namespace app {
namespace {

using Icon = MessageBoxes::Icon;

// The window was laid out for a 8.25 point sans; "Small Fonts" 6.75 point
// stands for the small captions of the table rows.
constexpr double kWindowPoint = 8.25;
constexpr double kLargePoint = 9.75;
constexpr double kSmallPoint = 6.75;
const QColor kDarkBlue(0, 0, 128);
// A repaint costs far more than a thumbnail's bookkeeping; a person sees no
// more than this anyway.
constexpr int kRepaintIntervalMs = 33;
// The preview shows at most this many pixels a side.
constexpr int kPreviewLimit = 200;
constexpr int kTwipsPerPixel = 15;

QFont WindowFont(double point, bool bold = false) {
  QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
  font.setPointSizeF(point);
  font.setBold(bold);
  return font;
}

QFont SmallFont() {
  QFont font = WindowFont(kSmallPoint);
  font.setStretch(QFont::SemiCondensed);
  return font;
}

// Makes a control at its place and size in twips inside `parent`, with the
// window font set on it, so that a container whose font shrinks to fit its
// caption does not take its controls' fonts along.
template <typename W, typename... Args>
W* Make(QWidget* parent, const char* name, int x, int y, int width, int height, Args&&... args) {
  W* widget = new W(std::forward<Args>(args)..., parent);
  widget->setObjectName(QString::fromLatin1(name));
  widget->setGeometry(Px(x), Px(y), Px(width), Px(height));
  widget->setFont(WindowFont(kWindowPoint));
  return widget;
}

QLabel* MakeLabel(QWidget* parent, const char* name, int x, int y, int w, int h, const char* text,
                  Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter) {
  auto* label = Make<QLabel>(parent, name, x, y, w, h, QString::fromUtf8(text));
  label->setAlignment(alignment);
  return label;
}

QLineEdit* MakeBox(QWidget* parent, const char* name, int x, int y, int w, int h, const char* text,
                   const char* tip = nullptr) {
  auto* box = Make<QLineEdit>(parent, name, x, y, w, h, QString::fromUtf8(text));
  if (tip) box->setToolTip(QString::fromUtf8(tip));
  // A long text is the user's business; the settings file takes what the box holds.
  box->setMaxLength(32767);
  return box;
}

QScrollBar* MakeBar(QWidget* parent, const char* name, Qt::Orientation orientation, int x, int y,
                    int w, int h, int minimum, int maximum, int value) {
  auto* bar = Make<QScrollBar>(parent, name, x, y, w, h, orientation);
  bar->setRange(minimum, maximum);
  bar->setValue(value);
  bar->setSingleStep(1);
  bar->setPageStep(1);
  // The box is written when a dragged thumb is let go, not while it moves.
  bar->setTracking(false);
  bar->setFocusPolicy(Qt::StrongFocus);
  return bar;
}

QGroupBox* MakeFrame(QWidget* parent, const char* name, int x, int y, int w, int h,
                     const char* caption, bool bold) {
  auto* frame = Make<QGroupBox>(parent, name, x, y, w, h, QString::fromUtf8(caption));
  frame->setFont(WindowFont(kWindowPoint, bold));
  return frame;
}

void SetColour(QWidget* widget, const QColor& colour) {
  QPalette palette = widget->palette();
  palette.setColor(QPalette::WindowText, colour);
  palette.setColor(QPalette::ButtonText, colour);
  widget->setPalette(palette);
}

std::string Text(const QLineEdit* box) { return box->text().toStdString(); }

// A bar writes its value into its box, never the other way round.
void CoupleBarToBox(QScrollBar* bar, QLineEdit* box) {
  QObject::connect(bar, &QScrollBar::valueChanged, box,
                   [box](int value) { box->setText(QString::fromStdString(settings::SignBlank(value))); });
}

// Events that come from the user's hands, which a gallery run does not take.
bool IsUserInput(QEvent::Type type) {
  switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::ContextMenu:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TabletPress:
    case QEvent::TabletRelease:
      return true;
    default:
      return false;
  }
}

}  // namespace

Environment Environment::Desktop(MessageBoxes* messages) {
  Environment env;
  std::error_code error;
  env.start_folder = std::filesystem::current_path(error).string();
  if (error) env.start_folder.assign(1, '/');  // the root, when the working folder is gone
  env.program_folder = base::ProgramFolder();
  env.messages = messages;
  env.open_document = [](const std::string& path) {
    QDesktopServices::openUrl(QUrl::fromLocalFile(QFile::decodeName(QByteArray::fromStdString(path))));
  };
  env.quit = [] { QCoreApplication::exit(0); };
  return env;
}

FrmSettings::FrmSettings(Environment environment, QWidget* parent)
    : QWidget(parent), env_(std::move(environment)) {
  const gallery::RunFiles files = gallery::RunFiles::ForProgram(env_.program_folder);
  workspace_ = env_.drives.empty()
                   ? std::make_unique<gallery::Workspace>(env_.start_folder, files, env_.make_image_control)
                   : std::make_unique<gallery::Workspace>(env_.drives, env_.start_folder, files,
                                                          env_.make_image_control);

  setObjectName(QStringLiteral("frmSettings"));
  setWindowTitle(QString::fromLatin1(kCaption));
  setWindowIcon(QIcon(QStringLiteral(":/icons/albumatic.png")));
  setFont(WindowFont(kWindowPoint));
  // Nothing in the window follows a change of its size.
  setFixedSize(Px(7395), Px(6315));

  // SSTab1: the tab row, a raised panel under it, and one page per tab. The
  // pages take the tab control's own coordinates, as its frames are placed in.
  auto* tab = Make<QWidget>(this, "SSTab1", 0, 105, 7380, 5580);
  auto* panel = new QFrame(tab);
  tab_bar_ = new QTabBar(tab);
  tab_bar_->setObjectName(QStringLiteral("SSTab1Tabs"));
  tab_bar_->setFont(WindowFont(kWindowPoint));
  tab_bar_->setDrawBase(false);
  tab_bar_->setExpanding(true);
  for (const char* caption : {"Page Options", "Thumbnail/File Options", "Create Gallery Pages"}) {
    tab_bar_->addTab(QString::fromLatin1(caption));
  }
  const int bar_height = std::min(tab_bar_->sizeHint().height(), Px(420) - 2);
  tab_bar_->setGeometry(0, 0, tab->width(), bar_height);
  panel->setFrameStyle(QFrame::StyledPanel | QFrame::Raised);
  panel->setGeometry(0, bar_height - 1, tab->width(), tab->height() - bar_height + 1);
  for (int i = 0; i < 3; ++i) {
    auto* page = new QWidget(tab);
    page->setObjectName(QStringLiteral("SSTab1Page%1").arg(i));
    page->setGeometry(0, 0, tab->width(), tab->height());
    pages_.push_back(page);
  }
  BuildPageOptions(pages_[0]);
  BuildThumbnailOptions(pages_[1]);
  BuildCreatePages(pages_[2]);
  // The pages overlap the tab row's space; the row stays on top to take its clicks.
  tab_bar_->raise();
  connect(tab_bar_, &QTabBar::currentChanged, this, [this](int index) {
    for (int i = 0; i < static_cast<int>(pages_.size()); ++i) pages_[i]->setVisible(i == index);
  });
  tab_bar_->setCurrentIndex(2);
  for (int i = 0; i < 3; ++i) pages_[i]->setVisible(i == 2);

  Command5_ = Make<QPushButton>(this, "Command5", 5505, 5760, 765, 465, QStringLiteral("E&xit"));
  Command5_->setToolTip(QStringLiteral("Cancel and leave"));
  Command5_->setAutoDefault(false);
  Command1_ = Make<QPushButton>(this, "Command1", 6405, 5760, 765, 465, QStringLiteral("&Ok"));
  Command1_->setFont(WindowFont(kWindowPoint, true));
  Command1_->setToolTip(
      QStringLiteral("Click here when ALL 3 tabs and preferences have been completed."));
  Command1_->setAutoDefault(false);
  connect(Command1_, &QPushButton::clicked, this, &FrmSettings::SaveSettings);
  connect(Command5_, &QPushButton::clicked, this, &FrmSettings::ExitProgram);
  // E&xit is the cancel button: Esc presses it from any control, text boxes included.
  auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
  escape->setContext(Qt::WindowShortcut);
  connect(escape, &QShortcut::activated, this, &FrmSettings::ExitProgram);

  WireLists();
  BuildTabOrder();
  ShrinkFontsToFit(this);
}

FrmSettings::~FrmSettings() {
  // The views go after the workspace; nothing may call into them on the way.
  workspace_->found().SetObserver({});
  qApp->removeEventFilter(this);
}

void FrmSettings::BuildPageOptions(QWidget* page) {
  auto* frame3 = MakeFrame(page, "SSFrame3", 120, 420, 7200, 5055, "", false);
  auto* label10 = MakeLabel(frame3, "Label10", 120, 135, 7035, 555,
                            "You can customize exactly how you want your page to look by clicking "
                            "on the options below.",
                            Qt::AlignHCenter | Qt::AlignTop);
  label10->setWordWrap(true);
  label10->setFont(WindowFont(kLargePoint, true));
  SetColour(label10, kDarkBlue);

  auto* file_frame = MakeFrame(frame3, "SSFrame1(1)", 195, 660, 6855, 1215, "File/Thumbnail Options:", true);
  SetColour(file_frame, Qt::black);
  MakeLabel(file_frame, "Label14", 120, 600, 2415, 210, "Number of Thumbnails per page:",
            Qt::AlignRight | Qt::AlignVCenter);
  Text10_ = MakeBox(file_frame, "Text10", 2640, 600, 555, 285, "9",
                    "The number of images you wish to have on each page.");
  MakeLabel(file_frame, "Label1(3)", 3960, 600, 1725, 240, "Page Prefix:", Qt::AlignRight | Qt::AlignVCenter);
  Text11_ = MakeBox(file_frame, "Text11", 5760, 600, 825, 285, "Page_",
                    "Prefix will be added to the newly created HTML pages");

  auto* table = MakeFrame(frame3, "SSFrame1(2)", 195, 1890, 6855, 2085, "Table options:", true);
  SetColour(table, Qt::black);
  struct Row {
    const char* label_name;
    const char* label;
    int lx, ly, lw, lh;
    const char* box_name;
    int bx, by, bw, bh;
    const char* text;
    const char* bar_name;
    int sx, sy, minimum, maximum, value;
    QLineEdit** box;
    QScrollBar** bar;
  };
  const Row rows[] = {
      {"Label16", "Cols:", 240, 400, 495, 255, "Text12", 840, 360, 495, 285, "3", "VScroll1", 1320, 360, 1, 50, 3, &Text12_, &VScroll1_},
      {"Label17", "Rows:", 240, 750, 495, 255, "Text13", 840, 720, 495, 285, "3", "VScroll2", 1320, 720, 1, 50, 3, &Text13_, &VScroll2_},
      {"Label7(2)", "Width:", 1970, 400, 555, 255, "Text14", 2640, 360, 615, 285, "95", "VScroll4", 3240, 360, 1, 300, 100, &Text14_, &VScroll4_},
      {"Label18", "Border:", 1920, 750, 615, 255, "Text15", 2640, 720, 600, 285, "0", "VScroll3", 3240, 720, 0, 100, 0, &Text15_, &VScroll3_},
      {"Label19", "Cell Spacing:", 4800, 400, 975, 255, "Text16", 5880, 360, 495, 285, "1", "VScroll5", 6360, 360, 0, 300, 1, &Text16_, &VScroll5_},
      {"Label20", "Cell Pading:", 4840, 750, 915, 255, "Text17", 5880, 720, 495, 285, "2", "VScroll6", 6360, 720, 0, 300, 2, &Text17_, &VScroll6_},
  };
  for (const Row& row : rows) {
    auto* label = MakeLabel(table, row.label_name, row.lx, row.ly, row.lw, row.lh, row.label,
                            Qt::AlignRight | Qt::AlignVCenter);
    label->setFont(SmallFont());
    *row.box = MakeBox(table, row.box_name, row.bx, row.by, row.bw, row.bh, row.text);
    *row.bar = MakeBar(table, row.bar_name, Qt::Vertical, row.sx, row.sy, 255, 255, row.minimum,
                       row.maximum, row.value);
    CoupleBarToBox(*row.bar, *row.box);
  }
  SSOption3_ = Make<QRadioButton>(table, "SSOption3", 3600, 360, 855, 255, QStringLiteral("Percent"));
  SSOption2_ = Make<QRadioButton>(table, "SSOption2", 3480, 720, 975, 255, QStringLiteral("Number"));
  SSOption3_->setChecked(true);
  MakeLabel(table, "Label1(4)", 120, 1440, 1095, 255, "Table Caption:");
  Text18_ = MakeBox(table, "Text18", 1320, 1410, 5415, 285, "",
                    "Caption you wish to show in your table caption");
  Check5_ = Make<QCheckBox>(table, "Check5", 1320, 1770, 4095, 255,
                            QStringLiteral("Include next/previous links at bottom of each page"));
  Check5_->setChecked(true);

  // Kept for the layout's sake; nothing shows or reads these.
  auto* picture2 = Make<QWidget>(table, "Picture2", 120, 1680, 6735, 15);
  auto* option3 = Make<QRadioButton>(picture2, "Option3", 3960, 1200, 2655, 210,
                                     QStringLiteral("Caption at Bottom of Table"));
  auto* option1 = Make<QRadioButton>(picture2, "SSOption1", 600, 1200, 2010, 255,
                                     QStringLiteral("Caption at Top of Table"));
  option1->setChecked(true);
  option3->setChecked(false);
  picture2->hide();

  connect(Text12_, &QLineEdit::textChanged, this, &FrmSettings::ThumbsPerPageCoupling);
  connect(Text13_, &QLineEdit::textChanged, this, &FrmSettings::ThumbsPerPageCoupling);
}

void FrmSettings::BuildThumbnailOptions(QWidget* page) {
  auto* frame4 = MakeFrame(page, "SSFrame4", 120, 420, 7200, 5055, "", false);
  auto* label = MakeLabel(frame4, "Label1(0)", 45, 150, 7035, 240,
                          "This is  your thumbnail preferences. Choose the options carefully.",
                          Qt::AlignLeft | Qt::AlignTop);
  label->setFont(WindowFont(kLargePoint, true));
  SetColour(label, kDarkBlue);
  // It wraps at its width and would grow in height, over the preview below;
  // a wider desktop font shrinks until the text fits its one line again.
  label->setWordWrap(true);

  auto* picture1 = Make<QFrame>(frame4, "Picture1", 120, 600, 3060, 3075);
  picture1->setFrameStyle(QFrame::Box | QFrame::Plain);
  auto* image1 = Make<QFrame>(picture1, "Image1", 0, 0, 3000, 3015);
  image1->setFrameStyle(QFrame::Box | QFrame::Plain);
  image1->setToolTip(
      QStringLiteral("sample size of the thumbnails to be created (will only show up to 200 pixels)"));
  Image1_ = image1;

  MakeLabel(frame4, "Label3", 3480, 1320, 1605, 270, "Thumbnail Size", Qt::AlignCenter)
      ->setFont(WindowFont(kWindowPoint, true));
  HScroll1_ = MakeBar(frame4, "HScroll1", Qt::Horizontal, 3600, 1560, 2175, 255, 10, 400, 200);
  Text1_ = MakeBox(frame4, "Text1", 6000, 1560, 495, 285, "100", "Thumbnail Quality Amount");
  MakeLabel(frame4, "Label2", 3600, 2040, 2055, 255, "JPEG Quality (1-100)")
      ->setFont(WindowFont(kWindowPoint, true));
  HScroll2_ = MakeBar(frame4, "HScroll2", Qt::Horizontal, 3600, 2280, 2175, 255, 0, 100, 95);
  Text2_ = MakeBox(frame4, "Text2", 6000, 2280, 495, 300, "100");
  MakeLabel(frame4, "Label1(2)", 3600, 2760, 2415, 255, "Smoothing Amount (0-100)")
      ->setFont(WindowFont(kWindowPoint, true));
  HScroll6_ = MakeBar(frame4, "HScroll6", Qt::Horizontal, 3600, 3000, 2175, 255, 0, 100, 0);
  Text3_ = MakeBox(frame4, "Text3", 6000, 3000, 495, 285, "0", "Thumbnail Smoothing Amount");

  auto* code = MakeFrame(frame4, "SSFrame1(0)", 120, 3720, 6975, 1215, "Thumbnail/File Code options:", true);
  SetColour(code, Qt::black);
  thumbnailname_ = Make<QCheckBox>(code, "thumbnailname", 150, 270, 2160, 255,
                                   QStringLiteral("Add Thumbnail name in code"));
  thumbnailname_->setFont(SmallFont());
  thumbnailname_->setChecked(true);
  FSize_ = Make<QCheckBox>(code, "FSize", 3510, 270, 1695, 255, QStringLiteral(" Add File Size in Code"));
  FSize_->setFont(SmallFont());
  SetColour(FSize_, Qt::black);
  FSize_->setChecked(true);
  MakeLabel(code, "Label12", 1680, 585, 1680, 210, "Thumbnail Prefix:", Qt::AlignRight | Qt::AlignVCenter);
  text4_ = MakeBox(code, "text4", 3480, 555, 1425, 285, "Th_");

  auto* frame = MakeFrame(code, "Frame4", 4200, 1320, 2655, 135, "Create thumbnail images:", true);
  auto* bredvid = Make<QRadioButton>(frame, "bredvid", 120, 480, 2355, 330,
                                     QStringLiteral("Next to each other in a row"));
  auto* ownline = Make<QRadioButton>(frame, "ownline", 120, 360, 2280, 315,
                                     QStringLiteral("On their own separate line"));
  bredvid->setChecked(true);
  ownline->setChecked(false);
  bredvid->hide();
  ownline->hide();
  frame->hide();

  CoupleBarToBox(HScroll1_, Text1_);
  CoupleBarToBox(HScroll2_, Text2_);
  CoupleBarToBox(HScroll6_, Text3_);
  connect(Text1_, &QLineEdit::textChanged, this, &FrmSettings::PreviewCoupling);
}

void FrmSettings::BuildCreatePages(QWidget* page) {
  collect::ListSet& main = workspace_->lists().Main();
  auto* frame1 = MakeFrame(page, "Frame1", 165, 495, 7065, 4920, "Files:", false);
  Drive1_ = Make<DriveBox>(frame1, "Drive1", 165, 300, 2460, 315, main.Drive1);
  Dir1_ = Make<FolderView>(frame1, "Dir1", 165, 690, 2460, 1440, main.Dir1);
  File1_ = Make<FileView>(frame1, "File1", 165, 2190, 2475, 2235, main.File1);
  List1_ = Make<FoundView>(frame1, "List1", 2715, 270, 4290, 4155, workspace_->found());
  MakeLabel(frame1, "Label9", 180, 4575, 840, 255, "Extension:");
  Text5_ = MakeBox(frame1, "Text5", 1020, 4545, 1590, 285, collect::Lists::kInitialPattern);
  Command2_ = Make<QPushButton>(frame1, "Command2", 5205, 4470, 1710, 300, QStringLiteral("&Create Pages"));
  Command2_->setAutoDefault(false);
  connect(Command2_, &QPushButton::clicked, this, &FrmSettings::CreatePages);

  // Under the list, beside the button: the run's progress, then its problems.
  progress_ = Make<QProgressBar>(frame1, "Progress", 2715, 4470, 2400, 300);
  progress_->setTextVisible(true);
  progress_->setFormat(QStringLiteral("%v/%m thumbnails"));
  progress_->hide();
  status_ = MakeLabel(frame1, "Status", 2715, 4440, 2430, 420, "", Qt::AlignLeft | Qt::AlignVCenter);
  status_->setFont(WindowFont(kSmallPoint));
  status_->setWordWrap(true);
  status_->hide();

  Dir1_->Refresh();
  File1_->Refresh();
}

void FrmSettings::BuildTabOrder() {
  const std::vector<QWidget*> order = {
      tab_bar_,
      // Page Options, row by row.
      Text10_, Text11_, Text12_, VScroll1_, Text14_, VScroll4_, SSOption3_, Text16_, VScroll5_,
      Text13_, VScroll2_, Text15_, VScroll3_, SSOption2_, Text17_, VScroll6_, Text18_, Check5_,
      // Thumbnail/File Options.
      HScroll1_, Text1_, HScroll2_, Text2_, HScroll6_, Text3_, thumbnailname_, FSize_, text4_,
      // Create Gallery Pages: the lists down the left, then the found files and the button.
      Drive1_, Dir1_, File1_, Text5_, List1_, Command2_,
      Command5_, Command1_};
  for (size_t i = 1; i < order.size(); ++i) setTabOrder(order[i - 1], order[i]);
}

void FrmSettings::WireLists() {
  collect::Lists& lists = workspace_->lists();
  // A move can come from the search many times a second; the views catch up
  // at the next turn of the event loop, once, however many moves came.
  lists.Main().Dir1.AddChangeListener([this] { ScheduleListRefresh(); });
  lists.Main().File1.AddChangeListener([this] { ScheduleListRefresh(); });
  connect(Drive1_, &DriveBox::DrivePicked, this, &FrmSettings::PickDrive);
  connect(Dir1_, &FolderView::FolderPicked, this, &FrmSettings::PickFolder);
  connect(Text5_, &QLineEdit::textChanged, this,
          [this](const QString& text) { workspace_->lists().Text5() = text.toStdString(); });
}

void FrmSettings::ShowCentred() {
  tab_bar_->setCurrentIndex(2);
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect area = screen->availableGeometry();
    move(area.center() - QPoint(width() / 2, height() / 2));
  }
  show();
}

std::optional<double> FrmSettings::ReadStrict(std::string_view text) const {
  const QString s = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())).trimmed();
  bool ok = false;
  const double value = env_.locale.toDouble(s, &ok);
  if (!ok || !std::isfinite(value)) return std::nullopt;
  return value;
}

void FrmSettings::ThumbsPerPageCoupling() {
  const double product = settings::LeadingNumber(Text(Text12_)) * settings::LeadingNumber(Text(Text13_));
  const std::string text = settings::GeneralNumber(product, env_.locale.decimalPoint().toStdString());
  // A product beyond a double has no number form; the box keeps what it has.
  if (!text.empty()) Text10_->setText(QString::fromStdString(text));
}

void FrmSettings::PreviewCoupling(const QString& text) {
  if (text.isEmpty()) return;
  const std::optional<double> strict = ReadStrict(text.toStdString());
  // Letters, a lone sign and the like have no size to show: the preview stays.
  if (!strict) return;
  if (*strict > kPreviewLimit) {
    SetImage1Twips(kPreviewLimit * kTwipsPerPixel, kPreviewLimit * kTwipsPerPixel);
    return;
  }
  const double leading = settings::LeadingNumber(text.toStdString());
  // A negative size has no square to draw; the preview stays as it is.
  if (!(leading >= 0)) return;
  const int twips = static_cast<int>(std::lround(std::min<double>(leading, kPreviewLimit) * kTwipsPerPixel));
  SetImage1Twips(twips, twips);
}

void FrmSettings::SetImage1Twips(int width, int height) {
  image1_twips_ = QSize(width, height);
  Image1_->setGeometry(0, 0, width / kTwipsPerPixel, height / kTwipsPerPixel);
  Image1_->setVisible(width > 0 && height > 0);
}

void FrmSettings::SaveSettings() {
  settings::GallerySettings values;
  values.ThumbsPerPage = Text(Text10_);
  values.PagePrefix = Text(Text11_);
  values.TableCols = Text(Text12_);
  values.TableRows = Text(Text13_);
  values.TableWidth = Text(Text14_);
  values.TableBorder = Text(Text15_);
  values.CellSpacing = Text(Text16_);
  values.CellPadding = Text(Text17_);
  values.TableCaption = Text(Text18_);
  values.WidthUnit = settings::UnitText(SSOption3_->isChecked());
  values.NextPrevLinks = settings::FlagText(Check5_->isChecked());
  values.ThumbSize = Text(Text1_);
  values.JpegQuality = Text(Text2_);
  values.Smoothing = Text(Text3_);
  values.ThumbPrefix = Text(text4_);
  values.NameInCode = settings::FlagText(thumbnailname_->isChecked());
  values.SizeInCode = settings::FlagText(FSize_->isChecked());

  const auto outcome = settings::SaveSettings(
      values, [this](std::string_view text) { return ReadStrict(text); },
      workspace_->files().settings);
  using Kind = settings::SaveOutcome::Kind;
  if (outcome.kind == Kind::kWarning) {
    env_.messages->Show(Icon::kWarning, QString::fromStdString(outcome.message));
  } else if (outcome.kind == Kind::kError) {
    env_.messages->Show(Icon::kError, QString::fromStdString(outcome.message));
  }
}

void FrmSettings::PickDrive(const std::string& drive) {
  if (Building()) {
    Drive1_->Refresh();
    return;
  }
  if (auto error = workspace_->lists().PickDrive(drive)) {
    env_.messages->Show(Icon::kError, QString::fromStdString(error->message));
  }
  // Whether the move worked or not, the lists show where they really are.
  Drive1_->Refresh();
  RefreshLists();
}

void FrmSettings::PickFolder(const std::string& path) {
  if (Building()) return;
  if (auto error = workspace_->lists().MoveTo(path)) {
    env_.messages->Show(Icon::kError, QString::fromStdString(error->message));
  }
  RefreshLists();
}

void FrmSettings::ScheduleListRefresh() {
  if (refresh_pending_) return;
  refresh_pending_ = true;
  QTimer::singleShot(0, this, [this] {
    if (refresh_pending_) RefreshLists();
  });
}

void FrmSettings::RefreshLists() {
  refresh_pending_ = false;
  Dir1_->Refresh();
  File1_->Refresh();
}

void FrmSettings::CreatePages() {
  // The search lets the window take clicks; a second build on the same lists
  // would pull the folder list from under the first.
  if (Building()) return;
  phase_ = Phase::kSearch;
  Drive1_->setEnabled(false);
  Dir1_->setEnabled(false);
  status_->hide();
  status_full_.clear();
  progress_done_ = 0;
  progress_total_ = 0;
  thumbnails_done_ = 0;
  ShowProgress();

  gallery::BuildHooks hooks;
  hooks.search.yield = [] { QCoreApplication::processEvents(); };
  hooks.search.message = [this](const std::string& text) {
    env_.messages->Show(Icon::kNone, QString::fromStdString(text));
  };
  hooks.search.cancelled = [this] { return exiting_; };
  hooks.run_starting = [this] {
    // Workers report finished thumbnails from their own threads; the count
    // reaches the bar at the next throttled repaint.
    workspace_->Gvbox1().SetDoneCallback([this](int done) { thumbnails_done_ = done; });
    EnterRunPhase();
  };
  hooks.run.repaint = [this] { RepaintDuringRun(); };
  // A progress bar repaints at once when its value changes, and takes the
  // whole window's pending paints with it: its values wait for the next repaint.
  hooks.run.progress = [this](int handed_over, int total) {
    progress_total_ = total;
    if (handed_over == 0) ShowProgress();
  };
  hooks.run.open_index = [this](const std::string& index_path) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    if (env_.open_document) env_.open_document(index_path);
    QApplication::restoreOverrideCursor();
  };

  const gallery::BuildReport report = gallery::CreatePages(*workspace_, hooks);

  if (phase_ == Phase::kRun) {
    qApp->removeEventFilter(this);
    ShowProgress();
  }
  phase_ = Phase::kIdle;
  progress_->hide();
  Drive1_->setEnabled(true);
  Dir1_->setEnabled(true);
  Drive1_->Refresh();
  RefreshLists();
  if (exiting_) return;
  if (exit_after_run_) {
    ExitProgram();
    return;
  }
  ShowBuildReport(report);
}

void FrmSettings::EnterRunPhase() {
  if (phase_ == Phase::kRun) return;
  phase_ = Phase::kRun;
  // The run's pages must come out whole: from here on only painting and the
  // window's closing are handled, and closing waits for the run's end.
  qApp->installEventFilter(this);
  progress_->show();
  last_repaint_.start();
  QCoreApplication::processEvents();
}

void FrmSettings::RepaintDuringRun() {
  EnterRunPhase();
  if (last_repaint_.elapsed() < kRepaintIntervalMs) return;
  last_repaint_.restart();
  if (refresh_pending_) RefreshLists();
  ShowProgress();
  QCoreApplication::processEvents();
}

void FrmSettings::ShowProgress() {
  progress_done_ = thumbnails_done_.load();
  const int total = std::max(progress_total_, 1);
  progress_->setRange(0, total);
  progress_->setValue(std::min(progress_done_, total));
}

bool FrmSettings::eventFilter(QObject* watched, QEvent* event) {
  if (phase_ == Phase::kRun && IsUserInput(event->type())) return true;
  return QWidget::eventFilter(watched, event);
}

void FrmSettings::ShowBuildReport(const gallery::BuildReport& report) {
  if (report.run.stopped) {
    env_.messages->Show(Icon::kError, QStringLiteral("The gallery pages could not be made: %1")
                                          .arg(QString::fromStdString(report.run.stopped->message)));
  }
  QStringList counts;
  QStringList which;
  const int failed = report.run.thumbnails_failed;
  if (failed > 0) counts << QStringLiteral("%1 thumbnail%2 failed").arg(failed).arg(failed == 1 ? "" : "s");
  const int skipped = static_cast<int>(report.skipped.size());
  if (skipped > 0) counts << QStringLiteral("%1 folder%2 skipped").arg(skipped).arg(skipped == 1 ? "" : "s");
  const int other = static_cast<int>(report.run.problems.size()) - failed;
  if (other > 0) counts << QStringLiteral("%1 other problem%2").arg(other).arg(other == 1 ? "" : "s");
  if (!report.left_out.empty()) {
    counts << QStringLiteral("list full");
    which << QString::fromStdString(report.left_out);
  }
  for (const auto& folder : report.skipped) which << QString::fromStdString(folder.reason);
  for (const auto& problem : report.run.problems) which << QString::fromStdString(problem);
  if (counts.isEmpty()) return;
  status_full_ = counts.join(QStringLiteral(", ")) + QStringLiteral(": ") + which.join(QStringLiteral("; "));
  // Two lines fit under the list: paths are shown below the gallery's folder
  // there, and the tool tip holds every message whole.
  QString shown = status_full_;
  const QString start = ShownName(workspace_->lists().Main().Dir1.Path());
  if (start.size() > 1) shown.replace(start + QLatin1Char('/'), QString());
  const QFontMetrics metrics(status_->font());
  status_->setText(metrics.elidedText(shown, Qt::ElideRight, status_->width() * 2 - 20));
  status_->setToolTip(which.join(QLatin1Char('\n')));
  status_->show();
}

QString FrmSettings::StatusLine() const { return status_->isHidden() ? QString() : status_full_; }

void FrmSettings::ExitProgram() {
  // Pages being written are finished first; the exit follows the run.
  if (phase_ == Phase::kRun) {
    exit_after_run_ = true;
    return;
  }
  if (exiting_) return;
  exiting_ = true;
  hide();
  if (env_.quit) env_.quit();
}

void FrmSettings::closeEvent(QCloseEvent* event) {
  if (phase_ == Phase::kRun) {
    exit_after_run_ = true;
    event->ignore();
    return;
  }
  event->accept();
  ExitProgram();
}

}  // namespace app
