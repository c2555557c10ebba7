/*
 * Builds the problems line that sits under the found-files list, and the dialog it opens.
 * ProblemsLine keeps the summary and problem texts given to Show. It displays them joined on one
 * shortened, elided label, and a click, Enter, Return or Space calls OpenDialog, which builds a
 * ProblemsDialog from the same stored texts. The line holds at most one dialog at a time and
 * learns of that dialog's deletion through its destroyed signal.
 */
#include "app/problems_view.h"

#include <QApplication>
#include <QClipboard>
#include <QDialogButtonBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/focus_mark.h"
#include "app/message_boxes.h"

namespace app {

ProblemsDialog::ProblemsDialog(const QString& summary, const std::vector<QString>& problems,
                               QWidget* parent)
    : QDialog(parent) {
  setObjectName(QStringLiteral("ProblemsDialog"));
  setWindowTitle(QString::fromLatin1(kCaption));
  auto* layout = new QVBoxLayout(this);
  // The colon here matches the ": " that ProblemsLine puts after the summary on its one-line form.
  auto* heading = new QLabel(summary + QLatin1Char(':'), this);
  heading->setObjectName(QStringLiteral("ProblemsSummary"));
  layout->addWidget(heading);
  text_ = new QPlainTextEdit(this);
  text_->setObjectName(QStringLiteral("ProblemsText"));
  text_->setReadOnly(true);
  text_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  // One problem a line, whole: a long path scrolls sideways instead of wrapping.
  text_->setLineWrapMode(QPlainTextEdit::NoWrap);
  QStringList lines;
  for (const QString& problem : problems) lines << problem;
  text_->setPlainText(lines.join(QLatin1Char('\n')));
  layout->addWidget(text_);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
  auto* copy = buttons->addButton(QStringLiteral("&Copy"), QDialogButtonBox::ActionRole);
  copy->setObjectName(QStringLiteral("ProblemsCopy"));
  // Copies the editor's current text, so the clipboard holds the same lines, joined by newlines,
  // that the user sees.
  connect(copy, &QPushButton::clicked, this, [this] { QGuiApplication::clipboard()->setText(Text()); });
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(buttons);
  resize(640, 320);
}

QString ProblemsDialog::Text() const { return text_->toPlainText(); }

ProblemsLine::ProblemsLine(QWidget* parent) : QLabel(parent) {
  setFocusPolicy(Qt::StrongFocus);
  setCursor(Qt::PointingHandCursor);
  setWordWrap(true);
  setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  hide();
}

void ProblemsLine::Show(const QString& summary, std::vector<QString> problems, const QString& start_folder) {
  summary_ = summary;
  problems_ = std::move(problems);
  QStringList joined;
  for (const QString& problem : problems_) joined << problem;
  QString shown = summary_ + QStringLiteral(": ") + joined.join(QStringLiteral("; "));
  // Sizes of 0 or 1 skip the stripping, so a root of "/" is never removed. For example, with
  // "/home/p", "/home/p/a/b.jpg" shows as "a/b.jpg".
  if (start_folder.size() > 1) shown.replace(start_folder + QLatin1Char('/'), QString());
  const QFontMetrics metrics(font());
  // Word wrap is on, so the width budget is about two lines; a 300-pixel label elides past 580
  // pixels.
  setText(metrics.elidedText(shown, Qt::ElideRight, width() * 2 - 20));
  setToolTip(QStringLiteral("Click, or press Enter, to see every problem in full"));
  show();
}

void ProblemsLine::Clear() {
  summary_.clear();
  problems_.clear();
  setText(QString());
  // The dialog deletes itself on close, and its destroyed signal then resets dialog_.
  if (dialog_) dialog_->close();
  hide();
}

QString ProblemsLine::FullText() const {
  QStringList joined;
  for (const QString& problem : problems_) joined << problem;
  return summary_ + QStringLiteral(": ") + joined.join(QStringLiteral("; "));
}

void ProblemsLine::OpenDialog() {
  // With no stored problems, for example after Clear, there is nothing to list.
  if (problems_.empty()) return;
  // Deleting an open dialog fires its destroyed signal before the new one is assigned, so dialog_
  // ends up pointing only at the new dialog.
  delete dialog_;
  // The parent is the top-level window, not the label, so the dialog stands beside the whole
  // window.
  dialog_ = new ProblemsDialog(summary_, problems_, window());
  dialog_->setAttribute(Qt::WA_DeleteOnClose);
  connect(dialog_, &QObject::destroyed, this, [this] { dialog_ = nullptr; });
  dialog_->show();
  dialog_->raise();
  dialog_->activateWindow();
}

void ProblemsLine::mouseReleaseEvent(QMouseEvent* event) {
  // A press that is dragged off the label before release does not open the dialog.
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
    OpenDialog();
    return;
  }
  QLabel::mouseReleaseEvent(event);
}

void ProblemsLine::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
      OpenDialog();
      return;
    default:
      QLabel::keyPressEvent(event);
  }
}

void ProblemsLine::paintEvent(QPaintEvent* event) {
  QLabel::paintEvent(event);
  // The mark is drawn after QLabel has painted, so it appears over the text.
  DrawFocusMark(this, this, rect());
}

}  // namespace app
