#pragma once

#include <QComboBox>
#include <QListWidget>

#include <string>

#include "collect/found_file_list.h"
#include "collect/lists.h"

namespace app {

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
class FolderView : public QListWidget {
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
};

// File1: the matching files of the file list's folder.
class FileView : public QListWidget {
  Q_OBJECT
 public:
  FileView(collect::FileList& files, QWidget* parent);
  void Refresh();

 private:
  collect::FileList& files_;
};

// List1: FoundFileList as the user sees it, highlighted entry included.
class FoundView : public QListWidget {
  Q_OBJECT
 public:
  FoundView(collect::FoundFileList& found, QWidget* parent);

 private:
  collect::FoundFileList& found_;
};

}  // namespace app
