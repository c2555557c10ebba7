#pragma once

#include <QComboBox>
#include <QListView>
#include <QListWidget>

#include <array>
#include <string>

#include "collect/found_file_list.h"
#include "collect/lists.h"

namespace app {

// A list view that marks the keyboard focus around its rows, whether or not
// a row is current.
template <typename View>
class FocusMarked : public View {
 public:
  using View::View;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void focusInEvent(QFocusEvent* event) override {
    View::focusInEvent(event);
    this->viewport()->update();
  }
  void focusOutEvent(QFocusEvent* event) override {
    View::focusOutEvent(event);
    this->viewport()->update();
  }
};

// Names on screen: valid UTF-8 as it is, other bytes shown as \xNN. The real
// bytes stay in the item, so a name that is not UTF-8 is never lost.
QString ShownName(const std::string& bytes);
inline constexpr int kPathRole = Qt::UserRole;

// Drive1: the mounted volumes, showing the current one.
class DriveBox : public QComboBox {
  Q_OBJECT
 public:
  DriveBox(collect::DriveList& drives, QWidget* parent);
  // Shows the drive list's current volume again.
  void Refresh();

 signals:
  void DrivePicked(const std::string& drive);

 private:
  collect::DriveList& drives_;
};

// Dir1: the classic folder list. The path from the top down to the current
// folder, each a step further in with an open folder, then the current
// folder's subfolders with closed folders. Double-click or Enter opens one.
class FolderView : public FocusMarked<QListWidget> {
  Q_OBJECT
 public:
  FolderView(collect::FolderList& folders, QWidget* parent);
  // Redraws from the folder list; cheap enough to call at every move.
  void Refresh();

 signals:
  void FolderPicked(const std::string& path);

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  collect::FolderList& folders_;
  QIcon open_icon_;
  QIcon closed_icon_;
};

// File1: the matching files of the file list's folder.
class FileView : public FocusMarked<QListWidget> {
  Q_OBJECT
 public:
  FileView(collect::FileList& files, QWidget* parent);
  void Refresh();

 private:
  collect::FileList& files_;
};

// List1: FoundFileList as the user sees it. Each entry shows its full path
// and carries it as its tool tip; the list scrolls sideways to the end of
// the widest entry. While held, new entries wait for Flush, so that a search
// that adds thousands of entries a second lays the list out and paints it
// at the rate the window chooses, not once per entry.
class FoundView : public FocusMarked<QListView> {
  Q_OBJECT
 public:
  FoundView(collect::FoundFileList& found, QWidget* parent);

  void Hold(bool hold);
  // Shows every entry added since the last flush, laid out at once.
  void Flush();
  // Highlights one entry; -1 highlights none.
  void Highlight(int index);
  int Count() const;
  int CurrentRow() const { return currentIndex().isValid() ? currentIndex().row() : -1; }
  // The entry's text on screen; its full path's bytes are under kPathRole.
  QString Text(int row) const;
  // Width of the widest entry shown, in pixels.
  int Widest() const { return widest_; }

 private:
  class Model;
  // The entry's width on screen, padding included.
  int TextWidth(const std::string& entry);

  collect::FoundFileList& found_;
  Model* model_;
  bool held_ = false;
  int widest_ = 0;
  QFont advances_font_;
  std::array<int, 128> ascii_advances_{};
  int padding_ = 0;
};

}  // namespace app
