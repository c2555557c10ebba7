// albumatic: the settings window, from which the user saves settings and builds galleries.
#include <clocale>

#include <QApplication>
#include <QIcon>

#include "app/frm_settings.h"
#include "app/message_boxes.h"
#include "base/file.h"

int main(int, char** argv) {
  // The program takes nothing from its command line, not even Qt's own options.
  int qt_argc = 1;
  char* qt_argv[] = {argv[0], nullptr};
  QApplication application(qt_argc, qt_argv);
  // Qt set the C library's locale from the environment; the core reads and
  // writes its files with "." whatever the desktop's number format is.
  std::setlocale(LC_NUMERIC, "C");
  // A run ended by a signal leaves no half-written page or thumbnail behind.
  base::RemoveTemporariesOnSignals();
  QApplication::setApplicationName(QStringLiteral("Albumatic"));
  QApplication::setDesktopFileName(QStringLiteral("albumatic"));
  QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/albumatic.png")));

  app::DesktopMessageBoxes messages;
  app::FrmSettings window(app::Environment::Desktop(&messages));
  messages.SetParent(&window);
  window.ShowCentred();
  return QApplication::exec();
}
