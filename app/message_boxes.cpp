/*
 * Shows a message box captioned "Albumatic" for the given text, translating the program's icon
 * choice into Qt's own.
 */
#include "app/message_boxes.h"

#include <QMessageBox>

namespace app {

void DesktopMessageBoxes::Show(Icon icon, const QString& text) {
  // kNone and any other value fall through to a box with no icon.
  const QMessageBox::Icon shown = icon == Icon::kWarning ? QMessageBox::Warning
                                  : icon == Icon::kError ? QMessageBox::Critical
                                                         : QMessageBox::NoIcon;
  // parent_ stays null until SetParent is called, and then the box has no owner window; exec()
  // blocks until the user presses OK.
  QMessageBox box(shown, QString::fromLatin1(kCaption), text, QMessageBox::Ok, parent_);
  box.exec();
}

}  // namespace app
