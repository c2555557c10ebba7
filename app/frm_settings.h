#pragma once

#include <QLocale>
#include <QWidget>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/frm_settings_layout.h"
#include "gallery/build_command.h"
#include "settings/number_text.h"

class QCheckBox;
class QFrame;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QScrollBar;
class QTabBar;

namespace app {

class BuildRun;
class DriveBox;
class FileView;
class FolderView;
class FoundView;
class MessageBoxes;
class ProblemsLine;

// What the window needs from its surroundings. The desktop gives the real
// ones; tests give a sandbox, fixed volumes and recording message boxes.
struct Environment {
  std::string start_folder;            // the working folder at start
  std::vector<std::string> drives;     // empty: the mounted volumes
  std::string program_folder;          // settings file and templates
  QLocale locale = QLocale::system();  // the user's number format
  MessageBoxes* messages = nullptr;    // not owned
  std::function<void(const std::string& index_path)> open_document;  // the finished index page
  std::function<void()> quit;          // ends the program's event loop
  gallery::Workspace::ImageControlFactory make_image_control = thumbs::MakeImageControl;

  // The desktop program's surroundings: working folder, folder of the
  // executable, the desktop's locale, its browser and the application's quit.
  static Environment Desktop(MessageBoxes* messages);
};

// The settings window frmSettings: three tabs of settings, the lists of the
// "Files:" frame, and "&Ok", "&Create Pages" and "E&xit". Controls carry
// their names as object names, so tests find Text10 as "Text10".
class FrmSettings : public QWidget {
  Q_OBJECT
 public:
  explicit FrmSettings(Environment environment, QWidget* parent = nullptr);
  ~FrmSettings() override;

  // Shows the window centred on the screen with "Create Gallery Pages" in front.
  void ShowCentred();

  gallery::Workspace& workspace() { return *workspace_; }
  // The preview's size in twips, as the thumbnail-size box set it.
  QSize Image1Twips() const { return image1_twips_; }
  bool Building() const;
  // The line under the found-files list after a run with problems, whole.
  QString StatusLine() const;
  ProblemsLine* Problems() const { return problems_; }
  QTabBar* Tabs() const { return tab_bar_; }

  // The strict reading in the window's locale, as "&Ok" and the preview use it.
  std::optional<double> ReadStrict(std::string_view text) const;

  // "&Ok", "&Create Pages" and "E&xit", as their buttons run them.
  void SaveSettings();
  void CreatePages();
  void ExitProgram();

 protected:
  bool event(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void BuildTabControl();
  QWidget* MakeListControl(const layout::Control& control, QWidget* container);
  void FindControls();
  void WireCouplings();
  void BuildTabOrder();
  void StepTab(int step);
  void WireLists();

  void ThumbsPerPageCoupling();
  void PreviewCoupling(const QString& text);
  void SetImage1Twips(int width, int height);

  void PickDrive(const std::string& drive);
  void PickFolder(const std::string& path);
  void ScheduleListRefresh();
  void RefreshLists();

  // Brings the lists and the progress up to date while a build works.
  void CatchUp();
  void ShowProgress();
  void ShowBuildReport(const gallery::BuildReport& report);

  Environment env_;
  std::unique_ptr<gallery::Workspace> workspace_;
  BuildRun* run_ = nullptr;
  bool exiting_ = false;
  bool escape_closes_tip_ = false;
  bool refresh_pending_ = false;
  QSize image1_twips_{3000, 3015};
  int progress_total_ = 0;
  std::atomic<int> thumbnails_done_{0};
  // The found-files index of each picture handed to the image control, in order.
  std::vector<int> handed_entries_;

  QTabBar* tab_bar_ = nullptr;
  std::vector<QWidget*> pages_;
  QLineEdit *Text1_, *Text2_, *Text3_, *text4_, *Text5_, *Text10_, *Text11_, *Text12_, *Text13_,
      *Text14_, *Text15_, *Text16_, *Text17_, *Text18_;
  QScrollBar *VScroll1_, *VScroll2_, *VScroll3_, *VScroll4_, *VScroll5_, *VScroll6_, *HScroll1_,
      *HScroll2_, *HScroll6_;
  QRadioButton *SSOption3_, *SSOption2_;
  QCheckBox *Check5_, *thumbnailname_, *FSize_;
  QFrame* Image1_;
  DriveBox* Drive1_;
  FolderView* Dir1_;
  FileView* File1_;
  FoundView* List1_;
  QProgressBar* progress_;
  ProblemsLine* problems_;
  QPushButton *Command1_, *Command2_, *Command5_;
};

using layout::Px;

}  // namespace app
