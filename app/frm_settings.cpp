#include "app/frm_settings.h"

#include <cmath>
#include <filesystem>
#include <utility>

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollBar>
#include <QShortcut>
#include <QTabBar>
#include <QTimer>
#include <QToolTip>
#include <QUrl>

#include "app/build_run.h"
#include "app/font_fitting.h"
#include "app/frm_settings_layout.h"
#include "app/list_views.h"
#include "app/message_boxes.h"
#include "app/problems_view.h"
#include "base/file.h"
#include "settings/save_settings.h"

namespace app {
namespace {

using Icon = MessageBoxes::Icon;
using layout::WindowFont;
using layout::kWindowPoint;

// The preview shows at most this many pixels a side.
constexpr int kPreviewLimit = 200;
constexpr int kTwipsPerPixel = 15;

std::string Text(const QLineEdit* box) { return box->text().toStdString(); }

// A bar writes its value into its box, never the other way round.
void CoupleBarToBox(QScrollBar* bar, QLineEdit* box) {
  QObject::connect(bar, &QScrollBar::valueChanged, box,
                   [box](int value) { box->setText(QString::fromStdString(settings::SignBlank(value))); });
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

  run_ = new BuildRun([this] { CatchUp(); }, this);
  setObjectName(QStringLiteral("frmSettings"));
  setWindowTitle(QString::fromLatin1(kCaption));
  setWindowIcon(QIcon(QStringLiteral(":/icons/albumatic.png")));
  setFont(WindowFont(kWindowPoint));
  // Nothing in the window follows a change of its size.
  setFixedSize(Px(7395), Px(6315));

  BuildTabControl();
  layout::Build(this, layout::Controls(), [this](const layout::Control& control, QWidget* container) {
    return MakeListControl(control, container);
  });
  FindControls();
  // The pages overlap the tab row's space; the row stays on top to take its clicks.
  tab_bar_->raise();

  connect(Command1_, &QPushButton::clicked, this, &FrmSettings::SaveSettings);
  connect(Command5_, &QPushButton::clicked, this, &FrmSettings::ExitProgram);
  connect(Command2_, &QPushButton::clicked, this, &FrmSettings::CreatePages);
  // Every tabbed dialog's keys for the next and the previous tab, from any control.
  const std::pair<QKeyCombination, int> tab_keys[] = {
      {Qt::CTRL | Qt::Key_Tab, 1},       {Qt::CTRL | Qt::Key_PageDown, 1},
      {Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab, -1}, {Qt::CTRL | Qt::SHIFT | Qt::Key_Tab, -1},
      {Qt::CTRL | Qt::Key_PageUp, -1}};
  for (const auto& [keys, step] : tab_keys) {
    auto* shortcut = new QShortcut(QKeySequence(keys), this);
    shortcut->setContext(Qt::WindowShortcut);
    connect(shortcut, &QShortcut::activated, this, [this, step = step] { StepTab(step); });
  }

  WireCouplings();
  WireLists();
  BuildTabOrder();
  // Partners that the layout gives one font keep one font when they shrink.
  ShrinkFontsToFit(this, {{QStringLiteral("SSOption3"), QStringLiteral("SSOption2")},
                          {QStringLiteral("Label14"), QStringLiteral("Label1(3)")}});
}

FrmSettings::~FrmSettings() {
  // The views go after the workspace; nothing may call into them on the way.
  workspace_->found().SetObserver({});
}

void FrmSettings::BuildTabControl() {
  // SSTab1: the tab row, a raised panel under it, and one page per tab. The
  // pages take the tab control's own coordinates, as its frames are placed in.
  auto* tab = new QWidget(this);
  tab->setObjectName(QStringLiteral("SSTab1"));
  tab->setGeometry(Px(0), Px(105), Px(7380), Px(5580));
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
  connect(tab_bar_, &QTabBar::currentChanged, this, [this](int index) {
    for (int i = 0; i < static_cast<int>(pages_.size()); ++i) pages_[i]->setVisible(i == index);
  });
  tab_bar_->setCurrentIndex(2);
  for (int i = 0; i < 3; ++i) pages_[i]->setVisible(i == 2);
}

QWidget* FrmSettings::MakeListControl(const layout::Control& control, QWidget* container) {
  collect::ListSet& main = workspace_->lists().Main();
  switch (control.kind) {
    case layout::Kind::kDrives:
      return new DriveBox(main.Drive1, container);
    case layout::Kind::kFolders:
      return new FolderView(main.Dir1, container);
    case layout::Kind::kFiles:
      return new FileView(main.File1, container);
    case layout::Kind::kFound:
      return new FoundView(workspace_->found(), container);
    case layout::Kind::kProblems:
      return new ProblemsLine(container);
    default:
      Q_UNREACHABLE();
  }
}

void FrmSettings::FindControls() {
  const auto find = [this]<typename W>(W*& into, const char* name) {
    into = findChild<W*>(QString::fromLatin1(name));
    Q_ASSERT_X(into, name, "every control of the layout table");
  };
  find(Text1_, "Text1");
  find(Text2_, "Text2");
  find(Text3_, "Text3");
  find(text4_, "text4");
  find(Text5_, "Text5");
  find(Text10_, "Text10");
  find(Text11_, "Text11");
  find(Text12_, "Text12");
  find(Text13_, "Text13");
  find(Text14_, "Text14");
  find(Text15_, "Text15");
  find(Text16_, "Text16");
  find(Text17_, "Text17");
  find(Text18_, "Text18");
  find(VScroll1_, "VScroll1");
  find(VScroll2_, "VScroll2");
  find(VScroll3_, "VScroll3");
  find(VScroll4_, "VScroll4");
  find(VScroll5_, "VScroll5");
  find(VScroll6_, "VScroll6");
  find(HScroll1_, "HScroll1");
  find(HScroll2_, "HScroll2");
  find(HScroll6_, "HScroll6");
  find(SSOption3_, "SSOption3");
  find(SSOption2_, "SSOption2");
  find(Check5_, "Check5");
  find(thumbnailname_, "thumbnailname");
  find(FSize_, "FSize");
  find(Image1_, "Image1");
  find(Drive1_, "Drive1");
  find(Dir1_, "Dir1");
  find(File1_, "File1");
  find(List1_, "List1");
  find(progress_, "Progress");
  find(problems_, "Status");
  find(Command1_, "Command1");
  find(Command2_, "Command2");
  find(Command5_, "Command5");
}

void FrmSettings::WireCouplings() {
  CoupleBarToBox(VScroll1_, Text12_);
  CoupleBarToBox(VScroll2_, Text13_);
  CoupleBarToBox(VScroll4_, Text14_);
  CoupleBarToBox(VScroll3_, Text15_);
  CoupleBarToBox(VScroll5_, Text16_);
  CoupleBarToBox(VScroll6_, Text17_);
  CoupleBarToBox(HScroll1_, Text1_);
  CoupleBarToBox(HScroll2_, Text2_);
  CoupleBarToBox(HScroll6_, Text3_);
  connect(Text12_, &QLineEdit::textChanged, this, &FrmSettings::ThumbsPerPageCoupling);
  connect(Text13_, &QLineEdit::textChanged, this, &FrmSettings::ThumbsPerPageCoupling);
  connect(Text1_, &QLineEdit::textChanged, this, &FrmSettings::PreviewCoupling);
  progress_->setTextVisible(true);
  progress_->setFormat(QStringLiteral("%v/%m thumbnails"));
  Dir1_->Refresh();
  File1_->Refresh();
}

void FrmSettings::StepTab(int step) {
  const int count = tab_bar_->count();
  tab_bar_->setCurrentIndex((tab_bar_->currentIndex() + step + count) % count);
}

bool FrmSettings::event(QEvent* event) {
  // An Esc that closes a tool tip goes no further. Whether a tip was open is
  // noted when the key is first offered around, before any control takes it.
  if (event->type() == QEvent::ShortcutOverride &&
      static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
    escape_closes_tip_ = QToolTip::isVisible();
  }
  return QWidget::event(event);
}

void FrmSettings::keyPressEvent(QKeyEvent* event) {
  // E&xit is the cancel button: an Esc that no control took ends the program.
  // An open drop-down or menu takes its own Esc and closes; so does a tool tip.
  if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
    event->accept();
    if (std::exchange(escape_closes_tip_, false)) {
      QToolTip::hideText();
      return;
    }
    ExitProgram();
    return;
  }
  QWidget::keyPressEvent(event);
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
      Drive1_, Dir1_, File1_, Text5_, List1_, problems_, Command2_,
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

bool FrmSettings::Building() const { return run_->Busy(); }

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
  if (run_->Busy()) {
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
  if (run_->Busy()) return;
  if (auto error = workspace_->lists().MoveTo(path)) {
    env_.messages->Show(Icon::kError, QString::fromStdString(error->message));
  }
  RefreshLists();
}

void FrmSettings::ScheduleListRefresh() {
  if (refresh_pending_) return;
  refresh_pending_ = true;
  // During a build the run control brings the lists up to date at its own pace.
  if (run_->Busy()) return;
  QTimer::singleShot(0, this, [this] {
    if (refresh_pending_) RefreshLists();
  });
}

void FrmSettings::RefreshLists() {
  refresh_pending_ = false;
  Dir1_->Refresh();
  File1_->Refresh();
}

void FrmSettings::CatchUp() {
  if (refresh_pending_) RefreshLists();
  List1_->Flush();
  if (run_->phase() == BuildRun::Phase::kRun) ShowProgress();
}

void FrmSettings::CreatePages() {
  // The search lets the window take clicks; a second build on the same lists
  // would pull the folder list from under the first.
  if (run_->Busy()) return;
  run_->BeginSearch();
  Drive1_->setEnabled(false);
  Dir1_->setEnabled(false);
  List1_->Hold(true);
  problems_->Clear();
  progress_total_ = 0;
  thumbnails_done_ = 0;
  handed_entries_.clear();
  ShowProgress();

  gallery::BuildHooks hooks;
  hooks.search.yield = [this] { run_->SearchYield(); };
  hooks.search.message = [this](const std::string& text) {
    // The entries found so far are on screen behind the message.
    CatchUp();
    env_.messages->Show(Icon::kNone, QString::fromStdString(text));
  };
  hooks.search.cancelled = [this] { return exiting_; };
  hooks.run_starting = [this] {
    // Workers report finished thumbnails from their own threads; the count
    // reaches the bar and the highlight at the next paced repaint.
    workspace_->Gvbox1().SetDoneCallback([this](int done) { thumbnails_done_ = done; });
    progress_->show();
    run_->BeginRun();
  };
  hooks.run.repaint = [this] { run_->RunRepaint(); };
  // A progress bar repaints at once when its value changes, and takes the
  // whole window's pending paints with it: its values wait for the next repaint.
  hooks.run.progress = [this](int handed_over, int total) {
    progress_total_ = total;
    // The entry the scan stands on is the picture just handed over.
    if (handed_over > 0) handed_entries_.push_back(workspace_->found().Selected());
    if (handed_over == 0) ShowProgress();  // the total, before the first thumbnail
  };
  hooks.run.open_index = [this](const std::string& index_path) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    if (env_.open_document) env_.open_document(index_path);
    QApplication::restoreOverrideCursor();
  };

