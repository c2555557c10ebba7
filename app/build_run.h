#pragma once

#include <QElapsedTimer>
#include <QObject>

#include <functional>

namespace app {

// The run control of one "&Create Pages". It knows which phase the build is
// in, paces the window's repaints while the build works, and holds the one
// filter that keeps the user's input away from a gallery run: the search
// takes input at every folder, the gallery run takes none, so that its pages
// come out whole.
class BuildRun : public QObject {
  Q_OBJECT
 public:
  enum class Phase { kIdle, kSearch, kRun };

  // A person sees no more than this; a repaint costs far more than a folder
  // of the search or a thumbnail's bookkeeping.
  static constexpr int kSearchRepaintMs = 80;
  // The search's catch-ups, their paints included, take at most about this
  // share of its time, however slow the desktop paints: the pause after one
  // is at least this many times what it cost.
  static constexpr int kSearchPauseFactor = 10;
  static constexpr int kRunRepaintMs = 33;

  // `catch_up` brings the window's lists and progress up to date; it runs at
  // most once per repaint interval.
  explicit BuildRun(std::function<void()> catch_up, QObject* parent = nullptr);
  ~BuildRun() override;

  Phase phase() const { return phase_; }
  bool Busy() const { return phase_ != Phase::kIdle; }

  void BeginSearch();
  // At every folder: the window handles its pending events, and the views
  // catch up when the last repaint is long enough ago.
  void SearchYield();
  // From here to End the user's input is dropped.
  void BeginRun();
  // After every examined entry, and while the last thumbnails come in.
  void RunRepaint();
  void End();

  // A close or "E&xit" during the run, carried out after it.
  void ExitAfterRun() { exit_after_run_ = true; }
  bool ExitWanted() const { return exit_after_run_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // True when the views were brought up to date.
  bool CatchUp(int interval_ms);

  std::function<void()> catch_up_;
  Phase phase_ = Phase::kIdle;
  bool exit_after_run_ = false;
  QElapsedTimer last_catch_up_;
  qint64 search_pause_ms_ = kSearchRepaintMs;
};

}  // namespace app
