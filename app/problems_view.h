#pragma once

#include <QDialog>
#include <QLabel>

#include <vector>

class QPlainTextEdit;

namespace app {

// Every problem of the last build, one a line, in text the user can select,
// with a button that copies it all.
class ProblemsDialog : public QDialog {
  Q_OBJECT
 public:
  ProblemsDialog(const QString& summary, const std::vector<QString>& problems, QWidget* parent);
  QString Text() const;

 private:
  QPlainTextEdit* text_;
};

// The line under the found-files list after a build with problems: a short
// summary that a click, Enter or the space bar opens into the full list. It
// never opens by itself.
class ProblemsLine : public QLabel {
  Q_OBJECT
 public:
  explicit ProblemsLine(QWidget* parent);

  // `summary` counts the problems; paths under `start_folder` are shortened
  // on the line, never in the dialog.
  void Show(const QString& summary, std::vector<QString> problems, const QString& start_folder);
  void Clear();
  // The summary and every problem whole, as one line of text.
  QString FullText() const;
  // Opens the dialog; it stays open beside the window until closed.
  void OpenDialog();
  ProblemsDialog* Dialog() const { return dialog_; }

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  QString summary_;
  std::vector<QString> problems_;
  ProblemsDialog* dialog_ = nullptr;
};

}  // namespace app