  const gallery::BuildReport report = gallery::CreatePages(*workspace_, hooks);

  List1_->Hold(false);
  run_->End();
  progress_->hide();
  Drive1_->setEnabled(true);
  Dir1_->setEnabled(true);
  Drive1_->Refresh();
  RefreshLists();
  if (exiting_) return;
  if (run_->ExitWanted()) {
    ExitProgram();
    return;
  }
  ShowBuildReport(report);
}

void FrmSettings::ShowProgress() {
  const int done = thumbnails_done_.load();
  const int total = std::max(progress_total_, 1);
  progress_->setRange(0, total);
  progress_->setValue(std::min(done, total));
  // The highlight and the bar tell the same: the entry whose thumbnail is
  // being made, or the last one finished when none is under way.
  const int handed = static_cast<int>(handed_entries_.size());
  if (handed > 0) List1_->Highlight(handed_entries_[static_cast<size_t>(std::min(done, handed - 1))]);
}

void FrmSettings::ShowBuildReport(const gallery::BuildReport& report) {
  if (report.run.stopped) {
    QString text = QStringLiteral("The gallery pages could not be made: %1")
                       .arg(QString::fromStdString(report.run.stopped->message));
    // The first build after installing may find no settings file yet.
    std::error_code error;
    if (report.run.stopped->code == base::ErrorCode::kNotFound &&
        !std::filesystem::exists(workspace_->files().settings, error)) {
      text += QStringLiteral(
          "\n\nThere is no settings file yet. \"Ok\" writes it from the tabs \"Page Options\" and "
          "\"Thumbnail/File Options\": set them, press \"Ok\", then \"Create Pages\" again.");
    }
    env_.messages->Show(Icon::kError, text);
  }
  std::vector<QString> problems;
  if (!report.left_out.empty()) problems.push_back(QString::fromStdString(report.left_out));
  for (const auto& folder : report.skipped) problems.push_back(QString::fromStdString(folder.reason));
  for (const auto& problem : report.run.problems) problems.push_back(QString::fromStdString(problem.message));
  if (problems.empty()) return;

  QStringList counts;
  const int failed = report.run.thumbnails_failed;
  if (failed > 0) counts << QStringLiteral("%1 thumbnail%2 failed").arg(failed).arg(failed == 1 ? "" : "s");
  const int skipped = static_cast<int>(report.skipped.size());
  if (skipped > 0) counts << QStringLiteral("%1 folder%2 skipped").arg(skipped).arg(skipped == 1 ? "" : "s");
  const int other = static_cast<int>(report.run.problems.size()) - failed;
  if (other > 0) counts << QStringLiteral("%1 other problem%2").arg(other).arg(other == 1 ? "" : "s");
  if (!report.left_out.empty()) counts << QStringLiteral("list full");
  // Paths read below the gallery's folder on the short line; the dialog
  // behind it has every message whole.
  problems_->Show(counts.join(QStringLiteral(", ")), std::move(problems),
                  ShownName(workspace_->lists().Main().Dir1.Path()));
}

QString FrmSettings::StatusLine() const { return problems_->isHidden() ? QString() : problems_->FullText(); }

void FrmSettings::ExitProgram() {
  // Pages being written are finished first; the exit follows the run.
  if (run_->phase() == BuildRun::Phase::kRun) {
    run_->ExitAfterRun();
    return;
  }
  if (exiting_) return;
  exiting_ = true;
  hide();
  if (env_.quit) env_.quit();
}

void FrmSettings::closeEvent(QCloseEvent* event) {
  if (run_->phase() == BuildRun::Phase::kRun) {
    run_->ExitAfterRun();
    event->ignore();
    return;
  }
  event->accept();
  ExitProgram();
}

}  // namespace app
