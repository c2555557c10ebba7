/*
 * Paces the window's catch-ups while a build searches and then runs, and keeps user input out
 * during the run. Its phase goes idle, then search, then run, then idle, through BeginSearch,
 * BeginRun and End. SearchYield and RunRepaint call the catch-up function only when enough time
 * has passed since the last one, timed by one shared timer. The application-wide event filter is
 * installed on construction and removed on destruction.
 */
#include "app/build_run.h"

#include <algorithm>

#include <QCoreApplication>
#include <QEvent>

namespace app {
namespace {

// Events that come from the user's hands.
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

BuildRun::BuildRun(std::function<void()> catch_up, QObject* parent)
    : QObject(parent), catch_up_(std::move(catch_up)) {
  QCoreApplication::instance()->installEventFilter(this);
}

BuildRun::~BuildRun() {
  // The application object may already be gone here, so the filter is removed only if it still
  // exists.
  if (QCoreApplication* application = QCoreApplication::instance()) application->removeEventFilter(this);
}

void BuildRun::BeginSearch() {
  phase_ = Phase::kSearch;
  exit_after_run_ = false;
  search_pause_ms_ = kSearchRepaintMs;
  last_catch_up_.start();
}

void BuildRun::SearchYield() {
  // Before the pause has passed, only pending events are handled.
  if (last_catch_up_.elapsed() < search_pause_ms_) {
    QCoreApplication::processEvents();
    return;
  }
  QElapsedTimer cost;
  cost.start();
  catch_up_();
  // The lists paint here.
  QCoreApplication::processEvents();
  // The next pause grows with the cost of this catch-up: one costing 20 ms gives max(80, 200) =
  // 200 ms, one costing 5 ms gives 80 ms.
  search_pause_ms_ = std::max<qint64>(kSearchRepaintMs, cost.elapsed() * kSearchPauseFactor);
  last_catch_up_.restart();
}

void BuildRun::BeginRun() {
  // RunRepaint calls this every time, so only the first call switches phase and catches up.
  if (phase_ == Phase::kRun) return;
  phase_ = Phase::kRun;
  // What the search found is on screen before the first page is written.
  catch_up_();
  last_catch_up_.restart();
  QCoreApplication::processEvents();
}

void BuildRun::RunRepaint() {
  BeginRun();
  // Events are processed only when a catch-up ran, at most once every 33 ms.
  if (CatchUp(kRunRepaintMs)) QCoreApplication::processEvents();
}

void BuildRun::End() {
  // A final catch-up runs only if a build was under way.
  if (phase_ != Phase::kIdle) catch_up_();
  phase_ = Phase::kIdle;
}

bool BuildRun::CatchUp(int interval_ms) {
  // A timer that was never started counts as due.
  if (last_catch_up_.isValid() && last_catch_up_.elapsed() < interval_ms) return false;
  last_catch_up_.restart();
  catch_up_();
  return true;
}

bool BuildRun::eventFilter(QObject* watched, QEvent* event) {
  // Returning true drops the event, but only user input and only in the run phase.
  if (phase_ == Phase::kRun && IsUserInput(event->type())) return true;
  return QObject::eventFilter(watched, event);
}

}  // namespace app
