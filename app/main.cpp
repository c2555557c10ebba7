// albumatic: the settings window, from which the user saves settings and builds galleries.
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <QApplication>
#include <QIcon>
#include <QStringList>

#include "app/frm_settings.h"
#include "app/message_boxes.h"
#include "base/file.h"
#include "thumbs/engine.h"

namespace {

constexpr char kNeedsDesktop[] =
    "albumatic: the window needs a desktop session (no display found); "
    "to build a gallery from the command line, run: albumatic-build FOLDER\n";

bool HasDisplay() {
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
    const char* value = std::getenv(name);
    if (value && *value) return true;
  }
  return false;
}

// What Qt says while it connects to the display, kept until it is known
// whether the connection worked.
QStringList& StartMessages() {
  static QStringList messages;
  return messages;
}

// Qt ends the process with an abort when it cannot reach the display it was
// given; the user gets one line and a plain failure status instead.
void EndQuietlyWithoutDisplay(QtMsgType type, const QMessageLogContext&, const QString& message) {
  if (type != QtFatalMsg) {
    StartMessages().append(message);
    return;
  }
  std::fputs(kNeedsDesktop, stderr);
  std::_Exit(1);
}

}  // namespace

int main(int argc, char** argv) {
  // The window takes nothing from its command line but these two questions,
  // not even Qt's own options.
  if (argc > 1 && std::strcmp(argv[1], "--version") == 0) {
    std::printf("albumatic %s\n", ALBUMATIC_VERSION);
    return 0;
  }
  if (argc > 1 && std::strcmp(argv[1], "--help") == 0) {
    std::printf(
        "usage: albumatic [--version | --help]\n"
        "Opens the window that builds HTML gallery pages of a folder of pictures.\n"
        "Galleries can also be built without a desktop: albumatic-build FOLDER.\n"
        "See albumatic(1).\n");
    return 0;
  }
  if (!HasDisplay()) {
    std::fputs(kNeedsDesktop, stderr);
    return 1;
  }
  // Before Qt starts its threads: the engine's start must be the only thread.
  const base::Status engine = thumbs::StartEngine();
  const QtMessageHandler qt_messages = qInstallMessageHandler(EndQuietlyWithoutDisplay);
  int qt_argc = 1;
  char* qt_argv[] = {argv[0], nullptr};
  QApplication application(qt_argc, qt_argv);
  qInstallMessageHandler(qt_messages);
  for (const QString& message : StartMessages()) std::fprintf(stderr, "%s\n", qPrintable(message));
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
  if (engine) messages.Show(app::MessageBoxes::Icon::kError, QString::fromStdString(engine->message));
  return QApplication::exec();
}
